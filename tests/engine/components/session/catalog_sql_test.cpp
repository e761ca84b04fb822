// The catalog as SQL sees it: through TTdbSqlCatalog alone, a statement reaches the
// session's services and decimal character and finds the open relations.

#include <gtest/gtest.h>

#include "session_fixture.h"
#include "sql/expressions/sql_catalog.h"

namespace lyravox::test {
namespace {

class CatalogForSql : public SessionTest {};

TEST_F(CatalogForSql, FindsTheSessionsRelationsByNameAndIndex) {
  MakeTable(true, u"T_Szerzo.tdbt", 2);
  auto session = OpenSession(3, ContainerPath());
  TTdbCatalog& catalog = session->Catalog();
  ASSERT_EQ(catalog.OpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false, false), 1) << LastError(*session);
  const TTdbSqlCatalog& sql = catalog;

  EXPECT_EQ(&sql.Services(), &session->Services());
  TTdbRelation* relation = sql.FindRelation(u"T_Szerzo");
  ASSERT_NE(relation, nullptr);
  EXPECT_EQ(relation, catalog.GetRelation(1));
  EXPECT_EQ(relation->RecordCount(), 2);
  EXPECT_EQ(sql.FindRelation(u"T_Szerzo.tdbt"), relation);
  EXPECT_EQ(sql.GetRelation(1), relation);
  // A name or slot nothing is open under.
  EXPECT_EQ(sql.FindRelation(u"T_Konyv"), nullptr);
  EXPECT_EQ(sql.GetRelation(2), nullptr);
  EXPECT_EQ(sql.GetRelation(0), nullptr);

  catalog.SetDecimalChar(u'.');
  EXPECT_EQ(sql.GetDecimalChar(), u'.');
  catalog.SetDecimalChar(u',');
  EXPECT_EQ(sql.GetDecimalChar(), u',');
}

TEST_F(CatalogForSql, NamesTheSameTableByTheirStandardNames) {
  struct Case {
    std::u16string_view name1, name2;
    bool same;
  };
  const Case cases[] = {
      {u"T_Szerzo", u"T_Szerzo", true},
      {u"T_Szerzo", u"T_Szerzo.tdbt", true},
      {u"T_Szerzo.dat", u"T_Szerzo.tdbt", true},
      {u"/data/db/T_Szerzo.tdbt", u"T_Szerzo", true},
      {u"db\\T_Szerzo", u"T_Szerzo", true},
      {u"T_Szerzo", u"T_Konyv", false},
      {u"T_Szerzo", u"T_Szerzok", false},
      // The catalog's rule compares exactly.
      {u"T_Szerzo", u"t_szerzo", false},
  };
  auto session = NewSession(4);
  const TTdbSqlCatalog& sql = session->Catalog();
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name1) + " / " + Utf16ToUtf8(c.name2));
    EXPECT_EQ(sql.NamesSameTable(c.name1, c.name2), c.same);
    EXPECT_EQ(sql.NamesSameTable(c.name2, c.name1), c.same);
  }
}

}  // namespace
}  // namespace lyravox::test
