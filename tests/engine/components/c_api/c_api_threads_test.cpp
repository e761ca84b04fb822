// Four threads, each with a session of its own on one container, write and read one
// table through the flat calls at the same time. Every row each of them wrote is there
// afterwards, once. The test command also runs this program built with ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "components/c_api/include/lyravox/tdb.h"
#include "engine/platform/scratch_directory.h"
#include "platform/text/utf16.h"

namespace lyravox {
namespace {

constexpr int kWorkers = 4;
constexpr auto kRunFor = std::chrono::seconds(2);
// Each worker writes at least this many rows, however slow the machine.
constexpr int kLeastSteps = 20;

std::string LastError(TdbSessHdl session) {
  int32_t code = 0;
  TdbChar message[512] = {};
  TdbSessGetLastError(session, &code, message, 512);
  return std::to_string(code) + " " + Utf16ToUtf8(message);
}

// A session with its own statement, as a program of its own would hold them.
class TClient {
public:
  explicit TClient(const std::u16string& location) {
    FSession = TdbCreateSession(u"");
    if (FSession <= 0) {
      ADD_FAILURE() << "no session: " << FSession;
      return;
    }
    const int32_t opened = TdbSessOpenDb(FSession, location.c_str(), u"", u"", 0, 0);
    EXPECT_EQ(opened, 0) << LastError(FSession);
    FStatement = TdbSessCreateStatement(FSession);
    EXPECT_GT(FStatement, 0) << LastError(FSession);
  }
  ~TClient() {
    if (FSession > 0) {
      EXPECT_EQ(TdbSessDelete(FSession), 0);
    }
  }
  TClient(const TClient&) = delete;
  TClient& operator=(const TClient&) = delete;

  // Runs a statement that writes; the rows it affected, or the negative answer.
  int32_t Execute(const std::u16string& sql) {
    int32_t result = TdbStmtSetSqlText(FStatement, sql.c_str());
    if (result >= 0) result = TdbStmtPrepare(FStatement, TDB_CURSOR_STATIC);
    if (result >= 0) result = TdbStmtExecute(FStatement);
    if (result < 0) ADD_FAILURE() << Utf16ToUtf8(sql) << ": " << result << " " << LastError(FSession);
    return result;
  }
  // Runs a query and walks its rows through a table handle: how many there are, or -1.
  int32_t CountRows(const std::u16string& sql) {
    if (Execute(sql) < 0) return -1;
    const TdbTableHdl table = TdbStmtCreateResultTableHdl(FStatement);
    if (table <= 0) {
      ADD_FAILURE() << Utf16ToUtf8(sql) << ": no result table " << table << " " << LastError(FSession);
      return -1;
    }
    int32_t rows = 0;
    for (int32_t step = TdbTableFirst(table); step >= 0; step = TdbTableMoveBy(table, 1)) ++rows;
    const int32_t counted = TdbTableGetRowCount(table);
    EXPECT_EQ(rows, counted) << Utf16ToUtf8(sql);
    EXPECT_EQ(TdbTableDelete(table), 0);
    EXPECT_EQ(TdbStmtUnprepare(FStatement), 0);
    return rows;
  }

private:
  TdbSessHdl FSession = 0;
  TdbStmtHdl FStatement = 0;
};

std::u16string Number(int64_t value) { return Utf8ToUtf16(std::to_string(value)); }

TEST(CApiThreadsTest, SessionsOfFourThreadsShareOneContainer) {
  ScratchDirectory scratch;
  const std::u16string location = Utf8ToUtf16(scratch / "Data.tdbd");
  {
    const TdbSessHdl session = TdbCreateSession(u"");
    ASSERT_GT(session, 0);
    ASSERT_EQ(TdbSessCreateDatabase(session, TDB_DB_SINGLE_FILE, location.c_str(), TDB_UNMANAGED, temNone, u""), 0)
        << LastError(session);
    ASSERT_EQ(TdbSessDelete(session), 0);
    TClient maker(location);
    ASSERT_GE(maker.Execute(u"create table Entries (Worker integer, Step integer, Note varchar(40))"), 0);
  }

  std::atomic<bool> stop = false;
  std::vector<int> steps(kWorkers, 0);
  std::vector<std::thread> workers;
  for (int worker = 0; worker < kWorkers; ++worker) {
    workers.emplace_back([&, worker] {
      TClient client(location);
      const std::u16string own = u"select Step from Entries where Worker = " + Number(worker);
      int& step = steps[worker];
      while (step < kLeastSteps || !stop) {
        const int32_t inserted = client.Execute(u"insert into Entries values (" + Number(worker) + u", " +
                                                Number(step) + u", 'Worker " + Number(worker) + u" step " +
                                                Number(step) + u"')");
        if (inserted != 1) {
          ADD_FAILURE() << "worker " << worker << " step " << step << " inserted " << inserted;
          return;
        }
        ++step;
        // The worker's own rows are all there, whatever the others wrote meanwhile;
        // everyone's are at least as many.
        if (step % 5 == 0) {
          EXPECT_EQ(client.CountRows(own), step) << "worker " << worker;
          EXPECT_GE(client.CountRows(u"select * from Entries"), step) << "worker " << worker;
        }
      }
    });
  }
  std::this_thread::sleep_for(kRunFor);
  stop = true;
  for (std::thread& worker : workers) worker.join();

  TClient reader(location);
  int total = 0;
  for (int worker = 0; worker < kWorkers; ++worker) {
    SCOPED_TRACE(worker);
    EXPECT_GE(steps[worker], kLeastSteps);
    const std::u16string where = u" from Entries where Worker = " + Number(worker);
    EXPECT_EQ(reader.CountRows(u"select Step" + where), steps[worker]);
    EXPECT_EQ(reader.CountRows(u"select distinct Step" + where + u" and Step >= 0 and Step < " +
                               Number(steps[worker])),
              steps[worker]);
    total += steps[worker];
  }
  EXPECT_EQ(reader.CountRows(u"select * from Entries"), total);
}

}  // namespace
}  // namespace lyravox
