#include "storage/container/compound_file_impl.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "platform/os/random.h"
#include "platform/text/ansi_code_page.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file_errors.h"
#include "storage/files/file_system.h"

namespace lyravox {

namespace {

constexpr int kLockRetrySleeps = 100;
constexpr auto kThreadInterval = std::chrono::milliseconds(50);
constexpr int16_t kMaxCount = INT16_MAX - 1;

int Depth(const TdwVirtualFile& file) {
  int depth = 0;
  for (const TdwVirtualFile* at = &file; !at->IsRoot(); at = at->Directory()) ++depth;
  return depth;
}

}  // namespace

TdwCompoundFileImpl::TdwCompoundFileImpl(std::u16string fileName, bool readOnly, bool exclusive)
    : FFileName(std::move(fileName)), FReadOnly(readOnly), FExclusive(exclusive) {}

TdwCompoundFileImpl::~TdwCompoundFileImpl() {
  // Owners close before they let go; a container dropped open (by an exception on the
  // way) must still not leave its thread running over freed memory.
  StopThread();
}

bool TdwCompoundFileImpl::IsSameFile(const std::u16string& fileName) const {
  std::error_code error;
  return std::filesystem::equivalent(Utf16ToUtf8(FFileName), Utf16ToUtf8(fileName), error) && !error;
}

void TdwCompoundFileImpl::Open() {
  FFile = TdwOSFile::Open(Utf16ToUtf8(FFileName), !FReadOnly, TdwOpenDisposition::OpenExisting,
                          FExclusive ? TdwShareMode::Exclusive : TdwShareMode::DenyNone);
  if (!FFile)
    throw EdwCompoundFileError(TdwCompoundMessage(u"Cannot open file %s.", {FFileName}),
                               static_cast<int16_t>(TdwGetLastOSError()));
  try {
    if (!TakeReadLock())
      throw EdwCompoundFileError(TdwCompoundMessage(u"Cannot lock file %s.", {FFileName}),
                                 static_cast<int16_t>(kTdwErrorSharingViolation));
    FPhysicalLockType = TdwPhysicalLockType::pltRead;
    FMasterFile.Load(*FFile, FFileName);
    auto root = std::make_unique<TdwVirtualDirectory>(*this, nullptr, -1, std::string("\\"));
    FRootDir = root.get();
    FVirtualFiles.clear();
    FVirtualFiles.push_back(std::move(root));
    UnlockPhysical();
  } catch (...) {
    FVirtualFiles.clear();
    FRootDir = nullptr;
    FPhysicalLockType = TdwPhysicalLockType::pltNone;
    FFile.reset();
    throw;
  }
  FThreadStop = false;
  FThread = std::thread([this] { ThreadLoop(); });
}

void TdwCompoundFileImpl::Close() {
  if (!IsOpen()) return;
  StopThread();
  std::optional<std::u16string> error;
  bool lockStillHeld = false;
  {
    TdwCriticalSectionGuard guard(FCriticalSection);
    for (ClientLocks& locks : FLocks)
      if (locks.InUse()) locks = ClientLocks{0, 0};
    try {
      Release();
    } catch (const EdwException& exception) {
      error = exception.Message();
    }
    if (FWriteBackError && !error) error = FWriteBackError;
    lockStillHeld = FPhysicalLockType != TdwPhysicalLockType::pltNone;
    UnlockPhysical();
    FVirtualFiles.clear();
    FRootDir = nullptr;
    FFile.reset();
    FWriteBackError.reset();
  }
  if (error) throw EdwCompoundFileError(*error);
  if (lockStillHeld) throw EdwInOutError(u"Closing compound file with active lock.");
}

// --- clients and transactions -------------------------------------------------------

int32_t TdwCompoundFileImpl::AddClient() {
  TdwCriticalSectionGuard guard(FCriticalSection);
  auto free = std::find_if(FLocks.begin(), FLocks.end(), [](const ClientLocks& c) { return !c.InUse(); });
  if (free == FLocks.end()) {
    FLocks.resize(FLocks.size() + 10);
    free = std::find_if(FLocks.begin(), FLocks.end(), [](const ClientLocks& c) { return !c.InUse(); });
  }
  *free = ClientLocks{0, 0};
  return static_cast<int32_t>(free - FLocks.begin()) + 1;
}

void TdwCompoundFileImpl::RemoveClient(int32_t client) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  ClientLocks& locks = FLocks.at(static_cast<size_t>(client - 1));
  // A client that goes with a transaction still open gives it up: the section it
  // holds for that transaction is left as often as it was entered.
  for (int level = 0; level < locks.Read + locks.Write && FCriticalSection.IsHeldByCurrentThread(); ++level)
    FCriticalSection.Leave();
  locks = ClientLocks{};
}

