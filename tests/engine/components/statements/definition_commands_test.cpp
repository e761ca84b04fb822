// CREATE, ALTER, DROP and UPDATE INDEX on a session's database, and the CREATE TABLE text
// made again from a table's definitions.

#include <gtest/gtest.h>

#include "sql/statements/create_table_text.h"
#include "table_statement_fixture.h"
#include "tables/definitions/column_def.h"
#include "tables/relations/base_table.h"

namespace lyravox {
namespace {

// Adds two helpers on top of TableStatementTest: BaseTable, for reaching a table's stored
// definitions, and Describe, which gives a table's definition as lines that can be compared before
// and after a change.
class DefinitionCommands : public test::TableStatementTest {
protected:
  // The dynamic_cast gives nullptr both when no relation has this name and when the relation is
  // not a base table, so the tests assert non-null before dereferencing.
  TTdbBaseTable* BaseTable(std::u16string_view name) { return dynamic_cast<TTdbBaseTable*>(Table(name)); }

  // Everything that defines a table, one line each: columns with type, size, options and
  // calculation; keys, foreign keys and checks.
  static std::vector<std::string> Describe(const TTdbBaseTable& table) {
    std::vector<std::string> lines;
    const TTdbTableDef& def = table.Definitions();
    // The level and collation come first, so a table created with LEVEL 5 (T_Regi) only compares
    // equal if it is made again at the same level.
    lines.push_back("level " + std::to_string(def.Level()) + " " + Utf16ToUtf8(def.CollationName()));
    for (int32_t i = 0; i < table.ColumnDefs().Count(); ++i) {
      const TTdbColumnDef& column = table.ColumnDefs().GetColumnDef(i);
      // Type and options are printed as raw numbers, so a change in any option bit, such as NOT
      // NULL being lost, shows up as a different line.
      lines.push_back(Utf16ToUtf8(column.Name()) + " " + std::to_string(column.ColumnType()) + " " +
                      std::to_string(column.Size()) + " " + std::to_string(column.Options()) + " " +
                      Utf16ToUtf8(column.CalculationSource()));
    }
    for (int32_t i = 0; i < def.KeyDefs().Count(); ++i) {
      const TTdbCandidateKeyDef& key = def.KeyDefs().Get(i);
      // The primary/unique word keeps a primary key and a unique constraint over the same columns
      // apart.
      lines.push_back("key " + Utf16ToUtf8(key.Name()) + (key.IsPrimaryKey() ? " primary " : " unique ") +
                      Utf16ToUtf8(key.ColumnNamesStr()));
    }
    for (int32_t i = 0; i < def.ForeignKeyDefs().Count(); ++i) {
      const TTdbForeignKeyDef& key = def.ForeignKeyDefs().Get(i);
      // The delete action is compared as its integer value, which is how the ON DELETE CASCADE of
      // T_Konyv is checked to survive.
      lines.push_back("foreign " + Utf16ToUtf8(key.Name()) + " " + Utf16ToUtf8(key.ParentTableName()) + " " +
                      std::to_string(static_cast<int>(key.DeleteAction())));
    }
    for (int32_t i = 0; i < def.CheckDefs().Count(); ++i) {
      lines.push_back("check " + Utf16ToUtf8(def.CheckDefs().Get(i).Name()) + " " +
                      Utf16ToUtf8(def.CheckDefs().Get(i).Condition().Source()));
    }
    return lines;
  }
};

// A table made from its regenerated text is defined exactly as the one it came from, for
// every column type, NOT NULL, defaults and computed values, keys, foreign keys, checks.
TEST_F(DefinitionCommands, ATableMadeFromItsRegeneratedTextIsDefinedAlike) {
  struct Case {
    const char16_t* name;
    const char16_t* sql;
  };
  // The cases run in order on one database: T_Konyv references T_Minden (NEV), and T_Minden was
  // made again in its own iteration before T_Konyv is created.
  const Case cases[] = {
      {u"T_Minden",
       u"CREATE TABLE T_Minden (ID AUTOINC, NEV VARCHAR(40) NOT NULL, AR DOUBLE(2), SZUL DATE, IDO TIME(3), "
       u"MIKOR TIMESTAMP, SZAM INTEGER, KIS SMALLINT, B BYTE, NAGY BIGINT, IGAZ BOOLEAN, LEIRAS LONGVARCHAR, "
       u"KEP LONGVARBINARY, W VARWCHAR(20), WM LONGVARWCHAR, G GUID, E ENUM(egy, ketto, harom), "
       u"CONSTRAINT PK PRIMARY KEY (NEV))"},
      {u"T_Ertek",
       u"CREATE TABLE T_Ertek (A INTEGER DEFAULT 5, B INTEGER SET A * 2, C VARCHAR(10) NOT NULL DEFAULT 'x', "
       u"CONSTRAINT CK CHECK (A > 0), CONSTRAINT UQ UNIQUE (C, A))"},
      {u"T_Konyv",
       u"CREATE TABLE T_Konyv (ID INTEGER NOT NULL, SZERZO VARCHAR(40), "
       u"CONSTRAINT FK FOREIGN KEY (SZERZO) REFERENCES T_Minden (NEV) ON DELETE CASCADE)"},
      {u"T_Regi", u"CREATE TABLE T_Regi LEVEL 5 (NEV VARCHAR(20), EV SMALLINT)"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(Utf16ToUtf8(each.name));
    ASSERT_EQ(Run(each.sql), 0) << Error();
    ASSERT_NE(BaseTable(each.name), nullptr);
    // The text and the description are both taken before the DROP, because afterwards the table
    // and its definitions are gone.
    const std::u16string text = TdbCreateTableText(*BaseTable(each.name));
    const std::vector<std::string> described = Describe(*BaseTable(each.name));
    ASSERT_EQ(Run(u"DROP TABLE " + std::u16string(each.name)), 0) << Error();
    ASSERT_EQ(Table(each.name), nullptr);
    ASSERT_EQ(Run(text), 0) << Utf16ToUtf8(text) << ": " << Error();
    ASSERT_NE(BaseTable(each.name), nullptr);
    EXPECT_EQ(Describe(*BaseTable(each.name)), described) << Utf16ToUtf8(text);
    // Regenerating from the re-created table must give exactly the same text, so the text is
    // stable under a round trip, not just equivalent.
    EXPECT_EQ(TdbCreateTableText(*BaseTable(each.name)), text);
  }
  // The text a user reads.
  EXPECT_EQ(Utf16ToUtf8(TdbCreateTableText(*BaseTable(u"T_Ertek"))),
            "CREATE TABLE \"T_Ertek\" (A INTEGER DEFAULT 5, B INTEGER SET A * 2, "
            "C VARCHAR(10) NOT NULL DEFAULT 'x', CONSTRAINT \"UQ\" UNIQUE (\"C\", \"A\"), "
            "CONSTRAINT \"CK\" CHECK (A > 0))");
}

// Works of three authors with an index on the year, for the changes of a table.
class AlteredTable : public DefinitionCommands {
protected:
  void SetUp() override {
    DefinitionCommands::SetUp();
    // The primary key PK is listed among the stored indexes as sys_PK, next to the user's index
    // ByYear.
    ASSERT_EQ(Run(u"CREATE TABLE T_Mu (CIM VARCHAR(30) NOT NULL, EV INTEGER, JEGYZET LONGVARCHAR, "
                  u"CONSTRAINT PK PRIMARY KEY (CIM)); CREATE INDEX ByYear ON T_Mu (EV)"),
              0)
        << Error();
    Insert(u"T_Mu", {"Toldi", "1846", "elbesz\xE9l\xF5 k\xF6ltem\xE9ny"});
    Insert(u"T_Mu", {"Anyegin", "1833", "verses reg\xE9ny"});
    // A nullopt value stores NULL, which Rows shows as "-", as in "Faust|1808|-|" in the first
    // case below.
    Insert(u"T_Mu", {"Faust", "1808", std::nullopt});
  }
  std::vector<std::string> ColumnNames(std::u16string_view name) {
    std::vector<std::string> names;
    for (int16_t fieldNo = 1; fieldNo <= Table(name)->ColumnCount(); ++fieldNo) {
      names.push_back(Utf16ToUtf8(Table(name)->GetFieldName(fieldNo)));
    }
    return names;
  }
  std::vector<std::string> IndexNames(std::u16string_view name) {
    std::vector<std::string> names;
    for (const std::u16string& index : BaseTable(name)->StoredIndexNames()) names.push_back(Utf16ToUtf8(index));
    return names;
  }
};

// Each change keeps every row, each value converted to its column's new type (a new
// column that takes no NULL starts empty); the key and the user's index stay while
// their columns do.
TEST_F(AlteredTable, EachChangeKeepsTheRows) {
  struct Case {
    const char16_t* sql;
    std::vector<std::string> columns;
    std::vector<std::string> rows;
    std::vector<std::string> indexes;
  };
  const std::string toldi = "elbesz\xE9l\xF5 k\xF6ltem\xE9ny";
  // Each case runs on the table the previous case left. In the first, the new NOT NULL column
  // NYELV holds an empty value, so each row ends in "|" rather than "|-".
  const Case cases[] = {
      {u"ALTER TABLE T_Mu ADD COLUMN NYELV VARCHAR(10) NOT NULL",
       {"CIM", "EV", "JEGYZET", "NYELV"},
       {"Toldi|1846|" + toldi + "|", "Anyegin|1833|verses reg\xE9ny|", "Faust|1808|-|"},
       {"sys_PK", "ByYear"}},
      {u"ALTER TABLE T_Mu DROP COLUMN JEGYZET, RENAME COLUMN NYELV TO NYELVE",
       {"CIM", "EV", "NYELVE"},
       {"Toldi|1846|", "Anyegin|1833|", "Faust|1808|"},
       {"sys_PK", "ByYear"}},
      {u"ALTER TABLE T_Mu MODIFY COLUMN EV VARCHAR(6)",
       {"CIM", "EV", "NYELVE"},
       {"Toldi|1846|", "Anyegin|1833|", "Faust|1808|"},
       {"sys_PK", "ByYear"}},
      {u"ALTER TABLE T_Mu RENAME COLUMN EV TO MEGJELENT",
       {"CIM", "MEGJELENT", "NYELVE"},
       {"Toldi|1846|", "Anyegin|1833|", "Faust|1808|"},
       {"sys_PK"}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(Utf16ToUtf8(each.sql));
    ASSERT_EQ(Run(each.sql), 0) << Error();
    EXPECT_EQ(ColumnNames(u"T_Mu"), each.columns);
    EXPECT_EQ(Rows(u"T_Mu"), each.rows);
    EXPECT_EQ(IndexNames(u"T_Mu"), each.indexes);
    // Check returning 0 means the stored table and its indexes were found sound after the change.
    EXPECT_EQ(BaseTable(u"T_Mu")->Check(), 0) << Error();
  }
  // The key still holds.
  EXPECT_LT(InsertResult(u"T_Mu", {"Faust", "1832", std::nullopt}), 0);
}

// A change that cannot be made leaves the table as it was, and no file of the new one.
TEST_F(AlteredTable, AChangeThatFailsLeavesTheTableAsItWas) {
  // The rows are taken once, so every failing statement below must leave exactly these rows, not
  // just the rows left by the previous case.
  const std::vector<std::string> before = Rows(u"T_Mu");
  struct Case {
    const char16_t* sql;
    int32_t result;
  };
  // Dropping a missing column and dropping a missing constraint are both expected to give -50.
  const Case cases[] = {
      {u"ALTER TABLE T_Mu MODIFY COLUMN CIM INTEGER", -46},
      {u"ALTER TABLE T_Mu ADD CONSTRAINT K2 UNIQUE (NINCS)", -98},
      {u"ALTER TABLE T_Mu DROP COLUMN NINCS", -50},
      {u"ALTER TABLE T_Mu DROP CONSTRAINT NINCS", -50},
      {u"ALTER TABLE T_Mu LEVEL 5", -187},
      {u"ALTER TABLE T_Nincs ADD COLUMN A INTEGER", -37},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(Utf16ToUtf8(each.sql));
    EXPECT_EQ(Run(each.sql), each.result) << Error();
    ASSERT_NE(BaseTable(u"T_Mu"), nullptr);
    EXPECT_EQ(Rows(u"T_Mu"), before);
    EXPECT_EQ(ColumnNames(u"T_Mu"), (std::vector<std::string>{"CIM", "EV", "JEGYZET"}));
    // A table named T_Mu$new must not be left behind by any failed change.
    EXPECT_FALSE(Catalog().ExistsTable(u"T_Mu$new"));
  }
}

// Indexes made, rebuilt and dropped by name; full-text indexes are not supported; a
// dropped table takes its files along.
TEST_F(AlteredTable, IndexesAndTablesComeAndGo) {
  struct Case {
    const char16_t* sql;
    int32_t result;
    std::vector<std::string> indexes;
  };
  // The index lists are cumulative. A failed statement, such as the second CREATE INDEX ByTitle
  // (-23), must leave the list as the previous case had it.
  const Case cases[] = {
      {u"CREATE INDEX ByTitle ON T_Mu (CIM DESC)", 0, {"sys_PK", "ByYear", "ByTitle"}},
      {u"CREATE UNIQUE INDEX ByYear2 ON T_Mu (EV, CIM)", 0, {"sys_PK", "ByYear", "ByTitle", "ByYear2"}},
      {u"CREATE INDEX ByTitle ON T_Mu (EV)", -23, {"sys_PK", "ByYear", "ByTitle", "ByYear2"}},
      {u"UPDATE INDEX T_Mu.ByTitle", 0, {"sys_PK", "ByYear", "ByTitle", "ByYear2"}},
      {u"UPDATE INDEX T_Mu.*", 0, {"sys_PK", "ByYear", "ByTitle", "ByYear2"}},
      {u"DROP INDEX T_Mu.ByTitle", 0, {"sys_PK", "ByYear", "ByYear2"}},
      {u"DROP INDEX T_Mu.Nincs", -36, {"sys_PK", "ByYear", "ByYear2"}},
      {u"CREATE FULLTEXTINDEX Szavak ON T_Mu (JEGYZET) DICTIONARY Szotar", -187, {"sys_PK", "ByYear", "ByYear2"}},
      {u"DROP FULLTEXTINDEX T_Mu.Szavak", -187, {"sys_PK", "ByYear", "ByYear2"}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(Utf16ToUtf8(each.sql));
    EXPECT_EQ(Run(each.sql), each.result) << Error();
    EXPECT_EQ(IndexNames(u"T_Mu"), each.indexes);
  }
  // The table is checked once after all the index changes, including the rebuilds by UPDATE INDEX.
  EXPECT_EQ(BaseTable(u"T_Mu")->Check(), 0) << Error();
  ASSERT_EQ(Run(u"DROP TABLE T_Mu"), 0) << Error();
  EXPECT_EQ(Table(u"T_Mu"), nullptr);
  EXPECT_FALSE(Catalog().ExistsTable(u"T_Mu"));
  // A second DROP of the same table gives -37, the same code the failed ALTER of the absent
  // T_Nincs gives.
  EXPECT_EQ(Run(u"DROP TABLE T_Mu"), -37);
}

}  // namespace
}  // namespace lyravox
