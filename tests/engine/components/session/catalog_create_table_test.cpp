// New tables through the catalog: made, opened and entered into a managed database's
// table list, or nothing of them left; the managed database's catalog tables; the
// system tables of an unmanaged database; temporary tables.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "session_fixture.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/fault_point.h"

namespace lyravox::test {
namespace {

using namespace TdbColumnTypes;
using namespace TdbColumnOption;

using TRows = std::vector<std::vector<std::string>>;

// Fixture that opens sessions on scratch databases and builds the two table definitions the tests
// make. Books and Loans return a fresh TTdbNewTable on each call, so a test can pass one to
// CreateTable more than once, including after a refusal. FFactory is shared by the column, check
// and condition definitions and lives as long as the fixture.
class CatalogCreate : public SessionTest {
protected:
  // A session whose tables may carry checks, on the database at location.
  std::unique_ptr<TTdbLocalSession> Open(const std::u16string& location, std::u16string_view key = {}) {
    auto session = NewSession(1);
    session->SetExpressionFactory(std::make_unique<TestExpressionFactory>());
    // Location and key are set before OpenDb, which opens the database they name.
    session->Catalog().SetLocation(location);
    session->Catalog().SetKey(std::u16string(key));
    // A failed open is recorded but the session is still returned, so the calling test goes on
    // with a closed catalog.
    EXPECT_EQ(session->OpenDb(), 0) << LastError(*session);
    return session;
  }
  // Books: a title that is the primary key, a year (indexed, descending; a check keeps
  // it positive) and a memo.
  TTdbNewTable Books(TTdbServices& services) {
    TTdbTableDef def(6);
    EXPECT_EQ(def.AddColumn(services, FFactory, u"CIM", AnsiString, 100, Nullable, u"", u""), 0);
    EXPECT_EQ(def.AddColumn(services, FFactory, u"EV", Integer, 0, Nullable, u"", u""), 0);
    EXPECT_EQ(def.AddColumn(services, FFactory, u"LEIRAS", Memo, 0, Nullable, u"", u""), 0);
    auto primary = std::make_unique<TTdbCandidateKeyDef>(u"PK", true);
    primary->AddColumnName(u"CIM");
    def.KeyDefs().Add(std::move(primary));
    // The condition is built by the same factory as the columns; the unmanaged system tables later
    // show its text "EV > 0" under the name Pozitiv.
    def.CheckDefs().Add(std::make_unique<TTdbCheckDef>(u"Pozitiv", FFactory.CreateCondition(u"EV > 0", 6)));
    TTdbNewTable table(std::move(def));
    // The key text "-EV" shows up as is in sys_UserIndexes, and the index file takes the index
    // name, as T_Konyv!ByEv.tdbi.
    table.Indexes.push_back({u"ByEv", u"-EV", false});
    // Shown as 2000 in sys_UserTables; Loans sets no capacity and shows 10000000 there.
    table.Capacity = 2000;
    return table;
  }
  // Loans of books: the book by its title, deleted with it.
  TTdbNewTable Loans(TTdbServices& services) {
    TTdbTableDef def(6);
    EXPECT_EQ(def.AddColumn(services, FFactory, u"KONYV", AnsiString, 100, Nullable, u"", u""), 0);
    EXPECT_EQ(def.AddColumn(services, FFactory, u"KEP", Blob, 0, Nullable, u"", u""), 0);
    // Updates of the parent are refused (NO ACTION) and deletes cascade; the unmanaged catalog
    // also builds an index IR_Konyve on KONYV for this key.
    def.ForeignKeyDefs().Add(TTdbForeignKeyDef::CreateStr(u"Konyve", u"KONYV", u"T_Konyv", u"CIM",
                                                          TTdbReferentialAction::traNone,
                                                          TTdbReferentialAction::traCascade));
    return TTdbNewTable(std::move(def));
  }
  // Every record of a relation, each field in its text form ("NULL" for none).
  static TRows Rows(TTdbRelation& relation) {
    TRows rows;
    // One buffer of the relation's record size is reused for every record read.
    std::vector<uint8_t> record(static_cast<size_t>(relation.RecordSize()));
    // Walks records in the relation's own order through GetFirstRecordNo and GetNextRecordNo until
    // a non-positive number, so deleted records are skipped.
    for (int32_t recordNo = relation.GetFirstRecordNo(); recordNo > 0; recordNo = relation.GetNextRecordNo(recordNo)) {
      EXPECT_EQ(relation.ReadRecord(recordNo, record), 0);
      std::vector<std::string> row;
      for (int16_t fieldNo = 1; fieldNo <= relation.ColumnCount(); ++fieldNo) {
        std::u16string text;
        // GetAsStringW returns 1 only when the field holds a value; any other result is written as
        // "NULL".
        row.push_back(relation.GetAsStringW(record, fieldNo, text) == 1 ? Utf16ToUtf8(text) : "NULL");
      }
      rows.push_back(row);
    }
    return rows;
  }
  // Names of the plain files, without directories, in a data file system; a set so the order of
  // the search does not matter when compared.
  static std::set<std::u16string> FilesOf(TdwFileSystem& files) {
    std::set<std::u16string> names;
    TdwFindFileRec rec;
    for (bool found = files.FindFirstFile(u"*.*", 0, rec); found; found = files.FindNextFile(rec)) {
      if ((rec.Attr & kTdwAttrDirectory) == 0) names.insert(rec.Name);
    }
    // FindFileClose runs even when FindFirstFile found nothing.
    files.FindFileClose(rec);
    return names;
  }
  // The single-file database that CreateDatabase makes from the path "Kezelt" is opened under this
  // name with the .tdbd ending.
  std::u16string ManagedPath() const { return Utf8ToUtf16(FScratch / "Kezelt.tdbd"); }

