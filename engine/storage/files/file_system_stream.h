#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "storage/files/file_system.h"

namespace lyravox {

// The mode that makes TdwFileSystemStream create its file instead of opening it.
inline constexpr uint32_t kTdwStreamCreate = 0xFF00;

enum class TdwSeekOrigin { Beginning, Current, End };

// A sequential stream over one handle of any file system, with byte-range locks. It
// owns the handle and closes it when destroyed.
class TdwFileSystemStream {
public:
  // kTdwStreamCreate creates the file (EdwFileAlreadyExistsError for 183, else
  // EdwCreateError); any other mode opens it (EdwFileNotFoundError for 2, else
  // EdwOpenError). The messages name the expanded file name and the system's text.
  TdwFileSystemStream(std::u16string_view fileName, uint32_t mode, TdwFileSystem& fileSystem);
  // Wraps a handle that is already open; a negative one is refused with EdwStreamError.
  static std::unique_ptr<TdwFileSystemStream> CreateFromHandle(TdwHandle handle,
                                                               TdwFileSystem& fileSystem);
  ~TdwFileSystemStream();
  TdwFileSystemStream(const TdwFileSystemStream&) = delete;
  TdwFileSystemStream& operator=(const TdwFileSystemStream&) = delete;

  const std::u16string& FileName() const { return FFileName; }
  TdwHandle Handle() const { return FHandle; }
  TdwFileSystem& FileSystem() const { return FFileSystem; }
  int64_t Position() const { return FPosition; }

  // The count the file system answers; the position moves by what was transferred.
  int64_t Read(std::span<uint8_t> data);
  int64_t Write(std::span<const uint8_t> data);
  // All of data or EdwStreamError.
  void ReadBuffer(std::span<uint8_t> data);
  void WriteBuffer(std::span<const uint8_t> data);
  // The new position; a target before the start is refused with -1 and the position
  // stays.
  int64_t Seek(int64_t offset, TdwSeekOrigin origin);
  int64_t Size();

  // True when granted, false when any byte is held through another handle;
  // EdwStreamError for anything else.
  bool LockRange(int64_t startPos, int64_t length, bool forWrite);
  void UnlockRange(int64_t startPos, int64_t length, bool forWrite);
  // Whether someone else holds any byte of the range. Asks by locking it and at once
  // releasing it, so it leaves no lock behind.
  bool IsRangeLocked(int64_t startPos, int64_t length);

private:
  struct PrivateTag {
    explicit PrivateTag() = default;
  };

public:
  TdwFileSystemStream(PrivateTag, TdwHandle handle, TdwFileSystem& fileSystem);

private:
  std::u16string FFileName;
  TdwHandle FHandle = kTdwInvalidHandle;
  int64_t FPosition = 0;
  TdwFileSystem& FFileSystem;
};

}  // namespace lyravox