int32_t TdwCompoundFileImpl::ClientCount() const {
  return static_cast<int32_t>(
      std::count_if(FLocks.begin(), FLocks.end(), [](const ClientLocks& c) { return c.InUse(); }));
}

bool TdwCompoundFileImpl::AnyWriteCount() const {
  return std::any_of(FLocks.begin(), FLocks.end(), [](const ClientLocks& c) { return c.Write > 0; });
}

bool TdwCompoundFileImpl::AnyReadOrWriteCount(int32_t except) const {
  for (size_t index = 0; index < FLocks.size(); ++index)
    if (static_cast<int32_t>(index) + 1 != except && (FLocks[index].Read > 0 || FLocks[index].Write > 0))
      return true;
  return false;
}

bool TdwCompoundFileImpl::InRead(int32_t client) const {
  const ClientLocks& locks = FLocks.at(static_cast<size_t>(client - 1));
  return locks.Read > 0 || locks.Write > 0;
}

bool TdwCompoundFileImpl::InWrite(int32_t client) const {
  return FLocks.at(static_cast<size_t>(client - 1)).Write > 0;
}

void TdwCompoundFileImpl::RaisePendingError() const {
  if (FWriteBackError) throw EdwCompoundFileError(*FWriteBackError);
}

bool TdwCompoundFileImpl::BeginRead(int32_t client) {
  FCriticalSection.Enter();
  try {
    RaisePendingError();
    ClientLocks& locks = FLocks.at(static_cast<size_t>(client - 1));
    if (locks.Read >= kMaxCount) throw EdwCompoundFileError(u"Too many nested compound file transactions.");
    // A transaction already open may have lost its lock, when it was given up for a
    // write and could not be taken back (Release, a failed upgrade): it waits for it
    // again here, like a new one.
    const bool nested = locks.Read > 0 || locks.Write > 0;
    if (!nested && AnyWriteCount()) {
      FCriticalSection.Leave();
      return false;
    }
    if (FPhysicalLockType == TdwPhysicalLockType::pltNone && !TakeReadLockChecked()) {
      FCriticalSection.Leave();
      return false;
    }
    ++locks.Read;
    return true;
  } catch (...) {
    FCriticalSection.Leave();
    throw;
  }
}

