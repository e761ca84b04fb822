// Closing relations: what keeps one open, closing what nobody needs, the slots running
// out, and a catalog that closes with relations still in use.

#include <gtest/gtest.h>

#include "empty_relation.h"
#include "session_fixture.h"
#include "tables/relations/relation_list.h"

namespace lyravox::test {
namespace {

class CatalogClosing : public SessionTest {
protected:
  // Handles of the session's relations in the process's table.
  static int CountHandles(int16_t sessionHdl) {
    int count = 0;
    for (TTdbRltnIdx i = 1; i <= TTdbCatalog::kMaxRltnIdx; ++i) {
      if (TRelationList::Instance().GetSessionRelation(sessionHdl, i) != nullptr) ++count;
    }
    return count;
  }
};

TEST_F(CatalogClosing, ARelationWithASecondAccessorStaysOpen) {
  MakeTable(true, u"T_Szerzo.tdbt", 2);
  auto session = OpenSession(1, ContainerPath());
  TTdbCatalog& catalog = session->Catalog();
  ASSERT_EQ(catalog.OpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false, false), 1);
  {
    TTdbAccessor second(*catalog.GetRelation(1));
    EXPECT_EQ(catalog.CanClose(1), -175);
    EXPECT_EQ(catalog.TryCloseRelation(1, true, true), -175);
    EXPECT_EQ(session->Services().LastErrorMsg(), u"The table \"T_Szerzo\" is still accessed by this session");
    catalog.CloseUnneededTables(false, false);
    EXPECT_TRUE(catalog.IsValidRltnIdx(1));
  }
  EXPECT_EQ(catalog.CanClose(1), 0);
  catalog.CloseUnneededTables(false, false);
  EXPECT_FALSE(catalog.IsValidRltnIdx(1));
  EXPECT_EQ(CountHandles(1), 0);
}

// A view over a table keeps it open; a temporary relation goes before an open that
// needs its slot, a lasting one only when all relations may go.
TEST_F(CatalogClosing, ViewsKeepTheirBaseAndUnneededTablesCloseByKind) {
  MakeTable(false);
  auto session = OpenSession(1, DirectoryPath());
  TTdbCatalog& catalog = session->Catalog();
  ASSERT_EQ(catalog.OpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false, false), 1);
  auto view = std::make_unique<ViewRelation>(session->Services(), u"AliasForT_Szerzo1", *catalog.GetRelation(1));
  view->SetTemporary(true);
  ASSERT_EQ(catalog.AddRelation(std::move(view)), 2);
  auto system = std::make_unique<EmptyRelation>(session->Services(), u"sys_UserIndexes");
  ASSERT_EQ(catalog.AddRelation(std::move(system)), 3);
  EXPECT_EQ(catalog.CountVirtualRelations(1), 1);
  EXPECT_EQ(catalog.CanClose(1), -175);

  catalog.CloseUnneededTables(true, false);
  EXPECT_FALSE(catalog.IsValidRltnIdx(2));
  EXPECT_TRUE(catalog.IsValidRltnIdx(1));
  EXPECT_EQ(catalog.CanClose(1), 0);
  catalog.CloseUnneededTables(false, false);
  EXPECT_FALSE(catalog.IsValidRltnIdx(1));
  EXPECT_TRUE(catalog.IsValidRltnIdx(3));
  catalog.CloseUnneededTables(false, true);
  EXPECT_EQ(catalog.GetRelationCount(), 0);
}

// With every slot taken, an open first closes what nobody needs; when nothing can go,
// it fails with 94.
TEST_F(CatalogClosing, TheLastFreeSlotComesFromClosingUnneededTablesElse94) {
  MakeTable(true);
  auto session = OpenSession(1, ContainerPath());
  TTdbCatalog& catalog = session->Catalog();
  std::vector<std::unique_ptr<TTdbAccessor>> users;
  for (int i = 1; i <= TTdbCatalog::kMaxRltnIdx; ++i) {
    const int16_t rltnIdx = catalog.AddRelation(std::make_unique<EmptyRelation>(session->Services(), u"R" + TdbFormat(u"%d", {int64_t{i}}).value()));
    ASSERT_EQ(rltnIdx, i);
    users.push_back(std::make_unique<TTdbAccessor>(*catalog.GetRelation(rltnIdx)));
  }
  EXPECT_EQ(catalog.OpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false, false), -94);
  EXPECT_EQ(session->Services().LastErrorMsg(), u"Cannot open more than 255 tables per session");
  EXPECT_EQ(catalog.GetRelationCount(), TTdbCatalog::kMaxRltnIdx);

  users[99].reset();
  EXPECT_EQ(catalog.OpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false, false), 100) << LastError(*session);
  EXPECT_EQ(catalog.FindRltnIdx(u"R100"), 0);
  EXPECT_EQ(catalog.AddRelation(std::make_unique<EmptyRelation>(session->Services(), u"Tul")), -94);
  users.clear();
}

// Tables whose foreign keys name each other hold each other open; closing the catalog
// frees them all the same, and no handle of the session is left in the process's table.
TEST_F(CatalogClosing, CloseLeavesNoHandleEvenOfTablesThatHoldEachOther) {
  {
    TestDatabase database(FScratch.Path(), true);
    TestExpressionFactory factory;
    for (const auto& [name, other] : {std::pair<const char16_t*, const char16_t*>{u"T_Egyik", u"T_Masik"}, {u"T_Masik", u"T_Egyik"}}) {
      TTdbTableDef def(6);
      ASSERT_EQ(def.AddColumn(database.Services(), factory, u"KOD", TdbColumnTypes::Integer, 0, TdbColumnOption::Nullable, u"", u""), 0);
      ASSERT_EQ(def.AddColumn(database.Services(), factory, u"TARS", TdbColumnTypes::Integer, 0, TdbColumnOption::Nullable, u"", u""), 0);
      auto primary = std::make_unique<TTdbCandidateKeyDef>(u"PK", true);
      primary->AddColumnName(u"KOD");
      def.KeyDefs().Add(std::move(primary));
      def.ForeignKeyDefs().Add(TTdbForeignKeyDef::CreateStr(u"Tars", u"TARS", other, u"KOD", TTdbReferentialAction::traNone,
                                                            TTdbReferentialAction::traNone));
      ASSERT_TRUE(database.Create(std::u16string(name) + u".tdbt", def)) << database.LastError();
    }
  }
  MakeTable(true);
  auto session = OpenSession(4, ContainerPath());
  TTdbCatalog& catalog = session->Catalog();
  ASSERT_EQ(catalog.OpenTable(u"T_Egyik", u"", kTdbAllRights, true, false, false), 1) << LastError(*session);
  EXPECT_EQ(catalog.FindRltnIdx(u"T_Masik"), 2);
  ASSERT_EQ(catalog.OpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false, false), 3);
  EXPECT_EQ(catalog.CanClose(1), -175);
  EXPECT_EQ(catalog.CanClose(2), -175);
  EXPECT_EQ(CountHandles(4), 3);
  ASSERT_NE(catalog.UnlockThread(), nullptr);

  catalog.Close();
  EXPECT_FALSE(catalog.IsOpen());
  EXPECT_EQ(catalog.UnlockThread(), nullptr);
  EXPECT_EQ(catalog.GetRelationCount(), 0);
  EXPECT_EQ(catalog.AccessorSet().Count(), 0);
  EXPECT_EQ(CountHandles(4), 0);
}

}  // namespace
}  // namespace lyravox::test
