// The catalog as SQL sees it: through TTdbSqlCatalog alone, a statement reaches the
// session's services and decimal character and finds the open relations; commands find
// their tables and columns there, and a query binds the outer references of its
// sub-queries to its relations' current rows.

#include <gtest/gtest.h>

#include "platform/text/utf16.h"
#include "session_fixture.h"
#include "sql/expressions/sql_catalog.h"
#include "sql/expressions/sql_errors.h"
#include "sql/tree/delete_command.h"
#include "sql/tree/query.h"
#include "sql/tree/select_expression.h"
#include "sql/expressions/relation_context.h"
#include "sql/expressions/simple_factor.h"
#include "sql/expressions/std_function.h"
#include "sql/tree/table_simple_primitive.h"
#include "sql/tree/visitors.h"

namespace lyravox::test {
namespace {

// Checks that a session's TTdbCatalog, used only through its TTdbSqlCatalog view, serves SQL
// statements. Through that view a statement gets the session's services, decimal character and
// open relations, and matches table names by their standard form, and commands use it to find
// their tables and column types. OpenAuthors makes T_Szerzo, opens a session on the container and
// opens the table into slot 1. QueryOf builds the SELECT or TABLE query trees that the tests run
// against that catalog. The later tests bind a sub-query's outer references to the current row of
// the slot's accessor, and run aggregate functions over a group of rows.
class CatalogForSql : public SessionTest {
protected:
  // T_Szerzo with rows open in slot 1 of a session on the container.
  TTdbCatalog& OpenAuthors(int rows) {
    MakeTable(true, u"T_Szerzo.tdbt", rows);
    FSession = OpenSession(3, ContainerPath());
    TTdbCatalog& catalog = FSession->Catalog();
    // The table has to land in slot 1, because the relation contexts, outer references and
    // GetAccessor(1) calls below all use that index.
    EXPECT_EQ(catalog.OpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false, false), 1) << LastError(*FSession);
    return catalog;
  }
  // SELECT * FROM table [alias], or TABLE table.
  static std::unique_ptr<TTdbSqlQuery> QueryOf(TTdbSqlCatalog& catalog, std::u16string table, std::u16string alias,
                                               bool select = true) {
    // Both branches produce a table primitive, so the query-building steps that follow serve both
    // the SELECT and the TABLE form.
    std::unique_ptr<TTdbSqlTablePrimitive> primitive;
    if (select) {
      auto block = std::make_unique<TTdbSqlSelectExpression>(&catalog);
      block->AddSelectElement(std::make_unique<TTdbSqlSelectElement>());
      block->AddTableReference(std::make_unique<TTdbSqlTableReference>(std::move(table), std::move(alias)));
      primitive = std::move(block);
    } else {
      primitive = std::make_unique<TTdbSqlTableSimplePrimitive>(std::move(table), std::move(alias));
    }
    // The query keeps a pointer to the catalog, so the catalog must outlive the query that is
    // returned.
    auto query = std::make_unique<TTdbSqlQuery>(&catalog);
    query->SetTableExpression(
        std::make_unique<TTdbSqlTableExpression>(std::make_unique<TTdbSqlTableTerm>(std::move(primitive))));
    return query;
  }

  std::unique_ptr<TTdbLocalSession> FSession;
};

TEST_F(CatalogForSql, FindsTheSessionsRelationsByNameAndIndex) {
  MakeTable(true, u"T_Szerzo.tdbt", 2);
  auto session = OpenSession(3, ContainerPath());
  TTdbCatalog& catalog = session->Catalog();
  ASSERT_EQ(catalog.OpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false, false), 1) << LastError(*session);
  // Binding the catalog to a const TTdbSqlCatalog reference means every check below goes through
  // the SQL view alone.
  const TTdbSqlCatalog& sql = catalog;

  // Compared by address: the view must give back the session's own services object.
  EXPECT_EQ(&sql.Services(), &session->Services());
  TTdbRelation* relation = sql.FindRelation(u"T_Szerzo");
  ASSERT_NE(relation, nullptr);
  EXPECT_EQ(relation, catalog.GetRelation(1));
  EXPECT_EQ(relation->RecordCount(), 2);
  // The extension is dropped before the lookup, so both spellings find slot 1.
  EXPECT_EQ(sql.FindRelation(u"T_Szerzo.tdbt"), relation);
  EXPECT_EQ(sql.GetRelation(1), relation);
  // A name or slot nothing is open under.
  EXPECT_EQ(sql.FindRelation(u"T_Konyv"), nullptr);
  // Slot 2 is free and slot 0 lies below the first slot, so both return null.
  EXPECT_EQ(sql.GetRelation(2), nullptr);
  EXPECT_EQ(sql.GetRelation(0), nullptr);

