// A session of this process asking, through the C interface, whether a session of
// another process changed its open tables.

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

}  // namespace
}  // namespace lyravox::test
