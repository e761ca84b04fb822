// Table locks of a base table: the counts, the lock at the lock file that lags behind
// them, edit locks of records, and catching up with other processes' changes.

#include <chrono>
#include <thread>

#include "platform/os/tick_count.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/base_table.h"

namespace lyravox {
namespace {

using Lock = TTdbTableLockType;

// Once in this many releases the lock goes at once, and the table pauses when another
// session waits for a lock, so that it gets a turn even against a table that is never
// idle. Without a waiter the pause would only slow this session down.
constexpr uint32_t kPoliteReleaseOdds = 3000;
constexpr auto kPoliteReleasePause = std::chrono::milliseconds(5);
// A session that waits for the lock tries again every 2 to 6 ms: a pause this long lets
// it in before this table takes the lock again.
constexpr auto kWaiterPause = std::chrono::milliseconds(7);
constexpr int kUnlockTries = 3;
constexpr auto kUnlockRetryPause = std::chrono::milliseconds(5);

}  // namespace

TTdbTableLockType TTdbBaseTable::NeededLock() const noexcept {
  if (FWriteLocks > 0) return Lock::tltWrite;
  if (FUpgradeLocks > 0) return Lock::tltUpgrade;
  if (FReadLocks > 0) return Lock::tltRead;
  return Lock::tltNone;
}

bool TTdbBaseTable::RaiseLock(TTdbTableLockType toLock, bool wait) {
  if (!FLockFile || FUnlockAction >= toLock) return true;
  bool granted = FLockFile->LockTable(FUnlockAction, toLock, true);
  if (!granted && wait) {
    // Waiting with a lock kept only for a quick return would keep out the very session
    // being waited for (a writer needs every other lock gone): it goes first.
    if (FUnlockAction > NeededLock()) LowerLock(NeededLock());
    granted = FLockFile->LockTable(FUnlockAction, toLock, false);
  }
  if (!granted) return false;
  FUnlockAction = toLock;
  FUnlockActive = false;
  CatchUp();
  return true;
}

void TTdbBaseTable::LowerLock(TTdbTableLockType toLock) {
  if (FLockFile && FUnlockAction > toLock) {
    FLockFile->UnlockTable(FUnlockAction, toLock);
    FUnlockAction = toLock;
  }
  FUnlockActive = false;
}

void TTdbBaseTable::Released() {
  if (!FLockFile || FUnlockAction == NeededLock()) return;
  // A lock others wait for goes at once, and the table steps aside for a moment: a
  // session writing in a loop would otherwise take it again before any waiter woke.
  if (NeededLock() == Lock::tltNone && FUnlockAction >= Lock::tltUpgrade && FLockFile->ReadLockWaiters() > 0) {
    LowerLock(Lock::tltNone);
    Pause(kWaiterPause);
    return;
  }
  const bool polite = FRandom() % kPoliteReleaseOdds == 0;
  if (FSession.UnlockThread == nullptr || polite) {
    LowerLock(NeededLock());
    if (polite && FLockFile->ReadLockWaiters() > 0) Pause(kPoliteReleasePause);
    return;
  }
  FUnlockTime = TdwTickCount();
  FUnlockActive = true;
}

void TTdbBaseTable::Pause(std::chrono::milliseconds pause) const {
  if (FSession.LockWait) {
    FSession.LockWait(static_cast<uint32_t>(pause.count()));
  } else {
    std::this_thread::sleep_for(pause);
  }
}

void TTdbBaseTable::CheckUnlock(uint32_t ticks) {
  if (!FUnlockActive || ticks - FUnlockTime < kUnlockDelayMilliseconds) return;
  for (int attempt = 1; !FLockingMutex.TryEnter(); ++attempt) {
    if (attempt == kUnlockTries) return;
    std::this_thread::sleep_for(kUnlockRetryPause);
  }
  try {
    if (FUnlockActive && ticks - FUnlockTime >= kUnlockDelayMilliseconds) LowerLock(NeededLock());
  } catch (...) {
    FLockingMutex.Leave();
    throw;
  }
  FLockingMutex.Leave();
}

void TTdbBaseTable::CatchUp() {
  if (FLockFile && FLockFile->CheckUpdate()) UpdateTable();
}

// 1 when another session had changed the table, 0 when not. Catching up reads the
// table's files and throws away cached pages, which only a read lock keeps still: a
// session of this process writing meanwhile shares those pages. So a change seen
// waits for the read lock (taking it catches up) unless the lock is held already.
int16_t TTdbBaseTable::CheckUpdate() {
  TdwCriticalSectionGuard guard(FLockingMutex);
  try {
    if (!FLockFile || !FLockFile->CheckUpdate()) return 0;
    if (FUnlockAction >= Lock::tltRead) {
      UpdateTable();
      return 1;
    }
    if (!RaiseLock(Lock::tltRead, true)) return FServices.SetLastError(kTdbErrorTableLocked);
    Released();
    return 1;
  } catch (...) {
    return Fail(std::current_exception());
  }
}

int16_t TTdbBaseTable::BeginRead(bool wait) {
  TdwCriticalSectionGuard guard(FLockingMutex);
  try {
    if (!RaiseLock(Lock::tltRead, wait)) return FServices.SetLastError(kTdbErrorTableLocked);
  } catch (...) {
    return Fail(std::current_exception());
  }
  ++FReadLocks;
  return 0;
}

int16_t TTdbBaseTable::BeginUpgrade(bool wait) {
  TdwCriticalSectionGuard guard(FLockingMutex);
  try {
    if (!RaiseLock(Lock::tltUpgrade, wait)) return FServices.SetLastError(kTdbErrorTableLocked);
  } catch (...) {
    return Fail(std::current_exception());
  }
  ++FUpgradeLocks;
  return 0;
}

int16_t TTdbBaseTable::BeginWrite(bool wait) {
  TdwCriticalSectionGuard guard(FLockingMutex);
  // Readers that want to write must say so first (an upgrade lock): two readers both
  // waiting to write would wait for each other forever.
  if (FUpgradeLocks == 0 && FWriteLocks == 0 && FReadLocks > 0) {
    return FServices.SetLastError(kTdbErrorTableLocked);
  }
  try {
    if (!RaiseLock(Lock::tltWrite, wait)) return FServices.SetLastError(kTdbErrorTableLocked);
  } catch (...) {
    return Fail(std::current_exception());
  }
  if (FWriteError != 0) {
    const int16_t code = FWriteError;
    FWriteError = 0;
    Released();
    return FServices.SetLastError(code, {TdbFormatArg(FFileName)});
  }
  ++FWriteLocks;
  return 0;
}

bool TTdbBaseTable::TryBeginExclusive() {
  TdwCriticalSectionGuard guard(FLockingMutex);
  if (FLockFile && FExclusiveLocks == 0 && !FLockFile->LockExclusive()) return false;
  ++FExclusiveLocks;
  return true;
}

int16_t TTdbBaseTable::BeginExclusive() {
  try {
    if (!TryBeginExclusive()) return FServices.SetLastError(kTdbErrorTableLocked);
  } catch (...) {
    return Fail(std::current_exception());
  }
  return 0;
}

void TTdbBaseTable::EndRead() {
  TdwCriticalSectionGuard guard(FLockingMutex);
  if (FReadLocks > 0) --FReadLocks;
  Released();
}

void TTdbBaseTable::EndUpgrade() {
  TdwCriticalSectionGuard guard(FLockingMutex);
  if (FUpgradeLocks > 0) --FUpgradeLocks;
  Released();
}

void TTdbBaseTable::EndWrite() {
  TdwCriticalSectionGuard guard(FLockingMutex);
  if (FWriteLocks > 0) --FWriteLocks;
  Released();
}

void TTdbBaseTable::EndExclusive() {
  TdwCriticalSectionGuard guard(FLockingMutex);
  if (FExclusiveLocks == 0) return;
  if (--FExclusiveLocks == 0 && FLockFile) FLockFile->UnlockExclusive();
}

void TTdbBaseTable::ReleaseAllLocks() noexcept {
  TdwCriticalSectionGuard guard(FLockingMutex);
  try {
    if (FEditLocks > 0 && FLockFile && UseEditLocks()) FLockFile->UnlockRecord(FEditRecordNo);
  } catch (...) {
  }
  FEditLocks = 0;
  FEditRecordNo = 0;
  FReadLocks = FUpgradeLocks = FWriteLocks = 0;
  try {
    if (FExclusiveLocks > 0 && FLockFile) FLockFile->UnlockExclusive();
  } catch (...) {
  }
  FExclusiveLocks = 0;
  try {
    LowerLock(Lock::tltNone);
  } catch (...) {
    // Logging out gives the lock up as well.
  }
  FUnlockAction = Lock::tltNone;
  FUnlockActive = false;
}

// --- edit locks ------------------------------------------------------------------------

int16_t TTdbBaseTable::CheckEdit(int32_t recordNo, const TTdbRelationListener* excluded) {
  if (!UseEditLocks()) {
    TdwCriticalSectionGuard guard(FLockingMutex);
    ++FEditLocks;
    return 0;
  }
  for (const TTdbRelationListener* accessor : Accessors()) {
    if (accessor != excluded && accessor->EditsRecord(recordNo)) {
      return FServices.SetLastError(kTdbErrorRecordLocked);
    }
  }
  TdwCriticalSectionGuard guard(FLockingMutex);
  if (FEditLocks > 0 && FEditRecordNo != recordNo) return FServices.SetLastError(kTdbErrorRecordLocked);
  try {
    if (FEditLocks == 0 && FLockFile && !FLockFile->LockRecord(recordNo)) {
      return FServices.SetLastError(kTdbErrorRecordLocked);
    }
  } catch (...) {
    return Fail(std::current_exception());
  }
  FEditRecordNo = recordNo;
  ++FEditLocks;
  return 0;
}

void TTdbBaseTable::SwitchEdit(int32_t fromRecordNo, int32_t toRecordNo) {
  TdwCriticalSectionGuard guard(FLockingMutex);
  if (FEditLocks > 0 && FEditRecordNo == fromRecordNo) FEditRecordNo = toRecordNo;
  if (FLockFile && UseEditLocks()) FLockFile->SwitchRecordLock(fromRecordNo, toRecordNo);
}

void TTdbBaseTable::EndEdit(int32_t) {
  TdwCriticalSectionGuard guard(FLockingMutex);
  if (FEditLocks == 0) return;
  if (--FEditLocks == 0) {
    if (FLockFile && UseEditLocks()) FLockFile->UnlockRecord(FEditRecordNo);
    FEditRecordNo = 0;
  }
}

// --- other processes' changes ---------------------------------------------------------

void TTdbBaseTable::UpdateTable() {
  if (!FDataFile) {
    FLockFile->SetChangeCount(FLockFile->GetTableChangeCount());
    return;
  }
  if (FDataFile->Invalidate() < 0) throw ETdbEngine(kTdbNonCriticalCode);
  if (FLockFile->GetTableIndexCount() != FDataFile->IndexNames().size()) {
    if (FDataFile->ReadIndexNames() < 0) throw ETdbEngine(kTdbNonCriticalCode);
    OpenStoredIndexes();
  }
  for (const auto& slot : FIndexes) {
    if (!slot) continue;
    if (slot->Temporary()) {
      slot->Stale = true;
    } else if (slot->File->IsOpen()) {
      slot->File->Update();
    }
  }
  if (FMemo) FMemo->Update();
  if (FBlob) FBlob->Update();
  int32_t from = 0;
  int32_t to = 0;
  while (FLockFile->ReadRecordMove(from, to)) {
    if (from <= 0 || to <= 0) throw ETdbEngine(kTdbUnknownErrorCode, {TdbFormatArg(u"record move")});
    NotifyMoved(from, to);
  }
  FLockFile->SetChangeCount(FLockFile->GetTableChangeCount());
  NotifyChanged();
}

}  // namespace lyravox
