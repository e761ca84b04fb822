// Sessions of several processes at one table's lock file: each worker below is a real
// process (lock_worker), so its locks vanish when it is killed, as a crashed program's
// do.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <signal.h>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/scratch_directory.h"
#include "engine/worker_process.h"
#include "platform/text/utf16.h"
#include "storage/files/os_file_system.h"
#include "storage/locks/lock_file.h"

namespace lyravox {
namespace {

using enum TTdbTableLockType;
using Clock = std::chrono::steady_clock;

constexpr const char* kBase = "Data!T_Szerzo";
constexpr const char* kLockName = "Data!T_Szerzo.tdbl";

class LockFileProcesses : public testing::Test {
protected:
  // lock_worker DIR BASE ID NAME: a session of another process at the table's lock file.
  std::unique_ptr<WorkerProcess> LockWorker(uint64_t id, const std::string& name) {
    return std::make_unique<WorkerProcess>(
        std::vector<std::string>{FScratch.Path(), kBase, std::to_string(id), name}, LOCK_WORKER);
  }
  std::unique_ptr<WorkerProcess> Worker(uint64_t id) {
    auto worker = LockWorker(id, "W" + std::to_string(id));
    EXPECT_EQ(worker->Ask("login"), "ok");
    return worker;
  }
  std::unique_ptr<TTdbLockFile> Session(uint64_t id) {
    auto session = std::make_unique<TTdbLockFile>(FFileSystem, id, u"T");
    session->LogIn(Utf8ToUtf16(kBase), 6, false);
    return session;
  }
  int64_t FileSize() {
    struct stat status {};
    return stat((FScratch / kLockName).c_str(), &status) == 0 ? status.st_size : -1;
  }
  TTdbSessionLockData Slot(int slot) {
    const std::string bytes = FScratch.Read(kLockName);
    return TTdbSessionLockData::Read(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())
                                         .subspan(static_cast<size_t>(LockSlotOffset(slot)), kTdbLockSlotSize));
  }

