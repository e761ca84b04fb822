// Sessions of one process at a table's lock file. Each session has its own handle, so
// its byte-range locks exclude the others' as another process's would.

#include "storage/locks/lock_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/scratch_directory.h"
#include "platform/os/os_file.h"
#include "platform/text/utf16.h"
#include "storage/files/os_file_system.h"
#include "storage/locks/lock_file_errors.h"

namespace lyravox {
namespace {

using enum TTdbTableLockType;
using namespace std::chrono_literals;

constexpr const char* kLockName = "Data!T_Szerzo.tdbl";
constexpr const char* kMoveName = "Data!T_Szerzo.tdbv";

// The wait callback returns at once, so a refused lock retries without pausing.
void NoWait(uint32_t) {}

// Remembers the lock file's size after every write to it.
class SizeRecordingFileSystem : public TdwOSFileSystem {
public:
  using TdwOSFileSystem::TdwOSFileSystem;
  // Remembers the handle of the .tdbl file only, so FileWrite can single out writes to the lock
  // file.
  TdwHandle CreateNewFile(std::u16string_view filePath, uint32_t mode) override {
    const TdwHandle handle = TdwOSFileSystem::CreateNewFile(filePath, mode);
    if (filePath.ends_with(u".tdbl")) LockHandle = handle;
    return handle;
  }
  int64_t FileWrite(TdwHandle handle, int64_t pos, std::span<const uint8_t> data) override {
    const int64_t written = TdwOSFileSystem::FileWrite(handle, pos, data);
    // The size is taken after each write, so the first entry shows what the first write alone left
    // in the file.
    if (handle == LockHandle) Sizes.push_back(GetFileSize(handle));
    return written;
  }
  TdwHandle LockHandle = kTdwInvalidHandle;
  std::vector<int64_t> Sizes;
};

// Cannot create anything, as on a directory without write access.
class NoWriteAccessFileSystem : public TdwOSFileSystem {
public:
  using TdwOSFileSystem::TdwOSFileSystem;
  // Every creation fails with access denied, so a login that must create the lock file cannot.
  TdwHandle CreateNewFile(std::u16string_view, uint32_t) override {
    SetLastError(kTdwErrorAccessDenied);
    return kTdwInvalidHandle;
  }
};

// Runs a hook once, right after the lock file was opened as an existing file: the
// moment between a session's open and its guard.
class OpenHookFileSystem : public TdwOSFileSystem {
public:
  using TdwOSFileSystem::TdwOSFileSystem;
  TdwHandle OpenFile(std::u16string_view filePath, uint32_t mode) override {
    const TdwHandle handle = TdwOSFileSystem::OpenFile(filePath, mode);
    // std::exchange clears the hook before running it, so a later open of the lock file through
    // this file system does not run it again.
    if (AfterOpen && filePath.ends_with(u".tdbl")) std::exchange(AfterOpen, {})();
    return handle;
  }
  std::function<void()> AfterOpen;
};

class LockFileTest : public testing::Test {
protected:
  std::unique_ptr<TTdbLockFile> LogIn(uint64_t id, TdwLockWait wait = NoWait,
                                      TdwFileSystem* fileSystem = nullptr) {
    // Each session is named "S" plus its id. The guard timeout bounds how long LogIn waits, as the
    // exclusive-use test shows with 100ms.
    auto session = std::make_unique<TTdbLockFile>(fileSystem ? *fileSystem : FFileSystem, id,
                                                  u"S" + Utf8ToUtf16(std::to_string(id)), wait);
    session->SetGuardTimeout(2s);
    session->LogIn(u"Data!T_Szerzo", 6, false);
    return session;
  }
  int64_t FileSize() {
    struct stat status {};
    return stat((FScratch / kLockName).c_str(), &status) == 0 ? status.st_size : -1;
  }
  std::string Bytes() { return FScratch.Read(kLockName); }
  TTdbTableLockData Header() {
    const std::string bytes = Bytes();
    return TTdbTableLockData::Read(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  // Reads the slot from a fresh copy of the file at LockSlotOffset. The sizes checked below put
  // slot 0 at byte 30 and make each slot 56 bytes (86 - 30).
  TTdbSessionLockData Slot(int slot) {
    const std::string bytes = Bytes();
    return TTdbSessionLockData::Read(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())
                                         .subspan(static_cast<size_t>(LockSlotOffset(slot)), kTdbLockSlotSize));
  }
  // Overwrites bytes of the lock file behind every session's back.
  void Patch(int64_t pos, std::span<const uint8_t> bytes) {
    // Opens a separate handle that denies nothing, so it can write while sessions hold the file
    // open, and no session is told of the change.
    const auto file = TdwOSFile::Open(FScratch / kLockName, true, TdwOpenDisposition::OpenExisting,
                                      TdwShareMode::DenyNone);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Write(pos, bytes), static_cast<int64_t>(bytes.size()));
  }
  void PatchHeader(const TTdbTableLockData& header) {
    std::array<uint8_t, kTdbLockHeaderSize> bytes{};
    header.Write(bytes);
    Patch(0, bytes);
  }

