// The plan of a SELECT block: its FROM items as nested loops, each join with its ON
// condition, the items after the first joined by CROSS JOIN, the WHERE condition
// tested on every combination.

#include "sql/expressions/sql_catalog.h"
#include "sql/plan/execution_plan.h"
#include "sql/results/result_set.h"
#include "sql/statements/query.h"
#include "sql/tree/select_expression.h"
#include "sql/tree/table_reference.h"

namespace lyravox {

namespace {

void AddItem(TTdbQueryExecutionPlan& plan, TTdbSqlCatalog& catalog, const TTdbSqlTableReference& reference) {
  if (!reference.IsJoinedTable()) {
    plan.AddRelation(catalog.FindRltnIdx(reference.GetInternalName()));
    return;
  }
  AddItem(plan, catalog, *reference.Left());
  AddItem(plan, catalog, *reference.Right());
  plan.AddOperator(reference.JoinType(), reference.JoinCondition());
}

}  // namespace

void TTdbQuery::BuildPlan(TTdbSqlSelectExpression& select, TTdbResultSet& resultSet) {
  auto plan = std::make_unique<TTdbQueryExecutionPlan>(Catalog());
  plan->BeginBuild(*GetContext());
  const TTdbSqlTableReferenceList& items = select.TableReferences();
  for (int i = 0; i < items.Count(); ++i) {
    AddItem(*plan, Catalog(), items[i]);
    if (i > 0) plan->AddOperator(TTdbJoinType::tjtCrossJoin, nullptr);
  }
  plan->EndBuild();
  plan->SetSearchCondition(select.SearchCondition());
  plan->SetOnNeedOuterReferences([this](TTdbQueryExecutionPlan&) { SqlQuery().UpdateOuterReferences(); });
  resultSet.SetQueryExecutionPlan(std::move(plan));
}

}  // namespace lyravox