bool TdwCompoundFileImpl::BeginWrite(int32_t client) {
  FCriticalSection.Enter();
  try {
    RaisePendingError();
    if (FReadOnly)
      throw EdwInOutError(TdwCompoundMessage(u"Compound file \"%s\" not open for writing.", {FFileName}));
    ClientLocks& locks = FLocks.at(static_cast<size_t>(client - 1));
    if (locks.Write >= kMaxCount) throw EdwCompoundFileError(u"Too many nested compound file transactions.");
    if (locks.Write > 0) {
      ++locks.Write;
      return true;
    }
    if (AnyReadOrWriteCount(client)) {
      FCriticalSection.Leave();
      return false;
    }
    if (FPhysicalLockType == TdwPhysicalLockType::pltWrite) {
      ++locks.Write;
      return true;
    }
    UnlockPhysical();
    if (!TakeWriteLock()) {
      // This client's read transaction takes its lock back, now or at its next step,
      // and reads from then on what the disk holds: another process may have written
      // while no lock was held.
      if (locks.Read > 0) TakeReadLockChecked();
      FCriticalSection.Leave();
      return false;
    }
    FPhysicalLockType = TdwPhysicalLockType::pltWrite;
    try {
      CheckStale();
      // The raised counter goes to disk at once: a process that dies before its
      // write-back still leaves the others knowing their caches are stale. A file held
      // exclusively has no other process to tell, and leaving its counter alone keeps
      // what it holds independent of how often the lock was given up in between.
      if (!FExclusive) {
        FMasterFile.SetChangeCounter(FMasterFile.ChangeCounter() + 1);
        FMasterFile.WriteChangeCounter(*FFile);
      }
    } catch (...) {
      UnlockPhysical();
      throw;
    }
    ++locks.Write;
    return true;
  } catch (...) {
    FCriticalSection.Leave();
    throw;
  }
}

void TdwCompoundFileImpl::EndRead(int32_t client) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  ClientLocks& locks = FLocks.at(static_cast<size_t>(client - 1));
  if (locks.Read <= 0) throw EdwCompoundFileError(u"EndRead without BeginRead called.");
  --locks.Read;
  FCriticalSection.Leave();
}

void TdwCompoundFileImpl::EndWrite(int32_t client) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  ClientLocks& locks = FLocks.at(static_cast<size_t>(client - 1));
  if (locks.Write <= 0) throw EdwCompoundFileError(u"EndWrite without BeginWrite called.");
  --locks.Write;
  FCriticalSection.Leave();
}

void TdwCompoundFileImpl::SleepBeforeRetry() {
  std::this_thread::sleep_for(std::chrono::milliseconds(10 + SystemRandom32() % 10));
}

bool TdwCompoundFileImpl::TakeReadLock() {
  if (FExclusive) return true;
  for (int sleeps = 0;; ++sleeps) {
    for (uint64_t position = FLockPosition; position < kTdwLockAreaEnd; ++position) {
      if (FFile->LockRange(position, 1)) {
        FLockPosition = position;
        return true;
      }
    }
    if (sleeps == kLockRetrySleeps) return false;
    SleepBeforeRetry();
    FLockPosition = kTdwLockAreaStart;
  }
}

bool TdwCompoundFileImpl::TakeWriteLock() {
  if (FExclusive) return true;
  for (int sleeps = 0;; ++sleeps) {
    if (FFile->LockRange(kTdwLockAreaStart, kTdwLockAreaEnd - kTdwLockAreaStart)) return true;
    if (sleeps == kLockRetrySleeps) return false;
    SleepBeforeRetry();
  }
}

bool TdwCompoundFileImpl::TakeReadLockChecked() {
  if (!TakeReadLock()) return false;
  FPhysicalLockType = TdwPhysicalLockType::pltRead;
  try {
    CheckStale();
  } catch (...) {
    UnlockPhysical();
    throw;
  }
  return true;
}

void TdwCompoundFileImpl::UnlockPhysical() {
  if (!FExclusive && FFile) {
    if (FPhysicalLockType == TdwPhysicalLockType::pltRead) FFile->UnlockRange(FLockPosition, 1);
    if (FPhysicalLockType == TdwPhysicalLockType::pltWrite)
      FFile->UnlockRange(kTdwLockAreaStart, kTdwLockAreaEnd - kTdwLockAreaStart);
  }
  FPhysicalLockType = TdwPhysicalLockType::pltNone;
}

void TdwCompoundFileImpl::CheckStale() {
  if (TdwMasterFile::ReadDiskChangeCounter(*FFile, FFileName) == FMasterFile.ChangeCounter()) return;
  for (auto& file : FVirtualFiles)
    if (file) file->Forget();
  FMasterFile.Load(*FFile, FFileName);
}

