// Opening tables through the catalog: slots, handles and default accessors, names, the
// file a name resolves to, keys, and what a failing open leaves behind.

#include <gtest/gtest.h>

#include "session_fixture.h"
#include "tables/relations/relation_list.h"

namespace lyravox::test {
namespace {

class CatalogTables : public SessionTest {
protected:
  // The catalog's state that an open must either change whole or not at all.
  struct State {
    TTdbRltnIdxSet legal;
    int32_t relations;
    int32_t accessors;
    std::vector<bool> handles;
    bool operator==(const State&) const = default;
  };
  static State StateOf(TTdbCatalog& catalog) {
    State state{catalog.GetCurrentRltnSet(), catalog.GetRelationCount(), catalog.AccessorSet().Count(), {}};
    for (TTdbRltnIdx i = 1; i <= TTdbCatalog::kMaxRltnIdx; ++i) {
      state.handles.push_back(TRelationList::Instance().GetSessionRelation(catalog.GetHandle(), i) != nullptr ||
                              catalog.GetAccessor(i) != nullptr);
    }
    return state;
  }
};

TEST_F(CatalogTables, AnOpenTableHasASlotAHandleAndADefaultAccessorOnItsFirstRecord) {
  MakeTable(true, u"T_Szerzo.tdbt", 3);
  auto session = OpenSession(7, ContainerPath());
  TTdbCatalog& catalog = session->Catalog();
  const int16_t rltnIdx = catalog.OpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false, false);
  ASSERT_EQ(rltnIdx, 1) << LastError(*session);
  TTdbRelation* relation = catalog.GetRelation(1);
  ASSERT_NE(relation, nullptr);
  EXPECT_EQ(relation->RltnIdx(), 1);
  EXPECT_TRUE(catalog.GetCurrentRltnSet().test(1));
  // Session 7's relation 1: (7 - 1) * 256 + 1.
  EXPECT_EQ(catalog.CalcRltnHdl(1), 1537);
  EXPECT_EQ(TRelationList::Instance().GetRelation(1537), relation);
  EXPECT_TRUE(TRelationList::Instance().IsValidRltnHdl(1537));
  TTdbAccessor* accessor = catalog.GetAccessor(1);
  ASSERT_NE(accessor, nullptr);
  EXPECT_EQ(accessor->Tag(), u"Session_Default");
  EXPECT_EQ(accessor->RecordNo(), 1);
  EXPECT_EQ(catalog.FindRltnIdx(u"T_Szerzo"), 1);
  EXPECT_EQ(catalog.FindRltnIdx(u"T_Szerzo.tdbt"), 1);
  EXPECT_EQ(catalog.FindRltnIdx(u"T_Mas"), 0);
}

// A name without an extension finds the current level's file first.
TEST_F(CatalogTables, TdbtIsPreferredOverDat) {
  {
    // An older table of the same name (one of level 6 would want the other's memo file).
    TestDatabase database(FScratch.Path(), false);
    TestExpressionFactory factory;
    TTdbTableDef older(5);
    ASSERT_EQ(older.AddColumn(database.Services(), factory, u"NEV", TdbColumnTypes::AnsiString, 150,
                              TdbColumnOption::Nullable, u"", u""),
              0);
    ASSERT_TRUE(database.Create(u"T_Szerzo.dat", older)) << database.LastError();
  }
  MakeTable(false, u"T_Szerzo.tdbt", 2);
  auto session = OpenSession(1, DirectoryPath());
  TTdbCatalog& catalog = session->Catalog();
  EXPECT_TRUE(catalog.ExistsTable(u"T_Szerzo"));
  ASSERT_EQ(catalog.OpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false, false), 1) << LastError(*session);
  EXPECT_EQ(static_cast<TTdbBaseTable*>(catalog.GetRelation(1))->FileName(), u"T_Szerzo.tdbt");
  EXPECT_EQ(catalog.GetRelation(1)->RecordCount(), 2);
}

// An unmanaged database's tables are its table files, "sys_" ones left out.
TEST_F(CatalogTables, AnUnmanagedDatabaseListsItsTableFiles) {
  for (const bool container : {true, false}) {
    SCOPED_TRACE(container ? "container" : "directory");
    const std::string place = FScratch / (container ? "c" : "d");
    std::filesystem::create_directories(place);
    {
      TestDatabase database(place, container);
      TestExpressionFactory factory;
      for (const char16_t* name : {u"T_Szerzo.tdbt", u"T_Regi.DAT", u"sys_Sajat.tdbt", u"T_Mas.txt"}) {
        ASSERT_TRUE(database.Create(name, MakeSzerzo(database.Services(), factory))) << Utf16ToUtf8(name);
      }
    }
    auto session = OpenSession(1, Utf8ToUtf16(container ? place + "/Data.tdbd" : place));
    EXPECT_EQ(session->Catalog().GetTableNames(), (std::vector<std::u16string>{u"T_Regi", u"T_Szerzo"}));
    session->Catalog().OpenAllTables();
    EXPECT_EQ(session->Catalog().GetRelationCount(), 2);
  }
}

