// Clone copies the whole tree: the copy reads the same, and changing either one leaves
// the other as it was.

#include <gtest/gtest.h>

#include <functional>

#include "sql/expressions/sql_column_definition.h"
#include "sql/tree/alter_table_command.h"
#include "sql/tree/create_table_command.h"
#include "sql/tree/delete_command.h"
#include "sql/tree/index_commands.h"
#include "sql/tree/insert_command.h"
#include "sql/tree/sub_query_comparison.h"
#include "sql/tree/update_command.h"
#include "tree_builder.h"

namespace lyravox::test {
namespace {

// A query with a join, every clause, a sub-query and a set operation.
std::unique_ptr<TTdbSqlQuery> RichQuery() {
  // The IN sub-query owns a whole query of its own, so a shallow copy would leave the two trees
  // sharing it.
  auto sub = TTdbSqlSubQueryComparison::CreateIn(Col(u"D.NEV"), Query(Select().Column(u"SZERZO").From(u"T_Mu")));
  // The WHERE condition is the IN test followed by D.SZUL_EV < 1900, nested as a boolean term and
  // then a further search condition.
  auto where = std::make_unique<TTdbSearchCondition>(
      std::make_unique<TTdbBooleanTerm>(std::move(sub)), std::make_unique<TTdbSearchCondition>(
                                                             TTdbBooleanFactor::CreateComparison(
                                                                 Col(u"D.SZUL_EV"), TTdbComparisonOperator::tcoLess,
                                                                 Num(u"1900"))));
  // TOP, an aliased column, M.*, a left outer join with an ON condition, GROUP BY and HAVING give
  // every clause a node that Clone must copy.
  auto select = Select()
                    .Top(10)
                    .Column(u"D.NEV", u"Nev")
                    .StarOf(u"M")
                    .From(Join(TTdbJoinType::tjtLeftOuterJoin, Ref(u"T_Szerzo", u"D"), Ref(u"T_Mu", u"M"),
                               Cond(Col(u"D.NEV"), TTdbComparisonOperator::tcoEqual, Col(u"M.SZERZO"))))
                    .Where(std::move(where))
                    .GroupBy(u"D.NEV")
                    .Having(Eq(u"D.ELH_EV", u"1849"))
                    .Build();
  // The set operation gives the query a right operand that is a table expression of its own,
  // reached below through TableExpression()->TableExpression().
  auto query = Query(SetOp(std::move(select), true, Expr(Table(u"T_Regi", u"D")), true, TTdbNameList{u"NEV"}));
  // A false second argument sorts descending, as the alias test's "-${X.NEV}" shows, so the text
  // carries a sort list too.
  query->SortSpecificationList().AddSortSpecification(u"D.NEV", false);
  return query;
}

TEST(Clone, AQueryIsCopiedWhole) {
  std::unique_ptr<TTdbSqlQuery> original = RichQuery();
  // The text is captured before cloning, so every later comparison is against the untouched
  // original.
  const std::u16string text = original->SqlText();
  std::unique_ptr<TTdbSqlCommand> copy = original->Clone();
  // Clone returns the base command type, so the cast checks that the copy keeps the query's own
  // type.
  ASSERT_NE(dynamic_cast<TTdbSqlQuery*>(copy.get()), nullptr);
  EXPECT_EQ(copy->SqlText(), text);

  // Changing every part of the original reaches none of the copy.
  TTdbSqlSelectExpression& select =
      dynamic_cast<TTdbSqlSelectExpression&>(original->TableExpression().TableTerm().TablePrimitive());
  // Setting internal names on both join sides and on the right operand, then calling
  // ReplaceAliases, rewrites the original's qualified names in place.
  select.TableReferences()[0].Left()->SetInternalName(u"X");
  select.TableReferences()[0].Right()->SetInternalName(u"Y");
  original->TableExpression().TableExpression()->TableTerm().TablePrimitive().SetInternalName(u"Z");
  original->ReplaceAliases();
  // Dropping TOP and removing a select element change the select list that the copy must not
  // share.
  select.SetTopCount(0);
  select.RemoveSelectElement(1);
  // Optimize may restructure the original; the check below shows that none of these changes
  // reached the copy.
  original->Optimize();
  EXPECT_NE(original->SqlText(), text);
  EXPECT_EQ(copy->SqlText(), text);

  // And the other way round.
  std::unique_ptr<TTdbSqlCommand> second = copy->Clone();
  // The copy's sort list is cleared only after the second clone is taken, so the second clone must
  // hold a list of its own.
  dynamic_cast<TTdbSqlQuery&>(*copy).SortSpecificationList().Clear();
  EXPECT_EQ(second->SqlText(), text);
}

TEST(Clone, EveryCommandReadsTheSameAfterCopying) {
  // Each entry is a function, so every pass of the loop builds a fresh original with all the parts
  // that kind of command can hold.
  const std::function<std::unique_ptr<TTdbSqlCommand>()> builds[] = {
      [] { return RichQuery(); },
      [] {
        auto command = std::make_unique<TTdbSqlDeleteCommand>(nullptr);
        command->SetTableName(u"T");
        command->SetSearchCondition(Eq(u"x", u"1"));
        return command;
      },
      [] {
        auto command = std::make_unique<TTdbSqlInsertCommand>(nullptr);
        command->SetTableName(u"T");
        command->AddColumn(Col(u"x"));
        command->SetSourceQuery(RichQuery());
        return command;
      },
      [] {
        auto command = std::make_unique<TTdbSqlUpdateCommand>(nullptr);
        command->SetTableName(u"T");
        command->AddColumn(Col(u"x"));
        command->AddExpression(Num(u"1"));
        command->AddColumn(Col(u"y"));
        command->AddSubQuery(RichQuery());
        return command;
      },
      [] {
        auto command = std::make_unique<TTdbSqlCreateTableCommand>(nullptr);
        command->SetTableName(u"T");
        command->AddColumnDefinition(std::make_unique<TTdbSqlColumnDefinition>(u"x", TTdbSqlType::sqlInteger));
        auto key = std::make_unique<TTdbCandidateKeyDef>(u"PK", true);
        key->AddColumnName(u"x");
        command->AddCandidateKey(std::move(key));
        command->AddCheck(std::make_unique<TTdbSqlCheckConstraint>(u"C", Eq(u"x", u"1")));
        return command;
      },
      [] {
        auto command = std::make_unique<TTdbSqlAlterTableCommand>(nullptr);
        command->SetTableName(u"T");
        command->AddColumnName(u"y");
        // An alter entry with a name but a null definition, and one with an empty name but a
        // definition, check that Clone copies either half alone.
        command->AddColumnDefinition(nullptr);
        command->AddColumnName(u"");
        command->AddColumnDefinition(std::make_unique<TTdbSqlColumnDefinition>(u"z", TTdbSqlType::sqlDate));
        return command;
      },
      [] {
        auto command = std::make_unique<TTdbSqlCreateIndexCommand>(nullptr, u"IX", false);
        command->SetTableName(u"T");
        command->AddSortSpecification(std::make_unique<TTdbSqlSortSpecification>(u"x", false));
        return command;
      },
      [] {
        auto command = std::make_unique<TTdbSqlDropCommand>(nullptr, u"IX", true);
        command->SetTableName(u"T");
        return command;
      },
  };
  for (const auto& build : builds) {
    std::unique_ptr<TTdbSqlCommand> original = build();
    std::unique_ptr<TTdbSqlCommand> copy = original->Clone();
    // Both sides are dereferenced, so typeid compares the most-derived types of the copy and the
    // original.
    EXPECT_EQ(typeid(*copy), typeid(*original));
    EXPECT_EQ(Text(copy->SqlText()), Text(original->SqlText()));
    // The original is destroyed before the copy is read again; if the copy pointed into the
    // original's nodes, SqlText would read freed memory.
    original.reset();
    // The copy owns all it refers to.
    EXPECT_FALSE(copy->SqlText().empty());
  }
}

// The sub-queries of a copied data command belong to the copy.
TEST(Clone, SubQueriesOfACopyHaveTheCopyAsParent) {
  // AddSubQuery and SetSourceQuery make the added query's parent the command that receives it, as
  // the two checks below confirm.
  TTdbSqlUpdateCommand update(nullptr);
  update.SetTableName(u"T");
  update.AddColumn(Col(u"y"));
  update.AddSubQuery(RichQuery());
  TTdbSqlInsertCommand insert(nullptr);
  insert.SetTableName(u"T");
  insert.SetSourceQuery(RichQuery());
  EXPECT_EQ(update.SubQuery(0)->ParentCommand(), &update);
  EXPECT_EQ(insert.SourceQuery()->ParentCommand(), &insert);
  auto updateCopy = update.Clone();
  auto insertCopy = insert.Clone();
  // The originals are still alive here, so these checks tell a copy whose parent was moved over
  // apart from one still pointing back at the source command.
  EXPECT_EQ(dynamic_cast<TTdbSqlUpdateCommand&>(*updateCopy).SubQuery(0)->ParentCommand(), updateCopy.get());
  EXPECT_EQ(dynamic_cast<TTdbSqlInsertCommand&>(*insertCopy).SourceQuery()->ParentCommand(), insertCopy.get());
}

}  // namespace
}  // namespace lyravox::test