  // Setting the character twice shows that the view reads its current value on each call.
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
  // Paths, either slash and the extension are stripped from both names. The remainder is compared
  // exactly, including case.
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
  // No database is opened, because comparing names needs only the catalog.
  auto session = NewSession(4);
  const TTdbSqlCatalog& sql = session->Catalog();
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name1) + " / " + Utf16ToUtf8(c.name2));
    EXPECT_EQ(sql.NamesSameTable(c.name1, c.name2), c.same);
    // Each pair is checked in both orders, so the comparison has to be symmetric.
    EXPECT_EQ(sql.NamesSameTable(c.name2, c.name1), c.same);
  }
}

TEST_F(CatalogForSql, CommandsKnowTheTablesTheyUse) {
  TTdbCatalog& catalog = OpenAuthors(1);
  auto select = QueryOf(catalog, u"T_Szerzo", u"Data");
  // The lexicon's listing becomes TABLE T_Szerzo, and still uses it.
  auto optimized = QueryOf(catalog, u"T_Szerzo", u"Data");
  // Asserting IsTrivial makes sure the rewritten TABLE form is the case under test.
  optimized->Optimize();
  ASSERT_TRUE(optimized->TableExpression().IsTrivial());
  auto table = QueryOf(catalog, u"T_Szerzo", u"", false);
  TTdbSqlDeleteCommand remove(&catalog);
  remove.SetTableName(u"T_Szerzo");

  struct Case {
    std::u16string_view name;
    bool used;
  };
  // A bare "Szerzo" is not a match: the name has to equal the standard name in full.
  const Case cases[] = {
      {u"T_Szerzo", true}, {u"T_Szerzo.tdbt", true}, {u"T_Mu", false}, {u"Szerzo", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    for (const TTdbSqlCommand* command : {static_cast<TTdbSqlCommand*>(select.get()),
                                          static_cast<TTdbSqlCommand*>(optimized.get()),
                                          static_cast<TTdbSqlCommand*>(table.get()), static_cast<TTdbSqlCommand*>(&remove)}) {
      // SqlText is printed on failure to show which of the four commands failed.
      EXPECT_EQ(command->UsesTable(c.name), c.used) << Utf16ToUtf8(command->SqlText());
    }
  }
  // A query's aliases name its tables too.
  EXPECT_TRUE(select->UsesTable(u"Data"));
  // The delete command has no alias, so "Data" names nothing of it.
  EXPECT_FALSE(remove.UsesTable(u"Data"));
}

TEST_F(CatalogForSql, ColumnTypesOfACommandsTables) {
  TTdbCatalog& catalog = OpenAuthors(1);
  auto query = QueryOf(catalog, u"T_Szerzo", u"Data");
  TTdbSqlDeleteCommand remove(&catalog);
  remove.SetTableName(u"T_Szerzo");
  struct Case {
    std::u16string_view column;
    // -2: not found.
    TdbColumnType query, remove;
  };
  using namespace TdbColumnTypes;
  // Column names match without regard to case and may be wrapped in braces or qualified by their
  // table. The alias Data exists only in the query, so the delete command reports -2 for it.
  const Case cases[] = {
      {u"NEV", AnsiString, AnsiString},
      {u"nev", AnsiString, AnsiString},
      {u"{LEIRAS}", Memo, Memo},
      {u"T_Szerzo.FOTO", Blob, Blob},
      {u"{Data.SZUL_EV}", AnsiString, -2},
      {u"Data.NINCS", -2, -2},
      {u"T_Mu.NEV", -2, -2},
      {u"NINCS", -2, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.column));
    const std::pair<const TTdbSqlCommand*, TdbColumnType> commands[] = {{query.get(), c.query}, {&remove, c.remove}};
    for (const auto& [command, expected] : commands) {
      // The type starts at -2, so a failed lookup that leaves it untouched still compares equal to
      // an expected -2.
      TdbColumnType type = -2;
      // The boolean result must be true exactly when a type is expected.
      EXPECT_EQ(command->GetTdbColumnType(c.column, type), expected != -2);
      EXPECT_EQ(type, expected);
    }
  }
}

