// Base tables shared by real processes (table_worker): appends at the same time, a
// reader catching up, lock hand-over, and writers killed in the middle of a change.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "engine/platform/scratch_directory.h"
#include "engine/worker_process.h"
#include "tables/keys/index_specification.h"
#include "tables/relations/base_table.h"
#include "tables/relations/unlock_thread.h"
#include "test_base_tables.h"
#include "test_tables.h"

namespace lyravox {
namespace {

using test::TestDatabase;

class BaseTableProcesses : public testing::Test {
protected:
  // T_Szerzo with `rows` rows of writer 0 and a stored index on NEV.
  void MakeTable(bool container, int rows) {
    TestDatabase database(FScratch.Path(), container);
    test::TestExpressionFactory factory;
    ASSERT_TRUE(database.Create(u"T_Szerzo.tdbt", test::MakeSzerzo(database.Services(), factory)));
    std::unique_ptr<TTdbBaseTable> table = database.Open(u"T_Szerzo.tdbt");
    ASSERT_NE(table, nullptr);
    std::unique_ptr<TTdbSortDef> def = CalcIndexDefinition(u"NEV", false, table->ColumnDefs(), 6, false, factory);
    ASSERT_EQ(table->NewIndex(u"ByName", *def), 0) << database.LastError();
    std::vector<uint8_t> record;
    TTdbBlobDataList blobs;
    for (int row = 1; row <= rows; ++row) {
      test::MakeRow(*table, 0, row, record, blobs);
      ASSERT_EQ(table->AppendRecord(record, blobs), row) << database.LastError();
    }
  }
  std::unique_ptr<WorkerProcess> Worker(bool container) {
    auto worker = std::make_unique<WorkerProcess>(
        std::vector<std::string>{FScratch.Path(), container ? "container" : "directory", "T_Szerzo.tdbt"}, TABLE_WORKER);
    EXPECT_EQ(worker->Line(), "ready");
    return worker;
  }
  // The rows the table holds, by (writer, number), each read back whole; a row that is
  // not whole or is there twice fails the test.
  std::set<std::pair<int, int>> RowsOf(TTdbBaseTable& table) {
    std::set<std::pair<int, int>> rows;
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    for (int32_t recordNo = 1; recordNo <= table.RecordCount(); ++recordNo) {
      int writer = 0;
      int number = 0;
      EXPECT_EQ(table.ReadRecord(recordNo, record), 0);
      EXPECT_TRUE(test::ReadRowBack(table, record, writer, number)) << "record " << recordNo;
      EXPECT_TRUE(rows.emplace(writer, number).second) << "row " << writer << "-" << number << " twice";
    }
    return rows;
  }

