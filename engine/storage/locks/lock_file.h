#pragma once

// TTdbLockFile: one session's login at the lock file of a table. Every session that
// opens a table with locking, in this process or another, logs in at the table's lock
// file (see lock_file_format.h for its layout) and keeps there its table lock, the
// lock it waits for and the record it edits; the header adds up the table locks,
// counts the table's changes and holds its index count. The move file beside it lists
// record moves for the other sessions to follow.
//
// Mutual exclusion rests on two kinds of byte-range lock, both of which vanish with the
// process that holds them:
// - the guard, bytes 0 to 3, held briefly around every operation that reads or changes
//   shared state (and for as long as LockExclusive lasts). Waiting for it is bounded:
//   past GuardTimeout the operation fails with error 108 rather than hang behind a
//   session that keeps the table to itself;
// - each session's vital sign, the last byte of its slot, held from login to logout.
//   A slot whose vital sign nobody holds belongs to a session that died; whoever finds
//   it reclaims it, and when the dead session could have been writing, raises the
//   change count so that every other session drops what it cached of the table.
//
// The lock file is created with an exclusive create, so of two sessions arriving at
// once exactly one creates it, and the header is written under the guard. The last
// session out deletes it, under the guard, and only when its name still names the file
// it has open. A session that opened the file just before that sees, once it has the
// guard, that the name no longer leads to its file and starts over: no two sessions
// ever log in at two different lock files of one table.
//
// Errors: ETdbLockFileError with 106 (login failed), 108 (guard timeout), 109
// (inconsistent lock counts), 115 (no write access), 185 (not a lock file); stream
// failures after login as EdwInOutError. Requests that cannot be granted answer false.
//
// One object is used by one thread at a time, and so is the file system it is given.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/files/file_system.h"
#include "storage/files/file_system_stream.h"
#include "storage/files/file_system_tdb_stream.h"
#include "storage/locks/lock_file_format.h"
#include "storage/locks/move_file.h"

namespace lyravox {

// One slot of the lock file as GetLockInfo reports it.
struct TTdbSessionUsage {
  std::u16string Name;
  uint64_t Id = 0;
  bool InUse = false;
  int8_t Lock = 0;  // 0 none, 1 read, 2 upgrade, -1 write
  int32_t EditRecNo = 0;
};

struct TTdbTableUsage {
  int32_t ItemCount = 0;
  int32_t UserCount = 0;
  int32_t ReadCount = 0;
  int32_t UpgradeCount = 0;
  int32_t WriteCount = 0;
  int32_t WaitCount = 0;
  int32_t WaitWriteCount = 0;
  uint64_t UpdateCount = 0;  // the table's change count
  std::vector<TTdbSessionUsage> Sessions;  // one per slot
};

class TTdbLockFile {
public:
  static constexpr int kLockTableTries = 4000;
  static constexpr std::chrono::milliseconds kDefaultGuardTimeout{10000};

  // sessionId is the connection's station number and must not be 0 (that marks a free
  // slot): std::invalid_argument. An empty name becomes "Conn" and a random number from
  // 1 to 999. wait sleeps between two tries (2 to 6 ms); tests pass their own.
  TTdbLockFile(TdwFileSystem& fileSystem, uint64_t sessionId, std::u16string sessionName,
               TdwLockWait wait = {});
  // Logs out, swallowing what LogOut throws.
  ~TTdbLockFile();
  TTdbLockFile(const TTdbLockFile&) = delete;
  TTdbLockFile& operator=(const TTdbLockFile&) = delete;

  // Creates the lock file when missing (and its directory), takes a slot, locks its
  // vital sign and opens the move file. Logging in twice is std::logic_error.
  void LogIn(std::u16string_view baseFileName, uint16_t tableLevel, bool isRelTable);
  // Frees the slot. The last session out deletes the move file and the lock file.
  // Ends logged out even when it throws (guard timeout, damaged file): the handle is
  // closed, and the slot it leaves is reclaimed by the next session that looks.
  void LogOut();
  bool LoggedIn() const { return FSessionDataPos >= 0; }

  // fromLock must be the lock this session holds (std::logic_error otherwise). Granted:
  // none -> read, none or read -> upgrade, none, read or upgrade -> write; anything
  // else is refused. Not immediate: waits up to kLockTableTries tries, announced as a
  // waiter so that new readers hold back for a writer.
  bool LockTable(TTdbTableLockType fromLock, TTdbTableLockType toLock, bool immediate);
  // Gives up fromLock for a lesser toLock (write -> upgrade, read or none; upgrade ->
  // read or none; read -> none), which never conflicts with anyone; any other pair is
  // std::invalid_argument.
  void UnlockTable(TTdbTableLockType fromLock, TTdbTableLockType toLock);
  // UnlockTable only when some session waits for a table lock; whether it did.
  bool UnlockTableIfRequired(TTdbTableLockType fromLock, TTdbTableLockType toLock);
  TTdbTableLockType TableLock() const { return FTableLock; }

