// A table opened a second time under another name, as a query reads each table it
// names: a temporary relation of its own that keeps its base open.

#include <gtest/gtest.h>

#include "session_fixture.h"

namespace lyravox::test {
namespace {

class CatalogVirtualRelation : public SessionTest {};

TEST_F(CatalogVirtualRelation, ShowsItsBaseUnderItsNameUntilTheUnneededRelationsClose) {
  MakeTable(true, u"T_Szerzo.tdbt", 3);
  auto session = OpenSession(1, ContainerPath());
  TTdbCatalog& catalog = session->Catalog();
  ASSERT_EQ(catalog.OpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false, false), 1);
  const std::u16string name = catalog.CalcTemporaryTableName(u"AliasFor");
  const int16_t view = catalog.OpenVirtualRelation(name, 1);
  ASSERT_EQ(view, 2) << LastError(*session);

  TTdbRelation& relation = *catalog.GetRelation(view);
  EXPECT_EQ(relation.Name(), name);
  EXPECT_TRUE(relation.Temporary());
  EXPECT_EQ(relation.BaseRelation(), catalog.GetRelation(1));
  EXPECT_EQ(catalog.FindRltnIdx(name), view);
  EXPECT_EQ(relation.RecordCount(), 3);
  // Its default accessor reads the base's records.
  TTdbAccessor& accessor = *catalog.GetAccessor(view);
  ASSERT_EQ(accessor.Last(), 0);
  EXPECT_EQ(accessor.RecordNo(), 3);

  EXPECT_EQ(catalog.CountVirtualRelations(1), 1);
  EXPECT_EQ(catalog.CanClose(1), -175);
  catalog.CloseUnneededTables(true, false);
  EXPECT_FALSE(catalog.IsValidRltnIdx(view));
  EXPECT_EQ(catalog.CanClose(1), 0);

  // No relation in the slot: nothing to show.
  EXPECT_EQ(catalog.OpenVirtualRelation(u"AliasFor9", 7), -49);
}

}  // namespace
}  // namespace lyravox::test
