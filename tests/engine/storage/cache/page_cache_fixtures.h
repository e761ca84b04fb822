#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/platform/scratch_directory.h"
#include "platform/text/utf16.h"
#include "storage/cache/client_storage.h"
#include "storage/cache/page_manager.h"
#include "storage/cache/storage_page_site.h"
#include "storage/files/os_file_system.h"

namespace lyravox {

// The operating system's files, with a record of what the page cache asks of them, and
// writes that can be made to fail or come back short.
class TRecordingFileSystem : public TdwOSFileSystem {
public:
  struct Request {
    int64_t Pos;
    size_t Size;
    friend bool operator==(const Request&, const Request&) = default;
  };

  using TdwOSFileSystem::TdwOSFileSystem;

  TdwHandle CreateFile(std::u16string_view filePath) override {
    ++Touches;
    return TdwOSFileSystem::CreateFile(filePath);
  }
  TdwHandle OpenFile(std::u16string_view filePath, uint32_t mode) override {
    ++Touches;
    OpenModes.push_back(mode);
    return TdwOSFileSystem::OpenFile(filePath, mode);
  }
  int64_t FileRead(TdwHandle handle, int64_t pos, std::span<uint8_t> data) override {
    ++Touches;
    Reads.push_back({pos, data.size()});
    return TdwOSFileSystem::FileRead(handle, pos, data);
  }
  // With WriteResult set, only that many bytes reach the file (none for 0 or -1) and
  // that is the answer.
  int64_t FileWrite(TdwHandle handle, int64_t pos, std::span<const uint8_t> data) override {
    ++Touches;
    Writes.push_back({pos, data.size()});
    if (!WriteResult) return TdwOSFileSystem::FileWrite(handle, pos, data);
    const int64_t part = std::clamp<int64_t>(*WriteResult, 0, static_cast<int64_t>(data.size()));
    if (part > 0) TdwOSFileSystem::FileWrite(handle, pos, data.first(static_cast<size_t>(part)));
    return *WriteResult;
  }
  int64_t GetFileSize(TdwHandle handle) override {
    ++Touches;
    return TdwOSFileSystem::GetFileSize(handle);
  }
  void SetFileSize(TdwHandle handle, int64_t size) override {
    ++Touches;
    TdwOSFileSystem::SetFileSize(handle, size);
  }
  void CloseFile(TdwHandle handle) override {
    ++Touches;
    TdwOSFileSystem::CloseFile(handle);
  }

  std::vector<Request> Reads;
  std::vector<Request> Writes;
  std::vector<uint32_t> OpenModes;
  std::optional<int64_t> WriteResult;
  int Touches = 0;
};

// Bytes that differ from tile to tile and from byte to byte.
inline std::vector<uint8_t> PagePattern(size_t size, uint8_t seed = 1) {
  std::vector<uint8_t> bytes(size);
  for (size_t index = 0; index < size; ++index)
    bytes[index] = static_cast<uint8_t>(seed + index * 7 + index / 8192 * 13);
  return bytes;
}

inline std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline std::vector<uint8_t> AsBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A private page manager over a scratch directory, with a cache large enough that
// nothing is evicted unless a test asks for it.
class PageCacheTest : public testing::Test {
protected:
  static constexpr int32_t kClient = 7;

  PageCacheTest() { FManager.RegisterClient(kClient, 40960); }

  // A client storage on name in the scratch directory.
  std::unique_ptr<TTdbClientStorage> Client(const std::string& name, TdwCryptor* cryptor = nullptr,
                                            int32_t clientHdl = kClient) {
    auto storage = std::make_unique<TTdbClientStorage>(FManager, FFileSystem, clientHdl, cryptor);
    storage->SetName(Utf8ToUtf16(name));
    return storage;
  }
  std::vector<uint8_t> FileBytes(const std::string& name) { return AsBytes(FScratch.Read(name)); }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) { FScratch.Write(name, AsText(bytes)); }

  ScratchDirectory FScratch;
  TRecordingFileSystem FFileSystem{Utf8ToUtf16(FScratch.Path())};
  TTdbPageManager FManager;
};

}  // namespace lyravox
