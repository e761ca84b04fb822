#include "storage/files/file_system.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "platform/os/os_file.h"
#include "storage/files/file_system_errors.h"

namespace lyravox {
namespace {

constexpr uint32_t kAttrAll = 511;
constexpr size_t kCopyFilePiece = 4096;
constexpr size_t kCopyFromPiece = 0x8000;

// A file system with "/" takes "\" as a delimiter too.
bool IsDelimiter(char16_t c, char16_t delimiter) {
  return c == delimiter || c == u'\\';
}

std::u16string JoinPath(std::u16string_view directory, std::u16string_view name,
                        char16_t delimiter) {
  std::u16string path(directory);
  if (!path.empty() && !IsDelimiter(path.back(), delimiter)) path += delimiter;
  path += name;
  return path;
}

std::u16string_view FileNameOf(std::u16string_view path, char16_t delimiter) {
  size_t start = path.size();
  while (start > 0 && !IsDelimiter(path[start - 1], delimiter)) --start;
  return path.substr(start);
}

std::u16string Quoted(const char16_t* before, std::u16string_view name) {
  std::u16string text(before);
  text += u'"';
  text += name;
  text += u"\".";
  return text;
}

// Closes a handle on every way out. A close that throws on a path that is already
// failing must not replace the first error.
class HandleGuard {
public:
  HandleGuard(TdwFileSystem& fileSystem, TdwHandle handle)
      : FFileSystem(fileSystem), FHandle(handle) {}
  ~HandleGuard() {
    if (!TdwFileSystem::IsValidHandle(FHandle)) return;
    try {
      FFileSystem.CloseFile(FHandle);
    } catch (...) {
    }
  }
  HandleGuard(const HandleGuard&) = delete;
  HandleGuard& operator=(const HandleGuard&) = delete;

