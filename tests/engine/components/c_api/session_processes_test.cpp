// Processes using the C interface: a session asking whether a session of another
// process changed its open tables, and a program ending with its session still open.

#include <gtest/gtest.h>

#include "session/session_fixture.h"
#include "components/c_api/include/lyravox/tdb.h"
#include "engine/worker_process.h"

namespace lyravox::test {
namespace {

class CApiProcesses : public SessionTest {};

TEST_F(CApiProcesses, RegisterModificationsTellsWhetherAnotherProcessChangedATable) {
  MakeTable(true, u"T_Szerzo.tdbt", 2);
  WorkerProcess worker({FScratch / "Data.tdbd", "T_Szerzo"}, SESSION_WORKER);
  ASSERT_EQ(worker.Line(), "ready");

  const TdbSessHdl sessHdl = TdbCreateSession(u"");
  ASSERT_GT(sessHdl, 0);
  const std::u16string location = ContainerPath();
  ASSERT_EQ(TdbSessOpenDb(sessHdl, location.c_str(), u"", u"", 0, 0), TDB_OK);
  const int32_t rltnHdl = TdbSessOpenTable(sessHdl, u"T_Szerzo", u"", TDB_RIGHTS_ALL, 0, 0);
  ASSERT_GT(rltnHdl, 0);
  EXPECT_EQ(TdbSessRegisterModifications(sessHdl), 0);
  EXPECT_EQ(TdbRltnRecordCount(rltnHdl), 2);

  worker.Send("append 1 10 3");
  ASSERT_EQ(worker.Line(), "done");
  EXPECT_EQ(TdbSessRegisterModifications(sessHdl), 1);
  EXPECT_EQ(TdbRltnRecordCount(rltnHdl), 5);
  // Caught up: nothing new since.
  EXPECT_EQ(TdbSessRegisterModifications(sessHdl), 0);

  EXPECT_EQ(TdbSessDelete(sessHdl), TDB_OK);
  worker.Release();
  EXPECT_EQ(worker.Wait(), 0);
}

// The engine's process-wide objects outlive the sessions a program leaves open, so
// closing them as the process ends touches nothing already gone (the sanitizers of the
// test build stop the program when it does), and the row written before is kept.
TEST_F(CApiProcesses, AProgramMayEndWithItsSessionOpen) {
  const std::string path = FScratch / "Left.tdbd";
  WorkerProcess program({path}, OPEN_AT_EXIT);
  EXPECT_EQ(program.Line(), "open");
  ASSERT_EQ(program.Wait(), 0);

  const TdbSessHdl sessHdl = TdbCreateSession(u"");
  ASSERT_GT(sessHdl, 0);
  const std::u16string location = Utf8ToUtf16(path);
  ASSERT_EQ(TdbSessOpenDb(sessHdl, location.c_str(), u"", u"", 0, 0), TDB_OK);
  const int32_t rltnHdl = TdbSessOpenTable(sessHdl, u"Kept", u"", TDB_RIGHTS_ALL, 0, 0);
  EXPECT_GT(rltnHdl, 0);
  EXPECT_EQ(TdbRltnRecordCount(rltnHdl), 1);
  EXPECT_EQ(TdbSessDelete(sessHdl), TDB_OK);
}

}  // namespace
}  // namespace lyravox::test
