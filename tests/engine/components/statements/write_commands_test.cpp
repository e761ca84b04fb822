// INSERT, UPDATE and DELETE as statements: what they write, the errors they answer, and
// that a statement failing part way leaves its table as it was.

#include <gtest/gtest.h>

#include "engine/worker_process.h"
#include "table_statement_fixture.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/base_table.h"
#include "tables/relations/fault_point.h"

namespace lyravox {
namespace {

// Works with a key on the title; Toldi, Anyegin and Faust in them.
class WriteCommands : public test::TableStatementTest {
protected:
  void SetUp() override {
    TableStatementTest::SetUp();
    ASSERT_EQ(Run(u"CREATE TABLE T_Mu (CIM VARCHAR(30) NOT NULL, EV INTEGER, JEGYZET LONGVARCHAR, "
                  u"CONSTRAINT PK PRIMARY KEY (CIM))"),
              0)
        << Error();
    ASSERT_EQ(Run(u"INSERT INTO T_Mu VALUES ('Toldi', 1846, 'elbesz\u00E9l\u00F6 k\u00F6ltem\u00E9ny')"), 1) << Error();
    ASSERT_EQ(Run(u"INSERT INTO T_Mu (EV, CIM) VALUES (1833, 'Anyegin')"), 1) << Error();
    ASSERT_EQ(Run(u"INSERT INTO T_Mu (CIM, EV, JEGYZET) VALUES ('Faust', 1808, 'dr\u00E1ma')"), 1) << Error();
  }
  ~WriteCommands() override { SetTdbFaultHook({}); }

  TTdbBaseTable& Works() { return *dynamic_cast<TTdbBaseTable*>(Table(u"T_Mu")); }
  // The rows read back from the files by a session of its own.
  std::vector<std::string> RowsOnDisk() {
    test::TestDatabase database(FScratch.Path(), true);
    std::unique_ptr<TTdbBaseTable> table = database.Open(u"T_Mu.tdbt");
    if (!table) return {"cannot open: " + database.LastError()};
    std::vector<std::string> rows;
    std::vector<uint8_t> record(static_cast<size_t>(table->RecordSize()));
    for (int32_t recordNo = 1; recordNo <= table->RecordCount(); ++recordNo) {
      std::string row;
      for (int16_t fieldNo = 1; fieldNo <= table->ColumnCount(); ++fieldNo) {
        std::string text;
        table->ReadRecord(recordNo, record);
        const int16_t got = table->GetAsStringA(record, fieldNo, text);
        row += (fieldNo > 1 ? "|" : "") + (got == 1 ? text : std::string("-"));
      }
      rows.push_back(row);
    }
    return rows;
  }

