#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/errors/error_numbers.h"

namespace lyravox {

// A handle of a file opened through a file system; valid when zero or greater.
using TdwHandle = int32_t;
inline constexpr TdwHandle kTdwInvalidHandle = -1;

// OpenFile modes: an access value in the low two bits, a sharing value in bits 4 to 6.
inline constexpr uint32_t kTdwAccessRead = 0x00;
inline constexpr uint32_t kTdwAccessWrite = 0x01;
inline constexpr uint32_t kTdwAccessReadWrite = 0x02;
inline constexpr uint32_t kTdwAccessMask = 0x03;
inline constexpr uint32_t kTdwShareExclusive = 0x10;
inline constexpr uint32_t kTdwShareDenyWrite = 0x20;
inline constexpr uint32_t kTdwShareDenyNone = 0x40;
inline constexpr uint32_t kTdwShareMask = 0x70;

// Attributes in a search record.
inline constexpr uint32_t kTdwAttrDirectory = 0x10;
inline constexpr uint32_t kTdwAttrLink = 0x400;  // a symbolic link (operating system only)

// State of a directory search that only the file system which started it understands.
class TdwFindState {
public:
  virtual ~TdwFindState() = default;
};

// The search record shared by all file systems.
struct TdwFindFileRec {
  uint32_t Time = 0;  // last write time, packed DOS date-time
  int64_t Size = 0;
  uint32_t Attr = 0;  // kTdwAttrDirectory for a directory
  std::u16string Name;  // without path
  uint32_t ExcludeAttr = 0;  // operating-system search only
  std::shared_ptr<TdwFindState> FindHandle;  // operating-system search only
  int32_t DirIndex = -1;  // container: index of the current directory entry
  std::u16string VirtDir;  // container: path of the directory being searched
  std::u16string PathPattern;  // container: the name pattern being matched
};

// Reports progress of a long copy: bytes done so far.
using TdwProgress = std::function<void(int64_t bytesDone)>;

// The one abstract file system through which every byte the engine stores goes. Files
// are named by path strings, opened as integer handles, and read and written at
// explicit positions, so that the same table, index, lock and log code runs over the
// operating system's files and over the members of a single-file container.
//
// The virtual operations are declared in their contractual slot order. Handle-returning
// operations never throw: they answer -1 and leave the cause in GetLastError. Byte
// counts are returned as they are; callers compare them with what they asked for.
class TdwFileSystem {
public:
  virtual ~TdwFileSystem() = default;

  // Files are opened without sharing and the container takes no byte-range locks.
  bool PhysicallyExclusive = false;

  // The directory the file system's relative paths start from; the base answers the
  // delimiter alone ("\\").
  virtual std::u16string GetBaseDirectory();
  virtual int32_t GetPageSize() = 0;
  virtual void SetPageSize(int32_t pageSize) = 0;
  virtual void SetLastError(uint32_t errorCode) = 0;
  virtual void Open();
  virtual void Close();
  virtual bool SupportsExclusiveFiles() = 0;
  virtual uint32_t GetLastError() = 0;
  // Creates or truncates, opened for reading and writing.
  virtual TdwHandle CreateFile(std::u16string_view filePath) = 0;
  virtual TdwHandle OpenFile(std::u16string_view filePath, uint32_t mode) = 0;
  virtual int64_t FileRead(TdwHandle handle, int64_t pos, std::span<uint8_t> data) = 0;
  virtual int64_t FileWrite(TdwHandle handle, int64_t pos, std::span<const uint8_t> data) = 0;
  virtual int64_t GetFileSize(TdwHandle handle) = 0;
  // Raises when the size cannot be set, e.g. in a container busy with another process.
  virtual void SetFileSize(TdwHandle handle, int64_t size) = 0;
  virtual bool EndOfFile(TdwHandle handle, int64_t pos) = 0;
  virtual void CloseFile(TdwHandle handle) = 0;
  // 1 granted, 0 held through another handle, negative for a bad handle.
  virtual int32_t LockFile(TdwHandle handle, int64_t startPos, int64_t endPos, bool writeLock) = 0;
  virtual void UnlockFile(TdwHandle handle, int64_t startPos, int64_t endPos, bool writeLock) = 0;
  virtual bool CreateDir(std::u16string_view dirPath) = 0;
  virtual bool RemoveDir(std::u16string_view dirPath) = 0;
  virtual bool FindFirstFile(std::u16string_view path, uint32_t attr, TdwFindFileRec& rec) = 0;
  virtual bool FindNextFile(TdwFindFileRec& rec) = 0;
  virtual void FindFileClose(TdwFindFileRec& rec) = 0;
  virtual bool DeleteFile(std::u16string_view fileName) = 0;
  virtual int32_t Clear() = 0;
  virtual bool RenameFile(std::u16string_view oldName, std::u16string_view newName) = 0;
  virtual std::u16string ExpandFileName(std::u16string_view fileName) = 0;
  virtual bool ForcePath(std::u16string_view dirPath);

  // --- beyond the contractual slots: what a table's lock file needs ----------------
  // Creates a file that must not exist yet and opens it with mode, as one step, so
  // that of two sessions creating the same file exactly one succeeds. -1 with 183 when
  // the name exists. The base answers -1 with 1000: a file system that cannot create
  // a file atomically cannot hold lock files.
  virtual TdwHandle CreateNewFile(std::u16string_view filePath, uint32_t mode);
  // Whether filePath still names the very file the handle has open, and not a file of
  // the same name made after the open one was deleted. False with the cause in
  // GetLastError when the name cannot be looked up; the base answers false with 1000.
  virtual bool IsSameFile(TdwHandle handle, std::u16string_view filePath);

  // The delimiter between the parts of this file system's paths: "\\" in the base and
  // a container, "/" for the operating system's files (which take "\\" too).
  virtual char16_t PathDelimiter();

  // --- keeping a change of several files whole --------------------------------------
  // Until EndUpdate, nothing written meanwhile reaches the disk in part: a container
  // holds it all in one write transaction, which also keeps other processes out. Calls
  // nest. False when the file system is busy with another process. The base, whose
  // writes go to the operating system as they are made, answers true.
  virtual bool BeginUpdate();
  // Ends BeginUpdate; with writeThrough what was written is on the disk (not only in a
  // cache of this process) when the outermost one returns.
  virtual void EndUpdate(bool writeThrough);

  // --- built only on the operations above ------------------------------------------
  static bool IsValidHandle(TdwHandle handle) { return handle >= 0; }
  // 1000: "No locking support"; above: "Unknown reason"; below: the system's text.
  static std::u16string GetErrorMessage(uint32_t errorCode);

  bool FileExists(std::u16string_view fileName);
  bool DirectoryExists(std::u16string_view dirName);
  // Copies a file within this file system; into a directory when target is one.
  // False when the source's size cannot be had or any read or write comes back short
  // or fails; handles are always closed.
  bool CopyFile(std::u16string_view source, std::u16string_view target);
  // Copies the tree below srcDirName of another file system to dstDirName here.
  // Throws EdwInOutError when anything cannot be created, opened, read or written.
  void CopyFrom(TdwFileSystem& fileSystem, std::u16string_view srcDirName,
                std::u16string_view dstDirName, const TdwProgress& progress = {});
};

}  // namespace lyravox