void TdwCompoundFileImpl::Release() {
  if (FPhysicalLockType == TdwPhysicalLockType::pltWrite && !AnyWriteCount()) {
    if (!FWriteBackError) {
      try {
        WriteBackAll();
      } catch (const EdwException& exception) {
        // What could not be written stays in the cache, and every later transaction
        // fails with this message; the lock goes so that other processes go on.
        FWriteBackError = exception.Message();
      }
    }
    UnlockPhysical();
    // Read transactions still open keep a lock if one can be had now; otherwise they
    // wait for it at their next step. Nothing is lost: everything is on disk.
    if (!FWriteBackError && AnyReadOrWriteCount(0)) TakeReadLockChecked();
  } else if (FPhysicalLockType == TdwPhysicalLockType::pltRead && !AnyReadOrWriteCount(0)) {
    UnlockPhysical();
  }
}

void TdwCompoundFileImpl::WriteBackNow() {
  TdwCriticalSectionGuard guard(FCriticalSection);
  Release();
  RaisePendingError();
}

void TdwCompoundFileImpl::ThreadLoop() {
  std::unique_lock<std::mutex> wait(FThreadMutex);
  while (!FThreadStop) {
    FThreadWake.wait_for(wait, kThreadInterval, [this] { return FThreadStop; });
    if (FThreadStop) break;
    wait.unlock();
    if (FCriticalSection.TryEnter()) {
      try {
        Release();
      } catch (const EdwException& exception) {
        if (!FWriteBackError) FWriteBackError = exception.Message();
      } catch (const std::exception& exception) {
        if (!FWriteBackError) FWriteBackError = Utf8ToUtf16(exception.what());
      }
      FCriticalSection.Leave();
    }
    wait.lock();
  }
}