  // Succeeds when this is the only session logged in, and then keeps the guard, so
  // every other session's next operation waits (and times out) until UnlockExclusive.
  bool LockExclusive();
  void UnlockExclusive();

  // recordNo must be positive (std::invalid_argument). A session locks one record at a
  // time: locking another releases the first.
  bool LockRecord(int32_t recordNo);
  // Releases the record if this session holds it.
  void UnlockRecord(int32_t recordNo);
  // Every session editing fromRecNo now edits toRecNo (the record moved).
  void SwitchRecordLock(int32_t fromRecNo, int32_t toRecNo);
  int32_t GetLockedRecord();

  // Whether the table changed since this session last caught up (ChangeCount()).
  bool CheckUpdate();
  // The count in the header as last read.
  uint64_t GetTableChangeCount() const { return FTableLockData.ChangeCount; }
  // The change count this session has caught up with; the table layer stores it.
  uint64_t ChangeCount() const { return FChangeCount; }
  void SetChangeCount(uint64_t value) { FChangeCount = value; }

  void WriteIndexCount(uint16_t indexCount);
  uint16_t GetTableIndexCount();
  uint16_t GetSessionCount();
  int32_t GetTableRecordCount() const { return 0; }
  // Read from the file without the guard: a hint for UnlockTableIfRequired's callers.
  uint16_t ReadLockWaiters();
  void GetLockInfo(TTdbTableUsage& tableUsage);

  // Appends the move for the other sessions; this session does not read it back.
  void AddRecordMove(int32_t fromRecNo, int32_t toRecNo);
  // The next move another session logged since this one last read; false when none.
  bool ReadRecordMove(int32_t& fromRecNo, int32_t& toRecNo);

  // Raised (inside the guard) when slots of dead sessions were reclaimed.
  void SetOnHijack(std::function<void()> onHijack) { FOnHijack = std::move(onHijack); }
  void SetGuardTimeout(std::chrono::milliseconds timeout) { FGuardTimeout = timeout; }

  const std::u16string& FileName() const { return FFileName; }
  const std::u16string& MoveFileName() const { return FMoveFileName; }
  // The own slot's index, -1 before login.
  int32_t SessionDataPos() const { return FSessionDataPos; }
  uint64_t SessionId() const { return FSessionId; }
  const std::u16string& SessionName() const { return FSessionName; }

private:
  class Guard;

  void Enter();
  void Leave();
  // Leaves the guard, waits 2 to 6 ms and enters again.
  void Pause();
  void AcquireGuard();
  void ReadState();
  void OpenLockFile();
  void OpenMoveFile();
  void Abandon();
  bool RemoveDeadSessions();
  bool TryGrant(TTdbTableLockType fromLock, TTdbTableLockType toLock, bool announced);
  void Announce(TTdbTableLockType toLock);
  void Withdraw();
  void Release(TTdbTableLockType lock);
  void RaiseChangeCount();
  bool TryLockRecord(int32_t recordNo);

  std::vector<TTdbSessionLockData> ReadSlots();
  void ReadBytes(int64_t pos, std::span<uint8_t> data);
  void WriteBytes(int64_t pos, std::span<const uint8_t> data);
  void WriteHeader();
  void WriteSlot(int32_t slot, const TTdbSessionLockData& data);
  void WriteOwnSlot();
  void CheckLoggedIn() const;
  uint32_t RandomWait();

  TdwFileSystem& FFileSystem;
  uint64_t FSessionId;
  std::u16string FSessionName;
  std::u16string FFileName;
  std::u16string FMoveFileName;
  std::unique_ptr<TdwFileSystemStream> FNetFile;
  std::unique_ptr<TTdbMoveFile> FMovFile;
  uint64_t FChangeCount = 0;
  TTdbTableLockData FTableLockData;
  TTdbTableLockType FTableLock = TTdbTableLockType::tltNone;
  int32_t FSessionDataPos = -1;
  TTdbSessionLockData FSessionLockData;
  int64_t FMovePos = 0;
  int32_t FEntered = 0;
  int32_t FExclusive = 0;
  bool FWaiting = false;  // announced as a waiter by a LockTable in progress
  std::function<void()> FOnHijack;
  std::chrono::milliseconds FGuardTimeout = kDefaultGuardTimeout;
  TdwLockWait FWait;
  std::mt19937 FRandom;
};

}  // namespace lyravox