  const std::vector<std::string> FThree{"Toldi|1846|elbesz\xE9l\xF6 k\xF6ltem\xE9ny", "Anyegin|1833|-",
                                        "Faust|1808|dr\xE1ma"};
};

TEST_F(WriteCommands, InsertWritesItsValuesOrSaysWhyNot) {
  struct Case {
    const char16_t* sql;
    int32_t outcome;
  };
  const Case cases[] = {
      {u"INSERT INTO T_Mu VALUES ('Bank b\u00E1n', 1820, NULL)", 1},
      // Without a column list the values must be one per column.
      {u"INSERT INTO T_Mu VALUES ('Hamlet', 1603)", -57},
      {u"INSERT INTO T_Mu VALUES ('Hamlet', 1603, NULL, 4)", -57},
      {u"INSERT INTO T_Mu (CIM) VALUES ('Hamlet', 1603)", -150},
      {u"INSERT INTO T_Mu (CIM, NINCS) VALUES ('Hamlet', 1603)", -50},
      {u"INSERT INTO T_Nincs VALUES (1)", -37},
      {u"INSERT INTO T_Mu VALUES ('Toldi', 1879, NULL)", -kTdbErrorNotUnique},
      {u"INSERT INTO T_Mu (EV) VALUES ('nem sz\u00E1m')", -46},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(Utf16ToUtf8(each.sql));
    EXPECT_EQ(Outcome(each.sql), each.outcome) << Error();
  }
  std::vector<std::string> expected = FThree;
  expected.push_back("Bank b\xE1n|1820|-");
  EXPECT_EQ(Rows(u"T_Mu"), expected);
  EXPECT_EQ(RowsOnDisk(), expected);
}

// NULL goes into a column of every kind, a picture's too, through each way a statement
// writes one.
TEST_F(WriteCommands, NullGoesIntoAColumnOfEveryKind) {
  ASSERT_EQ(Run(u"CREATE TABLE T_Kep (ID INTEGER, KEP LONGVARBINARY, LEIRAS LONGVARCHAR, NEV VARCHAR(20))"), 0)
      << Error();
  const char16_t* statements[] = {
      u"INSERT INTO T_Kep VALUES (1, NULL, NULL, NULL)",
      u"INSERT INTO T_Kep (ID, KEP) VALUES (2, NULL)",
      u"UPDATE T_Kep SET KEP = NULL, LEIRAS = NULL WHERE ID = 2",
      u"UPDATE T_Kep SET KEP = (SELECT KEP FROM T_Kep WHERE ID = 3) WHERE ID = 1",
  };
  for (const char16_t* sql : statements) {
    SCOPED_TRACE(Utf16ToUtf8(sql));
    EXPECT_EQ(Outcome(sql), 1) << Error();
  }
  TTdbAccessor rows(*Table(u"T_Kep"));
  int32_t count = 0;
  for (int16_t at = rows.First(); at == 0; at = rows.Next(), ++count) {
    EXPECT_EQ(rows.GetBlobSize(2), 0);
    std::string text;
    EXPECT_EQ(rows.GetAsString(3, text), 0);
  }
  EXPECT_EQ(count, 2);
}

// INSERT ... SELECT copies the rows a query gives, through its column list or by
// position; all of them, or none when one cannot be written.
TEST_F(WriteCommands, InsertSelectCopiesAllRowsOrNone) {
  ASSERT_EQ(Run(u"CREATE TABLE T_Masolat (NEV VARCHAR(30), MIKOR INTEGER, CONSTRAINT PK PRIMARY KEY (MIKOR))"), 0)
      << Error();
  struct Case {
    const char16_t* sql;
    int32_t outcome;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {u"INSERT INTO T_Masolat SELECT CIM, EV FROM T_Mu WHERE EV > 1820", 2, {"Toldi|1846", "Anyegin|1833"}},
      {u"INSERT INTO T_Masolat (MIKOR, NEV) SELECT EV - 100, CIM FROM T_Mu WHERE EV < 1820",
       1,
       {"Toldi|1846", "Anyegin|1833", "Faust|1708"}},
      // The third row's key is taken: none of the three is written.
      {u"INSERT INTO T_Masolat SELECT CIM, EV - 100 FROM T_Mu WHERE CIM <> 'x'",
       -kTdbErrorNotUnique,
       {"Toldi|1846", "Anyegin|1833", "Faust|1708"}},
      {u"INSERT INTO T_Masolat SELECT CIM FROM T_Mu WHERE EV > 0", -57, {"Toldi|1846", "Anyegin|1833", "Faust|1708"}},
      {u"INSERT INTO T_Masolat (NEV, NINCS) SELECT CIM, EV FROM T_Mu WHERE EV > 0",
       -50,
       {"Toldi|1846", "Anyegin|1833", "Faust|1708"}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(Utf16ToUtf8(each.sql));
    EXPECT_EQ(Outcome(each.sql), each.outcome) << Error();
    EXPECT_EQ(Rows(u"T_Masolat"), each.rows);
  }
}

// UPDATE changes every matching row once, also when the change moves the rows in an
// index the table has; DELETE takes the matching rows or all of them.
TEST_F(WriteCommands, UpdateAndDeleteChangeEachMatchingRowOnce) {
  ASSERT_EQ(Run(u"CREATE INDEX ByYear ON T_Mu (EV)"), 0) << Error();
  struct Case {
    const char16_t* sql;
    int32_t outcome;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {u"UPDATE T_Mu SET EV = EV + 1 WHERE CIM = 'Toldi'",
       1,
       {"Toldi|1847|elbesz\xE9l\xF6 k\xF6ltem\xE9ny", "Anyegin|1833|-", "Faust|1808|dr\xE1ma"}},
      {u"UPDATE T_Mu SET EV = EV + 100 WHERE EV > 1800",
       3,
       {"Toldi|1947|elbesz\xE9l\xF6 k\xF6ltem\xE9ny", "Anyegin|1933|-", "Faust|1908|dr\xE1ma"}},
      {u"UPDATE T_Mu SET JEGYZET = 'verses reg\u00E9ny', EV = 1833 WHERE JEGYZET IS NULL",
       1,
       {"Toldi|1947|elbesz\xE9l\xF6 k\xF6ltem\xE9ny", "Anyegin|1833|verses reg\xE9ny", "Faust|1908|dr\xE1ma"}},
      {u"UPDATE T_Mu SET EV = 1 WHERE CIM = 'Nincs'",
       0,
       {"Toldi|1947|elbesz\xE9l\xF6 k\xF6ltem\xE9ny", "Anyegin|1833|verses reg\xE9ny", "Faust|1908|dr\xE1ma"}},
      {u"UPDATE T_Mu SET NINCS = 1", -50,
       {"Toldi|1947|elbesz\xE9l\xF6 k\xF6ltem\xE9ny", "Anyegin|1833|verses reg\xE9ny", "Faust|1908|dr\xE1ma"}},
      {u"DELETE FROM T_Mu WHERE EV < 1900", 1, {"Toldi|1947|elbesz\xE9l\xF6 k\xF6ltem\xE9ny", "Faust|1908|dr\xE1ma"}},
      {u"DELETE FROM T_Mu", 2, {}},
      {u"UPDATE T_Mu SET EV = 1", 0, {}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(Utf16ToUtf8(each.sql));
    EXPECT_EQ(Outcome(each.sql), each.outcome) << Error();
    EXPECT_EQ(Rows(u"T_Mu"), each.rows);
    EXPECT_EQ(Works().Check(), 0) << Error();
  }
  EXPECT_TRUE(RowsOnDisk().empty());
}

// A statement that fails at its k-th row, for a reason of the data or at the exact point
// of a write, leaves the table as it was: in the session and on the disk.
TEST_F(WriteCommands, AStatementFailingPartWayLeavesTheTableAsItWas) {
  ASSERT_EQ(Run(u"CREATE INDEX ByYear ON T_Mu (EV)"), 0) << Error();
  struct Case {
    const char16_t* sql;
    const char16_t* point;
    int pass;
    int16_t error;
  };
  const Case cases[] = {
      // The second row would take the first one's key.
      {u"UPDATE T_Mu SET CIM = 'Ugyanaz'", nullptr, 0, kTdbErrorNotUnique},
      {u"UPDATE T_Mu SET EV = EV + 1", u"replace.record", 2, kTdbErrorFileWrite},
      {u"UPDATE T_Mu SET JEGYZET = 'uj'", u"replace.begin", 3, kTdbErrorFileWrite},
      {u"DELETE FROM T_Mu WHERE EV > 0", u"delete.keys", 2, kTdbErrorFileWrite},
      {u"DELETE FROM T_Mu", u"delete.record", 3, kTdbErrorFileWrite},
      {u"DELETE FROM T_Mu", u"flush.indexes", 1, kTdbErrorFileWrite},
      {u"INSERT INTO T_Mu SELECT CIM + '2', EV, JEGYZET FROM T_Mu WHERE EV > 0", u"append.keys", 3, kTdbErrorFileWrite},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(Utf16ToUtf8(each.sql));
    if (each.point != nullptr) {
      SetTdbFaultHook([&each, passes = 0](std::u16string_view at) mutable {
        if (at == each.point && ++passes == each.pass) throw ETdbEngine(kTdbErrorFileWrite, {TdbFormatArg(u"injected")});
      });
    }
    EXPECT_EQ(Run(each.sql), -60);
    SetTdbFaultHook({});
    EXPECT_EQ(FSession->Services().LastErrorCode(), each.error) << Error();
    EXPECT_EQ(Rows(u"T_Mu"), FThree);
    EXPECT_EQ(RowsOnDisk(), FThree);
    EXPECT_EQ(Works().Check(), 0) << Error();
  }
}

// A table open read-only is not written: the statement answers the error.
TEST_F(WriteCommands, AReadOnlyTableIsRefused) {
  ASSERT_EQ(Catalog().TryCloseRelation(Catalog().FindRltnIdx(u"T_Mu"), true, true), 0) << Error();
  ASSERT_GT(Catalog().OpenTable(u"T_Mu", u"", 0, true, false, false), 0) << Error();
  for (const char16_t* sql : {u"INSERT INTO T_Mu VALUES ('Hamlet', 1603, NULL)", u"UPDATE T_Mu SET EV = 1",
                              u"DELETE FROM T_Mu"}) {
    SCOPED_TRACE(Utf16ToUtf8(sql));
    EXPECT_EQ(Outcome(sql), -kTdbErrorNoWriteAccess);
    EXPECT_EQ(Rows(u"T_Mu"), FThree);
  }
}

}  // namespace
}  // namespace lyravox