void TdwCompoundFileImpl::StopThread() {
  {
    std::lock_guard<std::mutex> lock(FThreadMutex);
    FThreadStop = true;
  }
  FThreadWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

// --- files and directories ----------------------------------------------------------

TdwVirtualDirectory* TdwCompoundFileImpl::ResolveDirectory(const std::u16string& dirPath) {
  std::u16string_view path(dirPath);
  if (!path.empty() && path.front() == u'\\') path.remove_prefix(1);
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  TdwVirtualDirectory* directory = FRootDir;
  for (int depth = 1; !path.empty(); ++depth) {
    const size_t end = path.find(u'\\');
    const std::u16string_view component = path.substr(0, end);
    if (component.empty())
      throw EdwInOutError(TdwCompoundMessage(u"\"%s\" is an invalid directory name", {dirPath}));
    if (depth > kTdwMaxDirectoryDepth)
      throw EdwInOutError(TdwCompoundMessage(u"\"%s\" is nested deeper than %d directories",
                                             {dirPath, int64_t{kTdwMaxDirectoryDepth}}));
    bool lossy = false;
    const std::string name = Utf16ToAnsi(component, &lossy);
    if (lossy || name.size() > kTdwMaxNameLength || name.front() == '*') return nullptr;
    const int32_t index = directory->Find(name);
    if (index < 0) return nullptr;
    const TdwDirEntry entry = directory->ReadEntry(index);
    if (!entry.IsDirectory()) return nullptr;
    directory = &static_cast<TdwVirtualDirectory&>(FileOf(*directory, index, entry));
    path = end == std::u16string_view::npos ? std::u16string_view() : path.substr(end + 1);
  }
  return directory;
}

TdwVirtualFile* TdwCompoundFileImpl::FindOpenFile(const TdwVirtualDirectory& directory,
                                                  int32_t index) const {
  for (const auto& file : FVirtualFiles)
    if (file && file->Directory() == &directory && file->DirIndex() == index) return file.get();
  return nullptr;
}

TdwVirtualFile& TdwCompoundFileImpl::FileOf(TdwVirtualDirectory& directory, int32_t index,
                                            const TdwDirEntry& entry) {
  if (TdwVirtualFile* open = FindOpenFile(directory, index)) {
    if (open->IsDirectory() == entry.IsDirectory()) return *open;
    TdwRaiseDamaged(FFileName, u"an entry changed its kind while open");
  }
  std::unique_ptr<TdwVirtualFile> file;
  if (entry.IsDirectory())
    file = std::make_unique<TdwVirtualDirectory>(*this, &directory, index, entry.Name);
  else
    file = std::make_unique<TdwVirtualFile>(*this, &directory, index, entry.Name);
  TdwVirtualFile& result = *file;
  auto free = std::find(FVirtualFiles.begin() + 1, FVirtualFiles.end(), nullptr);
  if (free == FVirtualFiles.end())
    FVirtualFiles.push_back(std::move(file));
  else
    *free = std::move(file);
  return result;
}

void TdwCompoundFileImpl::FreeFile(TdwVirtualFile& file) {
  for (auto& slot : FVirtualFiles) {
    if (slot.get() != &file) continue;
    // Sub-directories may be the parent of other open objects: those go first.
    for (auto& child : FVirtualFiles)
      if (child && child->Directory() == &file) FreeFile(*child);
    slot.reset();
    return;
  }
}

bool TdwCompoundFileImpl::HasOpenFilesIn(const TdwVirtualFile& file) const {
  for (const auto& open : FVirtualFiles) {
    if (!open || open->RefCount() == 0) continue;
    for (const TdwVirtualFile* at = open.get(); at; at = at->Directory())
      if (at == &file) return true;
  }
  return false;
}

bool TdwCompoundFileImpl::HasOpenFiles() const {
  // Sub-directory objects stay cached after a lookup; only handles make a file open.
  return std::any_of(FVirtualFiles.begin(), FVirtualFiles.end(),
                     [](const auto& file) { return file && file->RefCount() > 0; });
}

std::vector<TdwVirtualFile*> TdwCompoundFileImpl::DirectoriesDeepestFirst() const {
  std::vector<TdwVirtualFile*> directories;
  for (const auto& file : FVirtualFiles)
    if (file && file->IsDirectory()) directories.push_back(file.get());
  std::stable_sort(directories.begin(), directories.end(),
                   [](const TdwVirtualFile* a, const TdwVirtualFile* b) { return Depth(*a) > Depth(*b); });
  return directories;
}

void TdwCompoundFileImpl::WriteBackDirectoryEntries(const std::vector<TdwVirtualFile*>& directories) {
  // Children before parents: a directory's own size and first tile live in its
  // parent, which is written after it.
  for (TdwVirtualFile* directory : directories) {
    directory->WriteBackTiles();
    directory->StoreEntry();
  }
  FMasterFile.SetRootSize(static_cast<int32_t>(FRootDir->Size()));
  if (FMasterFile.RootSizeChanged()) FMasterFile.WriteRootSize(*FFile);
}

void TdwCompoundFileImpl::WriteBackAll() {
  const std::vector<TdwVirtualFile*> directories = DirectoriesDeepestFirst();
  // Data first: every tile a new link will point to is on disk before the link.
  for (auto& file : FVirtualFiles)
    if (file && !file->IsDirectory()) file->WriteBackTiles();
  for (TdwVirtualFile* directory : directories) directory->WriteBackTiles(true);
  // Then the FAT, then the entries that name the chains.
  FMasterFile.WriteBack(*FFile);
  for (auto& file : FVirtualFiles)
    if (file && !file->IsDirectory()) file->StoreEntry();
  WriteBackDirectoryEntries(directories);
}

void TdwCompoundFileImpl::ResizeFile(TdwVirtualFile& file, int64_t size) {
  const int64_t oldSize = file.Size();
  if (size == oldSize) return;
  if (size < 0) throw EdwInOutError(u"Invalid file size.");
  // Pending tiles go to the disk first: the chain below is then the whole file on disk.
  file.WriteBackTiles();
  const int64_t tiles = TdwTilesFor(size);
  const int64_t oldTiles = TdwTilesFor(oldSize);

  if (size < oldSize) {
    file.DropSlots(tiles);
    std::vector<int32_t> chain = file.Chain(oldTiles);
    // Tiles past the size that an interrupted write-back left on the chain go too.
    for (int32_t next = oldTiles > 0 ? FMasterFile.Successor(chain.back()) : kTdwEndOfChain;
         FMasterFile.IsTile(next) && next != 0 && static_cast<int64_t>(chain.size()) < FMasterFile.TileCount();
         next = FMasterFile.Successor(next))
      chain.push_back(next);
    if (static_cast<int64_t>(chain.size()) > tiles) {
      if (tiles > 0) FMasterFile.SetSuccessor(chain[static_cast<size_t>(tiles - 1)], kTdwEndOfChain);
      FMasterFile.FreeChain(chain[static_cast<size_t>(tiles)], chain.back());
      FMasterFile.TrimFreeTail();
    }
    chain.resize(static_cast<size_t>(tiles));
    const int32_t start = tiles > 0 ? chain.front() : kTdwEndOfChain;
    file.SetChain(start, std::move(chain), size);
    // The entry lets go of the tiles before the FAT hands them to the free list.
    file.StoreEntry();
    const std::vector<TdwVirtualFile*> directories = DirectoriesDeepestFirst();
    for (TdwVirtualFile* directory : directories) directory->WriteBackTiles();
    FMasterFile.WriteBack(*FFile);
    WriteBackDirectoryEntries(directories);
    const int64_t keep = int64_t{FMasterFile.TileCount()} * kTdwTileSize;
    if (FFile->Size() > keep && !FFile->Truncate(keep))
      throw EdwInOutError(TdwCompoundMessage(u"Cannot set end of file %s: %s",
                                             {FFileName, TdwSystemErrorText(TdwGetLastOSError())}));
    return;
  }

  // Growing: the bytes between the old and the new end read as zeros, whatever the
  // tiles held for another file before.
  const int64_t tailEnd = std::min(size, oldTiles * kTdwTileSize);
  if (tailEnd > oldSize) {
    const std::vector<uint8_t> zeros(static_cast<size_t>(tailEnd - oldSize), 0);
    file.Write(oldSize, zeros);
    file.WriteBackTiles();
  }
  std::vector<int32_t> chain = file.Chain(oldTiles);
  const std::vector<uint8_t> zeroTile(static_cast<size_t>(kTdwTileSize), 0);
  while (static_cast<int64_t>(chain.size()) < tiles) {
    const int32_t tile = FMasterFile.TakeTile(FFileName);
    if (FFile->Write(int64_t{tile} * kTdwTileSize, zeroTile) < 0)
      RaiseCommitFailed(tile, chain.empty() ? tile : chain.front());
    if (!chain.empty()) FMasterFile.SetSuccessor(chain.back(), tile);
    chain.push_back(tile);
  }
  const int32_t start = chain.empty() ? kTdwEndOfChain : chain.front();
  file.SetChain(start, std::move(chain), size);
  WriteBackAll();
}

void TdwCompoundFileImpl::CloseFileObject(TdwVirtualFile& file) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  if (--file.RefCount() > 0) return;
  if (FPhysicalLockType == TdwPhysicalLockType::pltWrite && !FWriteBackError &&
      (file.HasDirtyTiles() || file.EntryOutdated())) {
    try {
      WriteBackAll();
    } catch (const EdwException& exception) {
      FWriteBackError = exception.Message();
    }
  }
  FreeFile(file);
  Release();
}

}  // namespace lyravox