  TdwHandle Handle() const { return FHandle; }
  // Closes now, so that what follows (deleting the file) finds it closed.
  void Close() {
    TdwHandle handle = std::exchange(FHandle, kTdwInvalidHandle);
    if (TdwFileSystem::IsValidHandle(handle)) FFileSystem.CloseFile(handle);
  }

private:
  TdwFileSystem& FFileSystem;
  TdwHandle FHandle;
};

class SearchGuard {
public:
  SearchGuard(TdwFileSystem& fileSystem, TdwFindFileRec& rec)
      : FFileSystem(fileSystem), FRec(rec) {}
  ~SearchGuard() {
    try {
      FFileSystem.FindFileClose(FRec);
    } catch (...) {
    }
  }
  SearchGuard(const SearchGuard&) = delete;
  SearchGuard& operator=(const SearchGuard&) = delete;

private:
  TdwFileSystem& FFileSystem;
  TdwFindFileRec& FRec;
};

// Copies size bytes in pieces, each of which must come back whole: the size was asked
// first, so a short read is a failure and never the end of the file. A size that could
// not be had (-1, a busy container) is a failed read, not an empty file.
template <typename OnPiece>
bool CopyContent(TdwFileSystem& source, TdwHandle from, TdwFileSystem& target, TdwHandle to,
                 int64_t size, size_t pieceSize, bool& readFailed, OnPiece onPiece) {
  if (size < 0) {
    readFailed = true;
    return false;
  }
  std::vector<uint8_t> buffer(pieceSize);
  for (int64_t pos = 0; pos < size;) {
    const size_t piece = static_cast<size_t>(std::min<int64_t>(size - pos, pieceSize));
    const int64_t got = source.FileRead(from, pos, std::span(buffer.data(), piece));
    if (got != static_cast<int64_t>(piece)) {
      readFailed = true;
      return false;
    }
    const int64_t put = target.FileWrite(to, pos, std::span(buffer.data(), piece));
    if (put != got) {
      readFailed = false;
      return false;
    }
    pos += got;
    onPiece(got);
  }
  return true;
}

// Copies the files of one directory and creates its sub-directories, which it adds to
// pending: the tree is walked without recursion, however deep it is.
void CopyDirectory(TdwFileSystem& target, TdwFileSystem& source, const std::u16string& srcDirName,
                   const std::u16string& dstDirName, const TdwProgress& progress, int64_t& done,
                   std::vector<std::pair<std::u16string, std::u16string>>& pending) {
  const char16_t srcDelimiter = source.PathDelimiter();
  const char16_t dstDelimiter = target.PathDelimiter();
  TdwFindFileRec rec;
  SearchGuard search(source, rec);
  bool found = source.FindFirstFile(JoinPath(srcDirName, u"*.*", srcDelimiter), kAttrAll, rec);
  // An empty directory has nothing to match; a missing one is not a tree to copy.
  if (!found && source.GetLastError() == kTdwErrorPathNotFound)
    throw EdwInOutError(Quoted(u"Cannot find source directory ", srcDirName));
  for (; found; found = source.FindNextFile(rec)) {
    if (rec.Name == u"." || rec.Name == u"..") continue;
    const std::u16string srcPath = JoinPath(srcDirName, rec.Name, srcDelimiter);
    const std::u16string dstPath = JoinPath(dstDirName, rec.Name, dstDelimiter);
    if ((rec.Attr & kTdwAttrDirectory) != 0) {
      // A link to a directory may lead back up the tree; following it would not end.
      if ((rec.Attr & kTdwAttrLink) != 0) continue;
      if (!target.CreateDir(dstPath))
        throw EdwInOutError(Quoted(u"Cannot create directory ", dstPath));
      pending.emplace_back(srcPath, dstPath);
      continue;
    }
    HandleGuard from(source, source.OpenFile(srcPath, kTdwAccessRead | kTdwShareDenyWrite));
    if (!TdwFileSystem::IsValidHandle(from.Handle()))
      throw EdwInOutError(Quoted(u"Cannot open source file ", srcPath));
    HandleGuard to(target, target.CreateFile(dstPath));
    if (!TdwFileSystem::IsValidHandle(to.Handle()))
      throw EdwInOutError(Quoted(u"Cannot create file ", dstPath));
    bool readFailed = false;
    const bool copied =
        CopyContent(source, from.Handle(), target, to.Handle(), source.GetFileSize(from.Handle()),
                    kCopyFromPiece, readFailed, [&](int64_t piece) {
                      done += piece;
                      if (progress) progress(done);
                    });
    if (!copied) {
      throw EdwInOutError(readFailed ? Quoted(u"Cannot read source file ", srcPath)
                                     : Quoted(u"Cannot write file ", dstPath));
    }
    to.Close();
  }
}

}  // namespace

std::u16string TdwFileSystem::GetBaseDirectory() { return u"\\"; }

char16_t TdwFileSystem::PathDelimiter() { return u'\\'; }

void TdwFileSystem::Open() {}

void TdwFileSystem::Close() {}

bool TdwFileSystem::ForcePath(std::u16string_view) { return true; }

bool TdwFileSystem::BeginUpdate() { return true; }

void TdwFileSystem::EndUpdate(bool) {}

TdwHandle TdwFileSystem::CreateNewFile(std::u16string_view, uint32_t) {
  SetLastError(kTdwErrorNoLockingSupport);
  return kTdwInvalidHandle;
}

bool TdwFileSystem::IsSameFile(TdwHandle, std::u16string_view) {
  SetLastError(kTdwErrorNoLockingSupport);
  return false;
}

std::u16string TdwFileSystem::GetErrorMessage(uint32_t errorCode) {
  if (errorCode == kTdwErrorNoLockingSupport) return u"No locking support";
  if (errorCode > kTdwErrorNoLockingSupport) return u"Unknown reason";
  return TdwSystemErrorText(errorCode);
}

bool TdwFileSystem::FileExists(std::u16string_view fileName) {
  TdwFindFileRec rec;
  SearchGuard search(*this, rec);
  return FindFirstFile(fileName, 0, rec) && (rec.Attr & kTdwAttrDirectory) == 0;
}

bool TdwFileSystem::DirectoryExists(std::u16string_view dirName) {
  const char16_t delimiter = PathDelimiter();
  std::u16string_view name = dirName;
  while (!name.empty() && IsDelimiter(name.back(), delimiter)) name.remove_suffix(1);
  // Nothing but delimiters names the root, which is always there.
  if (name.empty()) return !dirName.empty();
  TdwFindFileRec rec;
  SearchGuard search(*this, rec);
  return FindFirstFile(name, kTdwAttrDirectory, rec) && (rec.Attr & kTdwAttrDirectory) != 0;
}

bool TdwFileSystem::CopyFile(std::u16string_view source, std::u16string_view target) {
  std::u16string targetName(target);
  if (DirectoryExists(target))
    targetName = JoinPath(target, FileNameOf(source, PathDelimiter()), PathDelimiter());
  // Creating the target would empty the source before a byte of it was read.
  if (ExpandFileName(source) == ExpandFileName(targetName)) {
    SetLastError(kTdwErrorSharingViolation);
    return false;
  }
  HandleGuard from(*this, OpenFile(source, kTdwAccessRead));
  if (!IsValidHandle(from.Handle())) return false;
  HandleGuard to(*this, CreateFile(targetName));
  if (!IsValidHandle(to.Handle())) return false;

  bool copied = false;
  try {
    bool readFailed = false;
    copied = CopyContent(*this, from.Handle(), *this, to.Handle(), GetFileSize(from.Handle()),
                         kCopyFilePiece, readFailed, [](int64_t) {});
  } catch (const EdwException&) {
    copied = false;
  }
  if (copied) return true;
  // A partial target must not pass for a copy. It was created empty above, so
  // removing it loses nothing; the cause of the failure is what the caller sees.
  const uint32_t error = GetLastError();
  try {
    to.Close();
  } catch (const EdwException&) {
  }
  DeleteFile(targetName);
  SetLastError(error);
  return false;
}

void TdwFileSystem::CopyFrom(TdwFileSystem& fileSystem, std::u16string_view srcDirName,
                             std::u16string_view dstDirName, const TdwProgress& progress) {
  int64_t done = 0;
  std::vector<std::pair<std::u16string, std::u16string>> pending{
      {std::u16string(srcDirName), std::u16string(dstDirName)}};
  while (!pending.empty()) {
    const auto [source, target] = std::move(pending.back());
    pending.pop_back();
    CopyDirectory(*this, fileSystem, source, target, progress, done, pending);
  }
}

}  // namespace lyravox