  ScratchDirectory FScratch;
  TdwOSFileSystem FFileSystem{Utf8ToUtf16(FScratch.Path())};
};

TEST_F(LockFileProcesses, FileGrowsBySlotsAndReusesFreedOnes) {
  auto a = Worker(1);
  EXPECT_EQ(FileSize(), 86);
  auto b = Worker(2);
  EXPECT_EQ(FileSize(), 142);
  EXPECT_EQ(b->Ask("slot"), "1");
  EXPECT_EQ(a->Ask("logout"), "ok");
  EXPECT_EQ(Slot(0).Id, 0u);
  EXPECT_EQ(Slot(1).Id, 2u);
  auto c = Worker(3);
  EXPECT_EQ(c->Ask("slot"), "0");
  EXPECT_EQ(FileSize(), 142);
  EXPECT_EQ(Slot(0).Id, 3u);

  for (auto* worker : {a.get(), b.get(), c.get()}) {
    worker->Release();
    EXPECT_EQ(worker->Wait(), 0);
  }
  EXPECT_FALSE(FScratch.Exists(kLockName)) << "the last session out deletes it";
}

TEST_F(LockFileProcesses, WaitingWriterHoldsBackNewReaders) {
  auto reader = Worker(1);
  auto writer = Worker(2);
  auto self = Session(3);
  ASSERT_EQ(reader->Ask("lock none read imm"), "granted");
  writer->Send("lock none write wait");
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (self->ReadLockWaiters() == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(self->ReadLockWaiters(), 1);

  TTdbTableUsage usage;
  self->GetLockInfo(usage);
  EXPECT_EQ(usage.WriteCount, 0);
  EXPECT_EQ(usage.WaitWriteCount, 1);
  EXPECT_FALSE(self->LockTable(tltNone, tltRead, true)) << "a writer is waiting";

  EXPECT_EQ(reader->Ask("unlock read none"), "ok");
  EXPECT_EQ(writer->Line(), "granted");
  EXPECT_FALSE(self->LockTable(tltNone, tltRead, true)) << "the writer holds the table";
  EXPECT_FALSE(self->CheckUpdate());
  EXPECT_EQ(writer->Ask("unlock write none"), "ok");
  EXPECT_TRUE(self->CheckUpdate());
  EXPECT_TRUE(self->LockTable(tltNone, tltRead, true));
  EXPECT_EQ(reader->Ask("lock none read imm"), "granted");
}

// A writer killed while it holds the table. Whoever finds it dead reclaims its slot,
// its write lock and its record lock, and counts a change of the table: what it had
// written already is not what the others cached.
class KilledWriter : public LockFileProcesses {
protected:
  void SetUp() override {
    FSelf = Session(1);
    FWriter = Worker(2);
    ASSERT_EQ(FWriter->Ask("lock none write imm"), "granted");
    ASSERT_EQ(FWriter->Ask("record 7"), "granted");
    ASSERT_EQ(Slot(kWriterSlot).TableLock, 3);
    ASSERT_FALSE(FSelf->CheckUpdate());
    FWriter->Kill();
    EXPECT_EQ(FWriter->Wait(), -SIGKILL);
  }
  // idInWritersSlot: 0 when the slot stayed free, else the session that took it.
  void ExpectReclaimed(uint64_t idInWritersSlot, int userCount) {
    EXPECT_EQ(Slot(kWriterSlot).Id, idInWritersSlot);
    TTdbTableUsage usage;
    FSelf->GetLockInfo(usage);
    EXPECT_EQ(usage.WriteCount, 0);
    EXPECT_EQ(usage.UserCount, userCount);
    EXPECT_TRUE(FSelf->CheckUpdate()) << "the dead writer's change is seen";
    EXPECT_TRUE(FSelf->LockRecord(7)) << "its record lock is gone";
  }

  static constexpr int kWriterSlot = 1;
  std::unique_ptr<TTdbLockFile> FSelf;
  std::unique_ptr<WorkerProcess> FWriter;
};

TEST_F(KilledWriter, IsReclaimedByTheNextLogin) {
  TTdbLockFile next(FFileSystem, 3, u"next");
  int hijacks = 0;
  next.SetOnHijack([&] { ++hijacks; });
  next.LogIn(Utf8ToUtf16(kBase), 6, false);
  EXPECT_EQ(hijacks, 1);
  EXPECT_EQ(next.SessionDataPos(), kWriterSlot) << "the freed slot is taken again";
  ExpectReclaimed(3, 2);
  EXPECT_TRUE(next.LockTable(tltNone, tltWrite, true));
}

TEST_F(KilledWriter, IsReclaimedByASessionWaitingForTheTable) {
  // Found dead after the first refusal, not after the last of the tries.
  EXPECT_TRUE(FSelf->LockTable(tltNone, tltRead, false));
  ExpectReclaimed(0, 1);
}

// Processes that each log in, take the write lock, add one to a shared counter by
// read-pause-write and log out again, over and over: the lock file is created and
// deleted all the time. Were two sessions ever to log in at two different lock files,
// both would hold "the" write lock at once and a count would be lost.
TEST_F(LockFileProcesses, SessionsNeverSplitAcrossTwoLockFiles) {
  constexpr int kWorkers = 3;
  constexpr int kRounds = 80;
  const std::string counter = FScratch / "counter";
  FScratch.Write("counter", "0");
  std::vector<std::unique_ptr<WorkerProcess>> workers;
  for (int worker = 0; worker < kWorkers; ++worker) {
    workers.push_back(LockWorker(10 + worker, "C"));
    workers.back()->Send("churn " + std::to_string(kRounds) + " " + counter);
  }
  for (auto& worker : workers) EXPECT_EQ(worker->Line(), "done");
  EXPECT_EQ(FScratch.Read("counter"), std::to_string(kWorkers * kRounds));
  EXPECT_FALSE(FScratch.Exists(kLockName));
}

}  // namespace
}  // namespace lyravox
