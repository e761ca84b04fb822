#pragma once

// Cursors on real tables of a session on a container: T_Szerzo with ten lexicon-shaped
// rows (slot 1), an empty copy of it, T_Ures (slot 2), T_Jegyzet with a title and a wide
// memo (slot 3), and T_Mu, works with their author's name and a title, empty (slot 4).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "session/session_fixture.h"
#include "sql/cursors/cursor.h"

namespace lyravox::test {

class CursorTest : public SessionTest {
protected:
  static constexpr TTdbRltnIdx kAuthors = 1;
  static constexpr TTdbRltnIdx kEmpty = 2;
  static constexpr TTdbRltnIdx kNotes = 3;
  static constexpr TTdbRltnIdx kWorks = 4;
  static constexpr int kRows = 10;

  void SetUp() override {
    MakeTable(true, u"T_Szerzo.tdbt", kRows);
    MakeTable(true, u"T_Ures.tdbt", 0);
    MakeTextTable(u"T_Jegyzet.tdbt", {{u"CIM", TdbColumnTypes::AnsiString, 40}, {u"SZOVEG", TdbColumnTypes::WideMemo, 0}});
    MakeTextTable(u"T_Mu.tdbt", {{u"SZERZO", TdbColumnTypes::AnsiString, 150}, {u"CIM", TdbColumnTypes::AnsiString, 60}});
    FSession = OpenSession(1, ContainerPath());
    for (const char16_t* name : {u"T_Szerzo", u"T_Ures", u"T_Jegyzet", u"T_Mu"}) {
      ASSERT_GT(Catalog().OpenTable(name, u"", kTdbAllRights, true, false, false), 0) << LastError(*FSession);
    }
  }
  void TearDown() override {
    FCursors.clear();
    FSession.reset();
  }

  TTdbCatalog& Catalog() { return FSession->Catalog(); }
  TTdbServices& Services() { return FSession->Services(); }

  // An open cursor on the relation, owned by the fixture.
  TTdbCursor& OpenCursor(TTdbRltnIdx rltnIdx) {
    FCursors.push_back(std::make_unique<TTdbCursor>(0, Catalog(), rltnIdx, u"Cursor"));
    EXPECT_EQ(FCursors.back()->Open(), 0) << LastError(*FSession);
    return *FCursors.back();
  }

  // The row number of the author the cursor stands on (from its name "Író 0-0000n"),
  // 0 before the first row.
  static int RowOf(TTdbCursor& cursor) {
    if (cursor.GetRecordNo() <= 0) return 0;
    std::string name;
    if (cursor.Accessor().GetAsString(1, name) != 1) return -1;
    return std::stoi(name.substr(name.rfind('-') + 1));
  }
  // The rows the cursor shows, in its order, walked from its first row.
  static std::vector<int> Rows(TTdbCursor& cursor) {
    std::vector<int> rows;
    for (int16_t result = cursor.First(); result == 1 || result == 0; result = cursor.Next()) {
      rows.push_back(RowOf(cursor));
    }
    return rows;
  }
  // Gives the record the cursor stands on another value of a text column.
  static void EditText(TTdbCursor& cursor, int16_t fieldNo, const std::string& text) {
    ASSERT_EQ(cursor.Edit(), 0);
    ASSERT_GE(cursor.Accessor().SetAsString(fieldNo, &text), 0);
    ASSERT_EQ(cursor.EditConfirm(), 0);
  }

  std::unique_ptr<TTdbLocalSession> FSession;
  std::vector<std::unique_ptr<TTdbCursor>> FCursors;

private:
  struct Column {
    const char16_t* name;
    TdbColumnType type;
    int32_t length;
  };
  // A new table of nullable columns.
  void MakeTextTable(const std::u16string& fileName, std::initializer_list<Column> columns) {
    TestDatabase database(FScratch.Path(), true);
    TestExpressionFactory factory;
    TTdbTableDef table(6);
    for (const Column& column : columns) {
      ASSERT_EQ(table.AddColumn(database.Services(), factory, column.name, column.type, column.length,
                                TdbColumnOption::Nullable, u"", u""),
                0);
    }
    ASSERT_TRUE(database.Create(fileName, table)) << database.LastError();
  }
};

}  // namespace lyravox::test
