// Table, alias and internal name lists: one quoted name per table, through joins,
// FROM lists and set operations; a command that is no query names its own table.

#include <gtest/gtest.h>

#include <functional>

#include "sql/tree/delete_command.h"
#include "sql/tree/name_lists.h"
#include "tree_builder.h"

namespace lyravox::test {
namespace {

// Each case gives the expected TableList and AliasList texts: every name is double-quoted and the
// names are joined by commas with no spaces.
TEST(NameLists, QueriesNameEveryTableInOrder) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TTdbSqlQuery>()> build;
    const char* tables;
    const char* aliases;
  };
  // A table with no alias appears under its own name in the alias list.
  const Case cases[] = {
      {"one table", [] { return Query(Select().Star().From(u"T_Szerzo")); }, R"("T_Szerzo")", R"("T_Szerzo")"},
      {"alias", [] { return Query(Select().Star().From(u"T_Szerzo", u"Data")); }, R"("T_Szerzo")", R"("Data")"},
      {"FROM list", [] { return Query(Select().Star().From(u"a", u"x").From(u"b")); }, R"("a","b")", R"("x","b")"},
      {"joins nest to the left",
       [] {
         // Here the left outer join's left side is itself a cross join, and the tables still come
         // out left to right as a, b, c, with b's alias y.
         return Query(Select().Star().From(Join(TTdbJoinType::tjtLeftOuterJoin,
                                                Join(TTdbJoinType::tjtCrossJoin, Ref(u"a"), Ref(u"b", u"y")),
                                                Ref(u"c"), Eq(u"x", u"1"))));
       },
       R"("a","b","c")", R"("a","y","c")"},
      {"set operations",
       [] {
         // The right operand is an INTERSECT of TABLE b and a parenthesised select over c and d,
         // so names are collected through set operations and parentheses.
         return Query(SetOp(Select().Star().From(u"a"), true,
                            Intersect(Table(u"b", u"y"), Paren(Expr(Select().Star().From(u"c").From(u"d"))))));
       },
       R"("a","b","c","d")", R"("a","y","c","d")"},
      {"a name with a quote", [] { return Query(Table(u"say \"hi\"")); }, R"("say ""hi""")", R"("say ""hi""")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TTdbSqlQuery> query = c.build();
    EXPECT_EQ(Text(query->TableList()), c.tables);
    EXPECT_EQ(Text(query->AliasList()), c.aliases);
    // Until the statement registers them, tables are known by their names.
    EXPECT_EQ(Text(query->InternalNameList()), c.tables);
  }
}

TEST(NameLists, InternalNamesOnceRegistered) {
  auto query = Query(SetOp(Select().Star().From(u"a").From(u"b"), false, Expr(Table(u"c"))));
  TTdbSqlSelectExpression& select = dynamic_cast<TTdbSqlSelectExpression&>(query->TableExpression().TableTerm().TablePrimitive());
  // Index 1 is b, the second FROM entry; a, which has no internal name, keeps its table name in
  // the list.
  select.TableReferences()[1].SetInternalName(u"B_1");
  query->TableExpression().TableExpression()->TableTerm().TablePrimitive().SetInternalName(u"C_1");
  EXPECT_EQ(Text(query->InternalNameList()), R"("a","B_1","C_1")");
}

TEST(NameLists, OtherCommandsNameTheirTable) {
  TTdbSqlDeleteCommand command(nullptr);
  command.SetTableName(u"T_Szerzo");
  EXPECT_EQ(Text(command.TableList()), R"("T_Szerzo")");
  // A delete command has no alias, so its alias list is one empty quoted name.
  EXPECT_EQ(Text(command.AliasList()), R"("")");
}

}  // namespace
}  // namespace lyravox::test
