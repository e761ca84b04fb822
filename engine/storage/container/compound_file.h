#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/files/file_system.h"

namespace lyravox {

class TdwCompoundFileImpl;
class TdwVirtualFile;
class TdwVirtualDirectory;
struct TdwDirEntry;

// Receives one defect found by PerformCheck: the path of the file it concerns and
// the message.
using TdwCompoundFileDefectEvent =
    std::function<void(const std::u16string& filePath, const std::u16string& msg)>;

// A single-file container (.tdbd) seen as a file system: its member files are opened,
// read, written, grown, truncated, renamed and deleted like operating-system files,
// with "\" between path components.
//
// Several objects, threads and processes may use one container at once. Within a
// process, every object that opens the same file joins one shared implementation,
// with the access of the object that opened it first: Open refuses to join one that is
// exclusive, and a read-write open of one that is read-only.
// Every operation runs inside a transaction of this object's client: reads inside a
// read transaction, changes inside a write transaction, each taken for the call unless
// the caller already holds a longer one (LockFile/BeginRead/BeginWrite). When the
// container is busy with another process, operations answer -1 or False with
// GetLastError 32; they never wait longer than the lock retries. Directories nest at
// most kTdwMaxDirectoryDepth deep: CreateDir refuses a deeper one with 206.
//
// Lock order: a container's critical section (held by a transaction from Begin to End)
// comes before the process-wide list of open containers, which Open and Close lock
// only to look up, count and drop entries, never while waiting for a critical section
// another thread may hold; the critical section comes before the byte-range locks. A
// thread inside a transaction may therefore open and close containers while another
// thread closes one that the transaction holds.
class TdwCompoundFileIntf : public TdwFileSystem {
public:
  TdwCompoundFileIntf();
  ~TdwCompoundFileIntf() override;

  // --- properties ----------------------------------------------------------------------
  const std::u16string& FileName() const { return FFileName; }
  void SetFileName(std::u16string fileName);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value);
  bool SharedAccess() const { return FSharedAccess; }
  void SetSharedAccess(bool value);
  char16_t Delimiter() const { return FDelimiter; }
  bool IsOpen() const;

  // --- file system slots -----------------------------------------------------------------
  int32_t GetPageSize() override;
  void SetPageSize(int32_t pageSize) override;
  void SetLastError(uint32_t errorCode) override;
  void Open() override;
  void Close() override;
  bool SupportsExclusiveFiles() override;
  uint32_t GetLastError() override;
  TdwHandle CreateFile(std::u16string_view filePath) override;
  TdwHandle OpenFile(std::u16string_view filePath, uint32_t mode) override;
  int64_t FileRead(TdwHandle handle, int64_t pos, std::span<uint8_t> data) override;
  int64_t FileWrite(TdwHandle handle, int64_t pos, std::span<const uint8_t> data) override;
  int64_t GetFileSize(TdwHandle handle) override;
  void SetFileSize(TdwHandle handle, int64_t size) override;
  bool EndOfFile(TdwHandle handle, int64_t pos) override;
  void CloseFile(TdwHandle handle) override;
  int32_t LockFile(TdwHandle handle, int64_t startPos, int64_t endPos, bool writeLock) override;
  void UnlockFile(TdwHandle handle, int64_t startPos, int64_t endPos, bool writeLock) override;
  bool CreateDir(std::u16string_view dirPath) override;
  bool RemoveDir(std::u16string_view dirPath) override;
  bool FindFirstFile(std::u16string_view path, uint32_t attr, TdwFindFileRec& rec) override;
  bool FindNextFile(TdwFindFileRec& rec) override;
  void FindFileClose(TdwFindFileRec& rec) override;
  bool DeleteFile(std::u16string_view fileName) override;
  int32_t Clear() override;
  bool RenameFile(std::u16string_view oldName, std::u16string_view newName) override;
  std::u16string ExpandFileName(std::u16string_view fileName) override;
  // A write transaction; with writeThrough the outermost end writes back at once.
  bool BeginUpdate() override;
  void EndUpdate(bool writeThrough) override;

