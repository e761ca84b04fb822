#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/os_file.h"
#include "storage/files/file_system.h"

namespace lyravox {


// The operating system's files under a base directory. A directory database keeps
// its files here; a single-file database keeps only its lock files here.
//
// Paths are UTF-16 at this interface and UTF-8 to the system. "/" is the delimiter;
// "\" is taken as one too and turned into "/", because paths the engine builds for
// any file system use "\". GetBaseDirectory answers the directory relative paths
// start from (empty: as the process sees them).
//
// Handles are indexes into a table of open files owned here; a closed handle's index
// is given to the next open. Errors are the calling thread's last OS error, shared by
// every instance (it is the thread's, not the object's).
class TdwOSFileSystem : public TdwFileSystem {
public:
  TdwOSFileSystem() = default;
  explicit TdwOSFileSystem(std::u16string_view baseDirectory);
  ~TdwOSFileSystem() override;

  // Where relative paths start; empty takes them as the process sees them.
  void SetBaseDirectory(std::u16string_view value);

  std::u16string GetBaseDirectory() override;
  char16_t PathDelimiter() override;
  int32_t GetPageSize() override;
  void SetPageSize(int32_t pageSize) override;
  void SetLastError(uint32_t errorCode) override;
  bool SupportsExclusiveFiles() override;
  uint32_t GetLastError() override;
  // Creates or truncates, read-write, not shared with any other open.
  TdwHandle CreateFile(std::u16string_view filePath) override;
  // An access value 3 or a sharing value above 0x40 is refused with 87. Sharing 0 and
  // 0x10 are exclusive, the others shared (see TdwShareMode). PhysicallyExclusive
  // makes every open exclusive.
  TdwHandle OpenFile(std::u16string_view filePath, uint32_t mode) override;
  // -1 on error, including a negative position; fewer bytes only at the end of file.
  int64_t FileRead(TdwHandle handle, int64_t pos, std::span<uint8_t> data) override;
  // All of data or -1.
  int64_t FileWrite(TdwHandle handle, int64_t pos, std::span<const uint8_t> data) override;
  // Throws EdwInOutError when the size cannot be had.
  int64_t GetFileSize(TdwHandle handle) override;
  // Only ever shrinks the file; a larger size leaves it as it is.
  void SetFileSize(TdwHandle handle, int64_t size) override;
  bool EndOfFile(TdwHandle handle, int64_t pos) override;
  void CloseFile(TdwHandle handle) override;
  // Every lock is exclusive, whatever writeLock says. -1 also for an empty or negative
  // range (87).
  int32_t LockFile(TdwHandle handle, int64_t startPos, int64_t endPos, bool writeLock) override;
  void UnlockFile(TdwHandle handle, int64_t startPos, int64_t endPos, bool writeLock) override;
  bool CreateDir(std::u16string_view dirPath) override;
  bool RemoveDir(std::u16string_view dirPath) override;
  // The last part of path is a name mask; attr adds directories (0x10), hidden,
  // system and volume entries to the plain files reported. Fails with 3 when the
  // directory is missing and 2 when nothing in it matches.
  bool FindFirstFile(std::u16string_view path, uint32_t attr, TdwFindFileRec& rec) override;
  bool FindNextFile(TdwFindFileRec& rec) override;
  void FindFileClose(TdwFindFileRec& rec) override;
  bool DeleteFile(std::u16string_view fileName) override;
  int32_t Clear() override;
  // Never replaces an existing file: false with 183.
  bool RenameFile(std::u16string_view oldName, std::u16string_view newName) override;
  std::u16string ExpandFileName(std::u16string_view fileName) override;
  // O_CREAT | O_EXCL with the sharing and access of mode, as OpenFile takes them.
  TdwHandle CreateNewFile(std::u16string_view filePath, uint32_t mode) override;
  // By device and inode.
  bool IsSameFile(TdwHandle handle, std::u16string_view filePath) override;

  // Files open through this object.
  size_t OpenFileCount() const;

private:
  TdwHandle OpenWithMode(std::u16string_view filePath, uint32_t mode,
                         TdwOpenDisposition disposition);
  TdwOSFile* FileOf(TdwHandle handle);
  TdwHandle AddFile(std::unique_ptr<TdwOSFile> file);
  std::string OSPath(std::u16string_view path);

  std::u16string FBaseDirectory;
  // Threads of one session share the file system: the table of handles changes under
  // this lock. A file itself lives on the heap, so a pointer handed out stays valid
  // while the table grows; closing a handle another thread still uses is the caller's
  // mistake, as with any handle.
  mutable std::mutex FFilesLock;
  std::vector<std::unique_ptr<TdwOSFile>> FFiles;
};

}  // namespace lyravox
