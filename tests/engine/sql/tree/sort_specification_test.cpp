// ORDER BY and index columns as texts, and names qualified by an alias that become
// qualified by the table's internal name.

#include "sql/tree/sort_specification.h"

#include <gtest/gtest.h>

#include "sql/tree/index_commands.h"
#include "tree_builder.h"

namespace lyravox::test {
namespace {

// One list, three texts. TDB text marks a descending column with "-" inside "${...}", separated by
// ", ". SQL text uses brackets and DESC. Index text uses "{...}" joined by "," with no space. An
// index command given the same specifications must produce that same index text.
TEST(SortSpecification, TextsOfTheOrder) {
  struct Case {
    std::vector<std::pair<std::u16string, bool>> columns;
    std::u16string tdb, sql, index;
  };
  // Names containing "]" switch to double quotes, with an inner quote doubled. An empty list gives
  // three empty texts.
  const Case cases[] = {
      {{{u"NEV", false}, {u"SZUL_EV", true}}, u"-${NEV}, ${SZUL_EV}", u"[NEV] DESC, [SZUL_EV]", u"-{NEV},{SZUL_EV}"},
      {{{u"NEV", true}}, u"${NEV}", u"[NEV]", u"{NEV}"},
      {{{u"Data.NEV", true}, {u"2", false}}, u"${Data.NEV}, -${2}", u"[Data.NEV], [2] DESC", u"{Data.NEV},-{2}"},
      // A name with "]" cannot stand in brackets.
      {{{u"a]b", true}, {u"c]\"d", false}}, u"${a]b}, -${c]\"d}", u"\"a]b\", \"c]\"\"d\" DESC", u"{a]b},-{c]\"d}"},
      {{}, u"", u"", u""},
  };
  for (const Case& c : cases) {
    TTdbSqlSortSpecificationList list;
    // The index command receives copies of the same column and direction pairs, so both must
    // serialise identically.
    TTdbSqlCreateIndexCommand index(nullptr, u"IX", false);
    for (const auto& [column, asc] : c.columns) {
      list.AddSortSpecification(column, asc);
      index.AddSortSpecification(std::make_unique<TTdbSqlSortSpecification>(column, asc));
    }
    SCOPED_TRACE(Text(c.tdb));
    EXPECT_EQ(list.GetTdbText(), c.tdb);
    EXPECT_EQ(list.GetSqlText(), c.sql);
    EXPECT_EQ(list.GetIndexText(), c.index);
    EXPECT_EQ(index.TdbIndexExpression(), c.index);
  }
}

// A name changes only when it is the alias, compared without regard to case, followed by a dot.
// Longer or shorter prefixes, the bare alias, a trailing dot and a column number stay as they are.
// The direction flag is never touched.
TEST(SortSpecification, AnAliasQualifiedNameTakesTheInternalName) {
  struct Case {
    std::u16string column, expected;
  };
  const Case cases[] = {
      {u"Data.NEV", u"X.NEV"},
      // Aliases are compared as identifiers are.
      {u"DATA.NEV", u"X.NEV"},
      {u"NEV", u"NEV"},
      {u"Database.NEV", u"Database.NEV"},
      {u"Dat.NEV", u"Dat.NEV"},
      {u"Data", u"Data"},
      {u"Data.", u"Data."},
      {u"1", u"1"},
  };
  for (const Case& c : cases) {
    TTdbSqlSortSpecification specification(c.column, false);
    specification.ReplaceAlias(u"Data", u"X");
    EXPECT_EQ(specification.ColumnNameOrIdx(), c.expected) << Text(c.column);
    EXPECT_FALSE(specification.Asc());
  }
}

}  // namespace
}  // namespace lyravox::test