  // --- the container ---------------------------------------------------------------------
  // Whether an operating-system file is a container: true when its first four bytes
  // are the container's magic number, and when it cannot be opened at all.
  static bool IsCompoundFile(const std::u16string& fileName);
  // Writes a new, empty container at FileName (which must not be open): two tiles and
  // a root directory with one free entry, 8301 bytes.
  void NewFile();
  bool HasOpenFiles();

  bool BeginRead();
  bool BeginWrite();
  void EndRead();
  void EndWrite();

  // Copies a member out to an operating-system file, byte for byte.
  void ExportFile(std::u16string_view filePath, std::u16string_view target);
  // Exports every member of the mask's directory whose name the mask's name part
  // matches into the operating-system directory dirName; recursing into
  // sub-directories when asked.
  void ExportFiles(std::u16string_view mask, std::u16string_view dirName, bool recurse);

  // Checks a closed container: every tile on exactly one chain, chains as long as
  // their files. Reports each defect and answers their number.
  int32_t PerformCheck(const TdwCompoundFileDefectEvent& onCompoundFileDefect);
  // Rewrites the container without free tiles. Needs the container open for writing
  // and to itself: no open member files here and no other process using it. The
  // original stays untouched, and shared as it was, whenever the copy fails.
  void Compress(const TdwProgress& progress = {});

  // --- diagnostics -----------------------------------------------------------------------
  // A raw tile as it is on disk.
  void GetPageData(int32_t pageNo, std::span<uint8_t> data);
  // First tile of a member or directory; -1 when absent.
  int32_t GetFirstPageNo(std::u16string_view filePath);
  int32_t GetFreeListPage();
  int32_t GetSuccessorPage(int32_t pageNo);
  int32_t PageCount();
  int32_t FreePagesCount();

private:
  class Transaction;
  friend class Transaction;

  TdwCompoundFileImpl& Impl() const;
  void RequireOpen() const;
  void RequireWritable() const;
  void RequireClosed(std::u16string_view action) const;
  // Callers hold the container's critical section (any transaction does): the handle
  // table is shared by every thread that uses this object.
  TdwVirtualFile* FileFor(TdwHandle handle);
  // FileFor for callers outside a transaction.
  bool HasHandle(TdwHandle handle);
  TdwHandle AddHandle(TdwVirtualFile& file);
  // The directory part of a path resolved, and its name part.
  TdwVirtualDirectory* SplitAndResolve(std::u16string_view path, std::u16string& name);
  // The entry a path names: its directory (null when that is missing) and its index
  // there (-1 when there is no such entry).
  struct Located {
    TdwVirtualDirectory* Directory;
    int32_t Index;
  };
  Located Locate(std::u16string_view path);
  bool FillFound(TdwVirtualDirectory& directory, int32_t index, TdwFindFileRec& rec);
  void RemoveEntry(TdwVirtualDirectory& directory, int32_t index);
  void ExportDirectory(std::u16string_view dirPath, std::u16string_view pattern,
                       const std::string& targetDir, bool recurse);
  void ExportOne(TdwVirtualFile& file, const std::u16string& name, const std::string& target);

  std::shared_ptr<TdwCompoundFileImpl> FCompoundFileImpl;
  int32_t FClientHdl = 0;
  bool FReadOnly = false;
  bool FExclusive = false;
  std::vector<TdwVirtualFile*> FFileHandles;  // handle = 32 + index; closed: null
  char16_t FDelimiter = u'\\';
  uint32_t FLastError = 0;
  int32_t FPageSize = 8192;
  std::u16string FFileName;
  bool FSharedAccess = true;
};

// The names Compress works with: "Data.tdbd" with ".tmp" gives "Data.tmp.tdbd" (the
// copy), with ".bak" "Data.bak.tdbd" (where the original is kept).
std::u16string TdwCompressFileName(const std::u16string& fileName, std::u16string_view infix);

// The name a member gets in its directory entry: the text in the ANSI code page. Null
// for a name that cannot be stored as it is: empty, longer than 79 bytes, with a
// character the code page lacks (two such names would share one entry), with a
// delimiter, or beginning with "*".
std::optional<std::string> TdwEntryName(std::u16string_view name);

}  // namespace lyravox