TEST_F(CatalogForSql, OuterReferencesCarryTheCurrentRowIntoTheSubQuery) {
  TTdbCatalog& catalog = OpenAuthors(3);
  // The context maps the name T_Szerzo to the default accessor of slot 1, from which the outer
  // reference reads the current row.
  TTdbSqlRelationContext context(catalog);
  context.Add(u"T_Szerzo", *catalog.GetAccessor(1));
  TTdbSqlVariableList variables;
  // A parameter of the statement that has the column's name.
  variables.FindOrAdd(u"NEV");
  auto outer = QueryOf(catalog, u"T_Szerzo", u"");
  outer->SetContext(&context, &variables);
  auto sub = QueryOf(catalog, u"T_Mu", u"");
  int recalculations = 0;
  sub->SetOnRecalc([&](TTdbSqlQuery&) { ++recalculations; });

  TTdbSqlVariable* variable = nullptr;
  ASSERT_TRUE(outer->CheckForOuterReference(*sub, u"NEV", variable));
  ASSERT_NE(variable, nullptr);
  EXPECT_NE(variable, variables.Find(u"NEV"));
  EXPECT_EQ(variable->Name(), u"NEV#2");
  ASSERT_NE(variable->DataType(), nullptr);
  EXPECT_EQ(variable->DataType()->ColumnType(), TdbColumnTypes::AnsiString);
  // The same column again: the same variable.
  TTdbSqlVariable* again = nullptr;
  // The qualified name resolves to the same column, so no second reference is added and the list
  // keeps one entry.
  ASSERT_TRUE(outer->CheckForOuterReference(*sub, u"T_Szerzo.NEV", again));
  EXPECT_EQ(again, variable);
  ASSERT_EQ(outer->OuterReferences().size(), 1U);
  // Field 1 of relation 1 is NEV, the same field that accessor.GetAsString(1) reads.
  EXPECT_EQ(outer->OuterReferences()[0].FRltnIdx, 1);
  EXPECT_EQ(outer->OuterReferences()[0].FFieldNo, 1);
  // Not a column of the query's relations; not a query.
  TTdbSqlVariable* none = nullptr;
  // CIM is not a column of T_Szerzo, so it is not an outer reference.
  EXPECT_FALSE(outer->CheckForOuterReference(*sub, u"CIM", none));
  TTdbSqlDeleteCommand remove(&catalog);
  remove.SetTableName(u"T_Szerzo");
  // A delete command is not a query, so it binds nothing and leaves the out-parameter null.
  EXPECT_FALSE(remove.CheckForOuterReference(*sub, u"NEV", none));
  EXPECT_EQ(none, nullptr);

  TTdbAccessor& accessor = *catalog.GetAccessor(1);
  auto currentName = [&] {
    std::u16string name;
    accessor.GetAsString(1, name);
    return name;
  };
  // Computing once first clears MustRecalc, so the later checks see only what
  // UpdateOuterReferences sets.
  sub->Recalc();
  ASSERT_FALSE(sub->MustRecalc());
  ASSERT_EQ(accessor.First(), 0);
  // Copying the first row's name into the variable marks the sub-query stale.
  outer->UpdateOuterReferences();
  EXPECT_TRUE(sub->MustRecalc());
  EXPECT_EQ(variable->DataType()->GetWideString(variable->Value()), currentName());
  sub->Recalc();
  // The same row: nothing to compute again.
  outer->UpdateOuterReferences();
  EXPECT_FALSE(sub->MustRecalc());
  ASSERT_EQ(accessor.Next(), 0);
  outer->UpdateOuterReferences();
  EXPECT_TRUE(sub->MustRecalc());
  EXPECT_EQ(variable->DataType()->GetWideString(variable->Value()), currentName());
  sub->Recalc();
  // A value the collation takes for equal is still another value.
  const std::u16string name = currentName();
  TTdbDataValue lower;
  // The first character is replaced with "í". After the assignment, UpdateOuterReferences has to
  // see a difference, restore the row's exact name and mark the sub-query stale.
  variable->DataType()->SetWideString(lower, u"í" + name.substr(1));
  variable->Assign(lower, *variable->DataType());
  outer->UpdateOuterReferences();
  EXPECT_TRUE(sub->MustRecalc());
  EXPECT_EQ(variable->DataType()->GetWideString(variable->Value()), name);
  EXPECT_EQ(recalculations, 3);
}

