// Four threads, each with a session of its own on one container, write and read one
// table through the flat calls at the same time, each statement on a handle of its own.
// Every row each of them wrote is there afterwards, once. The test command also runs
// this program built with ThreadSanitizer (c_api_threads_tests).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "c_api_fixture.h"

namespace lyravox::test {
namespace {

constexpr int kWorkers = 4;
constexpr auto kRunFor = std::chrono::seconds(2);
// Each worker writes at least this many rows, however slow the machine.
constexpr int kLeastSteps = 20;

std::u16string Number(int64_t value) { return Utf8ToUtf16(std::to_string(value)); }

// The workers run their SQL on statement handles of their own, never through the
// fixture's helpers, which keep the last failure in the fixture.
class CApiThreadsTest : public CApiTest {
protected:
  // Runs SQL text on the statement handle: what TdbStmtExecute answers, or the first
  // failure (the session's last error still tells why).
  static int32_t Run(TdbStmtHdl statement, const std::u16string& sql) {
    int32_t result = TdbStmtSetSqlText(statement, sql.c_str());
    if (result >= 0) result = TdbStmtPrepare(statement, TDB_CURSOR_STATIC);
    if (result >= 0) result = TdbStmtExecute(statement);
    return result;
  }
  // The rows of a query, walked one by one through its table handle; -1 when it fails.
  static int32_t CountRows(TdbSessHdl session, TdbStmtHdl statement, const std::u16string& sql) {
    int32_t result = Run(statement, sql);
    if (result >= 0) result = TdbStmtCreateResultTableHdl(statement);
    if (result <= 0) {
      ADD_FAILURE() << Utf16ToUtf8(sql) << ": " << result << " " << LastError(session);
      return -1;
    }
    const TdbTableHdl table = result;
    int32_t rows = 0;
    for (int32_t step = TdbTableFirst(table); step >= 0; step = TdbTableMoveBy(table, 1)) ++rows;
    EXPECT_EQ(rows, TdbTableGetRowCount(table)) << Utf16ToUtf8(sql);
    EXPECT_EQ(TdbTableDelete(table), TDB_OK);
    EXPECT_EQ(TdbStmtUnprepare(statement), TDB_OK);
    return rows;
  }
};

TEST_F(CApiThreadsTest, SessionsOfFourThreadsShareOneContainer) {
  const TdbSessHdl maker = OpenNewDatabase("Data.tdbd");
  ASSERT_EQ(Exec(maker, u"create table Entries (Worker integer, Step integer, Note varchar(40))"), 0)
      << LastError(maker);
  std::vector<TdbSessHdl> sessions;
  for (int worker = 0; worker < kWorkers; ++worker) {
    sessions.push_back(NewSession());
    ASSERT_EQ(TdbSessOpenDb(sessions.back(), PathOf("Data.tdbd").c_str(), u"", u"", 0, 0), TDB_OK)
        << LastError(sessions.back());
  }

  std::atomic<bool> stop = false;
  std::vector<int> steps(kWorkers, 0);
  std::vector<std::thread> workers;
  for (int worker = 0; worker < kWorkers; ++worker) {
    workers.emplace_back([&, worker] {
      const TdbSessHdl session = sessions[worker];
      const TdbStmtHdl writer = TdbSessCreateStatement(session);
      const TdbStmtHdl reader = TdbSessCreateStatement(session);
      ASSERT_GT(writer, 0) << LastError(session);
      ASSERT_GT(reader, 0) << LastError(session);
      const std::u16string own = u"select Step from Entries where Worker = " + Number(worker);
      int& step = steps[worker];
      while (step < kLeastSteps || !stop) {
        const std::u16string values = Number(worker) + u", " + Number(step) + u", 'Worker " + Number(worker) +
                                      u" step " + Number(step) + u"'";
        const int32_t inserted = Run(writer, u"insert into Entries values (" + values + u")");
        if (inserted != 1) {
          ADD_FAILURE() << "worker " << worker << " step " << step << ": " << inserted << " " << LastError(session);
          return;
        }
        ++step;
        // The worker's own rows are all there, whatever the others write meanwhile;
        // everyone's together are at least as many.
        if (step % 5 == 0) {
          EXPECT_EQ(CountRows(session, reader, own), step) << "worker " << worker;
          EXPECT_GE(CountRows(session, reader, u"select * from Entries"), step) << "worker " << worker;
        }
      }
    });
  }
  std::this_thread::sleep_for(kRunFor);
  stop = true;
  for (std::thread& worker : workers) worker.join();

  // What is in the container, as a session opened after all of them closed finds it.
  for (const TdbSessHdl session : sessions) ASSERT_EQ(TdbSessCloseDb(session), TDB_OK);
  ASSERT_EQ(TdbSessCloseDb(maker), TDB_OK);
  const TdbSessHdl reader = NewSession();
  ASSERT_EQ(TdbSessOpenDb(reader, PathOf("Data.tdbd").c_str(), u"", u"", 0, 0), TDB_OK) << LastError(reader);
  const TdbStmtHdl query = TdbSessCreateStatement(reader);
  ASSERT_GT(query, 0) << LastError(reader);
  int total = 0;
  for (int worker = 0; worker < kWorkers; ++worker) {
    SCOPED_TRACE(worker);
    EXPECT_GE(steps[worker], kLeastSteps);
    const std::u16string where = u" from Entries where Worker = " + Number(worker);
    EXPECT_EQ(CountRows(reader, query, u"select Step" + where), steps[worker]);
    EXPECT_EQ(CountRows(reader, query, u"select distinct Step" + where + u" and Step >= 0 and Step < " + Number(steps[worker])),
              steps[worker]);
    total += steps[worker];
  }
  EXPECT_EQ(CountRows(reader, query, u"select * from Entries"), total);
}

}  // namespace
}  // namespace lyravox::test
