/*
 * Maps the engine's file-system interface onto operating-system files. Each path is normalized to
 * forward slashes, resolved against the base directory by ExpandFileName and handed to the OS as
 * UTF-8 through OSPath. Open files live in FFiles, guarded by FFilesLock: the index of a slot is
 * the handle, and a closed slot becomes null and is reused by AddFile. Failures are reported
 * through the OS last error, which FileOf, LockFile and the find methods set. Directory listing
 * wraps a TdwDirectorySearch in a find state, filters entries by attribute and converts times to
 * packed DOS values.
 */
#include "storage/files/os_file_system.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "platform/os/date_time.h"
#include "platform/os/os_directory.h"
#include "platform/text/utf16.h"
#include "storage/files/file_system_errors.h"

namespace lyravox {
namespace {

// GetPageSize always answers this value, and SetPageSize discards what it is given.
constexpr int32_t kPageSize = 8192;
// Attributes the caller has to ask for; an entry carrying one that was not asked for
// is skipped.
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrVolume = 0x08;
constexpr uint32_t kAttrReadOnly = 0x01;
// Read-only and link are not in this set, so entries carrying them are never filtered.
constexpr uint32_t kSpecialAttrs = kAttrHidden | kAttrSystem | kAttrVolume | kTdwAttrDirectory;

// The first and last packed DOS date-times (1980-01-01 00:00:00, 2107-12-31 23:59:58).
constexpr uint32_t kEarliestDosTime = 0x00210000;
constexpr uint32_t kLatestDosTime = 0xFF9FBF7D;

// Example: a\b\c becomes a/b/c. Forward slashes pass through unchanged.
std::u16string Normalized(std::u16string_view path) {
  std::u16string result(path);
  std::replace(result.begin(), result.end(), u'\\', u'/');
  return result;
}

// One level up. A relative base climbs past its first part into "." and then "..".
std::u16string ParentOf(std::u16string base) {
  // Compared by size and character: g++ 12 at -O3 warns falsely on base == u"/".
  if (base.size() == 1 && base[0] == u'/') return base;
  // Examples: /a/b gives /a, /a gives /, a gives ., . gives .., and a/.. gives a/../...
  const size_t slash = base.rfind(u'/');
  const std::u16string_view last =
      slash == std::u16string::npos ? std::u16string_view(base)
                                    : std::u16string_view(base).substr(slash + 1);
  // A trailing .. cannot be shortened by text, so one more level is appended: .. becomes ../...
  if (last == u"..") return base + u"/..";
  if (last == u".") return slash == std::u16string::npos ? u".." : base + u"/..";
  if (slash == std::u16string::npos) return u".";
  if (slash == 0) return u"/";
  base.resize(slash);
  return base;
}

// A file time outside what a DOS date-time holds is pinned to its nearest end rather
// than left as a value no date decoder accepts.
uint32_t DosTimeOf(int64_t seconds, int64_t nanoseconds) {
  try {
    const TdwDateTime time = UnixTimeToDateTime(seconds, nanoseconds);
    // TryDateTimeToDosDateTime answers empty for a time outside the DOS range, and the comparison
    // with the earliest DOS time then picks the end.
    if (const auto packed = TryDateTimeToDosDateTime(time)) return *packed;
    return time < DosDateTimeToDateTime(kEarliestDosTime) ? kEarliestDosTime : kLatestDosTime;
  } catch (const std::invalid_argument&) {
    // When the conversion throws invalid_argument, the sign of the seconds alone picks the end: a
    // time before 1970 maps to the earliest, anything else to the latest.
    return seconds < 0 ? kEarliestDosTime : kLatestDosTime;
  }
}

// Only the directory, read-only and link bits are ever set. Hidden, system and volume never are.
uint32_t AttrOf(const TdwFileStatus& status) {
  uint32_t attr = 0;
  if (status.IsDirectory) attr |= kTdwAttrDirectory;
  if (status.IsReadOnly) attr |= kAttrReadOnly;
  if (status.IsLink) attr |= kTdwAttrLink;
  return attr;
}

// Keeps the directory search alive for as long as a find record holds the shared pointer.
// FindNextFile recognizes its own records by this type.
class TdwOSFindState : public TdwFindState {
public:
  explicit TdwOSFindState(std::unique_ptr<TdwDirectorySearch> search)
      : Search(std::move(search)) {}
  std::unique_ptr<TdwDirectorySearch> Search;
};

std::u16string FormatSizeError(uint32_t error) {
  char text[64];
  // The longest text, with a ten-digit number, stays under 64 characters, so snprintf never cuts
  // it.
  std::snprintf(text, sizeof text, "Windows cannot determine file size (%u).", error);
  return Utf8ToUtf16(text);
}

}  // namespace

TdwOSFileSystem::TdwOSFileSystem(std::u16string_view baseDirectory) {
  SetBaseDirectory(baseDirectory);
}

TdwOSFileSystem::~TdwOSFileSystem() = default;

void TdwOSFileSystem::SetBaseDirectory(std::u16string_view value) {
  // Stored normalized so that ExpandFileName only has to deal with '/'.
  FBaseDirectory = Normalized(value);
}

std::u16string TdwOSFileSystem::GetBaseDirectory() { return FBaseDirectory; }

char16_t TdwOSFileSystem::PathDelimiter() { return u'/'; }

int32_t TdwOSFileSystem::GetPageSize() { return kPageSize; }

void TdwOSFileSystem::SetPageSize(int32_t) {}

// Kept as the OS last error, which GetLastError and the stream classes read after a failed call.
void TdwOSFileSystem::SetLastError(uint32_t errorCode) { TdwSetLastOSError(errorCode); }

bool TdwOSFileSystem::SupportsExclusiveFiles() { return true; }

uint32_t TdwOSFileSystem::GetLastError() { return TdwGetLastOSError(); }

// Always opens for writing with exclusive sharing, whatever PhysicallyExclusive says.
// CreateNewFile instead goes through OpenWithMode with the caller's mode.
TdwHandle TdwOSFileSystem::CreateFile(std::u16string_view filePath) {
  return AddFile(TdwOSFile::Open(OSPath(filePath), true, TdwOpenDisposition::CreateAlways,
                                 TdwShareMode::Exclusive));
}

TdwHandle TdwOSFileSystem::OpenFile(std::u16string_view filePath, uint32_t mode) {
  return OpenWithMode(filePath, mode, TdwOpenDisposition::OpenExisting);
}

int64_t TdwOSFileSystem::FileRead(TdwHandle handle, int64_t pos, std::span<uint8_t> data) {
  TdwOSFile* file = FileOf(handle);
  // An unknown handle answers -1, and FileOf has set the last error to invalid handle, which
  // callers can tell apart from a lock violation.
  return file == nullptr ? -1 : file->Read(pos, data);
}

int64_t TdwOSFileSystem::FileWrite(TdwHandle handle, int64_t pos,
                                   std::span<const uint8_t> data) {
  TdwOSFile* file = FileOf(handle);
  return file == nullptr ? -1 : file->Write(pos, data);
}

int64_t TdwOSFileSystem::GetFileSize(TdwHandle handle) {
  TdwOSFile* file = FileOf(handle);
  const int64_t size = file == nullptr ? -1 : file->Size();
  // An unknown handle and a negative size from the file both throw. The message carries the
  // current last error.
  if (size < 0) throw EdwInOutError(FormatSizeError(GetLastError()));
  return size;
}

void TdwOSFileSystem::SetFileSize(TdwHandle handle, int64_t size) {
  // Only shrinks: a size at or past the current end returns without change. GetFileSize has
  // already thrown for an unknown handle, so FileOf is non-null on the next line.
  if (size >= GetFileSize(handle)) return;
  if (!FileOf(handle)->Truncate(size)) throw EdwInOutError(u"Cannot set end of of file");
}

bool TdwOSFileSystem::EndOfFile(TdwHandle handle, int64_t pos) {
  // For an unknown handle this throws through GetFileSize rather than answering.
  return pos >= GetFileSize(handle);
}

void TdwOSFileSystem::CloseFile(TdwHandle handle) {
  // The file is moved out under the lock and destroyed when the function returns, after the
  // lock_guard has released the mutex, so the OS close runs outside it.
  std::unique_ptr<TdwOSFile> closing;
  {
    std::lock_guard lock(FFilesLock);
    // An unknown or already closed handle only sets invalid handle. A closed slot stays null until
    // AddFile reuses it.
    if (handle < 0 || static_cast<size_t>(handle) >= FFiles.size() || FFiles[static_cast<size_t>(handle)] == nullptr) {
      SetLastError(kTdwErrorInvalidHandle);
      return;
    }
    closing = std::move(FFiles[static_cast<size_t>(handle)]);
  }
}

int32_t TdwOSFileSystem::LockFile(TdwHandle handle, int64_t startPos, int64_t endPos, bool) {
  TdwOSFile* file = FileOf(handle);
  if (file == nullptr) return -1;
  // A negative start, or an end at or before the start, is refused. For example, EndOf(10, 0)
  // gives start 10 and end 10, which answers -1 here.
  if (startPos < 0 || endPos <= startPos) {
    SetLastError(kTdwErrorInvalidParameter);
    return -1;
  }
  if (file->LockRange(static_cast<uint64_t>(startPos),
                      static_cast<uint64_t>(endPos - startPos)))
    return 1;
  // 0 means another holder keeps some byte and the caller may retry. -1 is any other failure.
  return GetLastError() == kTdwErrorLockViolation ? 0 : -1;
}

void TdwOSFileSystem::UnlockFile(TdwHandle handle, int64_t startPos, int64_t endPos, bool) {
  TdwOSFile* file = FileOf(handle);
  if (file == nullptr) return;
  if (startPos < 0 || endPos <= startPos) {
    SetLastError(kTdwErrorInvalidParameter);
    return;
  }
  file->UnlockRange(static_cast<uint64_t>(startPos), static_cast<uint64_t>(endPos - startPos));
}

TdwHandle TdwOSFileSystem::CreateNewFile(std::u16string_view filePath, uint32_t mode) {
  return OpenWithMode(filePath, mode, TdwOpenDisposition::CreateNew);
}

bool TdwOSFileSystem::IsSameFile(TdwHandle handle, std::u16string_view filePath) {
  const TdwOSFile* open = FileOf(handle);
  if (open == nullptr) return false;
  // A second open of the name is compared by device and inode. It takes only a shared
  // share lock and no byte-range lock, and closing it drops nothing of the handle's:
  // byte-range locks belong to the handle's own open.
  const auto named = TdwOSFile::Open(OSPath(filePath), false, TdwOpenDisposition::OpenExisting,
                                     TdwShareMode::DenyNone);
  // A name that cannot be opened answers false.
  return named != nullptr && named->SameFileAs(*open);
}

bool TdwOSFileSystem::CreateDir(std::u16string_view dirPath) {
  return TdwCreateDirectory(OSPath(dirPath));
}

bool TdwOSFileSystem::RemoveDir(std::u16string_view dirPath) {
  return TdwRemoveDirectory(OSPath(dirPath));
}

bool TdwOSFileSystem::FindFirstFile(std::u16string_view path, uint32_t attr,
                                    TdwFindFileRec& rec) {
  FindFileClose(rec);
  // Example: attr holding only kTdwAttrDirectory excludes hidden, system and volume entries, while
  // attr 0 excludes directories as well.
  rec.ExcludeAttr = ~attr & kSpecialAttrs;
  const std::string full = OSPath(path);
  const size_t slash = full.rfind('/');
  std::string directory;
  std::string mask = full;
  if (slash != std::string::npos) {
    directory = slash == 0 ? std::string("/") : full.substr(0, slash);
    mask = full.substr(slash + 1);
  }
  auto search = TdwDirectorySearch::Start(directory, mask);
  if (search == nullptr) return false;
  rec.FindHandle = std::make_shared<TdwOSFindState>(std::move(search));
  // The first FindNextFile fills rec with the first match. When nothing matches, the search is
  // closed and not-found is set.
  if (FindNextFile(rec)) return true;
  FindFileClose(rec);
  SetLastError(kTdwErrorFileNotFound);  // nothing matched
  return false;
}

bool TdwOSFileSystem::FindNextFile(TdwFindFileRec& rec) {
  // A record never started, already closed or filled by another file system fails the cast and
  // answers invalid handle.
  auto* state = dynamic_cast<TdwOSFindState*>(rec.FindHandle.get());
  if (state == nullptr) {
    SetLastError(kTdwErrorInvalidHandle);
    return false;
  }
  TdwDirectoryEntry entry;
  // Entries whose attributes meet ExcludeAttr are skipped. Because AttrOf never sets hidden,
  // system or volume, only the directory bit can cause a skip. An exhausted search answers false
  // without setting an error.
  while (state->Search->Next(entry)) {
    const uint32_t attr = AttrOf(entry.Status);
    if ((attr & rec.ExcludeAttr) != 0) continue;
    rec.Time = DosTimeOf(entry.Status.ModifiedSeconds, entry.Status.ModifiedNanoseconds);
    rec.Size = entry.Status.Size;
    rec.Attr = attr;
    rec.Name = Utf8ToUtf16(entry.Name);
    return true;
  }
  return false;
}

// Dropping the shared pointer ends the search once no other copy holds it.
void TdwOSFileSystem::FindFileClose(TdwFindFileRec& rec) { rec.FindHandle.reset(); }

bool TdwOSFileSystem::DeleteFile(std::u16string_view fileName) {
  return TdwDeleteFile(OSPath(fileName));
}

int32_t TdwOSFileSystem::Clear() { return 0; }

// Both names are expanded against the base directory.
bool TdwOSFileSystem::RenameFile(std::u16string_view oldName, std::u16string_view newName) {
  return TdwRenameFile(OSPath(oldName), OSPath(newName));
}

std::u16string TdwOSFileSystem::ExpandFileName(std::u16string_view fileName) {
  std::u16string path = Normalized(fileName);
  // Absolute paths, and any path when the base is empty, come back only normalized.
  if (FBaseDirectory.empty() || (!path.empty() && path.front() == u'/')) return path;
  std::u16string_view rest = path;
  if (rest.starts_with(u"./")) {
    rest.remove_prefix(2);
  } else if (rest == u".") {
    rest = {};
  }
  std::u16string base = FBaseDirectory;
  while (base.size() > 1 && base.back() == u'/') base.pop_back();
  // Trace: base /data/ and name ../x give base /data, then ParentOf gives /, and rest x gives /x.
  // Only leading .. parts are resolved.
  while (rest.starts_with(u"../") || rest == u"..") {
    // The min covers a bare .., which is two characters long and has no slash to remove.
    rest.remove_prefix(std::min<size_t>(rest.size(), 3));
    base = ParentOf(std::move(base));
  }
  if (rest.empty()) return base;
  // A root of / already ends in a slash, so none is added and // cannot appear.
  if (base.back() != u'/') base += u'/';
  base += rest;
  return base;
}

size_t TdwOSFileSystem::OpenFileCount() const {
  std::lock_guard lock(FFilesLock);
  // Closed slots stay in the vector as null, so only occupied ones are counted.
  return static_cast<size_t>(std::count_if(FFiles.begin(), FFiles.end(),
                                           [](const auto& file) { return file != nullptr; }));
}

TdwHandle TdwOSFileSystem::OpenWithMode(std::u16string_view filePath, uint32_t mode,
                                         TdwOpenDisposition disposition) {
  const uint32_t access = mode & kTdwAccessMask;
  // Access and sharing are separate bit fields of mode, each checked on its own below.
  uint32_t sharing = mode & kTdwShareMask;
  // Exclusive means exclusive: clearing only some sharing bits would leave 0x20 as
  // "deny read", which shares the file with writers.
  if (PhysicallyExclusive) sharing = kTdwShareExclusive;
  TdwShareMode share;
  switch (sharing) {
    // A mode with no sharing bits opens exclusively.
    case 0:
    case kTdwShareExclusive:
      share = TdwShareMode::Exclusive;
      break;
    case kTdwShareDenyWrite:
    case kTdwShareDenyWrite | kTdwShareExclusive:  // deny read: as near as flock gets
      share = TdwShareMode::DenyWrite;
      break;
    case kTdwShareDenyNone:
      share = TdwShareMode::DenyNone;
      break;
    default:
      SetLastError(kTdwErrorInvalidParameter);
      return kTdwInvalidHandle;
  }
  // Setting every access bit is refused. Any other value except read-only opens for writing.
  if (access == kTdwAccessMask) {
    SetLastError(kTdwErrorInvalidParameter);
    return kTdwInvalidHandle;
  }
  // When TdwOSFile::Open answers null, AddFile returns the invalid handle and leaves whatever last
  // error the open set.
  return AddFile(TdwOSFile::Open(OSPath(filePath), access != kTdwAccessRead, disposition, share));
}

TdwOSFile* TdwOSFileSystem::FileOf(TdwHandle handle) {
  std::lock_guard lock(FFilesLock);
  // Only an unknown handle touches the last error. A valid lookup leaves it as it was.
  if (handle < 0 || static_cast<size_t>(handle) >= FFiles.size() ||
      FFiles[static_cast<size_t>(handle)] == nullptr) {
    SetLastError(kTdwErrorInvalidHandle);
    return nullptr;
  }
  return FFiles[static_cast<size_t>(handle)].get();
}

TdwHandle TdwOSFileSystem::AddFile(std::unique_ptr<TdwOSFile> file) {
  if (file == nullptr) return kTdwInvalidHandle;
  std::lock_guard lock(FFilesLock);
  // The lowest free slot is reused: with handles 0, 1 and 2 open and 1 closed, the next file gets
  // handle 1.
  const auto free = std::find(FFiles.begin(), FFiles.end(), nullptr);
  if (free != FFiles.end()) {
    *free = std::move(file);
    return static_cast<TdwHandle>(free - FFiles.begin());
  }
  FFiles.push_back(std::move(file));
  return static_cast<TdwHandle>(FFiles.size() - 1);
}

std::string TdwOSFileSystem::OSPath(std::u16string_view path) {
  // The expanded path is converted to UTF-8 for the OS calls.
  return Utf16ToUtf8(ExpandFileName(path));
}

}  // namespace lyravox
