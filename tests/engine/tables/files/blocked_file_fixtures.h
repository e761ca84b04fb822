#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/cache/page_cache_fixtures.h"
#include "storage/crypto/encryption.h"
#include "tables/errors/engine_error.h"
#include "tables/files/blob_file.h"
#include "tables/files/memo_file.h"

namespace lyravox {

inline int32_t GetInt32(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<int32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                              static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

inline void PutInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// Memo and blob files in a scratch directory, reopened through the page cache, with
// the raw bytes at hand for damage.
class BlockedFileTest : public PageCacheTest {
protected:
  std::unique_ptr<TTdbMemoFile> NewMemo(TTdbEncryption* encryption = nullptr, const std::string& name = "T.tdbm") {
    auto file = std::make_unique<TTdbMemoFile>(Client(name));
    file->SetEncryption(encryption);
    file->NewFile();
    return file;
  }
  std::unique_ptr<TTdbBlobFile> NewBlob(int32_t blockSize = 512, TTdbEncryption* encryption = nullptr,
                                        const std::string& name = "T.tdbb") {
    auto file = std::make_unique<TTdbBlobFile>(Client(name));
    file->SetEncryption(encryption);
    file->SetBlockSize(blockSize);
    file->NewFile();
    return file;
  }
  // Writes the file out, closes it and opens it again through a new object.
  template <class File>
  std::unique_ptr<File> Reopen(std::unique_ptr<File> file, bool readOnly = false) {
    const std::u16string name = file->Storage().Name();
    TTdbEncryption* encryption = file->Encryption();
    const int16_t version = file->Version();
    file->Flush();
    file->Close();
    file.reset();
    return OpenFile<File>(name, encryption, version, readOnly);
  }
  template <class File>
  std::unique_ptr<File> OpenFile(const std::u16string& name, TTdbEncryption* encryption = nullptr,
                                 int16_t version = 6, bool readOnly = false) {
    auto storage = std::make_unique<TTdbClientStorage>(FManager, FFileSystem, kClient);
    storage->SetName(name);
    auto file = std::make_unique<File>(std::move(storage));
    file->SetEncryption(encryption);
    file->SetVersion(version);
    EXPECT_EQ(file->Open(readOnly, false), 0);
    return file;
  }
  // Closes the file, lets change edit its bytes and opens it again.
  template <class File>
  std::unique_ptr<File> Damage(std::unique_ptr<File> file, const std::function<void(std::vector<uint8_t>&)>& change) {
    const std::u16string name = file->Storage().Name();
    const int16_t version = file->Version();
    file->Flush();
    file->Close();
    file.reset();
    const std::string fileName = Utf16ToUtf8(name);
    std::vector<uint8_t> bytes = FileBytes(fileName);
    change(bytes);
    WriteFile(fileName, bytes);
    return OpenFile<File>(name, nullptr, version);
  }

  // The engine error code a call raises; 0 when it raises none.
  static int ErrorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const ETdbEngine& error) {
      return error.Code();
    }
    return 0;
  }
};

// A text of n printable single-byte characters, different from place to place.
inline std::string SampleText(size_t n, char seed = 'a') {
  std::string text(n, ' ');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(33 + (seed + i * 7) % 90);
  return text;
}

}  // namespace lyravox