TEST_F(CatalogTables, AnOpenNameIsRefusedByOpenTableAndHandedOutByTryOpenTable) {
  MakeTable(true);
  auto session = OpenSession(1, ContainerPath());
  TTdbCatalog& catalog = session->Catalog();
  ASSERT_EQ(catalog.TryOpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false), 1) << LastError(*session);
  EXPECT_EQ(catalog.OpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false, false), -35);
  EXPECT_EQ(session->Services().LastErrorMsg(), u"A table named \"T_Szerzo\" is already open");
  EXPECT_EQ(catalog.TryOpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false), 1);
  EXPECT_EQ(catalog.GetRelationCount(), 1);
}

TEST_F(CatalogTables, AMissingTableIs37WithItsName) {
  MakeTable(true);
  auto session = OpenSession(1, ContainerPath());
  for (const char16_t* name : {u"T_Nincs", u"T_Nincs.tdbt", u"sys_Valami"}) {
    EXPECT_EQ(session->Catalog().OpenTable(name, u"", kTdbAllRights, true, false, false), -37) << Utf16ToUtf8(name);
    EXPECT_EQ(session->Services().LastErrorMsg(),
              u"File not found or access denied: \"" + TTdbCatalog::CalcStdTableName(name) + u"\"");
  }
}

// The rights a table gets follow the catalog's open mode.
TEST_F(CatalogTables, RightsFollowTheDatabasesOpenMode) {
  MakeTable(false);
  struct Case {
    bool readOnly, exclusive, sharedReadOnly, internal;
    TTdbAccessRights expected;
  };
  for (const Case& c : {Case{false, false, false, false, kTdbAllRights},
                        Case{true, false, false, false, 0},
                        Case{false, true, false, false, kTdbAllRights | kTdbRightExclusive},
                        Case{true, false, true, false, kTdbRightSharedReadOnly},
                        Case{true, true, false, true, kTdbAllRights}}) {
    auto session = NewSession(1);
    TTdbCatalog& catalog = session->Catalog();
    catalog.SetLocation(DirectoryPath());
    catalog.SetReadOnly(c.readOnly);
    catalog.SetExclusive(c.exclusive);
    catalog.SetSharedReadOnly(c.sharedReadOnly);
    ASSERT_EQ(session->OpenDb(), 0) << LastError(*session);
    ASSERT_EQ(catalog.OpenTable(u"T_Szerzo", u"", kTdbAllRights, false, false, c.internal), 1) << LastError(*session);
    EXPECT_EQ(catalog.GetRelation(1)->Rights(), c.expected);
  }
}

// The database password reaches the tables of a managed database only; an unmanaged
// database's tables open with an empty key whatever the client gave.
TEST_F(CatalogTables, AnUnmanagedDatabaseIgnoresThePassword) {
  MakeTable(true, u"T_Szerzo.tdbt", 1);
  auto session = NewSession(1);
  session->Catalog().SetLocation(ContainerPath());
  session->Catalog().SetKey(u"titok;1234");
  ASSERT_EQ(session->OpenDb(), 0) << LastError(*session);
  EXPECT_EQ(session->Catalog().ManagementLevel(), TTdbManagementLevel::tmlUnmanaged);
  EXPECT_EQ(session->Catalog().GetKey(), u"");
  EXPECT_EQ(session->Catalog().TryOpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false), 1) << LastError(*session);
}

// A wrong key is asked for again through the password callback until the callback
// gives up or the key fits.
TEST_F(CatalogTables, AWrongKeyAsksThePasswordCallback) {
  {
    TestDatabase database(FScratch.Path(), true);
    TestExpressionFactory factory;
    TTdbBaseTable table(database.Session());
    table.SetFileName(u"T_Titkos.tdbt");
    table.SetKey(u"helyes");
    ASSERT_EQ(table.NewFile(MakeSzerzo(database.Services(), factory), 1000, emBlowfish), 0) << database.LastError();
  }
  for (const bool givesUp : {true, false}) {
    auto session = OpenSession(1, ContainerPath());
    std::vector<std::u16string> asked;
    session->Services().SetPasswordCallback([&](int16_t sessionHdl, std::u16string_view table, std::u16string& key) {
      EXPECT_EQ(sessionHdl, 1);
      asked.emplace_back(table);
      key = asked.size() == 1 ? u"rossz" : u"helyes";
      return givesUp && asked.size() == 2 ? 1 : 0;
    });
    const int16_t result = session->Catalog().TryOpenTable(u"T_Titkos", u"hibas", kTdbAllRights, true, false);
    EXPECT_EQ(asked, std::vector<std::u16string>(2, u"T_Titkos"));
    if (givesUp) {
      EXPECT_EQ(result, -38);
      EXPECT_EQ(session->Services().LastErrorMsg(), u"The supplied user credentials are invalid");
      EXPECT_EQ(session->Catalog().GetRelationCount(), 0);
    } else {
      EXPECT_EQ(result, 1) << LastError(*session);
    }
  }
}