  ScratchDirectory FScratch;
  TdwOSFileSystem FFileSystem{Utf8ToUtf16(FScratch.Path())};
};

TEST_F(LockFileTest, FirstLoginWritesTheHeaderThenItsSlot) {
  SizeRecordingFileSystem fileSystem{Utf8ToUtf16(FScratch.Path())};
  TTdbLockFile session(fileSystem, 0x1122334455667788, u"", NoWait);
  session.LogIn(u"Data!T_Szerzo", 6, false);
  ASSERT_GE(fileSystem.Sizes.size(), 2u);
  // The first write leaves 30 bytes, the header alone, before any slot is written. One slot then
  // brings the file to 86.
  EXPECT_EQ(fileSystem.Sizes.front(), 30);
  EXPECT_EQ(FileSize(), 86);
  EXPECT_TRUE(FScratch.Exists(kMoveName));

  const TTdbTableLockData header = Header();
  EXPECT_EQ(header.Tag, 0x834BCF55u);
  EXPECT_EQ(header.Version, 7);
  EXPECT_EQ(header.ItemCount, 1);
  EXPECT_EQ(header.SessionCount, 1);
  const TTdbSessionLockData slot = Slot(0);
  EXPECT_EQ(slot.Id, 0x1122334455667788u);
  EXPECT_EQ(slot.VitalSign, 255);
  // A session without a name gets "Conn" and a number from 1 to 999.
  ASSERT_TRUE(slot.Name.starts_with("Conn")) << slot.Name;
  const int number = std::stoi(slot.Name.substr(4));
  EXPECT_TRUE(number >= 1 && number <= 999) << slot.Name;
}

TEST_F(LockFileTest, NamesAreCutToFortyBytesAndIdZeroIsRefused) {
  TTdbLockFile session(FFileSystem, 5, std::u16string(60, u'x'), NoWait);
  session.LogIn(u"Data!T_Szerzo", 6, false);
  EXPECT_EQ(Slot(0).Name, std::string(40, 'x'));
  // A second LogIn on a logged-in session throws. Id 0 is refused at construction: a freed slot
  // reads back as id 0.
  EXPECT_THROW(session.LogIn(u"Data!T_Szerzo", 6, false), std::logic_error);
  EXPECT_THROW(TTdbLockFile(FFileSystem, 0, u"x"), std::invalid_argument);
}

TEST_F(LockFileTest, LastSessionOutDeletesBothFiles) {
  auto a = LogIn(1);
  auto b = LogIn(2);
  // 142 = 30 + 2 × 56. After a logs out, its slot is zeroed, but the file keeps its size.
  EXPECT_EQ(FileSize(), 142);
  a->LogOut();
  EXPECT_EQ(Slot(0).Id, 0u);
  EXPECT_EQ(Header().SessionCount, 1);
  EXPECT_EQ(b->GetSessionCount(), 1);
  b.reset();  // destroying logs out
  EXPECT_FALSE(FScratch.Exists(kLockName));
  EXPECT_FALSE(FScratch.Exists(kMoveName));
}

// A lock file deleted behind a session's back and made anew by the next login is not
// the leaving session's to delete.
TEST_F(LockFileTest, LastSessionOutDeletesOnlyTheFileItHasOpen) {
  auto a = LogIn(1);
  // The file is unlinked while a still has it open. b then creates a new file and takes its slot
  // 0, and a's logout must leave that file alone.
  ASSERT_EQ(unlink((FScratch / kLockName).c_str()), 0);
  auto b = LogIn(2);
  EXPECT_EQ(b->SessionDataPos(), 0);
  a->LogOut();
  ASSERT_TRUE(FScratch.Exists(kLockName));
  EXPECT_TRUE(FScratch.Exists(kMoveName)) << "b's move file";
  EXPECT_EQ(b->GetSessionCount(), 1);
  EXPECT_EQ(Slot(0).Id, 2u);
}

// The last session leaves, deleting the lock file, just after another one opened it;
// a third one makes the file anew. The second must not log in at the deleted file,
// where it would be alone and its locks would exclude nobody.
TEST_F(LockFileTest, ASessionNeverLogsInAtADeletedLockFile) {
  auto first = LogIn(1);
  std::unique_ptr<TTdbLockFile> third;
  OpenHookFileSystem hooked{Utf8ToUtf16(FScratch.Path())};
  // Runs between second's open and its guard: first leaves and deletes the file, then third
  // creates a new one. ASSERT in a lambda only returns from the lambda.
  hooked.AfterOpen = [&] {
    first->LogOut();
    ASSERT_FALSE(FScratch.Exists(kLockName));
    third = LogIn(3);
  };
  auto second = LogIn(2, NoWait, &hooked);
  ASSERT_NE(third, nullptr);
  // A count of 2 for both shows that second ended up at third's file. Third's write lock then
  // refuses second's read.
  EXPECT_EQ(second->GetSessionCount(), 2);
  EXPECT_EQ(third->GetSessionCount(), 2);
  ASSERT_TRUE(third->LockTable(tltNone, tltWrite, true));
  EXPECT_FALSE(second->LockTable(tltNone, tltRead, true));
}

TEST_F(LockFileTest, RefusesAFileThatIsNoLockFile) {
  struct Case {
    const char* what;
    std::string content;
  };
  // The three contents are a wrong first byte, a header with version 6 where a new file gets 7,
  // and 10 bytes, which is fewer than a 30-byte header.
  std::string badTag(30, '\0');
  badTag[0] = 'X';
  std::string oldVersion(30, '\0');
  const uint8_t tag[] = {0x55, 0xCF, 0x4B, 0x83, 6, 0};
  oldVersion.replace(0, 6, reinterpret_cast<const char*>(tag), 6);
  for (const Case& c : {Case{"tag overwritten", badTag}, Case{"version 6", oldVersion},
                        Case{"shorter than a header", std::string(10, '\x55')}}) {
    SCOPED_TRACE(c.what);
    FScratch.Write(kLockName, c.content);
    TTdbLockFile session(FFileSystem, 1, u"S", NoWait);
    try {
      session.LogIn(u"Data!T_Szerzo", 6, false);
      ADD_FAILURE() << "logged in";
    } catch (const ETdbLockFileError& error) {
      // Code 185, with a message that names the file and asks the user to delete it.
      EXPECT_EQ(error.Code(), 185);
      EXPECT_NE(std::string(error.what()).find("Delete it and try again"), std::string::npos);
      EXPECT_NE(std::string(error.what()).find(kLockName), std::string::npos);
    }
    EXPECT_FALSE(session.LoggedIn());
    // Login must not repair or delete the refused file.
    EXPECT_EQ(FScratch.Read(kLockName), c.content) << "left for the user to delete";
  }
}

TEST_F(LockFileTest, CreatesAMissingDirectoryAndReportsNoWriteAccess) {
  TTdbLockFile session(FFileSystem, 1, u"S", NoWait);
  // Missing directories on the lock file's path are created.
  session.LogIn(u"sub/dir/Data!T", 6, false);
  EXPECT_TRUE(FScratch.Exists("sub/dir/Data!T.tdbl"));

  NoWriteAccessFileSystem readOnly{Utf8ToUtf16(FScratch.Path())};
  TTdbLockFile refused(readOnly, 2, u"S", NoWait);
  try {
    refused.LogIn(u"Data!T_Szerzo", 6, false);
    ADD_FAILURE() << "logged in";
  } catch (const ETdbLockFileError& error) {
    // The failed creation surfaces as code 115.
    EXPECT_EQ(error.Code(), 115);
    EXPECT_NE(std::string(error.what()).find("No write access to file"), std::string::npos);
  }
}

// One scripted walk through the granting rules by two sessions of this process.
TEST_F(LockFileTest, TwoSessionsOfOneProcessFollowTheGrantingRules) {
  auto a = LogIn(1);
  auto b = LogIn(2);
  struct Step {
    TTdbLockFile* session;
    TTdbTableLockType from;
    TTdbTableLockType to;
    // Unlock steps are all expected granted, so the expected lock after them is always `to`.
    bool unlock;  // UnlockTable instead of LockTable
    bool granted;
  };
  const std::vector<Step> steps = {
      {a.get(), tltNone, tltRead, false, true},
      {b.get(), tltNone, tltRead, false, true},
      {b.get(), tltRead, tltWrite, false, false},   // a reads too
      {b.get(), tltRead, tltUpgrade, false, true},  // read released, upgrade taken
      {a.get(), tltRead, tltUpgrade, false, false},
      {a.get(), tltRead, tltWrite, false, false},
      {a.get(), tltRead, tltNone, true, true},
      {a.get(), tltNone, tltRead, false, true},  // an upgrade lock lets readers in
      {a.get(), tltRead, tltNone, true, true},
      {b.get(), tltUpgrade, tltWrite, false, true},  // change 1
      {a.get(), tltNone, tltRead, false, false},
      {a.get(), tltNone, tltUpgrade, false, false},
      {a.get(), tltNone, tltWrite, false, false},
      {b.get(), tltWrite, tltRead, true, true},  // change 2
      {a.get(), tltNone, tltWrite, false, false},
      {a.get(), tltNone, tltRead, false, true},
      {a.get(), tltRead, tltRead, false, false},  // not a request the rules know
      {b.get(), tltRead, tltNone, true, true},
      {a.get(), tltRead, tltWrite, false, true},
  };
  for (size_t index = 0; index < steps.size(); ++index) {
    const Step& step = steps[index];
    SCOPED_TRACE("step " + std::to_string(index));
    if (step.unlock) {
      step.session->UnlockTable(step.from, step.to);
    } else {
      EXPECT_EQ(step.session->LockTable(step.from, step.to, true), step.granted);
    }
    // A refused request leaves the session at `from`.
    const TTdbTableLockType expected = step.granted ? step.to : step.from;
    EXPECT_EQ(step.session->TableLock(), expected);
    // The slot's TableLock byte in the file must match the lock the session holds in memory.
    EXPECT_EQ(Slot(step.session->SessionDataPos()).TableLock, static_cast<uint8_t>(expected));
  }
  const TTdbTableLockData header = Header();
  EXPECT_EQ(header.ReadLocks, 0);
  EXPECT_EQ(header.WriteLocks, 1);
  // The header counts two changes, both from b's write steps marked above.
  EXPECT_EQ(header.ChangeCount, 2u);
  // b made both changes and caught up with them; a has to refresh.
  EXPECT_FALSE(b->CheckUpdate());
  EXPECT_TRUE(a->CheckUpdate());
  // Taking the table's count as its own makes a's CheckUpdate false again.
  a->SetChangeCount(a->GetTableChangeCount());
  EXPECT_FALSE(a->CheckUpdate());

  // `from` must be the lock the session holds; a holds write, not none. Unlocking from write to
  // write is not a valid request.
  EXPECT_THROW(a->LockTable(tltNone, tltRead, true), std::logic_error) << "a holds write";
  EXPECT_THROW(a->UnlockTable(tltWrite, tltWrite), std::invalid_argument);
}

// A session that had not caught up when it changed the table still sees the changes
// it missed.
TEST_F(LockFileTest, OwnChangeDoesNotHideAnEarlierOne) {
  auto a = LogIn(1);
  auto b = LogIn(2);
  ASSERT_TRUE(a->LockTable(tltNone, tltWrite, true));
  a->UnlockTable(tltWrite, tltNone);
  ASSERT_TRUE(b->LockTable(tltNone, tltWrite, true));
  b->UnlockTable(tltWrite, tltNone);
  // b's own change does not set b up to date. It never caught up with a's change, so CheckUpdate
  // stays true although the table count is 2.
  EXPECT_EQ(b->GetTableChangeCount(), 2u);
  EXPECT_TRUE(b->CheckUpdate());
}

// The writer waits outside the guard; while it waits, this test acts as the other
// sessions.
TEST_F(LockFileTest, AnnouncedWriterHoldsBackNewReaders) {
  auto reader = LogIn(1);
  auto other = LogIn(3);
  ASSERT_TRUE(reader->LockTable(tltNone, tltRead, true));
  int waits = 0;
  bool otherRead = true;
  uint16_t waiters = 0;
  bool releasedForWaiter = false;
  // On the first wait only, while the writer is refused and announced, the other sessions act:
  // they count waiters, try a read, and let the reader give way.
  auto writer = LogIn(2, [&](uint32_t) {
    if (++waits != 1) return;
    waiters = reader->ReadLockWaiters();
    otherRead = other->LockTable(tltNone, tltRead, true);
    releasedForWaiter = reader->UnlockTableIfRequired(tltRead, tltNone);
  });
  // UnlockTableIfRequired releases only when someone waits, so with no waiter it keeps the read
  // lock.
  EXPECT_FALSE(reader->UnlockTableIfRequired(tltRead, tltNone)) << "nobody waits yet";
  EXPECT_EQ(reader->TableLock(), tltRead);

  ASSERT_TRUE(writer->LockTable(tltNone, tltWrite, false));
  EXPECT_EQ(waiters, 1);
  // The other session's read is refused although no write lock was held, because the announced
  // writer blocks new readers.
  EXPECT_FALSE(otherRead) << "no write lock was held, but a writer waited";
  EXPECT_TRUE(releasedForWaiter);
  EXPECT_EQ(waits, 1);
  const TTdbTableLockData header = Header();
  // Once granted, the writer's announcement is gone: both waiter counts are 0, and its slot's
  // DesiredLock is cleared.
  EXPECT_EQ(header.LockWaiters, 0);
  EXPECT_EQ(header.WriteWaiters, 0);
  EXPECT_EQ(header.WriteLocks, 1);
  EXPECT_EQ(Slot(writer->SessionDataPos()).DesiredLock, 0);
}

TEST_F(LockFileTest, AWaitThatFailsWithdrawsItsAnnouncement) {
  auto writer = LogIn(1);
  ASSERT_TRUE(writer->LockTable(tltNone, tltWrite, true));
  int waits = 0;
  auto reader = LogIn(2, [&](uint32_t) { ++waits; });
  // With wait=false the read is tried kLockTableTries times, with the callback called once per
  // refusal. Its announcement is withdrawn afterward.
  EXPECT_FALSE(reader->LockTable(tltNone, tltRead, false));
  EXPECT_EQ(waits, TTdbLockFile::kLockTableTries);
  EXPECT_EQ(Header().LockWaiters, 0);
  EXPECT_EQ(Slot(reader->SessionDataPos()).DesiredLock, 0);
}

TEST_F(LockFileTest, RecordLocks) {
  auto a = LogIn(1);
  auto b = LogIn(2);
  // Each session holds at most one record lock. Locking 6 releases a's lock on 5, so b can take 5.
  EXPECT_TRUE(a->LockRecord(5));
  EXPECT_FALSE(b->LockRecord(5));
  EXPECT_TRUE(a->LockRecord(6)) << "a second record releases the first";
  EXPECT_TRUE(b->LockRecord(5));
  EXPECT_EQ(b->GetLockedRecord(), 5);

  // SwitchRecordLock moves b's lock from 5 to 9, while a's own lock on 6 stays.
  a->SwitchRecordLock(5, 9);  // the record b edits moved
  EXPECT_EQ(b->GetLockedRecord(), 9);
  EXPECT_EQ(a->GetLockedRecord(), 6);

  // Unlocking a record the session does not hold changes nothing. GetLockedRecord returns 0 when
  // no record is held.
  b->UnlockRecord(5);
  EXPECT_EQ(b->GetLockedRecord(), 9) << "not the record b holds";
  b->UnlockRecord(9);
  EXPECT_EQ(b->GetLockedRecord(), 0);

  ASSERT_TRUE(a->LockTable(tltNone, tltWrite, true));
  // While a holds the write lock, only a can lock records. Record number 0 is refused.
  EXPECT_FALSE(b->LockRecord(7)) << "a holds the write lock";
  EXPECT_TRUE(a->LockRecord(7));
  EXPECT_THROW(a->LockRecord(0), std::invalid_argument);
}

TEST_F(LockFileTest, ExclusiveUseHoldsTheGuardAndWaitingForItEnds) {
  auto a = LogIn(1);
  auto b = LogIn(2);
  // Exclusive use is refused while another session is logged in.
  EXPECT_FALSE(a->LockExclusive()) << "b is logged in";
  b.reset();
  ASSERT_TRUE(a->LockExclusive());
  EXPECT_EQ(a->GetSessionCount(), 1) << "a's own operations go on";

  TTdbLockFile late(FFileSystem, 3, u"late", NoWait);
  late.SetGuardTimeout(100ms);
  try {
    // a keeps the guard, so late waits out its 100ms and fails with 108.
    late.LogIn(u"Data!T_Szerzo", 6, false);
    ADD_FAILURE() << "logged in past an exclusive session";
  } catch (const ETdbLockFileError& error) {
    EXPECT_EQ(error.Code(), 108);
  }
  EXPECT_FALSE(late.LoggedIn());

  a->UnlockExclusive();
  // After UnlockExclusive, the guard is free and late can log in.
  late.LogIn(u"Data!T_Szerzo", 6, false);
  EXPECT_EQ(late.GetSessionCount(), 2);
}

TEST_F(LockFileTest, InconsistentLockCountsAreRefused) {
  struct Case {
    uint8_t otherLock;
    const char* detail;
  };
  for (const Case& c : {Case{1, "net file contains read and write locks"},
                        Case{2, "net file contains upgrade and write locks"},
                        Case{3, "net file contains two write locks"}}) {
    SCOPED_TRACE(c.detail);
    auto a = LogIn(1);
    auto b = LogIn(2);
    ASSERT_TRUE(a->LockTable(tltNone, tltWrite, true));
    const uint8_t lock[] = {c.otherLock};
    // Byte 49 of b's slot is its table-lock byte; the 3 checked for a write lock elsewhere sits
    // there. Writing 1, 2 or 3 next to a's write lock gives the three mixes named in the details.
    Patch(LockSlotOffset(b->SessionDataPos()) + 49, lock);
    TTdbLockFile c3(FFileSystem, 3, u"S3", NoWait);
    try {
      // The next login checks the slots' locks against each other and refuses with 109.
      c3.LogIn(u"Data!T_Szerzo", 6, false);
      ADD_FAILURE() << "logged in";
    } catch (const ETdbLockFileError& error) {
      EXPECT_EQ(error.Code(), 109);
      EXPECT_EQ(error.Detail(), Utf8ToUtf16(c.detail));
    }
    const uint8_t none[] = {0};
    // Restores the byte before a and b log out at the end of the iteration.
    Patch(LockSlotOffset(b->SessionDataPos()) + 49, none);
  }
}

// An item count beyond the file's end is cut back to the whole slots the file holds.
TEST_F(LockFileTest, ItemCountBeyondTheFileIsRepaired) {
  auto a = LogIn(1);
  TTdbTableLockData header = Header();
  // The header claims 3 items, but the file holds 86 + 20 = 106 bytes. (106 - 30) / 56 gives 1
  // whole slot, so ItemCount is cut to 1.
  header.ItemCount = 3;
  PatchHeader(header);
  const std::vector<uint8_t> partial(20, 0xEE);
  Patch(86, partial);
  auto b = LogIn(2);
  // b takes slot 1 and overwrites the 20 partial bytes. That gives 2 items and 142 bytes.
  EXPECT_EQ(b->SessionDataPos(), 1);
  EXPECT_EQ(FileSize(), 142);
  EXPECT_EQ(Header().ItemCount, 2);
  EXPECT_EQ(Header().SessionCount, 2);
}

TEST_F(LockFileTest, RecordMovesReachTheOtherSessions) {
  auto a = LogIn(1);
  auto b = LogIn(2);
  // Moves are appended to the move file; 16 bytes for two moves gives 8 bytes each.
  a->AddRecordMove(3, 1);
  a->AddRecordMove(8, 2);
  int32_t from = 0;
  int32_t to = 0;
  EXPECT_FALSE(a->ReadRecordMove(from, to)) << "the writer does not read its own moves";
  ASSERT_TRUE(b->ReadRecordMove(from, to));
  EXPECT_EQ(from, 3);
  EXPECT_EQ(to, 1);
  ASSERT_TRUE(b->ReadRecordMove(from, to));
  EXPECT_EQ(from, 8);
  EXPECT_FALSE(b->ReadRecordMove(from, to));
  auto c = LogIn(3);
  // Reading starts at the end of the move file as it was at login.
  EXPECT_FALSE(c->ReadRecordMove(from, to)) << "moves from before its login";
  EXPECT_EQ(FScratch.Read(kMoveName).size(), 16u);
}

TEST_F(LockFileTest, IndexCountAndLockInfo) {
  auto a = LogIn(1);
  auto b = LogIn(2);
  // The index count written by one session is read by the other through the lock file.
  a->WriteIndexCount(4);
  EXPECT_EQ(b->GetTableIndexCount(), 4);
  ASSERT_TRUE(a->LockTable(tltNone, tltUpgrade, true));
  ASSERT_TRUE(b->LockTable(tltNone, tltRead, true));
  ASSERT_TRUE(b->LockRecord(12));
  a->UnlockTable(tltUpgrade, tltNone);
  ASSERT_TRUE(a->LockTable(tltNone, tltUpgrade, true));

  TTdbTableUsage usage;
  b->GetLockInfo(usage);
  EXPECT_EQ(usage.ItemCount, 2);
  EXPECT_EQ(usage.UserCount, 2);
  EXPECT_EQ(usage.ReadCount, 1);
  EXPECT_EQ(usage.UpgradeCount, 1);
  EXPECT_EQ(usage.WriteCount, 0);
  // UpdateCount is 1 here although no session took a write lock.
  EXPECT_EQ(usage.UpdateCount, 1u);
  ASSERT_EQ(usage.Sessions.size(), 2u);
  EXPECT_EQ(usage.Sessions[0].Name, u"S1");
  // In the usage list, read shows as 1, upgrade as 2 and write as -1, unlike the slot byte's 3.
  EXPECT_EQ(usage.Sessions[0].Lock, 2);
  EXPECT_EQ(usage.Sessions[1].Id, 2u);
  EXPECT_EQ(usage.Sessions[1].Lock, 1);
  EXPECT_EQ(usage.Sessions[1].EditRecNo, 12);

  b->UnlockTable(tltRead, tltNone);
  ASSERT_TRUE(a->LockTable(tltUpgrade, tltWrite, true));
  b->GetLockInfo(usage);
  EXPECT_EQ(usage.WriteCount, 1);
  EXPECT_EQ(usage.UpgradeCount, 0);
  EXPECT_EQ(usage.Sessions[0].Lock, -1);
}

}  // namespace
}  // namespace lyravox
