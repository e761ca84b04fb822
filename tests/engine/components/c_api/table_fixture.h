#pragma once

// Table handles of the call interface on real tables: a container holding T_Szerzo with
// ten lexicon-shaped rows (memo and picture included) and an empty T_Ures, opened by
// sessions registered in the process's registry as the interface registers them.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/c_api/cursor_handles.h"
#include "components/c_api/include/lyravox/tdb.h"
#include "components/session/session_list.h"
#include "session/session_fixture.h"

namespace lyravox::test {

class TableHandleTest : public SessionTest {
protected:
  static constexpr int kRows = 10;

  void SetUp() override {
    MakeTable(true, u"T_Szerzo.tdbt", kRows);
    MakeTable(true, u"T_Ures.tdbt", 0);
    FSessHdl = OpenSession();
    FAuthors = OpenRelation(FSessHdl, u"T_Szerzo");
  }
  void TearDown() override {
    for (const int32_t sessHdl : FSessions) {
      for (const int32_t tableHdl : CursorHandlesOf(Session(sessHdl).Catalog())) DeleteCursorHandle(tableHdl);
      TSessionList::Instance().DeleteSession(static_cast<int16_t>(sessHdl));
    }
  }

  // A session of the registry with the container open.
  int32_t OpenSession() {
    const int16_t sessHdl = TSessionList::Instance().AddSession(std::make_unique<TTdbLocalSession>());
    EXPECT_GT(sessHdl, 0);
    FSessions.push_back(sessHdl);
    TTdbLocalSession& session = Session(sessHdl);
    EXPECT_EQ(session.Initialize(sessHdl), 0);
    session.Catalog().SetLocation(ContainerPath());
    EXPECT_EQ(session.OpenDb(), 0) << LastError(session);
    return sessHdl;
  }
  static TTdbLocalSession& Session(int32_t sessHdl) {
    return dynamic_cast<TTdbLocalSession&>(*TSessionList::Instance().GetSession(static_cast<int16_t>(sessHdl)));
  }
  static TTdbServices& Services(int32_t sessHdl) { return Session(sessHdl).Services(); }
  // The relation handle of the table, opened in the session.
  static int32_t OpenRelation(int32_t sessHdl, const char16_t* tableName) {
    TTdbCatalog& catalog = Session(sessHdl).Catalog();
    const int16_t rltnIdx = catalog.OpenTable(tableName, u"", kTdbAllRights, true, false, false);
    EXPECT_GT(rltnIdx, 0) << LastError(Session(sessHdl));
    return catalog.CalcRltnHdl(rltnIdx);
  }
  TTdbRelation& Authors() { return *Session(FSessHdl).Catalog().GetRelation(static_cast<TTdbRltnIdx>(FAuthors % 256)); }

  // A new table handle on the relation; fails the test when there is none.
  static int32_t NewHandle(int32_t rltnHdl) {
    const int32_t tableHdl = TdbTableCreate(rltnHdl, u"TestTable");
    EXPECT_GT(tableHdl, 0);
    return tableHdl;
  }
  // The record image the handle stands on.
  static std::vector<uint8_t> RecordOf(int32_t tableHdl) {
    std::vector<uint8_t> record(static_cast<size_t>(TdbTableGetRecordSize(tableHdl)));
    EXPECT_EQ(TdbTableGetRecord(tableHdl, record.data(), static_cast<int32_t>(record.size())), 0);
    return record;
  }
  // The row of T_Szerzo the handle stands on (from its author's name "Író 0-0000n"), 0
  // for a blank record.
  int RowOf(int32_t tableHdl) {
    std::vector<uint8_t> record = RecordOf(tableHdl);
    const std::optional<std::string> name = Authors().GetAnsiString(record, 1);
    if (!name) return 0;
    return std::stoi(name->substr(name->rfind('-') + 1));
  }
  // The rows the handle shows, in its order.
  std::vector<int> Rows(int32_t tableHdl) {
    std::vector<int> rows;
    for (int32_t moved = TdbTableFirst(tableHdl); moved >= 0; moved = TdbTableMoveBy(tableHdl, 1)) {
      rows.push_back(RowOf(tableHdl));
    }
    return rows;
  }
  // The stored error of the session: its code (negated) and message.
  static std::string StoredError(int32_t sessHdl) {
    const TTdbServices& services = Services(sessHdl);
    return std::to_string(services.LastErrorCode()) + " " + Utf16ToUtf8(services.LastErrorMsg());
  }

  std::vector<int32_t> FSessions;
  int32_t FSessHdl = 0;
  int32_t FAuthors = 0;
};

}  // namespace lyravox::test