  TestExpressionFactory FFactory;
};

TEST_F(CatalogCreate, ATableIsMadeOpenedAndFoundByName) {
  MakeTable(true);
  auto session = Open(ContainerPath());
  TTdbCatalog& catalog = session->Catalog();
  ASSERT_EQ(catalog.CreateTable(u"T_Konyv", Books(session->Services())), 1) << LastError(*session);
  TTdbRelation* books = catalog.GetRelation(1);
  ASSERT_NE(books, nullptr);
  EXPECT_EQ(books->Name(), u"T_Konyv");
  EXPECT_EQ(books->Rights(), kTdbAllRights);
  EXPECT_NE(catalog.GetAccessor(1), nullptr);
  // A memo column gives a .tdbm file and only a table with binary data a .tdbb; T_Konyv has a memo
  // but no blob. Each index is a file named table!index.tdbi, the primary key's index with the
  // sys_ prefix.
  EXPECT_EQ(FilesOf(*session->Services().DataFileSystem()),
            (std::set<std::u16string>{u"T_Szerzo.tdbt", u"T_Szerzo.tdbm", u"T_Szerzo.tdbb", u"T_Konyv.tdbt",
                                      u"T_Konyv.tdbm", u"T_Konyv!sys_PK.tdbi", u"T_Konyv!ByEv.tdbi"}));
  // In this unmanaged database the names come back sorted, not in creation order; the managed test
  // below gets creation order.
  EXPECT_EQ(catalog.GetTableNames(), (std::vector<std::u16string>{u"T_Konyv", u"T_Szerzo"}));
  // The loans reach their parent through the catalog.
  ASSERT_EQ(catalog.CreateTable(u"T_Kolcson", Loans(session->Services())), 2) << LastError(*session);
  // The integrity rule points at the very relation object already open at index 1, so the parent
  // is not opened a second time.
  EXPECT_EQ(static_cast<TTdbBaseTable*>(catalog.GetRelation(2))->GetIntegrityRuleParent(0), books);
  // A path outside the database makes the table there.
  std::filesystem::create_directory(FScratch / "kint");
  const std::u16string outside = Utf8ToUtf16(FScratch / "kint/T_Kint");
  // A full path gives the table its own directory; the catalog still takes it as index 3.
  ASSERT_EQ(catalog.CreateTable(outside, Books(session->Services())), 3) << LastError(*session);
  EXPECT_TRUE(FScratch.Exists("kint/T_Kint.tdbt"));
  EXPECT_TRUE(FScratch.Exists("kint/T_Kint!ByEv.tdbi"));

  // Reopening in a new session shows the made table was written to disk, and it is the only open
  // relation, so it takes index 1.
  session->CloseDb();
  session = Open(ContainerPath());
  ASSERT_EQ(session->Catalog().TryOpenTable(u"T_Konyv", u"", kTdbAllRights, true, false), 1) << LastError(*session);
  EXPECT_EQ(session->Catalog().GetRelation(1)->ColumnCount(), 3);
}

TEST_F(CatalogCreate, RefusesANameItCannotTakeAndMakesNothing) {
  MakeTable(true);
  auto session = Open(ContainerPath());
  TTdbCatalog& catalog = session->Catalog();
  ASSERT_EQ(catalog.CreateTable(u"T_Konyv", Books(session->Services())), 1) << LastError(*session);
  struct Case {
    const char16_t* name;
    int16_t code;
  };
  // Too long, empty and sys_-prefixed names (the prefix matched without regard to case) are
  // invalid; an open table's name, a file already on disk and a name with an extension are refused
  // with their own codes.
  const Case cases[] = {
      {u"T_Egy_nagyon_hosszu_nev_amely_nem_fer_el_1", kTdbErrorInvalidIdentifier},
      {u"", kTdbErrorInvalidIdentifier},
      {u"sys_UserTables", kTdbErrorInvalidIdentifier},
      {u"SYS_Sajat", kTdbErrorInvalidIdentifier},
      {u"T_Konyv", kTdbErrorTableAlreadyOpen},
      {u"T_Szerzo", kTdbErrorFileExists},
      {u"T_Uj.dat", kTdbErrorInvalidParameter},
  };
  // Files before the attempts; compared afterwards to show no refused name left a partial file.
  const std::set<std::u16string> files = FilesOf(*session->Services().DataFileSystem());
  for (const Case& c : cases) {
    // CreateTable returns the negated error code while LastErrorCode holds it positive, e.g.
    // -kTdbErrorFileExists and kTdbErrorFileExists for T_Szerzo.
    EXPECT_EQ(catalog.CreateTable(c.name, Books(session->Services())), -c.code) << Utf16ToUtf8(c.name);
    EXPECT_EQ(session->Services().LastErrorCode(), c.code) << Utf16ToUtf8(c.name);
  }
  EXPECT_EQ(FilesOf(*session->Services().DataFileSystem()), files);
  EXPECT_EQ(catalog.GetRelationCount(), 1);
  // A database opened read-only takes no new table.
  session->CloseDb();
  // Read-only is a catalog setting taken at OpenDb, so it is set between CloseDb and a new OpenDb.
  session->Catalog().SetReadOnly(true);
  ASSERT_EQ(session->OpenDb(), 0);
  EXPECT_EQ(session->Catalog().CreateTable(u"T_Uj", Books(session->Services())), -kTdbErrorNoWriteAccess);
  EXPECT_EQ(FilesOf(*session->Services().DataFileSystem()), files);
}

// A managed database keeps its tables in its catalog tables, enciphered with its key:
// new tables take its encryption, are listed with their columns, open with the
// database and leave the list when removed.
TEST_F(CatalogCreate, AManagedDatabaseListsItsTablesAcrossOpens) {
  auto maker = NewSession(1);
  ASSERT_EQ(maker->CreateDatabase(TTdbDatabaseType::dbtSingleFile, Utf8ToUtf16(FScratch / "Kezelt"),
                                  TTdbManagementLevel::tmlManaged, temBlowfish, u"kulcs"),
            0)
      << LastError(*maker);
  // CreateDatabase leaves the maker session closed; later sessions open the file themselves.
  EXPECT_FALSE(maker->GetIsOpen());
  {
    auto wrongKey = NewSession(2);
    wrongKey->Catalog().SetLocation(ManagedPath());
    wrongKey->Catalog().SetKey(u"rossz");
    // A wrong key is refused at OpenDb itself, before any table is opened.
    EXPECT_EQ(wrongKey->OpenDb(), -kTdbErrorInvalidCredentials);
  }
  auto session = Open(ManagedPath(), u"kulcs");
  TTdbCatalog& catalog = session->Catalog();
  ASSERT_EQ(catalog.ManagementLevel(), TTdbManagementLevel::tmlManaged);
  EXPECT_TRUE(catalog.GetTableNames().empty());
  // The catalog tables as they are made.
  const auto* tables = dynamic_cast<TTdbBaseTable*>(catalog.FindRelation(u"sys_UserTables"));
  const auto* columns = dynamic_cast<TTdbBaseTable*>(catalog.FindRelation(u"sys_UserColumns"));
  ASSERT_NE(tables, nullptr);
  ASSERT_NE(columns, nullptr);
  // Capacities and encryption of the catalog tables as CreateDatabase made them, the encryption
  // taken from the database's temBlowfish.
  EXPECT_EQ(tables->Capacity(), 1000);
  EXPECT_EQ(columns->Capacity(), 10000);
  EXPECT_EQ(tables->EncryptionMethod(), emBlowfish);
  EXPECT_EQ(columns->EncryptionMethod(), emBlowfish);
  // Each column as "name type param", with " 16" added when option bit 0x10 is set; in these
  // tables only the Key column of sys_UserTables carries it.
  const auto describe = [](const TTdbRelation& relation) {
    std::vector<std::string> out;
    for (int16_t fieldNo = 1; fieldNo <= relation.ColumnCount(); ++fieldNo) {
      const TTdbFieldSpec spec = relation.GetFieldSpec(fieldNo);
      out.push_back(Utf16ToUtf8(spec.Name) + " " + std::to_string(spec.FldType) + " " + std::to_string(spec.Param) +
                    ((relation.GetColumnDef(fieldNo).Options() & 0x10) != 0 ? " 16" : ""));
    }
    return out;
  };
  EXPECT_EQ(describe(*tables), (std::vector<std::string>{"Name 18 44", "FileName 18 255", "Key 18 40 16"}));
  EXPECT_EQ(describe(*columns),
            (std::vector<std::string>{"Table 18 44", "Name 18 40", "DataType 2 0", "Param 16 0",
                                      "SelectOfLink 18 128", "RangeOrFormula 18 128", "Default 18 128"}));

  ASSERT_GT(catalog.CreateTable(u"T_Konyv", Books(session->Services())), 0) << LastError(*session);
  ASSERT_GT(catalog.CreateTable(u"T_Kolcson", Loans(session->Services())), 0) << LastError(*session);
  EXPECT_EQ(catalog.GetTableNames(), (std::vector<std::u16string>{u"T_Konyv", u"T_Kolcson"}));
  EXPECT_EQ(static_cast<TTdbBaseTable*>(catalog.FindRelation(u"T_Konyv"))->EncryptionMethod(), emBlowfish);
  // One row per made table in creation order, with an empty Key for each.
  EXPECT_EQ(Rows(*catalog.FindRelation(u"sys_UserTables")),
            (TRows{{"T_Konyv", "T_Konyv.tdbt", ""}, {"T_Kolcson", "T_Kolcson.tdbt", ""}}));
  // One row per column of each table, in column order; a memo's Param is 2147483647, the largest
  // int32_t value.
  EXPECT_EQ(Rows(*catalog.FindRelation(u"sys_UserColumns")),
            (TRows{{"T_Konyv", "CIM", "1", "100", "", "", ""},
                   {"T_Konyv", "EV", "16", "0", "", "", ""},
                   {"T_Konyv", "LEIRAS", "7", "2147483647", "", "", ""},
                   {"T_Kolcson", "KONYV", "1", "100", "", "", ""},
                   {"T_Kolcson", "KEP", "11", "0", "", "", ""}}));
  // A managed database has no system tables but its own two.
  EXPECT_EQ(catalog.OpenTable(u"sys_UserIndexes", u"", kTdbAllRights, true, false, false), -kTdbErrorFileNotFound);

  // After reopening, the listed tables are open without any OpenTable call, since FindRltnIdx
  // finds both.
  session->CloseDb();
  session = Open(ManagedPath(), u"kulcs");
  EXPECT_EQ(session->Catalog().GetTableNames(), (std::vector<std::u16string>{u"T_Konyv", u"T_Kolcson"}));
  EXPECT_GT(session->Catalog().FindRltnIdx(u"T_Konyv"), 0);
  EXPECT_GT(session->Catalog().FindRltnIdx(u"T_Kolcson"), 0);

  // RemoveTable drops the table's row and its column rows from the catalog tables; T_Konyv's three
  // column rows remain.
  ASSERT_EQ(session->Catalog().RemoveTable(u"T_Kolcson"), 0) << LastError(*session);
  EXPECT_EQ(session->Catalog().FindRltnIdx(u"T_Kolcson"), 0);
  EXPECT_EQ(session->Catalog().GetTableNames(), (std::vector<std::u16string>{u"T_Konyv"}));
  EXPECT_EQ(Rows(*session->Catalog().FindRelation(u"sys_UserColumns")).size(), 3u);
  session->CloseDb();
  session = Open(ManagedPath(), u"kulcs");
  EXPECT_EQ(session->Catalog().GetTableNames(), (std::vector<std::u16string>{u"T_Konyv"}));
  EXPECT_EQ(session->Catalog().FindRltnIdx(u"T_Kolcson"), 0);
  // A table deleted leaves the list with its files.
  ASSERT_EQ(session->Catalog().DeleteTable(session->Catalog().FindRltnIdx(u"T_Konyv")), 0) << LastError(*session);
  EXPECT_TRUE(session->Catalog().GetTableNames().empty());
  EXPECT_TRUE(Rows(*session->Catalog().FindRelation(u"sys_UserColumns")).empty());
  EXPECT_FALSE(session->Services().DataFileSystem()->FileExists(u"T_Konyv.tdbt"));
}

// Whatever step of making a table fails, in its files or in the table list, no file of
// it is left and the catalog and its list are as they were.
TEST_F(CatalogCreate, AFailureAtAnyStepLeavesTheDatabaseAsItWas) {
  auto maker = NewSession(1);
  // A managed database with no encryption and no key, so the session below opens it without one.
  ASSERT_EQ(maker->CreateDatabase(TTdbDatabaseType::dbtSingleFile, ManagedPath(), TTdbManagementLevel::tmlManaged,
                                  temNone, u""),
            0)
      << LastError(*maker);
  auto session = Open(ManagedPath());
  TTdbCatalog& catalog = session->Catalog();
  ASSERT_GT(catalog.CreateTable(u"T_Konyv", Books(session->Services())), 0) << LastError(*session);
  // The observable state of the database: its files, its table list, both catalog tables' rows and
  // the current relation set, compared as one tuple.
  const auto state = [&] {
    return std::make_tuple(FilesOf(*session->Services().DataFileSystem()), catalog.GetTableNames(),
                           Rows(*catalog.FindRelation(u"sys_UserTables")),
                           Rows(*catalog.FindRelation(u"sys_UserColumns")), catalog.GetCurrentRltnSet());
  };
  const auto before = state();
  // Fault points along the making of a table, from its files to its entries in the catalog tables.
  for (const char16_t* point : {u"create.table", u"create.memo", u"create.blob", u"create.keys", u"create.index",
                                u"catalog.table", u"catalog.columns"}) {
    // The hook is called at each named point and throws only at the chosen one; CreateTable turns
    // the thrown ETdbEngine into the negated kTdbErrorFileWrite.
    SetTdbFaultHook([point](std::u16string_view at) {
      if (at == point) throw ETdbEngine(kTdbErrorFileWrite, {TdbFormatArg(u"injected")});
    });
    TTdbNewTable loans = Loans(session->Services());
    // Loans alone has no memo column and only the foreign key's index; MEGJ and ByKonyv add a memo
    // and a user index to the table being made.
    ASSERT_EQ(loans.Definitions.AddColumn(session->Services(), FFactory, u"MEGJ", Memo, 0, Nullable, u"", u""), 0);
    loans.Indexes.push_back({u"ByKonyv", u"KONYV", false});
    const int16_t result = catalog.CreateTable(u"T_Kolcson", loans);
    // Cleared before the checks, so state() and the next pass run with no fault.
    SetTdbFaultHook({});
    EXPECT_EQ(result, -kTdbErrorFileWrite) << Utf16ToUtf8(point);
    EXPECT_TRUE(state() == before) << Utf16ToUtf8(point);
  }
  // After every rolled-back attempt the name T_Kolcson is still free to take.
  EXPECT_GT(catalog.CreateTable(u"T_Kolcson", Loans(session->Services())), 0) << LastError(*session);
  EXPECT_EQ(catalog.GetTableNames(), (std::vector<std::u16string>{u"T_Konyv", u"T_Kolcson"}));
}

// An unmanaged database describes its open tables in system tables built when they are
// opened; they are temporary, read-only, and go when a table is added.
TEST_F(CatalogCreate, SystemTablesDescribeTheOpenTables) {
  MakeTable(false);
  std::filesystem::create_directory(FScratch / "privat");
  auto session = NewSession(1);
  // The private directory receives the session's temporary files, here the built system tables.
  session->Services().SetPrivateDir(Utf8ToUtf16(FScratch / "privat"));
  session->SetExpressionFactory(std::make_unique<TestExpressionFactory>());
  session->Catalog().SetLocation(DirectoryPath());
  ASSERT_EQ(session->OpenDb(), 0) << LastError(*session);
  TTdbCatalog& catalog = session->Catalog();
  ASSERT_EQ(catalog.CreateTable(u"T_Konyv", Books(session->Services())), 1) << LastError(*session);
  ASSERT_EQ(catalog.CreateTable(u"T_Kolcson", Loans(session->Services())), 2) << LastError(*session);
  // Opening a sys_ name builds that system table from the open tables; on failure an empty row
  // list is returned so the comparison fails instead of crashing.
  const auto read = [&](const char16_t* name) {
    const int16_t rltnIdx = catalog.TryOpenTable(name, u"", kTdbAllRights, true, false);
    EXPECT_GT(rltnIdx, 0) << Utf16ToUtf8(name) << ": " << LastError(*session);
    return rltnIdx > 0 ? Rows(*catalog.GetRelation(rltnIdx)) : TRows{};
  };
  // Tables in creation order, each with capacity and encryption; Loans shows the default capacity.
  EXPECT_EQ(read(u"sys_UserTables"),
            (TRows{{"T_Konyv", "T_Konyv.tdbt", "6", "0", "2000", "None", "DirirIR"},
                   {"T_Kolcson", "T_Kolcson.tdbt", "6", "0", "10000000", "None", "DirirIR"}}));
  EXPECT_EQ(read(u"sys_UserColumns"),
            (TRows{{"T_Konyv", "CIM", "1", "100", "", "", "", "1", "1"},
                   {"T_Konyv", "EV", "16", "0", "", "", "", "2", "1"},
                   {"T_Konyv", "LEIRAS", "7", "2147483647", "", "", "", "3", "1"},
                   {"T_Kolcson", "KONYV", "1", "100", "", "", "", "1", "1"},
                   {"T_Kolcson", "KEP", "11", "0", "", "", "", "2", "1"}}));
  EXPECT_EQ(read(u"sys_UserTableConstraints"),
            (TRows{{"T_Konyv", "PK", "PRIMARY KEY"}, {"T_Konyv", "Pozitiv", "CHECK"},
                   {"T_Kolcson", "Konyve", "FOREIGN KEY"}}));
  EXPECT_EQ(read(u"sys_UserKeyColumns"), (TRows{{"T_Konyv", "PK", "CIM", "1"}, {"T_Kolcson", "Konyve", "KONYV", "1"}}));
  EXPECT_EQ(read(u"sys_UserCheckConstraints"), (TRows{{"T_Konyv", "Pozitiv", "EV > 0"}}));
  EXPECT_EQ(read(u"sys_UserReferentialConstraints"),
            (TRows{{"T_Kolcson", "Konyve", "T_Konyv", "CIM", "NO ACTION", "CASCADE"}}));
  // The primary key's index is named with the sys_ prefix and marked CONSTRAINT; the foreign key's
  // IR_Konyve index and ByEv are USER.
  EXPECT_EQ(read(u"sys_UserIndexes"),
            (TRows{{"T_Konyv", "sys_PK", "CIM", "1", "1", "CONSTRAINT"},
                   {"T_Konyv", "ByEv", "-EV", "0", "0", "USER"},
                   {"T_Kolcson", "IR_Konyve", "KONYV", "0", "0", "USER"}}));
  // ByEv's key "-EV" appears as the column EV with 1 in its last field, where the other indexes
  // show 0.
  EXPECT_EQ(read(u"sys_UserIndexColumns"),
            (TRows{{"T_Konyv", "sys_PK", "CIM", "1", "0"},
                   {"T_Konyv", "ByEv", "EV", "1", "1"},
                   {"T_Kolcson", "IR_Konyve", "KONYV", "1", "0"}}));
  // A sys_ name that names no system table is not found.
  EXPECT_EQ(catalog.OpenTable(u"sys_UserFoo", u"", kTdbAllRights, true, false, false), -kTdbErrorFileNotFound);

  // Temporary files of this session, read-only.
  TTdbRelation* tables = catalog.FindRelation(u"sys_UserTables");
  ASSERT_NE(tables, nullptr);
  EXPECT_TRUE(tables->Temporary());
  const std::u16string file = static_cast<TTdbBaseTable*>(tables)->FileName();
  EXPECT_TRUE(std::filesystem::exists(Utf16ToUtf8(file)));
  // The file lies under the session's private directory, not in the database.
  EXPECT_EQ(Utf16ToUtf8(file).rfind(FScratch / "privat/", 0), 0u) << Utf16ToUtf8(file);
  std::vector<uint8_t> record(static_cast<size_t>(tables->RecordSize()));
  tables->InitRecord(record, false);
  // Appending to a system table is refused, though the relation is open with all rights.
  EXPECT_EQ(tables->AppendRecord(record, {}), -kTdbErrorPermissionDenied);
  // A new table makes them stale: they close, their files go.
  ASSERT_GT(catalog.CreateTable(u"T_Harmadik", Loans(session->Services())), 0) << LastError(*session);
  EXPECT_EQ(catalog.FindRltnIdx(u"sys_UserTables"), 0);
  EXPECT_FALSE(std::filesystem::exists(Utf16ToUtf8(file)));
  EXPECT_EQ(read(u"sys_UserTables").size(), 3u);
  // Unmanaged, the system tables are no tables of the database.
  EXPECT_EQ(catalog.GetTableNames(), (std::vector<std::u16string>{u"T_Harmadik", u"T_Kolcson", u"T_Konyv", u"T_Szerzo"}));
  session->CloseDb();
  // Closing the database removes the remaining built system tables' files.
  EXPECT_TRUE(std::filesystem::is_empty(FScratch / "privat"));
}

TEST_F(CatalogCreate, ATemporaryTableGoesWithItsFilesWhenClosed) {
  MakeTable(true);
  std::filesystem::create_directory(FScratch / "privat");
  auto session = NewSession(1);
  session->Services().SetPrivateDir(Utf8ToUtf16(FScratch / "privat"));
  session->Catalog().SetLocation(ContainerPath());
  ASSERT_EQ(session->OpenDb(), 0) << LastError(*session);
  TTdbCatalog& catalog = session->Catalog();
  TTdbTableDef def(6);
  ASSERT_EQ(def.AddColumn(session->Services(), FFactory, u"SZO", WideString, 30, Nullable, u"", u""), 0);
  ASSERT_EQ(def.AddColumn(session->Services(), FFactory, u"MAGYARAZAT", WideMemo, 0, Nullable, u"", u""), 0);
  // A temporary table takes only column definitions, no keys or indexes.
  const int16_t rltnIdx = catalog.CreateAndOpenTempTable(u"T_Munka", def.ColumnDefs());
  ASSERT_GT(rltnIdx, 0) << LastError(*session);
  TTdbRelation& temporary = *catalog.GetRelation(rltnIdx);
  EXPECT_TRUE(temporary.Temporary());
  std::vector<uint8_t> record(static_cast<size_t>(temporary.RecordSize()));
  temporary.InitRecord(record, false);
  temporary.SetWideString(record, 1, u"szó");
  // The memo value for field 2 goes in the list beside the record; the first record is number 1.
  ASSERT_EQ(temporary.AppendRecord(record, {{2, {}, u"egy hosszú magyarázat"}}), 1) << LastError(*session);
  const std::string file = Utf16ToUtf8(static_cast<TTdbBaseTable&>(temporary).FileName());
  EXPECT_TRUE(std::filesystem::exists(file));
  // The wide memo is kept in a file whose name ends in b in place of the table file's last letter.
  EXPECT_TRUE(std::filesystem::exists(file.substr(0, file.size() - 1) + "b"));
  // Nothing of it enters the database.
  EXPECT_EQ(FilesOf(*session->Services().DataFileSystem()),
            (std::set<std::u16string>{u"T_Szerzo.tdbt", u"T_Szerzo.tdbm", u"T_Szerzo.tdbb"}));
  // A second temporary table of the same name is refused while the first is open.
  EXPECT_EQ(catalog.CreateAndOpenTempTable(u"T_Munka", def.ColumnDefs()), -kTdbErrorTableAlreadyOpen);
  // Closing a temporary relation deletes its files at once.
  ASSERT_EQ(catalog.TryCloseRelation(rltnIdx, true, true), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(file.substr(0, file.size() - 1) + "b"));
  // Another one stays until the catalog closes, which removes the session's directory.
  ASSERT_GT(catalog.CreateAndOpenTempTable(u"T_Masik", def.ColumnDefs()), 0) << LastError(*session);
  session->CloseDb();
  EXPECT_TRUE(std::filesystem::is_empty(FScratch / "privat"));
}

}  // namespace
}  // namespace lyravox::test