// The function nodes the visitor collects run a query's aggregates over the rows of a
// group.
TEST_F(CatalogForSql, AggregatesAddUpTheRowsOfAGroup) {
  TTdbCatalog& catalog = OpenAuthors(3);
  TTdbSqlRelationContext context(catalog);
  context.Add(u"T_Szerzo", *catalog.GetAccessor(1));
  // Builds COUNT(NEV) or MAX(NEV) as a function factor over the column NEV.
  auto aggregate = [](TFunctionId id) {
    auto function = std::make_unique<TSqlStdFunction>(id);
    function->AddArgument(TTdbExpression::CreateColumn(u"NEV"));
    return std::make_unique<TTdbExpression>(TTdbSimpleFactor::CreateFunction(std::move(function)));
  };
  auto select = std::make_unique<TTdbSqlSelectExpression>(&catalog);
  select->AddSelectElement(std::make_unique<TTdbSqlSelectElement>(aggregate(TFunctionId::fnCount)));
  select->AddSelectElement(std::make_unique<TTdbSqlSelectElement>(aggregate(TFunctionId::fnMax)));
  select->AddTableReference(std::make_unique<TTdbSqlTableReference>(u"T_Szerzo", u""));
  // A reference to the block is kept before ownership of select moves into the query.
  TTdbSqlSelectExpression& block = *select;
  TTdbSqlQuery query(&catalog);
  query.SetTableExpression(std::make_unique<TTdbSqlTableExpression>(std::make_unique<TTdbSqlTableTerm>(std::move(select))));
  // The block counts as aggregated because its select elements are aggregate functions.
  ASSERT_TRUE(block.IsAggregated());
  TTdbExpression& count = *block.SelectElement(0).ScalarExpression();
  TTdbExpression& max = *block.SelectElement(1).ScalarExpression();
  // Prepare binds NEV to the context's accessor for slot 1 before anything is computed.
  count.Prepare(context);
  max.Prepare(context);

  TTdbAccessor& accessor = *catalog.GetAccessor(1);
  auto group = [&](int rows) {
    // The functions are collected fresh for each group by walking the query tree, and exactly the
    // two aggregates must be found.
    TTdbCollectFunctionsVisitor functions;
    query.TraverseDepthFirst(functions);
    ASSERT_EQ(functions.Functions().size(), 2u);
    // Resetting first lets group(1) after group(3) count 1 rather than 4.
    for (TTdbFunction* function : functions.Functions()) function->ResetAggregations();
    TTdbRltnIdxSet read;
    ASSERT_EQ(accessor.First(), 0);
    for (int row = 0; row < rows; ++row) {
      for (TTdbFunction* function : functions.Functions()) function->CalcAggregations(read);
      if (row + 1 < rows) {
        ASSERT_EQ(accessor.Next(), 0);
      }
    }
    // CalcAggregations records relation 1 in the set of relations it read.
    EXPECT_TRUE(read.test(1));
    count.Calculate();
    max.Calculate();
  };
  group(3);
  EXPECT_EQ(count.DataType()->GetInteger(count.Value()), 3);
  // The rows' names grow with their numbers: the last row's is the greatest.
  std::u16string last;
  ASSERT_EQ(accessor.GetAsString(1, last), 1);
  EXPECT_EQ(Utf16ToUtf8(max.DataType()->GetWideString(max.Value())), Utf16ToUtf8(last));
  // A group of only the first row.
  group(1);
  EXPECT_EQ(count.DataType()->GetInteger(count.Value()), 1);
}

// A result nobody can compute is never taken as computed.
TEST(QueryResult, RecalcWithoutAWayToComputeIsAnError) {
  // A query with a null catalog has no way to produce its result.
  TTdbSqlQuery query(nullptr);
  ASSERT_TRUE(query.MustRecalc());
  // The failed Recalc throws ESqlCommand and leaves the query still marked for recalculation.
  EXPECT_THROW(query.Recalc(), ESqlCommand);
  EXPECT_TRUE(query.MustRecalc());
}

}  // namespace
}  // namespace lyravox::test
