/*
 * Runs a prepared query command: preparation finishes the tree's conditions and gives a single
 * SELECT block its plan, execution computes the result relation again, and Unprepare frees it.
 * Recalculate is attached to the tree's recalculation event on construction and in TreeRestored,
 * and detached in the destructor after Unprepare. Simple queries work on FResultSet; grouping ones
 * compute FIntermediateResultSet and then write their groups into FResultSet.
 */
#include "sql/statements/query.h"

#include "sql/expressions/sql_catalog.h"
#include "sql/results/result_set.h"
#include "sql/statements/command_list.h"
#include "sql/statements/statement_errors.h"
#include "sql/tree/select_expression.h"
#include "sql/tree/table_expression.h"
#include "sql/tree/visitors.h"
#include "tables/errors/services.h"
#include "tables/relations/relation.h"

namespace lyravox {

namespace {

// What preparing the tree's conditions answers when it raises an engine error, and any
// other exception.
constexpr int16_t kConditionsFailed = -64;
constexpr int16_t kConditionsFailedUnexpectedly = -102;

}  // namespace

TTdbQuery::TTdbQuery(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand)
    : TTdbDmlCommand(catalog, std::move(sqlCommand)) {
  TreeRestored();
}

TTdbQuery::~TTdbQuery() {
  Unprepare();
  SqlQuery().SetOnRecalc({});
}

void TTdbQuery::TreeRestored() {
  SqlQuery().SetOnRecalc([this](TTdbSqlQuery&) { Recalculate(); });
}

TTdbSqlQuery& TTdbQuery::SqlQuery() const noexcept { return static_cast<TTdbSqlQuery&>(SqlCommand()); }

TTdbSqlContext* TTdbQuery::GetAccessors() const { return GetContext(); }

int16_t TTdbQuery::PrepareExecution() {
  try {
    // Conditions are prepared before the base preparation. An engine error is recorded as the last
    // error and gives kConditionsFailed, anything else gives kConditionsFailedUnexpectedly, and no
    // plan is built in either case.
    SqlQuery().PreparePhase2(*GetContext(), 0, OuterReferenceCallback());
    if (const int16_t result = TTdbDmlCommand::PrepareExecution(); result < 0) return result;
  } catch (const ETdbEngine& error) {
    Catalog().Services().SetLastError(error);
    return kConditionsFailed;
  } catch (...) {
    RecordException(std::current_exception());
    return kConditionsFailedUnexpectedly;
  }
  try {
    TTdbSqlSelectExpression* select = SqlQuery().TableExpression().SingleSelect();
    // The plan goes on the relation that reads the FROM list: the result set for a simple block,
    // the intermediate one for a grouping block.
    if (select != nullptr && FQueryType == tqtSimple) BuildPlan(*select, *ResultSetOf(FResultSet));
    if (select != nullptr && FQueryType == tqtGrouping) BuildPlan(*select, *ResultSetOf(FIntermediateResultSet));
    return 0;
  } catch (...) {
    return RecordException(std::current_exception());
  }
}

void TTdbQuery::UpdateParameterValues(const TTdbSqlVariableList& parameters) {
  TTdbDmlCommand::UpdateParameterValues(parameters);
  for (TTdbRltnIdx rltnIdx : {FResultSet, FIntermediateResultSet}) {
    if (TTdbResultSet* resultSet = ResultSetOf(rltnIdx)) resultSet->UpdateVariableValues(parameters);
  }
}

int32_t TTdbQuery::Execute() {
  if (HasSubCommands()) {
    // Split-off sub-commands run first; a negative answer stops the query.
    if (const int32_t result = SubCommands().Execute(); result < 0) return result;
  }
  int32_t result = 0;
  try {
    TTdbSqlSelectExpression* select = SqlQuery().TableExpression().SingleSelect();
    if (!SqlQuery().IsPrimitiveQuery()) {
      result = ExecuteSetOperation();
    } else if (select != nullptr) {
      if (TTdbSearchCondition* where = select->SearchCondition()) {
        TTdbFulltextVisitor fulltext;
        where->TraverseDepthFirst(fulltext);
      }
      TTdbResultSet& rows = *ResultSetOf(FQueryType == tqtSimple ? FResultSet : FIntermediateResultSet);
      result = rows.Recalc();
      // On failure the files are closed. On success a grouping block fills the group table, by
      // aggregating or, for DISTINCT alone, by copying.
      if (result < 0) {
        rows.CloseFiles();
      } else if (FQueryType == tqtGrouping) {
        result = select->IsAggregated() ? ExecuteGrouping(*select) : ExecuteDistinct(*select);
      }
    } else if (TTdbResultSet* keySet = ResultSetOf(FResultSet); keySet != nullptr && !keySet->Active()) {
      result = keySet->Recalc();
      if (result < 0) keySet->CloseFiles();
    }
    if (result >= 0) Catalog().CheckFiles(FResultSet);
  } catch (...) {
    result = RecordException(std::current_exception());
  }
  // Non-negative counts are answered as 0.
  return result < 0 ? result : 0;
}

void TTdbQuery::Unprepare() {
  FIntermediateAccessor.reset();
  // Fields return to their unprepared values before the base class unprepares.
  if (FIntermediateResultSet > 0) Catalog().TryCloseRelation(FIntermediateResultSet, true, true);
  FIntermediateResultSet = 0;
  FResultAccessor.reset();
  FResultSet = 0;
  FLiveResultIndexNo = kNoResultIndex;
  FQueryType = tqtDirect;
  TTdbDmlCommand::Unprepare();
  Catalog().CloseUnneededTables(true, false);
}

void TTdbQuery::GetTouchedRelations(TTdbTouchedRelations& touched) const {
  TTdbDmlCommand::GetTouchedRelations(touched);
  // A correlated query reports none of its used relations as read; index 0 is never one of them.
  if (!SqlQuery().IsCorrelated()) {
    for (TTdbRltnIdx rltnIdx = 1; rltnIdx < static_cast<TTdbRltnIdx>(UsedRelations().size()); ++rltnIdx) {
      if (UsedRelations().test(static_cast<size_t>(rltnIdx))) touched.AddRead(rltnIdx);
    }
  }
  // A stored table that the query fills is written.
  for (TTdbRltnIdx rltnIdx : {FIntermediateResultSet, FResultSet}) {
    // A result relation with neither a result set nor a base relation is a stored table being
    // filled.
    if (rltnIdx > 0 && ResultSetOf(rltnIdx) == nullptr && Catalog().GetRelation(rltnIdx)->BaseRelation() == nullptr) {
      touched.AddWrite(rltnIdx);
    }
  }
}

}  // namespace lyravox
