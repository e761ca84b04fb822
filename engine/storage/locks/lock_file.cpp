#include "storage/locks/lock_file.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "platform/memory/memory.h"
#include "platform/os/random.h"
#include "platform/text/ansi_code_page.h"
#include "platform/text/utf16.h"
#include "storage/files/file_system_errors.h"
#include "storage/locks/lock_file_errors.h"
#include "storage/locks/lock_file_names.h"

namespace lyravox {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kShortestWait = 2;
constexpr uint32_t kLongestWait = 6;
constexpr uint32_t kSharedReadWrite = kTdwAccessReadWrite | kTdwShareDenyNone;
// How often a session comes back to a lock file that is deleted under it before it
// gives up; each round means another session ended the table's last login meanwhile.
constexpr int kOpenRounds = 100;
// While waiting for a table lock, dead sessions are looked for after the first refusal
// and then every this many tries: a crashed holder should not keep the others waiting
// for all the tries.
constexpr int kReclaimEvery = 250;
constexpr uint16_t kMaxSlots = 65535;

void Sleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint8_t LockByte(TTdbTableLockType lock) { return static_cast<uint8_t>(lock); }

// The requests the granting rules know; any other is refused without a look.
bool IsKnownRequest(TTdbTableLockType from, TTdbTableLockType to) {
  using enum TTdbTableLockType;
  switch (to) {
    case tltRead:
      return from == tltNone;
    case tltUpgrade:
      return from == tltNone || from == tltRead;
    case tltWrite:
      return from != tltWrite;
    case tltNone:
      break;
  }
  return false;
}

[[noreturn]] void ThrowNetFile(const char16_t* detail) {
  throw ETdbLockFileError(kTdbLockErrorNetFile, {}, detail);
}

std::u16string ErrorText(TdwFileSystem& fileSystem) {
  return TdwFileSystem::GetErrorMessage(fileSystem.GetLastError());
}

// The directory part of a path, empty when it has none.
std::u16string_view DirectoryOf(std::u16string_view path) {
  size_t end = path.size();
  while (end > 0 && path[end - 1] != u'/' && path[end - 1] != u'\\') --end;
  while (end > 1 && (path[end - 1] == u'/' || path[end - 1] == u'\\')) --end;
  return path.substr(0, end);
}

void CreateDirectories(TdwFileSystem& fileSystem, std::u16string_view directory) {
  if (directory.empty() || directory == u"/" || directory == u"\\" ||
      fileSystem.DirectoryExists(directory))
    return;
  const std::u16string_view parent = DirectoryOf(directory);
  if (parent.size() < directory.size()) CreateDirectories(fileSystem, parent);
  fileSystem.CreateDir(directory);  // a racing creator is as good as our own success
}

// Opens path shared for reading and writing, creating it when nobody has: of two
// sessions creating it at once, one creates and the other opens. -1 when it can be
// neither created nor opened, with the cause in the file system's last error.
TdwHandle CreateOrOpen(TdwFileSystem& fileSystem, std::u16string_view path) {
  for (int round = 0; round < kOpenRounds; ++round) {
    const TdwHandle created = fileSystem.CreateNewFile(path, kSharedReadWrite);
    if (TdwFileSystem::IsValidHandle(created)) return created;
    if (fileSystem.GetLastError() != kTdwErrorAlreadyExists) return kTdwInvalidHandle;
    const TdwHandle opened = fileSystem.OpenFile(path, kSharedReadWrite);
    // Gone between the two calls: deleted by the last session out. Create it anew.
    if (TdwFileSystem::IsValidHandle(opened) ||
        fileSystem.GetLastError() != kTdwErrorFileNotFound)
      return opened;
  }
  return kTdwInvalidHandle;
}

}  // namespace