// Works by authors: a table whose foreign key or link column names another table.
TTdbTableDef Works(TTdbServices& services, TestExpressionFactory& factory, const std::u16string& parent,
                   const std::u16string& parentColumn, bool viaLink) {
  using namespace TdbColumnTypes;
  TTdbTableDef def(6);
  EXPECT_EQ(def.AddColumn(services, factory, u"CIM", AnsiString, 100, TdbColumnOption::Nullable, u"", u""), 0);
  if (viaLink) {
    EXPECT_EQ(def.AddColumn(services, factory, u"SZERZO", Link, 0, TdbColumnOption::Nullable, parent, u""), 0)
        << services.LastErrorCode();
  } else {
    EXPECT_EQ(def.AddColumn(services, factory, u"SZERZO", AnsiString, 150, TdbColumnOption::Nullable, u"", u""), 0);
    def.ForeignKeyDefs().Add(TTdbForeignKeyDef::CreateStr(u"Szerzoje", u"SZERZO", parent, parentColumn,
                                                          TTdbReferentialAction::traNone, TTdbReferentialAction::traNone));
  }
  return def;
}

struct FailingOpenCase {
  const char* name;
  // The parent the works name, its column, and whether through a link column.
  const char16_t* parent;
  const char16_t* parentColumn;
  bool viaLink;
  int16_t result;
};

class CatalogFailingOpen : public CatalogTables, public testing::WithParamInterface<FailingOpenCase> {};

// Whatever step of the open fails, the catalog is left as it was: no slot, handle,
// default accessor or legal index of the table, and the tables opened on its behalf
// closed again.
TEST_P(CatalogFailingOpen, LeavesTheCatalogAsItWas) {
  const FailingOpenCase& c = GetParam();
  {
    TestDatabase database(FScratch.Path(), true);
    TestExpressionFactory factory;
    ASSERT_TRUE(database.Create(u"T_Szerzo.tdbt", AuthorsWithPrimaryKey(database.Services(), factory)))
        << database.LastError();
    ASSERT_TRUE(database.Create(u"T_Masik.tdbt", MakeSzerzo(database.Services(), factory)));
    ASSERT_TRUE(database.Create(u"T_Mu.tdbt", Works(database.Services(), factory, c.parent, c.parentColumn, c.viaLink)))
        << database.LastError();
  }
  auto session = OpenSession(1, ContainerPath());
  TTdbCatalog& catalog = session->Catalog();
  ASSERT_EQ(catalog.OpenTable(u"T_Masik", u"", kTdbAllRights, true, false, false), 1) << LastError(*session);
  const State before = StateOf(catalog);
  EXPECT_EQ(catalog.OpenTable(u"T_Mu", u"", kTdbAllRights, true, false, false), c.result);
  EXPECT_EQ(session->Services().LastErrorCode(), -c.result) << LastError(*session);
  EXPECT_EQ(StateOf(catalog), before);
  EXPECT_EQ(catalog.FindRltnIdx(u"T_Szerzo"), 0);
  // Nothing of the attempt stays behind: the same table opens by force.
  EXPECT_EQ(catalog.OpenTable(u"T_Mu", u"", kTdbAllRights, true, true, false), 2) << LastError(*session);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CatalogFailingOpen,
    testing::Values(
        // Setup: the foreign key's parent is not there.
        FailingOpenCase{"ParentMissing", u"T_Nincs", u"NEV", false, -184},
        // Setup: the parent opens, but has no index over the key's column.
        FailingOpenCase{"ParentWithoutIndex", u"T_Szerzo", u"SZUL_HELY", false, -6},
        // The relation tables: a link column's table is not there.
        FailingOpenCase{"LinkedTableMissing", u"T_Nincs", u"", true, -37}),
    [](const testing::TestParamInfo<FailingOpenCase>& info) { return std::string(info.param.name); });

// A station of 0 cannot be told apart from a free slot at the lock file: a shared table
// refuses to open instead of the lock file failing unexplained.
TEST_F(CatalogTables, AStationOfZeroIsAnInvalidConnection) {
  MakeTable(false);
  auto session = OpenSession(1, DirectoryPath());
  session->Services().SetStation(0);
  EXPECT_EQ(session->Catalog().OpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false, false), -107);
  EXPECT_EQ(session->Services().LastErrorMsg(), u"Invalid connection id");
  EXPECT_EQ(session->Catalog().GetRelationCount(), 0);
}

}  // namespace
}  // namespace lyravox::test