  ScratchDirectory FScratch;
};

// Two processes append 2,000 rows each at the same time: 4,000 rows, none lost, none
// twice, every memo and picture whole, the index exactly the records' keys.
TEST_F(BaseTableProcesses, TwoWritersAppendingAtOnceLoseNothing) {
  constexpr int kRows = 2000;
  MakeTable(true, 0);
  std::unique_ptr<WorkerProcess> first = Worker(true);
  std::unique_ptr<WorkerProcess> second = Worker(true);
  first->Send("append 1 1 " + std::to_string(kRows));
  second->Send("append 2 1 " + std::to_string(kRows));
  for (WorkerProcess* worker : {first.get(), second.get()}) {
    std::string line;
    do {
      line = worker->Line();
    } while (line.starts_with("ok "));
    EXPECT_EQ(line, "done");
  }
  first->Release();
  second->Release();
  EXPECT_EQ(first->Wait(), 0);
  EXPECT_EQ(second->Wait(), 0);

  TestDatabase database(FScratch.Path(), true);
  std::unique_ptr<TTdbBaseTable> table = database.Open(u"T_Szerzo.tdbt");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->RecordCount(), 2 * kRows);
  const std::set<std::pair<int, int>> rows = RowsOf(*table);
  EXPECT_EQ(rows.size(), static_cast<size_t>(2 * kRows));
  for (int writer = 1; writer <= 2; ++writer) {
    EXPECT_EQ(rows.count({writer, 1}) + rows.count({writer, kRows}), 2u);
  }
  EXPECT_EQ(table->Check(), 0) << database.LastError();
}

TEST_F(BaseTableProcesses, AReaderSeesAnotherProcesssAppendAtItsNextReadLock) {
  MakeTable(true, 3);
  TestDatabase database(FScratch.Path(), true);
  std::unique_ptr<TTdbBaseTable> table = database.Open(u"T_Szerzo.tdbt");
  bool reverse = false;
  const int16_t byYear = table->FindIndex(u"SZUL_EV, NEV", tifoCreate, reverse);
  ASSERT_GE(byYear, 0);
  EXPECT_EQ(table->RecordCount(), 3);
  std::unique_ptr<WorkerProcess> writer = Worker(true);
  writer->Send("append 5 1 2");
  EXPECT_EQ(writer->Line(), "ok 1");
  EXPECT_EQ(writer->Line(), "ok 2");
  EXPECT_EQ(writer->Line(), "done");
  ASSERT_EQ(table->BeginRead(true), 0);
  EXPECT_EQ(table->RecordCount(), 5);
  table->EndRead();
  EXPECT_EQ(RowsOf(*table).count({5, 2}), 1u);
  // Its own temporary index missed those appends and is made again before use.
  EXPECT_EQ(table->IndexItemCount(byYear), 5);
  EXPECT_EQ(table->Check(), 0) << database.LastError();
  // Deletes of the other process move records; this session follows.
  writer->Send("delete 1 1");
  EXPECT_EQ(writer->Line(), "ok");
  EXPECT_EQ(writer->Line(), "done");
  // CheckUpdate tells that it caught up with a change, and then that nothing is new.
  ASSERT_EQ(table->CheckUpdate(), 1);
  EXPECT_EQ(table->CheckUpdate(), 0);
  EXPECT_EQ(table->RecordCount(), 4);
  EXPECT_EQ(RowsOf(*table).count({0, 1}), 0u);
  EXPECT_EQ(table->Check(), 0) << database.LastError();
}

// A read lock outlives its last use by a moment; once the unlock thread lets it go,
// another process writes at once.
TEST_F(BaseTableProcesses, AfterEndReadAnotherProcessCanWrite) {
  MakeTable(false, 2);
  TestDatabase database(FScratch.Path(), false);
  TTdbUnlockThread thread(false);
  database.Session().UnlockThread = &thread;
  std::unique_ptr<TTdbBaseTable> table = database.Open(u"T_Szerzo.tdbt");
  std::unique_ptr<WorkerProcess> writer = Worker(false);
  ASSERT_EQ(table->BeginRead(true), 0);
  EXPECT_EQ(writer->Ask("write-now"), "refused");
  table->EndRead();
  EXPECT_EQ(writer->Ask("write-now"), "refused");
  thread.Pass(table->UnlockTime() + TTdbBaseTable::kUnlockDelayMilliseconds);
  EXPECT_EQ(writer->Ask("write-now"), "granted");
  // And the other way round: the worker's own unlock thread lets its lock go.
  ASSERT_EQ(table->BeginUpgrade(true), 0);
  EXPECT_EQ(table->BeginWrite(true), 0);
  table->EndWrite();
  table->EndUpgrade();
}

// The lock tests tell what another process's locks leave to this one, and keep nothing.
TEST_F(BaseTableProcesses, TheLockTestsTellWhatAnotherProcessLeaves) {
  MakeTable(false, 2);
  TestDatabase database(FScratch.Path(), false);
  std::unique_ptr<TTdbBaseTable> table = database.Open(u"T_Szerzo.tdbt");
  std::unique_ptr<WorkerProcess> worker = Worker(false);
  // The worker lets a lock go shortly after its last use: the read lock of its open, the
  // write lock of a write-now.
  const auto settle = [&](bool idle) {
    TTdbTableUsage usage;
    for (int tries = 0; tries < 5000; ++tries) {
      ASSERT_EQ(table->GetUsage(usage), 0);
      if (usage.WriteCount == 0 && (!idle || usage.ReadCount + usage.UpgradeCount == 0)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the worker keeps its locks";
  };
  struct Case {
    const char* command;  // what the worker takes first
    int16_t read;
    int16_t upgrade;
    int16_t write;
    int16_t exclusive;
  };
  const Case cases[] = {
      {nullptr, 0, 0, 0, -104},
      {"hold-read", 0, 0, -104, -104},
      {"hold-upgrade", 0, -104, -104, -104},
  };
  for (const Case& c : cases) {
    if (c.command) {
      EXPECT_EQ(worker->Ask(c.command), "holding");
    }
    settle(c.command == nullptr);
    SCOPED_TRACE(c.command ? c.command : "logged in");
    EXPECT_EQ(table->CheckRead(), c.read);
    EXPECT_EQ(table->CheckUpgrade(), c.upgrade);
    EXPECT_EQ(table->CheckWrite(), c.write);
    EXPECT_EQ(table->CheckExclusive(), c.exclusive);
    EXPECT_EQ(table->CountReadLocks() + table->CountWriteLocks(), 0);
    EXPECT_EQ(table->HeldLock(), TTdbTableLockType::tltNone);
    if (!c.command) {
      EXPECT_EQ(worker->Ask("write-now"), "granted");
    }
  }
  EXPECT_EQ(database.Services().LastErrorMsg(), u"Table is locked by another session");
  worker->Release();
  EXPECT_EQ(worker->Wait(), 0);
  EXPECT_EQ(table->CheckWrite(), 0);
  EXPECT_EQ(table->CheckExclusive(), 0);
}

// WaitWrite waits while another process reads, announced as a writer, and has the lock
// once the reader lets go.
TEST_F(BaseTableProcesses, WaitWriteWaitsForAnotherProcesssReadLock) {
  MakeTable(false, 2);
  TestDatabase database(FScratch.Path(), false);
  std::unique_ptr<TTdbBaseTable> table = database.Open(u"T_Szerzo.tdbt");
  std::unique_ptr<WorkerProcess> reader = Worker(false);
  ASSERT_EQ(reader->Ask("hold-read"), "holding");
  std::atomic<bool> done{false};
  int16_t result = 1;
  std::thread writer([&] {
    result = table->WaitWrite();
    done = true;
  });
  std::string usage;
  for (int tries = 0; tries < 5000 && !usage.ends_with("waiting-writers 1"); ++tries) {
    usage = reader->Ask("usage");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(usage.ends_with("waiting-writers 1")) << usage;
  EXPECT_FALSE(done);
  EXPECT_EQ(reader->Ask("end-read"), "released");
  writer.join();
  EXPECT_EQ(result, 0) << database.LastError();
  EXPECT_EQ(table->HeldLock(), TTdbTableLockType::tltWrite);
  EXPECT_EQ(reader->Ask("write-now"), "refused");
  table->EndWrite();
  table->EndUpgrade();
  EXPECT_EQ(reader->Ask("write-now"), "granted");
}

// A writer killed at a point inside an append or a delete: the next process to open
// the table finds it sound (records, chains and keys agree) with every change the
// writer finished still there.
TEST_F(BaseTableProcesses, AWriterKilledInTheMiddleOfAChangeLeavesASoundTable) {
  const char* appendPoints[] = {"append.begin", "append.values", "append.record", "append.keys",
                                "flush.values", "flush.indexes", "flush.records"};
  const char* deletePoints[] = {"delete.begin", "delete.keys", "delete.move", "delete.record",
                                "flush.values", "flush.indexes", "flush.records"};
  std::mt19937 random(18);
  for (int run = 0; run < 14; ++run) {
    const bool deleting = run % 2 == 1;
    const char* point = deleting ? deletePoints[random() % 7] : appendPoints[random() % 7];
    const int hit = 1 + static_cast<int>(random() % 4);
    const bool container = run % 4 >= 2;
    SCOPED_TRACE(std::string(point) + " hit " + std::to_string(hit) + (container ? " in a container" : " in a directory"));
    std::filesystem::remove_all(FScratch.Path());
    std::filesystem::create_directories(FScratch.Path());
    constexpr int kRows = 10;
    MakeTable(container, kRows);
    int committed = 0;
    {
      std::unique_ptr<WorkerProcess> writer = Worker(container);
      EXPECT_EQ(writer->Ask("kill-at " + std::string(point) + " " + std::to_string(hit)), "armed");
      writer->Send(deleting ? "delete 2 6" : "append 1 1 6");
      for (std::string line = writer->Line(); line.starts_with("ok"); line = writer->Line()) ++committed;
      EXPECT_EQ(writer->Wait(), -SIGKILL);
    }
    EXPECT_EQ(committed, hit - 1);
    TestDatabase database(FScratch.Path(), container);
    std::unique_ptr<TTdbBaseTable> table = database.Open(u"T_Szerzo.tdbt");
    ASSERT_NE(table, nullptr) << database.LastError();
    EXPECT_EQ(table->Check(), 0) << database.LastError();
    const std::set<std::pair<int, int>> rows = RowsOf(*table);
    // The change in flight is there whole or not at all.
    const int count = table->RecordCount();
    const int expected = deleting ? kRows - committed : kRows + committed;
    EXPECT_TRUE(count == expected || count == expected + (deleting ? -1 : 1)) << count;
    for (int number = 1; number <= committed && !deleting; ++number) EXPECT_EQ(rows.count({1, number}), 1u);
    EXPECT_EQ(rows.size(), static_cast<size_t>(count));
    table->Close();
  }
}

}  // namespace
}  // namespace lyravox

namespace lyravox {
namespace {

// A process killed inside a batch of six deletes leaves all ten rows; one killed once
// the batch is written leaves four. Whatever the point, nothing in between.
TEST_F(BaseTableProcesses, AWriterKilledInsideABatchLeavesTheTableAsBefore) {
  struct Case {
    const char* point;
    int hit;
    bool container;
    int rows;
  };
  const Case cases[] = {
      {"delete.record", 3, false, 10}, {"delete.move", 6, true, 10},  {"flush.values", 1, false, 10},
      {"flush.indexes", 1, true, 10},  {"flush.records", 1, false, 4}, {"flush.records", 1, true, 4},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(std::string(each.point) + (each.container ? " in a container" : " in a directory"));
    std::filesystem::remove_all(FScratch.Path());
    std::filesystem::create_directories(FScratch.Path());
    MakeTable(each.container, 10);
    {
      std::unique_ptr<WorkerProcess> writer = Worker(each.container);
      EXPECT_EQ(writer->Ask("kill-at " + std::string(each.point) + " " + std::to_string(each.hit)), "armed");
      writer->Send("batch-delete 2 6");
      std::string line = writer->Line();
      while (line == "ok") line = writer->Line();
      EXPECT_NE(line, "done");
      EXPECT_EQ(writer->Wait(), -SIGKILL);
    }
    TestDatabase database(FScratch.Path(), each.container);
    std::unique_ptr<TTdbBaseTable> table = database.Open(u"T_Szerzo.tdbt");
    ASSERT_NE(table, nullptr) << database.LastError();
    EXPECT_EQ(table->Check(), 0) << database.LastError();
    EXPECT_EQ(table->RecordCount(), each.rows);
    const std::set<std::pair<int, int>> rows = RowsOf(*table);
    EXPECT_EQ(rows.size(), static_cast<size_t>(each.rows));
    // Deleting record 2 six times takes row 2 and the last five rows, which each moved in.
    EXPECT_EQ(rows.count({0, 2}), each.rows == 10 ? 1u : 0u);
    table->Close();
  }
}

}  // namespace
}  // namespace lyravox
