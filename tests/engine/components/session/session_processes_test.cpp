// Two processes using one container database through their sessions and catalogs.

#include <gtest/gtest.h>

#include <set>

#include "engine/worker_process.h"
#include "session_fixture.h"
#include "storage/container/compound_file.h"

namespace lyravox::test {
namespace {

class SessionProcesses : public SessionTest {};

// Each process appends its rows while the other does; each then reads every row of
// both, whole; and the container is sound once both have gone.
TEST_F(SessionProcesses, TwoProcessesAppendAndReadOneTableThroughTheirCatalogs) {
  constexpr int kRows = 200;
  MakeTable(true);
  WorkerProcess worker({FScratch / "Data.tdbd", "T_Szerzo"}, SESSION_WORKER);
  ASSERT_EQ(worker.Line(), "ready");
  {
    auto session = OpenSession(2, ContainerPath());
    TTdbCatalog& catalog = session->Catalog();
    const int16_t rltnIdx = catalog.TryOpenTable(u"T_Szerzo", u"", kTdbAllRights, true, true);
    ASSERT_GT(rltnIdx, 0) << LastError(*session);
    TTdbRelation& table = *catalog.GetRelation(rltnIdx);

    worker.Send("append 1 1 " + std::to_string(kRows));
    ASSERT_EQ(AppendRows(table, 2, 1, kRows), 0) << LastError(*session);
    ASSERT_EQ(worker.Line(), "done");

    // Here: through the default accessor, every row once and whole.
    TTdbAccessor& accessor = *catalog.GetAccessor(rltnIdx);
    std::set<std::pair<int, int>> rows;
    for (int16_t moved = accessor.First(); moved == 0; moved = accessor.Next()) {
      std::vector<uint8_t> current(accessor.RecordPtr().begin(), accessor.RecordPtr().end());
      int writer = 0;
      int number = 0;
      ASSERT_TRUE(ReadRowBack(table, current, writer, number)) << "record " << accessor.RecordNo();
      EXPECT_TRUE(rows.emplace(writer, number).second) << writer << "-" << number << " twice";
    }
    EXPECT_EQ(rows.size(), 2u * kRows);
    EXPECT_EQ(worker.Ask("rows"), "rows " + std::to_string(2 * kRows) + " 0");
  }
  worker.Release();
  EXPECT_EQ(worker.Wait(), 0);

  TdwCompoundFileIntf container;
  container.SetFileName(ContainerPath());
  std::vector<std::u16string> defects;
  EXPECT_EQ(container.PerformCheck([&](const std::u16string& file, const std::u16string& message) {
    defects.push_back(file + u": " + message);
  }),
            0);
  EXPECT_TRUE(defects.empty()) << Utf16ToUtf8(defects.empty() ? u"" : defects.front());
}

}  // namespace
}  // namespace lyravox::test
