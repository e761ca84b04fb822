/*
 * Gives each container object access to one container file that holds a tree of virtual
 * directories and files, reached through integer handles. Open either joins a shared
 * implementation from a process-wide list, which counts its users, or makes a new one; Close
 * closes this object's handles and closes the implementation only when its last user leaves.
 * Nearly every file operation runs inside a read or write Transaction, splits the path at its last
 * backslash, resolves the directory part and then reads or rewrites directory entries. Failures
 * mostly set FLastError and return a sentinel such as -1, false or kTdwInvalidHandle; GetLastError
 * reads the code and resets it.
 */
#include "storage/container/compound_file.h"

#include <algorithm>
#include <mutex>

#include "platform/memory/memory.h"
#include "platform/os/date_time.h"
#include "platform/os/file_stamps.h"
#include "platform/os/os_file.h"
#include "platform/text/ansi_code_page.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file_errors.h"
#include "storage/container/compound_file_impl.h"
#include "storage/container/compound_file_transaction.h"

namespace lyravox {

namespace {

// Handles are table indexes shifted by this base: the first handle given out is 32 and maps to
// FFileHandles[0], so any value below 32 is rejected as invalid.
constexpr TdwHandle kFirstHandle = 32;
// FindFirstFile keeps only this many UTF-16 code units of a search pattern.
constexpr size_t kMaxPatternLength = 255;

// The containers open in this process, so that every object opening the same file
// shares one implementation, with the number of objects that use each one. The mutex
// guards the list and the counts only; see the lock order in compound_file.h.
struct TdwSharedImplementation {
  // Shared by every object that joined it; an entry exists only for containers opened with shared
  // access.
  std::shared_ptr<TdwCompoundFileImpl> Implementation;
  // Counts the objects that use the implementation; Close erases the entry when the count drops to
  // zero.
  int32_t Users;
};
// Both are initialised before any code runs and therefore destroyed after every object
// made while the program ran: sessions still open at exit close their containers
// through this list.
constinit std::mutex gSharedMutex;
constinit std::vector<TdwSharedImplementation> gSharedImplementations;

// Splits at the last backslash, for example "\\a\\b.txt" into ("\\a", "b.txt"). A path without a
// backslash gives an empty directory part, and "\\x" gives ("", "x").
std::pair<std::u16string, std::u16string> SplitPath(std::u16string_view path) {
  const size_t delimiter = path.rfind(u'\\');
  if (delimiter == std::u16string_view::npos) return {std::u16string(), std::u16string(path)};
  return {std::u16string(path.substr(0, delimiter)), std::u16string(path.substr(delimiter + 1))};
}

// How many directories a path names, the root not counted.
int64_t DirectoryDepth(std::u16string_view path) {
  // Drops one leading backslash, then counts the separators: "\\a\\b" becomes "a\\b", which is 1 +
  // 1 = 2. Callers strip a trailing backslash first, because "a\\" would count as 2.
  if (!path.empty() && path.front() == u'\\') path.remove_prefix(1);
  if (path.empty()) return 0;
  return 1 + std::count(path.begin(), path.end(), u'\\');
}

// Returns 0 when the stored time cannot be expressed as a DOS date and time.
uint32_t DosTime(double modified) {
  return TryDateTimeToDosDateTime(modified).value_or(0);
}

}  // namespace

// Empty names and names starting with '*' are refused: directory searches use an empty name to
// find free entries and "*" as a wildcard, so neither may name a real entry. A name that does not
// convert to the ANSI code page without loss, is longer than kTdwMaxNameLength bytes, or contains
// a NUL byte is refused as well.
std::optional<std::string> TdwEntryName(std::u16string_view name) {
  if (name.empty() || name.front() == u'*' || name.find(u'\\') != std::u16string_view::npos) return std::nullopt;
  bool lossy = false;
  std::string bytes = Utf16ToAnsi(name, &lossy);
  if (lossy || bytes.size() > kTdwMaxNameLength || bytes.find('\0') != std::string::npos) return std::nullopt;
  return bytes;
}

TdwCompoundFileIntf::TdwCompoundFileIntf() = default;

TdwCompoundFileIntf::~TdwCompoundFileIntf() {
  // Owners close first and see what Close reports; here nothing may escape.
  try {
    Close();
  } catch (...) {
  }
}

// --- properties ---------------------------------------------------------------------------

void TdwCompoundFileIntf::SetFileName(std::u16string fileName) {
  // The name picks the container, so it may change only while closed. The same holds for the
  // access flags below.
  RequireClosed(u"change the file name");
  FFileName = std::move(fileName);
}

void TdwCompoundFileIntf::SetReadOnly(bool value) {
  RequireClosed(u"change the access");
  FReadOnly = value;
}

void TdwCompoundFileIntf::SetExclusive(bool value) {
  RequireClosed(u"change the access");
  FExclusive = value;
}

void TdwCompoundFileIntf::SetSharedAccess(bool value) {
  // Open reads this flag to decide whether to join or register in the shared list, so it cannot
  // change while open.
  if (IsOpen()) throw EdwInOutError(u"Compound file is already open.");
  FSharedAccess = value;
}

bool TdwCompoundFileIntf::IsOpen() const { return FCompoundFileImpl != nullptr; }

// Throws when closed, so every caller that reaches the implementation through Impl also enforces
// RequireOpen.
TdwCompoundFileImpl& TdwCompoundFileIntf::Impl() const {
  RequireOpen();
  return *FCompoundFileImpl;
}

void TdwCompoundFileIntf::RequireOpen() const {
  if (!FCompoundFileImpl)
    throw EdwInOutError(TdwCompoundMessage(u"Compound file \"%s\" not open.", {FFileName}));
}

void TdwCompoundFileIntf::RequireWritable() const {
  RequireOpen();
  // Asks the shared implementation, whose access the first opener fixed, rather than this object's
  // own FReadOnly.
  if (FCompoundFileImpl->ReadOnly())
    throw EdwInOutError(TdwCompoundMessage(u"Compound file \"%s\" not open for writing.", {FFileName}));
}

void TdwCompoundFileIntf::RequireClosed(std::u16string_view action) const {
  if (FCompoundFileImpl)
    throw EdwInOutError(TdwCompoundMessage(u"Cannot %s of the open compound file \"%s\".",
                                           {std::u16string(action), FFileName}));
}

// --- slots ------------------------------------------------------------------------------------

int32_t TdwCompoundFileIntf::GetPageSize() {
  // While open, the page size is always the tile size. While closed, it is whatever was last set.
  return IsOpen() ? static_cast<int32_t>(kTdwTileSize) : FPageSize;
}

void TdwCompoundFileIntf::SetPageSize(int32_t pageSize) { FPageSize = pageSize; }

void TdwCompoundFileIntf::SetLastError(uint32_t errorCode) { FLastError = errorCode; }

bool TdwCompoundFileIntf::SupportsExclusiveFiles() { return false; }

uint32_t TdwCompoundFileIntf::GetLastError() {
  // Reading clears the code: a second call without a new failure in between returns 0.
  const uint32_t error = FLastError;
  FLastError = 0;
  return error;
}

int32_t TdwCompoundFileIntf::Clear() { return 0; }

void TdwCompoundFileIntf::Open() {
  // Opening an open object is a no-op; it neither joins again nor counts another user.
  if (IsOpen()) return;
  std::shared_ptr<TdwCompoundFileImpl> implementation;
  {
    std::lock_guard<std::mutex> lock(gSharedMutex);
    auto& shared = gSharedImplementations;
    if (FSharedAccess) {
      for (TdwSharedImplementation& entry : shared) {
        // Only implementations of the same file are joined. Exclusive and read-only first openers
        // are checked before the user count grows, so a refused join leaves the count unchanged.
        if (entry.Implementation->IsSameFile(FFileName)) {
          // Joining shares the first opener's access: never past what it allows.
          if (entry.Implementation->Exclusive())
            throw EdwCompoundFileError(
                TdwCompoundMessage(u"Compound file \"%s\" is open exclusively.", {FFileName}),
                static_cast<int16_t>(kTdwErrorSharingViolation));
          if (entry.Implementation->ReadOnly() && !FReadOnly)
            throw EdwCompoundFileError(
                TdwCompoundMessage(u"Compound file \"%s\" is open read-only.", {FFileName}),
                static_cast<int16_t>(kTdwErrorAccessDenied));
          ++entry.Users;
          implementation = entry.Implementation;
          break;
        }
      }
    }
    if (!implementation) {
      // No other thread can see a new implementation yet: opening it here waits for
      // no critical section anyone else holds.
      auto opened =
          std::make_shared<TdwCompoundFileImpl>(FFileName, FReadOnly, FExclusive || PhysicallyExclusive);
      // The client is registered before Open; its handle is what BeginRead and BeginWrite later
      // identify this object by.
      const int32_t client = opened->AddClient();
      opened->Open();
      // A non-shared open never enters the list, so Close finds no entry for it and closes the
      // implementation directly.
      if (FSharedAccess) shared.push_back(TdwSharedImplementation{opened, 1});
      FClientHdl = client;
      FCompoundFileImpl = std::move(opened);
      FPageSize = static_cast<int32_t>(kTdwTileSize);
      return;
    }
  }
  // Joining takes the implementation's critical section, which a thread in a
  // transaction may hold for a while: never under the list's mutex.
  FClientHdl = implementation->AddClient();
  FCompoundFileImpl = std::move(implementation);
  FPageSize = static_cast<int32_t>(kTdwTileSize);
}

void TdwCompoundFileIntf::Close() {
  if (!IsOpen()) return;
  // The handles are closed while FCompoundFileImpl is still set, because CloseFile needs Impl and
  // its critical section.
  for (size_t index = 0; index < FFileHandles.size(); ++index)
    if (FFileHandles[index]) CloseFile(kFirstHandle + static_cast<TdwHandle>(index));
  FFileHandles.clear();
  std::shared_ptr<TdwCompoundFileImpl> implementation = std::move(FCompoundFileImpl);
  FCompoundFileImpl.reset();
  implementation->RemoveClient(FClientHdl);
  FClientHdl = 0;
  // This stays true for a non-shared open, which has no list entry, so such an implementation is
  // always closed here.
  bool last = true;
  {
    std::lock_guard<std::mutex> lock(gSharedMutex);
    auto& shared = gSharedImplementations;
    const auto entry = std::find_if(shared.begin(), shared.end(), [&](const TdwSharedImplementation& candidate) {
      return candidate.Implementation == implementation;
    });
    if (entry != shared.end()) {
      last = --entry->Users == 0;
      if (last) shared.erase(entry);
    }
  }
  // Called outside the list's mutex, for the same reason that joining is done outside it.
  if (last) implementation->Close();
}

TdwVirtualFile* TdwCompoundFileIntf::FileFor(TdwHandle handle) {
  // Rejects handles below the base, past the table, and slots already closed. For example, handle
  // 34 with only two slots fails, and sets kTdwErrorInvalidHandle.
  if (handle < kFirstHandle || static_cast<size_t>(handle - kFirstHandle) >= FFileHandles.size() ||
      !FFileHandles[static_cast<size_t>(handle - kFirstHandle)]) {
    FLastError = kTdwErrorInvalidHandle;
    return nullptr;
  }
  return FFileHandles[static_cast<size_t>(handle - kFirstHandle)];
}

bool TdwCompoundFileIntf::HasHandle(TdwHandle handle) {
  // When closed there is no critical section to take. The table is empty before Open and after
  // Close, so the answer is false.
  if (!IsOpen()) return FileFor(handle) != nullptr;
  TdwCriticalSectionGuard guard(Impl().CriticalSection());
  return FileFor(handle) != nullptr;
}

TdwHandle TdwCompoundFileIntf::AddHandle(TdwVirtualFile& file) {
  // The file's reference count counts its handles; CreateFile and DeleteFile refuse an entry whose
  // open file has a count above zero.
  ++file.RefCount();
  FFileHandles.push_back(&file);
  // Slots freed by CloseFile are not reused: the table only grows until Close clears it, so the
  // third handle ever given out is 34.
  return kFirstHandle + static_cast<TdwHandle>(FFileHandles.size() - 1);
}

TdwVirtualDirectory* TdwCompoundFileIntf::SplitAndResolve(std::u16string_view path, std::u16string& name) {
  auto [dirPath, namePart] = SplitPath(path);
  name = std::move(namePart);
  return Impl().ResolveDirectory(dirPath);
}

TdwCompoundFileIntf::Located TdwCompoundFileIntf::Locate(std::u16string_view path) {
  std::u16string name;
  TdwVirtualDirectory* directory = SplitAndResolve(path, name);
  const std::optional<std::string> entryName = TdwEntryName(name);
  // Gives index -1 when the directory does not resolve, when the name is not a valid entry name,
  // or when the name is missing. The directory may then be null, so callers test the index before
  // dereferencing it.
  return {directory, directory && entryName ? directory->Find(*entryName) : -1};
}

TdwHandle TdwCompoundFileIntf::CreateFile(std::u16string_view filePath) {
  Transaction transaction(*this, true);
  if (!transaction) return kTdwInvalidHandle;
  TdwCompoundFileImpl& impl = Impl();
  std::u16string name;
  TdwVirtualDirectory* directory = SplitAndResolve(filePath, name);
  if (!directory) {
    FLastError = kTdwErrorPathNotFound;
    return kTdwInvalidHandle;
  }
  const std::optional<std::string> entryName = TdwEntryName(name);
  if (!entryName) {
    // The two errors are told apart by the name's ANSI byte length alone: a name over the limit is
    // too long, and any other refused name is invalid.
    FLastError = Utf16ToAnsi(name).size() > kTdwMaxNameLength ? kTdwErrorNameTooLong : kTdwErrorInvalidName;
    return kTdwInvalidHandle;
  }
  int32_t index = directory->Find(*entryName);
  // An existing file is truncated to zero and reused. A directory of that name, or a file that
  // still has open handles, is refused instead.
  if (index >= 0) {
    const TdwDirEntry entry = directory->ReadEntry(index);
    if (entry.IsDirectory()) {
      FLastError = kTdwErrorAccessDenied;
      return kTdwInvalidHandle;
    }
    TdwVirtualFile* open = impl.FindOpenFile(*directory, index);
    if (open && open->RefCount() > 0) {
      FLastError = kTdwErrorSharingViolation;
      return kTdwInvalidHandle;
    }
    TdwVirtualFile& file = impl.FileOf(*directory, index, entry);
    impl.ResizeFile(file, 0);
    return AddHandle(file);
  }
  // Free entries have empty names, so this reuses the first freed slot; when there is none, the
  // entry is appended at EntryCount.
  index = directory->Find(std::string());
  if (index < 0) index = directory->EntryCount();
  TdwDirEntry entry;
  entry.Name = *entryName;
  entry.Created = entry.Modified = FileStampTime();
  directory->WriteEntry(index, entry);
  return AddHandle(impl.FileOf(*directory, index, entry));
}

// The mode is ignored: every handle may read and write, and writes are limited only by FileWrite's
// write transaction.
TdwHandle TdwCompoundFileIntf::OpenFile(std::u16string_view filePath, uint32_t /*mode*/) {
  Transaction transaction(*this, false);
  if (!transaction) return kTdwInvalidHandle;
  const auto [directory, index] = Locate(filePath);
  if (index < 0) {
    FLastError = kTdwErrorFileNotFound;
    return kTdwInvalidHandle;
  }
  const TdwDirEntry entry = directory->ReadEntry(index);
  if (entry.IsDirectory()) {
    FLastError = kTdwErrorFileNotFound;
    return kTdwInvalidHandle;
  }
  return AddHandle(Impl().FileOf(*directory, index, entry));
}

// Returns -1 when the transaction cannot start or the handle is invalid; otherwise it returns what
// the file's Read returns.
int64_t TdwCompoundFileIntf::FileRead(TdwHandle handle, int64_t pos, std::span<uint8_t> data) {
  Transaction transaction(*this, false);
  if (!transaction) return -1;
  TdwVirtualFile* file = FileFor(handle);
  return file ? file->Read(pos, data) : -1;
}

int64_t TdwCompoundFileIntf::FileWrite(TdwHandle handle, int64_t pos, std::span<const uint8_t> data) {
  Transaction transaction(*this, true);
  if (!transaction) return -1;
  TdwVirtualFile* file = FileFor(handle);
  return file ? file->Write(pos, data) : -1;
}

int64_t TdwCompoundFileIntf::GetFileSize(TdwHandle handle) {
  Transaction transaction(*this, false);
  if (!transaction) return -1;
  TdwVirtualFile* file = FileFor(handle);
  return file ? file->Size() : -1;
}

void TdwCompoundFileIntf::SetFileSize(TdwHandle handle, int64_t size) {
  // Nothing to answer with but an exception: a size that could not be set must never
  // pass for one that was.
  const auto refuse = [&] {
    throw EdwCompoundFileError(TdwCompoundMessage(u"Cannot set the size of a file in %s: %s",
                                                  {FFileName, TdwSystemErrorText(FLastError)}),
                               static_cast<int16_t>(FLastError));
  };
  {
    // A size that already matches returns after only a read transaction. That scope closes before
    // the write transaction below begins, so the write transaction is taken only when the size
    // must change.
    Transaction transaction(*this, false);
    TdwVirtualFile* file = transaction ? FileFor(handle) : nullptr;
    if (!file) refuse();
    if (file->Size() == size) return;
  }
  Transaction transaction(*this, true);
  TdwVirtualFile* file = transaction ? FileFor(handle) : nullptr;
  if (!file) refuse();
  Impl().ResizeFile(*file, size);
}

// A failed transaction or an invalid handle counts as end of file, so read loops driven by this
// stop.
bool TdwCompoundFileIntf::EndOfFile(TdwHandle handle, int64_t pos) {
  Transaction transaction(*this, false);
  if (!transaction) return true;
  TdwVirtualFile* file = FileFor(handle);
  return !file || pos >= file->Size();
}

void TdwCompoundFileIntf::CloseFile(TdwHandle handle) {
  if (!IsOpen()) return;
  // The handle table is shared by every thread that uses this object; transactions
  // add to it inside the container's critical section.
  TdwCriticalSectionGuard guard(Impl().CriticalSection());
  TdwVirtualFile* file = FileFor(handle);
  if (!file) return;
  // The slot is cleared before the file object is closed, so the handle is invalid from here on.
  FFileHandles[static_cast<size_t>(handle - kFirstHandle)] = nullptr;
  Impl().CloseFileObject(*file);
}

// The byte range is ignored: a lock is the whole container's read or write lock for this client.
// Returns 1 when granted, 0 when refused, and -1 for an invalid handle.
int32_t TdwCompoundFileIntf::LockFile(TdwHandle handle, int64_t, int64_t, bool writeLock) {
  if (!HasHandle(handle)) return -1;
  if (writeLock) RequireWritable();
  return (writeLock ? Impl().BeginWrite(FClientHdl) : Impl().BeginRead(FClientHdl)) ? 1 : 0;
}

void TdwCompoundFileIntf::UnlockFile(TdwHandle handle, int64_t, int64_t, bool writeLock) {
  if (!HasHandle(handle)) return;
  if (writeLock)
    Impl().EndWrite(FClientHdl);
  else
    Impl().EndRead(FClientHdl);
}

bool TdwCompoundFileIntf::CreateDir(std::u16string_view dirPath) {
  std::u16string_view path = dirPath;
  // Only one trailing backslash is removed, so that the split yields the new directory's name
  // rather than an empty one.
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  Transaction transaction(*this, true);
  if (!transaction) return false;
  std::u16string name;
  TdwVirtualDirectory* parent = SplitAndResolve(path, name);
  if (!parent) {
    FLastError = kTdwErrorPathNotFound;
    return false;
  }
  const std::optional<std::string> entryName = TdwEntryName(name);
  if (!entryName) {
    FLastError = kTdwErrorInvalidName;
    return false;
  }
  // The depth is measured on the whole new path. For example, "\\a\\b" has depth 2, and it must
  // not exceed kTdwMaxDirectoryDepth.
  if (DirectoryDepth(path) > kTdwMaxDirectoryDepth) {
    FLastError = kTdwErrorNameTooLong;
    return false;
  }
  if (parent->Find(*entryName) >= 0) {
    FLastError = kTdwErrorAlreadyExists;
    return false;
  }
  int32_t index = parent->Find(std::string());
  if (index < 0) index = parent->EntryCount();
  TdwDirEntry entry;
  entry.Name = *entryName;
  entry.Attributes = kTdwEntryAttrDirectory;
  entry.Created = entry.Modified = FileStampTime();
  parent->WriteEntry(index, entry);
  FLastError = 0;
  return true;
}

// Truncating releases the entry's tiles and FreeFile drops the cached file object. The entry is
// then read again, because resizing may have rewritten it; it becomes free by getting an empty
// name, no attributes, size 0 and no first tile. Its time fields are kept.
void TdwCompoundFileIntf::RemoveEntry(TdwVirtualDirectory& directory, int32_t index) {
  TdwCompoundFileImpl& impl = Impl();
  TdwDirEntry entry = directory.ReadEntry(index);
  TdwVirtualFile& file = impl.FileOf(directory, index, entry);
  impl.ResizeFile(file, 0);
  impl.FreeFile(file);
  entry = directory.ReadEntry(index);
  entry.Name.clear();
  entry.Attributes = 0;
  entry.Size = 0;
  entry.FirstTile = kTdwNoTile;
  directory.WriteEntry(index, entry);
}

bool TdwCompoundFileIntf::RemoveDir(std::u16string_view dirPath) {
  std::u16string_view path = dirPath;
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  Transaction transaction(*this, true);
  if (!transaction) return false;
  const auto [parent, index] = Locate(path);
  if (index < 0 || !parent->ReadEntry(index).IsDirectory()) {
    FLastError = kTdwErrorFileNotFound;
    return false;
  }
  auto& directory = static_cast<TdwVirtualDirectory&>(Impl().FileOf(*parent, index, parent->ReadEntry(index)));
  // "*" finds any entry, so a directory with even one entry is not removed and answers
  // kTdwErrorFileNotFound.
  if (directory.Find("*") >= 0) {
    FLastError = kTdwErrorFileNotFound;
    return false;
  }
  RemoveEntry(*parent, index);
  FLastError = 0;
  return true;
}

bool TdwCompoundFileIntf::DeleteFile(std::u16string_view fileName) {
  Transaction transaction(*this, true);
  if (!transaction) return false;
  const auto [directory, index] = Locate(fileName);
  if (index < 0 || directory->ReadEntry(index).IsDirectory()) {
    FLastError = kTdwErrorFileNotFound;
    return false;
  }
  if (TdwVirtualFile* open = Impl().FindOpenFile(*directory, index); open && open->RefCount() > 0) {
    FLastError = kTdwErrorSharingViolation;
    return false;
  }
  RemoveEntry(*directory, index);
  return true;
}

bool TdwCompoundFileIntf::RenameFile(std::u16string_view oldName, std::u16string_view newName) {
  Transaction transaction(*this, true);
  if (!transaction) return false;
  auto [oldDir, oldPart] = SplitPath(oldName);
  auto [newDir, newPart] = SplitPath(newName);
  // The new name may be given without its directory.
  if (!newDir.empty() && !TdwSameName(Utf16ToAnsi(oldDir), Utf16ToAnsi(newDir))) {
    FLastError = kTdwErrorNotSameDevice;
    return false;
  }
  TdwVirtualDirectory* directory = Impl().ResolveDirectory(oldDir);
  const std::optional<std::string> from = TdwEntryName(oldPart);
  const int32_t index = directory && from ? directory->Find(*from) : -1;
  if (index < 0) {
    FLastError = kTdwErrorFileNotFound;
    return false;
  }
  const std::optional<std::string> to = TdwEntryName(newPart);
  if (!to) {
    FLastError = kTdwErrorInvalidName;
    return false;
  }
  const int32_t existing = directory->Find(*to);
  // Finding the renamed entry itself is allowed, so a rename onto its own entry goes through.
  if (existing >= 0 && existing != index) {
    FLastError = kTdwErrorAlreadyExists;
    return false;
  }
  TdwVirtualFile* open = Impl().FindOpenFile(*directory, index);
  if (open && Impl().HasOpenFilesIn(*open)) {
    FLastError = kTdwErrorSharingViolation;
    return false;
  }
  // The entry is renamed in place. Its cached file object is freed first, and only when nothing
  // inside it is open.
  if (open) Impl().FreeFile(*open);
  TdwDirEntry entry = directory->ReadEntry(index);
  entry.Name = *to;
  directory->WriteEntry(index, entry);
  FLastError = 0;
  return true;
}

// Always returns true. The time is 0 when the modified time cannot be converted.
bool TdwCompoundFileIntf::FillFound(TdwVirtualDirectory& directory, int32_t index, TdwFindFileRec& rec) {
  const TdwDirEntry entry = directory.ReadEntry(index);
  rec.Name = AnsiToUtf16(entry.Name);
  rec.Size = entry.Size;
  rec.Attr = entry.IsDirectory() ? kTdwAttrDirectory : 0;
  rec.Time = DosTime(entry.Modified);
  rec.DirIndex = index;
  return true;
}

bool TdwCompoundFileIntf::FindFirstFile(std::u16string_view path, uint32_t attr, TdwFindFileRec& rec) {
  Transaction transaction(*this, false);
  if (!transaction) return false;
  // The root has no entry of its own, so it is reported directly, and only when directories are
  // asked for.
  if ((path.empty() || path == u"\\") && (attr & kTdwAttrDirectory) != 0) {
    rec = TdwFindFileRec{};
    rec.Name = u"\\";
    rec.Size = Impl().Root().Size();
    rec.Attr = kTdwAttrDirectory;
    return true;
  }
  auto [dirPath, pattern] = SplitPath(path);
  TdwVirtualDirectory* directory = Impl().ResolveDirectory(dirPath);
  if (!directory) {
    FLastError = kTdwErrorPathNotFound;
    return false;
  }
  rec.VirtDir = dirPath;
  rec.PathPattern = pattern.substr(0, kMaxPatternLength);
  // Starts the scan before index 0, because FindNextFile searches from DirIndex + 1.
  rec.DirIndex = -1;
  if (FindNextFile(rec)) return true;
  FLastError = kTdwErrorFileNotFound;
  return false;
}

bool TdwCompoundFileIntf::FindNextFile(TdwFindFileRec& rec) {
  Transaction transaction(*this, false);
  if (!transaction) return false;
  TdwVirtualDirectory* directory = Impl().ResolveDirectory(rec.VirtDir);
  std::string pattern;
  // Any pattern that starts with '*' matches every entry, so "*.txt" lists all names. Any other
  // pattern must be a valid entry name and finds only that exact entry; an invalid pattern finds
  // nothing.
  if (!rec.PathPattern.empty() && rec.PathPattern.front() == u'*') {
    pattern = "*";
  } else if (std::optional<std::string> name = TdwEntryName(rec.PathPattern)) {
    pattern = *name;
  } else {
    directory = nullptr;
  }
  const int32_t index = directory ? directory->Find(pattern, rec.DirIndex + 1) : -1;
  if (index < 0 || pattern.empty()) {
    FLastError = kTdwErrorNoMoreFiles;
    return false;
  }
  return FillFound(*directory, index, rec);
}

void TdwCompoundFileIntf::FindFileClose(TdwFindFileRec& rec) {
  // Only the search state is reset; nothing is held open between calls.
  rec.DirIndex = -1;
  rec.VirtDir.clear();
  rec.PathPattern.clear();
}

std::u16string TdwCompoundFileIntf::ExpandFileName(std::u16string_view fileName) {
  // A name that has no backslash gets the root prefix, so "a" becomes "\\a"; any path that already
  // contains a backslash is returned unchanged.
  if (fileName.find(u'\\') != std::u16string_view::npos) return std::u16string(fileName);
  return u"\\" + std::u16string(fileName);
}

// --- the container -----------------------------------------------------------------------

bool TdwCompoundFileIntf::IsCompoundFile(const std::u16string& fileName) {
  const auto file = TdwOSFile::Open(Utf16ToUtf8(fileName), false, TdwOpenDisposition::OpenExisting,
                                    TdwShareMode::DenyNone);
  if (!file) return true;
  uint8_t magic[4];
  // The file counts as a compound file when its first four bytes are read as kTdwCompoundMagic.
  return file->Read(0, magic) == 4 && TdwMemory::ReadUInt32(magic, 0) == kTdwCompoundMagic;
}

void TdwCompoundFileIntf::NewFile() {
  RequireClosed(u"create");
  // Exclusive: a container that another process has open is never truncated under it.
  const auto file = TdwOSFile::Open(Utf16ToUtf8(FFileName), true, TdwOpenDisposition::CreateAlways,
                                    TdwShareMode::Exclusive);
  // Builds one tile, holding the header and two end-of-chain FAT words, followed by one empty
  // directory entry, and writes them in a single call.
  std::vector<uint8_t> bytes(static_cast<size_t>(kTdwTileSize + kTdwEntrySize), 0);
  TdwCompoundHeader{}.Write(bytes);
  TdwMemory::WriteInt32(bytes, kTdwFatOffset, kTdwEndOfChain);
  TdwMemory::WriteInt32(bytes, kTdwFatOffset + 4, kTdwEndOfChain);
  // The entry's two time fields stay zero: a new container's only entry is free.
  TdwDirEntry{}.Write(std::span(bytes).subspan(static_cast<size_t>(kTdwTileSize)));
  if (!file || file->Write(0, bytes) < 0)
    throw EdwInOutError(TdwCompoundMessage(u"Cannot create file %s.", {FFileName}));
}

bool TdwCompoundFileIntf::HasOpenFiles() { return Impl().HasOpenFiles(); }

bool TdwCompoundFileIntf::BeginRead() { return Impl().BeginRead(FClientHdl); }
bool TdwCompoundFileIntf::BeginWrite() {
  RequireWritable();
  return Impl().BeginWrite(FClientHdl);
}
void TdwCompoundFileIntf::EndRead() { Impl().EndRead(FClientHdl); }
void TdwCompoundFileIntf::EndWrite() { Impl().EndWrite(FClientHdl); }

bool TdwCompoundFileIntf::BeginUpdate() {
  // A refused write lock is reported as a sharing violation.
  if (!BeginWrite()) {
    FLastError = kTdwErrorSharingViolation;
    return false;
  }
  return true;
}

void TdwCompoundFileIntf::EndUpdate(bool writeThrough) {
  TdwCompoundFileImpl& impl = Impl();
  // The write is ended and the write-back started under one critical section, so no other thread's
  // transaction runs in between.
  TdwCriticalSectionGuard guard(impl.CriticalSection());
  impl.EndWrite(FClientHdl);
  if (writeThrough) impl.WriteBackNow();
}

// --- diagnostics --------------------------------------------------------------------------

void TdwCompoundFileIntf::GetPageData(int32_t pageNo, std::span<uint8_t> data) {
  Transaction transaction(*this, false);
  if (!transaction)
    throw EdwInOutError(TdwCompoundMessage(u"Compound file \"%s\" is in use by another process.", {FFileName}));
  TdwCompoundFileImpl& impl = Impl();
  // The number must name a tile, and the buffer must hold a whole tile.
  if (!impl.Master().IsTile(pageNo) || data.size() < static_cast<size_t>(kTdwTileSize))
    throw EdwInOutError(TdwCompoundMessage(u"Invalid page number %d.", {int64_t{pageNo}}));
  // The whole buffer is zeroed first, so any bytes past the tile, or past a short read, stay zero.
  std::fill(data.begin(), data.end(), uint8_t{0});
  if (impl.File().Read(int64_t{pageNo} * kTdwTileSize, data.first(static_cast<size_t>(kTdwTileSize))) < 0)
    throw EdwInOutError(TdwCompoundMessage(u"Cannot read tile %d of %s: %s",
                                           {int64_t{pageNo}, FFileName, TdwSystemErrorText(TdwGetLastOSError())}));
}

int32_t TdwCompoundFileIntf::GetFirstPageNo(std::u16string_view filePath) {
  Transaction transaction(*this, false);
  if (!transaction) return -1;
  const auto [directory, index] = Locate(filePath);
  if (index < 0) return -1;
  // An open file may have tiles its entry does not name yet.
  if (TdwVirtualFile* open = Impl().FindOpenFile(*directory, index)) return open->StartTile();
  const int32_t first = directory->ReadEntry(index).FirstTile;
  // An entry without tiles is reported as an end-of-chain marker, the same value that ends a
  // chain.
  return first == kTdwNoTile ? kTdwEndOfChain : first;
}

int32_t TdwCompoundFileIntf::GetFreeListPage() {
  Transaction transaction(*this, false);
  return transaction ? Impl().Master().FreeListHead() : kTdwNoTile;
}

int32_t TdwCompoundFileIntf::GetSuccessorPage(int32_t pageNo) {
  Transaction transaction(*this, false);
  if (!transaction || !Impl().Master().IsTile(pageNo)) return kTdwEndOfChain;
  return Impl().Master().Successor(pageNo);
}

int32_t TdwCompoundFileIntf::PageCount() {
  Transaction transaction(*this, false);
  return transaction ? Impl().Master().TileCount() : 0;
}

int32_t TdwCompoundFileIntf::FreePagesCount() {
  Transaction transaction(*this, false);
  if (!transaction) return 0;
  const TdwMasterFile& master = Impl().Master();
  int32_t count = 0;
  // A looping list is counted once around, never forever.
  for (int32_t tile = master.FreeListHead(); master.IsTile(tile) && count < master.TileCount();
       tile = master.Successor(tile))
    ++count;
  return count;
}

}  // namespace lyravox