// The guard for one scope; nests.
class TTdbLockFile::Guard {
public:
  explicit Guard(TTdbLockFile& owner) : FOwner(owner) { FOwner.Enter(); }
  ~Guard() { FOwner.Leave(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

private:
  TTdbLockFile& FOwner;
};

TTdbLockFile::TTdbLockFile(TdwFileSystem& fileSystem, uint64_t sessionId,
                           std::u16string sessionName, TdwLockWait wait)
    : FFileSystem(fileSystem),
      FSessionId(sessionId),
      FSessionName(std::move(sessionName)),
      FWait(wait ? std::move(wait) : TdwLockWait(Sleep)),
      // From the kernel: sessions of two processes that collide must not wait in step.
      FRandom(SystemRandom32()) {
  if (sessionId == 0) throw std::invalid_argument("a session id of 0 marks a free slot");
  if (FSessionName.empty()) {
    std::uniform_int_distribution<int> number(1, 999);
    FSessionName = u"Conn" + Utf8ToUtf16(std::to_string(number(FRandom)));
  }
}

TTdbLockFile::~TTdbLockFile() {
  try {
    LogOut();
  } catch (...) {
    // Closing the handle drops the vital sign; the slot is reclaimed by the next
    // session that looks.
    Abandon();
  }
}

// --- login and logout -----------------------------------------------------------------

void TTdbLockFile::LogIn(std::u16string_view baseFileName, uint16_t tableLevel,
                         bool isRelTable) {
  if (FNetFile != nullptr) throw std::logic_error("the session is logged in already");
  FFileName = LockFileName(baseFileName, tableLevel, isRelTable);
  FMoveFileName = lyravox::MoveFileName(baseFileName, tableLevel, isRelTable);
  try {
    OpenLockFile();  // leaves the guard taken and the header read
    RemoveDeadSessions();
    std::vector<TTdbSessionLockData> slots = ReadSlots();
    int32_t free = FTableLockData.ItemCount;
    for (size_t slot = 0; slot < slots.size(); ++slot) {
      // A free slot whose vital sign is held anyway was zeroed behind its owner's
      // back; taking it would leave this session unable to prove it is alive.
      if (slots[slot].Id == 0 && !FNetFile->IsRangeLocked(VitalSignOffset(static_cast<int64_t>(slot)), 1)) {
        free = static_cast<int32_t>(slot);
        break;
      }
    }
    if (free == kMaxSlots)
      throw ETdbLockFileError(kTdbLockErrorLogin, {}, u"no free slot in the lock file");

    FSessionLockData = TTdbSessionLockData{};
    FSessionLockData.Id = FSessionId;
    FSessionLockData.Name = Utf16ToAnsi(FSessionName);
    FSessionLockData.VitalSign = kTdbVitalSign;
    std::array<uint8_t, kTdbLockSlotSize> bytes{};
    FSessionLockData.Write(bytes);
    WriteBytes(LockSlotOffset(free), bytes);
    if (free == FTableLockData.ItemCount) ++FTableLockData.ItemCount;
    ++FTableLockData.SessionCount;
    WriteHeader();
    FSessionDataPos = free;
    if (!FNetFile->LockRange(VitalSignOffset(free), 1, true))
      throw ETdbLockFileError(kTdbLockErrorLogin, {}, u"the slot's vital sign is held elsewhere");
    FTableLock = TTdbTableLockType::tltNone;
    FChangeCount = 0;
    FWaiting = false;
    // Under the guard: the last session out deletes the move file under it too.
    OpenMoveFile();
    Leave();
  } catch (const ETdbLockFileError&) {
    Abandon();
    throw;
  } catch (const EdwInOutError& error) {
    Abandon();
    throw ETdbLockFileError(kTdbLockErrorLogin, {}, error.Message());
  }
}

void TTdbLockFile::OpenLockFile() {
  bool directoryMade = false;
  for (int round = 0; round < kOpenRounds; ++round) {
    TdwHandle handle = CreateOrOpen(FFileSystem, FFileName);
    if (!TdwFileSystem::IsValidHandle(handle) &&
        FFileSystem.GetLastError() == kTdwErrorPathNotFound && !directoryMade) {
      directoryMade = true;
      CreateDirectories(FFileSystem, DirectoryOf(FFileName));
      handle = CreateOrOpen(FFileSystem, FFileName);
    }
    if (!TdwFileSystem::IsValidHandle(handle)) {
      const uint32_t error = FFileSystem.GetLastError();
      const std::u16string name = FFileSystem.ExpandFileName(FFileName);
      const std::u16string reason = TdwFileSystem::GetErrorMessage(error);
      if (error == kTdwErrorAccessDenied || error == kTdwErrorWriteProtect ||
          error == kTdwErrorPathNotFound)
        throw ETdbLockFileError(kTdbLockErrorNoWriteAccess, {name}, reason);
      throw ETdbLockFileError(kTdbLockErrorLogin, {}, name + u": " + reason);
    }
    FNetFile = TdwFileSystemStream::CreateFromHandle(handle, FFileSystem);
    AcquireGuard();
    FEntered = 1;
    // Deleted by the last session out after our open and before our guard: the name
    // leads elsewhere or nowhere now, and this file is nobody's any more.
    if (!FFileSystem.IsSameFile(handle, FFileName)) {
      FEntered = 0;
      FNetFile.reset();
      continue;
    }
    const int64_t size = FNetFile->Size();
    if (size == 0) {
      // Whoever holds the guard first on a new file writes its header, so nobody ever
      // reads a file that is still being made.
      FTableLockData = TTdbTableLockData{};
      WriteHeader();
    }
    ReadState();
    return;
  }
  throw ETdbLockFileError(kTdbLockErrorLogin, {},
                          u"the lock file was deleted under every attempt to log in");
}

void TTdbLockFile::OpenMoveFile() {
  const TdwHandle handle = CreateOrOpen(FFileSystem, FMoveFileName);
  if (!TdwFileSystem::IsValidHandle(handle)) {
    const std::u16string reason = ErrorText(FFileSystem);
    throw ETdbLockFileError(kTdbLockErrorLogin, {},
                            FFileSystem.ExpandFileName(FMoveFileName) + u": " + reason);
  }
  FMovFile = std::make_unique<TTdbMoveFile>(TdwFileSystemStream::CreateFromHandle(handle, FFileSystem));
  FMovePos = FMovFile->Size();
}

void TTdbLockFile::LogOut() {
  if (FNetFile == nullptr) return;
  if (FSessionDataPos < 0) {
    Abandon();
    return;
  }
  FExclusive = 0;
  try {
    Guard guard(*this);
    const bool wasWriting = FTableLock == TTdbTableLockType::tltUpgrade ||
                            FTableLock == TTdbTableLockType::tltWrite;
    FNetFile->UnlockRange(VitalSignOffset(FSessionDataPos), 1, true);
    WriteSlot(FSessionDataPos, TTdbSessionLockData{});
    FSessionDataPos = -1;
    FTableLock = TTdbTableLockType::tltNone;
    if (FTableLockData.SessionCount > 0) --FTableLockData.SessionCount;
    // Leaving with a write lock gives it up like an unlock does.
    if (wasWriting) RaiseChangeCount();
    WriteHeader();
    RemoveDeadSessions();
    // Only the files of this session's lock file: when its name leads to another one
    // (this one was deleted behind its back), the move file beside it is that one's.
    if (FTableLockData.SessionCount == 0 && FFileSystem.IsSameFile(FNetFile->Handle(), FFileName)) {
      FMovFile.reset();
      FFileSystem.DeleteFile(FMoveFileName);
      FFileSystem.DeleteFile(FFileName);
    }
  } catch (...) {
    // Logged out all the same: with the handle closed the slot's vital sign is free,
    // and the next session that looks reclaims the slot.
    Abandon();
    throw;
  }
  Abandon();
}

void TTdbLockFile::Abandon() {
  FMovFile.reset();
  FNetFile.reset();  // drops the guard and the vital sign with the handle
  FEntered = 0;
  FExclusive = 0;
  FWaiting = false;
  FSessionDataPos = -1;
  FTableLock = TTdbTableLockType::tltNone;
}

// --- the guard -------------------------------------------------------------------------

void TTdbLockFile::Enter() {
  if (FNetFile == nullptr) throw std::logic_error("the session is not logged in");
  if (FEntered > 0) {
    ++FEntered;
    return;
  }
  AcquireGuard();
  FEntered = 1;
  try {
    ReadState();
  } catch (...) {
    Leave();
    throw;
  }
}

void TTdbLockFile::Leave() {
  if (FEntered == 0) return;
  if (--FEntered > 0) return;
  if (FNetFile != nullptr) FNetFile->UnlockRange(kTdbLockGuardStart, kTdbLockGuardLength, true);
}

void TTdbLockFile::Pause() {
  Leave();
  FWait(RandomWait());
  Enter();
}

void TTdbLockFile::AcquireGuard() {
  const auto deadline = Clock::now() + FGuardTimeout;
  while (!FNetFile->LockRange(kTdbLockGuardStart, kTdbLockGuardLength, true)) {
    if (Clock::now() >= deadline) {
      throw ETdbLockFileError(
          kTdbLockErrorTimeout, {},
          u"the guard of lock file \"" + FFileSystem.ExpandFileName(FFileName) + u"\" was held elsewhere for " +
              Utf8ToUtf16(std::to_string(FGuardTimeout.count())) + u" ms");
    }
    FWait(RandomWait());
  }
}

void TTdbLockFile::ReadState() {
  std::array<uint8_t, kTdbLockHeaderSize> header{};
  if (FNetFile->Size() < kTdbLockHeaderSize)
    throw ETdbLockFileError(kTdbLockErrorInvalidFile, {FFileSystem.ExpandFileName(FFileName)},
                            u"shorter than its header");
  ReadBytes(0, header);
  FTableLockData = TTdbTableLockData::Read(header);
  if (!FTableLockData.IsValid())
    throw ETdbLockFileError(kTdbLockErrorInvalidFile, {FFileSystem.ExpandFileName(FFileName)});
  if (FSessionDataPos < 0) return;
  std::array<uint8_t, kTdbLockSlotDataSize> slot{};
  if (FNetFile->Size() < LockSlotOffset(FSessionDataPos) + kTdbLockSlotDataSize)
    ThrowNetFile(u"net file lost the slot of this session");
  ReadBytes(LockSlotOffset(FSessionDataPos), slot);
  FSessionLockData = TTdbSessionLockData::Read(slot);
  if (FSessionLockData.Id != FSessionId) ThrowNetFile(u"net file lost the slot of this session");
  // A wait that ended in an exception could not withdraw its announcement; left
  // standing it would hold back every reader for as long as this session lives.
  if (!FWaiting && FSessionLockData.DesiredLock != 0) Withdraw();
}

// --- dead sessions ---------------------------------------------------------------------

bool TTdbLockFile::RemoveDeadSessions() {
  TTdbTableLockData counted = FTableLockData;
  const int64_t size = FNetFile->Size();
  const int64_t whole = size < kTdbLockHeaderSize ? 0 : (size - kTdbLockHeaderSize) / kTdbLockSlotSize;
  if (whole < counted.ItemCount) {
    counted.ItemCount = static_cast<uint16_t>(whole);
    FFileSystem.SetFileSize(FNetFile->Handle(), LockSlotOffset(whole));
  }
  if (FSessionDataPos >= counted.ItemCount) ThrowNetFile(u"net file lost the slot of this session");

  counted.ReadLocks = counted.UpgradeLocks = counted.WriteLocks = 0;
  counted.LockWaiters = counted.WriteWaiters = counted.SessionCount = 0;
  bool found = false;
  bool deadWriter = false;
  std::vector<TTdbSessionLockData> slots = ReadSlots();
  slots.resize(std::min<size_t>(slots.size(), counted.ItemCount));
  for (size_t index = 0; index < slots.size(); ++index) {
    const TTdbSessionLockData& slot = slots[index];
    const auto slotNo = static_cast<int32_t>(index);
    if (slot.Id == 0) continue;
    if (slotNo != FSessionDataPos && !FNetFile->IsRangeLocked(VitalSignOffset(slotNo), 1)) {
      // What a dead writer left in the table's files is unknown, so every session
      // has to take the table as changed.
      if (slot.TableLock == LockByte(TTdbTableLockType::tltUpgrade) ||
          slot.TableLock == LockByte(TTdbTableLockType::tltWrite))
        deadWriter = true;
      WriteSlot(slotNo, TTdbSessionLockData{});
      found = true;
      continue;
    }
    ++counted.SessionCount;
    if (slot.DesiredLock != 0) ++counted.LockWaiters;
    if (slot.DesiredLock == LockByte(TTdbTableLockType::tltWrite)) ++counted.WriteWaiters;
    switch (slot.TableLock) {
      case 0:
        break;
      case 1:
        ++counted.ReadLocks;
        break;
      case 2:
        ++counted.UpgradeLocks;
        break;
      case 3:
        ++counted.WriteLocks;
        break;
      default:
        ThrowNetFile(u"net file contains an unknown table lock");
    }
  }
  if (counted.WriteLocks > 0 && counted.ReadLocks > 0)
    ThrowNetFile(u"net file contains read and write locks");
  if (counted.WriteLocks > 0 && counted.UpgradeLocks > 0)
    ThrowNetFile(u"net file contains upgrade and write locks");
  if (counted.WriteLocks > 1) ThrowNetFile(u"net file contains two write locks");
  if (counted.UpgradeLocks > 1) ThrowNetFile(u"net file contains two upgrade locks");

  if (deadWriter) ++counted.ChangeCount;
  if (counted != FTableLockData) {
    FTableLockData = counted;
    WriteHeader();
  }
  if (found && FOnHijack) FOnHijack();
  return found;
}

// --- table locks -----------------------------------------------------------------------

bool TTdbLockFile::LockTable(TTdbTableLockType fromLock, TTdbTableLockType toLock,
                             bool immediate) {
  CheckLoggedIn();
  if (fromLock != FTableLock)
    throw std::logic_error("the lock to change from is not the lock this session holds");
  if (!IsKnownRequest(fromLock, toLock)) return false;
  Guard guard(*this);
  if (TryGrant(fromLock, toLock, false)) return true;
  if (immediate) return false;

  Announce(toLock);
  bool granted = false;
  try {
    for (int tries = 1; tries <= kLockTableTries && !granted; ++tries) {
      Pause();
      granted = TryGrant(fromLock, toLock, true);
      if (!granted && (tries == 1 || tries % kReclaimEvery == 0 || tries == kLockTableTries) &&
          RemoveDeadSessions())
        granted = TryGrant(fromLock, toLock, true);
    }
    if (!granted) Withdraw();
  } catch (...) {
    // The next guarded operation withdraws what could not be withdrawn here.
    FWaiting = false;
    throw;
  }
  return granted;
}

bool TTdbLockFile::TryGrant(TTdbTableLockType fromLock, TTdbTableLockType toLock,
                            bool announced) {
  using enum TTdbTableLockType;
  TTdbTableLockData& header = FTableLockData;
  bool granted = false;
  switch (toLock) {
    case tltRead:
      granted = header.WriteLocks == 0 && header.WriteWaiters == 0;
      break;
    case tltUpgrade:
      granted = header.UpgradeLocks == 0 && header.WriteLocks == 0;
      break;
    case tltWrite: {
      const int locks = header.ReadLocks + header.UpgradeLocks + header.WriteLocks;
      granted = locks == (fromLock == tltNone ? 0 : 1);
      break;
    }
    case tltNone:
      break;
  }
  if (!granted) return false;
  if (announced) {
    if (header.LockWaiters > 0) --header.LockWaiters;
    if (toLock == tltWrite && header.WriteWaiters > 0) --header.WriteWaiters;
    FSessionLockData.DesiredLock = 0;
    FWaiting = false;
  }
  Release(fromLock);
  if (toLock == tltRead) ++header.ReadLocks;
  if (toLock == tltUpgrade) header.UpgradeLocks = 1;
  if (toLock == tltWrite) header.WriteLocks = 1;
  FSessionLockData.TableLock = LockByte(toLock);
  WriteOwnSlot();
  WriteHeader();
  FTableLock = toLock;
  return true;
}

void TTdbLockFile::Announce(TTdbTableLockType toLock) {
  FSessionLockData.DesiredLock = LockByte(toLock);
  ++FTableLockData.LockWaiters;
  if (toLock == TTdbTableLockType::tltWrite) ++FTableLockData.WriteWaiters;
  WriteOwnSlot();
  WriteHeader();
  FWaiting = true;
}

void TTdbLockFile::Withdraw() {
  if (FTableLockData.LockWaiters > 0) --FTableLockData.LockWaiters;
  if (FSessionLockData.DesiredLock == LockByte(TTdbTableLockType::tltWrite) &&
      FTableLockData.WriteWaiters > 0)
    --FTableLockData.WriteWaiters;
  FSessionLockData.DesiredLock = 0;
  WriteOwnSlot();
  WriteHeader();
  FWaiting = false;
}

void TTdbLockFile::Release(TTdbTableLockType lock) {
  switch (lock) {
    case TTdbTableLockType::tltRead:
      if (FTableLockData.ReadLocks > 0) --FTableLockData.ReadLocks;
      break;
    case TTdbTableLockType::tltUpgrade:
      FTableLockData.UpgradeLocks = 0;
      RaiseChangeCount();
      break;
    case TTdbTableLockType::tltWrite:
      FTableLockData.WriteLocks = 0;
      RaiseChangeCount();
      break;
    case TTdbTableLockType::tltNone:
      break;
  }
}

void TTdbLockFile::RaiseChangeCount() {
  const uint64_t before = FTableLockData.ChangeCount++;
  // Only a session that had caught up moves on with its own change; one that had not
  // must still see the changes of others it missed.
  if (FChangeCount == before) FChangeCount = FTableLockData.ChangeCount;
}

void TTdbLockFile::UnlockTable(TTdbTableLockType fromLock, TTdbTableLockType toLock) {
  CheckLoggedIn();
  if (fromLock != FTableLock)
    throw std::logic_error("the lock to give up is not the lock this session holds");
  if (toLock >= fromLock)
    throw std::invalid_argument("a table lock can only be given up for a lesser one");
  Guard guard(*this);
  Release(fromLock);
  if (toLock == TTdbTableLockType::tltRead) ++FTableLockData.ReadLocks;
  if (toLock == TTdbTableLockType::tltUpgrade) FTableLockData.UpgradeLocks = 1;
  FSessionLockData.TableLock = LockByte(toLock);
  WriteOwnSlot();
  WriteHeader();
  FTableLock = toLock;
}

bool TTdbLockFile::UnlockTableIfRequired(TTdbTableLockType fromLock, TTdbTableLockType toLock) {
  CheckLoggedIn();
  Guard guard(*this);
  if (FTableLockData.LockWaiters == 0) return false;
  UnlockTable(fromLock, toLock);
  return true;
}

bool TTdbLockFile::LockExclusive() {
  CheckLoggedIn();
  Enter();
  try {
    RemoveDeadSessions();
    if (FTableLockData.SessionCount == 1) {
      ++FExclusive;
      return true;  // the guard stays taken
    }
  } catch (...) {
    Leave();
    throw;
  }
  Leave();
  return false;
}

void TTdbLockFile::UnlockExclusive() {
  if (FExclusive == 0) return;
  --FExclusive;
  Leave();
}

// --- record locks ----------------------------------------------------------------------

bool TTdbLockFile::LockRecord(int32_t recordNo) {
  CheckLoggedIn();
  if (recordNo <= 0) throw std::invalid_argument("record numbers begin at 1");
  Guard guard(*this);
  if (TryLockRecord(recordNo)) return true;
  Pause();
  if (TryLockRecord(recordNo)) return true;
  return RemoveDeadSessions() && TryLockRecord(recordNo);
}

bool TTdbLockFile::TryLockRecord(int32_t recordNo) {
  if (FTableLockData.WriteLocks > 0 && FTableLock != TTdbTableLockType::tltWrite) return false;
  const std::vector<TTdbSessionLockData> slots = ReadSlots();
  for (size_t slot = 0; slot < slots.size(); ++slot) {
    if (static_cast<int32_t>(slot) != FSessionDataPos && slots[slot].Id != 0 &&
        slots[slot].EditRecNo == recordNo)
      return false;
  }
  FSessionLockData.EditRecNo = recordNo;
  WriteOwnSlot();
  return true;
}

void TTdbLockFile::UnlockRecord(int32_t recordNo) {
  CheckLoggedIn();
  Guard guard(*this);
  if (FSessionLockData.EditRecNo != recordNo) return;
  FSessionLockData.EditRecNo = 0;
  WriteOwnSlot();
}

void TTdbLockFile::SwitchRecordLock(int32_t fromRecNo, int32_t toRecNo) {
  CheckLoggedIn();
  // 0 is every free slot's number; "switching" it would hand records to nobody.
  if (fromRecNo == 0) return;
  Guard guard(*this);
  std::vector<TTdbSessionLockData> slots = ReadSlots();
  for (size_t slot = 0; slot < slots.size(); ++slot) {
    if (slots[slot].EditRecNo != fromRecNo) continue;
    slots[slot].EditRecNo = toRecNo;
    WriteSlot(static_cast<int32_t>(slot), slots[slot]);
    if (static_cast<int32_t>(slot) == FSessionDataPos) FSessionLockData.EditRecNo = toRecNo;
  }
}

int32_t TTdbLockFile::GetLockedRecord() {
  CheckLoggedIn();
  Guard guard(*this);
  return FSessionLockData.EditRecNo;
}

// --- shared counts ---------------------------------------------------------------------

bool TTdbLockFile::CheckUpdate() {
  CheckLoggedIn();
  Guard guard(*this);
  return FTableLockData.ChangeCount > FChangeCount;
}

void TTdbLockFile::WriteIndexCount(uint16_t indexCount) {
  CheckLoggedIn();
  Guard guard(*this);
  FTableLockData.IndexCount = indexCount;
  WriteHeader();
}

uint16_t TTdbLockFile::GetTableIndexCount() {
  CheckLoggedIn();
  Guard guard(*this);
  return FTableLockData.IndexCount;
}

uint16_t TTdbLockFile::GetSessionCount() {
  CheckLoggedIn();
  Guard guard(*this);
  return FTableLockData.SessionCount;
}

uint16_t TTdbLockFile::ReadLockWaiters() {
  CheckLoggedIn();
  std::array<uint8_t, 2> bytes{};
  ReadBytes(kTdbLockWaitersOffset, bytes);
  return TdwMemory::ReadUInt16(bytes, 0);
}

void TTdbLockFile::GetLockInfo(TTdbTableUsage& tableUsage) {
  CheckLoggedIn();
  Guard guard(*this);
  const TTdbTableLockData& header = FTableLockData;
  tableUsage = TTdbTableUsage{};
  tableUsage.ItemCount = header.ItemCount;
  tableUsage.UserCount = header.SessionCount;
  tableUsage.ReadCount = header.ReadLocks;
  tableUsage.UpgradeCount = header.UpgradeLocks;
  tableUsage.WriteCount = header.WriteLocks;
  tableUsage.WaitCount = header.LockWaiters;
  tableUsage.WaitWriteCount = header.WriteWaiters;
  tableUsage.UpdateCount = header.ChangeCount;
  for (const TTdbSessionLockData& slot : ReadSlots()) {
    TTdbSessionUsage usage;
    usage.Name = AnsiToUtf16(slot.Name);
    usage.Id = slot.Id;
    usage.InUse = slot.Id != 0;
    switch (slot.TableLock) {
      case 1:
      case 2:
        usage.Lock = static_cast<int8_t>(slot.TableLock);
        break;
      case 3:
        usage.Lock = -1;
        break;
      default:
        break;
    }
    usage.EditRecNo = slot.EditRecNo;
    tableUsage.Sessions.push_back(std::move(usage));
  }
}

// --- record moves ----------------------------------------------------------------------

void TTdbLockFile::AddRecordMove(int32_t fromRecNo, int32_t toRecNo) {
  CheckLoggedIn();
  // Under the guard, so that two appends never meet at one end.
  Guard guard(*this);
  FMovePos = FMovFile->Append(fromRecNo, toRecNo);
}

bool TTdbLockFile::ReadRecordMove(int32_t& fromRecNo, int32_t& toRecNo) {
  CheckLoggedIn();
  if (!FMovFile->ReadAt(FMovePos, fromRecNo, toRecNo)) return false;
  FMovePos += TTdbMoveFile::kEntrySize;
  return true;
}

// --- file access -----------------------------------------------------------------------

std::vector<TTdbSessionLockData> TTdbLockFile::ReadSlots() {
  const int64_t size = FNetFile->Size();
  const int64_t whole = size < kTdbLockHeaderSize ? 0 : (size - kTdbLockHeaderSize) / kTdbLockSlotSize;
  const int64_t count = std::min<int64_t>(whole, FTableLockData.ItemCount);
  std::vector<uint8_t> bytes(static_cast<size_t>(count * kTdbLockSlotSize));
  if (count > 0) ReadBytes(kTdbLockHeaderSize, bytes);
  std::vector<TTdbSessionLockData> slots;
  slots.reserve(static_cast<size_t>(count));
  for (int64_t slot = 0; slot < count; ++slot)
    slots.push_back(TTdbSessionLockData::Read(std::span<const uint8_t>(bytes).subspan(
        static_cast<size_t>(slot * kTdbLockSlotSize), kTdbLockSlotDataSize)));
  return slots;
}

void TTdbLockFile::ReadBytes(int64_t pos, std::span<uint8_t> data) {
  FNetFile->Seek(pos, TdwSeekOrigin::Beginning);
  FNetFile->ReadBuffer(data);
}

void TTdbLockFile::WriteBytes(int64_t pos, std::span<const uint8_t> data) {
  FNetFile->Seek(pos, TdwSeekOrigin::Beginning);
  FNetFile->WriteBuffer(data);
}

void TTdbLockFile::WriteHeader() {
  std::array<uint8_t, kTdbLockHeaderSize> bytes{};
  FTableLockData.Write(bytes);
  WriteBytes(0, bytes);
}

void TTdbLockFile::WriteSlot(int32_t slot, const TTdbSessionLockData& data) {
  std::array<uint8_t, kTdbLockSlotDataSize> bytes{};
  data.Write(bytes);
  WriteBytes(LockSlotOffset(slot), bytes);
}

void TTdbLockFile::WriteOwnSlot() { WriteSlot(FSessionDataPos, FSessionLockData); }

void TTdbLockFile::CheckLoggedIn() const {
  if (FSessionDataPos < 0) throw std::logic_error("the session is not logged in");
}

uint32_t TTdbLockFile::RandomWait() {
  std::uniform_int_distribution<uint32_t> wait(kShortestWait, kLongestWait);
  return wait(FRandom);
}

}  // namespace lyravox
