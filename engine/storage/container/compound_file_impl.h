#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/critical_section.h"
#include "platform/os/os_file.h"
#include "storage/container/master_file.h"
#include "storage/container/virtual_file.h"

namespace lyravox {

enum class TdwPhysicalLockType { pltNone, pltRead, pltWrite };

// One open container file in this process, shared by every TdwCompoundFileIntf that
// opens the same file. It owns the OS handle, the tile caches, the transaction counts
// of its clients, the byte-range lock this process holds, and a background thread
// that writes back and releases the lock shortly after the last transaction ends.
//
// Between processes, bytes [768, 778) of tile 0 give many readers (one byte each) or
// one writer (all ten); the change counter at offset 24 tells a process that another
// one wrote and its cached tiles are stale.
//
// Everything is guarded by FCriticalSection, which a transaction holds from Begin to
// End; it is always taken before the byte-range lock.
class TdwCompoundFileImpl {
public:
  TdwCompoundFileImpl(std::u16string fileName, bool readOnly, bool exclusive);
  ~TdwCompoundFileImpl();
  TdwCompoundFileImpl(const TdwCompoundFileImpl&) = delete;
  TdwCompoundFileImpl& operator=(const TdwCompoundFileImpl&) = delete;

  void Open();
  // Writes back, releases the lock and closes. A write-back failure met here or
  // earlier by the background thread is raised after everything is closed.
  void Close();
  bool IsOpen() const { return FFile != nullptr; }

  const std::u16string& FileName() const { return FFileName; }
  bool ReadOnly() const { return FReadOnly; }
  bool Exclusive() const { return FExclusive; }
  TdwPhysicalLockType PhysicalLockType() const { return FPhysicalLockType; }
  bool IsSameFile(const std::u16string& fileName) const;

  // --- clients and transactions -----------------------------------------------------
  int32_t AddClient();
  void RemoveClient(int32_t client);
  int32_t ClientCount() const;

  bool BeginRead(int32_t client);
  bool BeginWrite(int32_t client);
  void EndRead(int32_t client);
  void EndWrite(int32_t client);
  bool InRead(int32_t client) const;
  bool InWrite(int32_t client) const;
  // Writes back and gives up or downgrades the byte-range lock when no transaction
  // needs it any more.
  void Release();
  // Release at once, from a client's thread: when no transaction is left, what was
  // written is on the disk on return (a failed write-back is raised).
  void WriteBackNow();

  // --- files and directories (inside transactions) ---------------------------------
  TdwMasterFile& Master() { return FMasterFile; }
  TdwOSFile& File() { return *FFile; }
  TdwVirtualDirectory& Root() { return *FRootDir; }

  // The directory of a "\"-separated path; null when a component is missing or not a
  // directory. Throws for a malformed path and for one nested deeper than any
  // directory may be.
  TdwVirtualDirectory* ResolveDirectory(const std::u16string& dirPath);
  // The open-file object of an entry, created on first use.
  TdwVirtualFile& FileOf(TdwVirtualDirectory& directory, int32_t index, const TdwDirEntry& entry);
  // The open-file object of an entry if one exists.
  TdwVirtualFile* FindOpenFile(const TdwVirtualDirectory& directory, int32_t index) const;
  // Frees an open-file object after its entry went away or changed its name; pending
  // tiles are written back first when the file is still there.
  void FreeFile(TdwVirtualFile& file);
  bool HasOpenFiles() const;
  // Whether the file, or any file below it when it is a directory, has a handle open.
  bool HasOpenFilesIn(const TdwVirtualFile& file) const;

  // Truncates or extends a file, keeping the disk consistent at every step.
  void ResizeFile(TdwVirtualFile& file, int64_t size);
  // Writes back every file and the FAT, in the order that never cross-links.
  void WriteBackAll();
  // Closes the last handle of a file: its pending tiles are written back when this
  // process may write, then the object goes and the lock is released if idle.
  void CloseFileObject(TdwVirtualFile& file);
  // Runs work inside the container's critical section.
  TdwCriticalSection& CriticalSection() { return FCriticalSection; }

private:
  struct ClientLocks {
    int16_t Read = -1;
    int16_t Write = -1;
    bool InUse() const { return Read >= 0; }
  };

  std::vector<TdwVirtualFile*> DirectoriesDeepestFirst() const;
  void WriteBackDirectoryEntries(const std::vector<TdwVirtualFile*>& directories);
  bool TakeReadLock();
  // Takes the read lock and runs the staleness check: pltRead and true, or no lock and
  // false when the lock cannot be had.
  bool TakeReadLockChecked();
  bool TakeWriteLock();
  void UnlockPhysical();
  void CheckStale();
  void RaisePendingError() const;
  bool AnyWriteCount() const;
  bool AnyReadOrWriteCount(int32_t except) const;
  void ThreadLoop();
  void StopThread();
  void SleepBeforeRetry();

  std::u16string FFileName;
  bool FReadOnly;
  bool FExclusive;
  std::unique_ptr<TdwOSFile> FFile;
  TdwMasterFile FMasterFile;
  TdwVirtualDirectory* FRootDir = nullptr;
  // The root directory first, then every file or directory looked up so far; freed
  // entries are null and reused.
  std::vector<std::unique_ptr<TdwVirtualFile>> FVirtualFiles;
  std::vector<ClientLocks> FLocks;
  uint64_t FLockPosition = kTdwLockAreaStart;
  TdwPhysicalLockType FPhysicalLockType = TdwPhysicalLockType::pltNone;
  TdwCriticalSection FCriticalSection;
  // A write-back that failed: the data it could not write is not on disk, so every
  // later transaction fails with this message and Close reports it.
  std::optional<std::u16string> FWriteBackError;

  std::thread FThread;
  std::mutex FThreadMutex;
  std::condition_variable FThreadWake;
  bool FThreadStop = false;
};

}  // namespace lyravox
