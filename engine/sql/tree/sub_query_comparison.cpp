/*
 * Builds, checks and evaluates predicates that compare a value with a sub-query's result, or test
 * that result for rows. The factories set the operator, the ALL and single-row flags and the owned
 * sub-query. Normalize rewrites = ANY as IN and sorts an IN result by its first column. Prepare
 * and EvaluateTruth need the result relation from SetSubResultSet first. EvaluateTruth
 * recalculates the sub-query when it is marked, computes the left operand and gathers relations,
 * then EvaluateRows reads the result row by row through an accessor.
 */
#include "sql/tree/sub_query_comparison.h"

#include <typeinfo>

#include "sql/expressions/expression.h"
#include "sql/expressions/sql_errors.h"
#include "sql/expressions/sql_text.h"
#include "sql/tree/select_expression.h"
#include "sql/tree/visitors.h"
#include "tables/accessor/accessor.h"
#include "tables/relations/relation.h"

namespace lyravox {

namespace {

using enum TTdbComparisonOperator;
using enum TTdbTruthValue;

// These texts are passed as the format argument of the generic error code: one for a missing
// result relation, one for a second row in a single-row comparison.
constexpr std::u16string_view kNoSubResult = u"the sub-query has no result to read";
constexpr std::u16string_view kMoreThanOneRow = u"a sub-query compared as one value gives more than one row";

}  // namespace

TTdbSqlSubQueryComparison::TTdbSqlSubQueryComparison() = default;
TTdbSqlSubQueryComparison::~TTdbSqlSubQueryComparison() = default;

// The copy clones the sub-query through FSubQuery, so it owns a clone even when the source has
// handed its own over. The result relation is not copied, so the copy needs SetSubResultSet before
// Prepare or evaluation.
TTdbSqlSubQueryComparison::TTdbSqlSubQueryComparison(const TTdbSqlSubQueryComparison& other)
    : TTdbBooleanFactor(other),
      FIsAll(other.FIsAll),
      FIsSingleRow(other.FIsSingleRow),
      FOwnedSubQuery(other.FSubQuery ? other.FSubQuery->CloneQuery() : nullptr),
      FSubQuery(FOwnedSubQuery.get()),
      FOrderedForLookUp(other.FOrderedForLookUp) {}

std::unique_ptr<TTdbBooleanFactor> TTdbSqlSubQueryComparison::CreateCopy() const {
  return std::unique_ptr<TTdbBooleanFactor>(new TTdbSqlSubQueryComparison(*this));
}

std::unique_ptr<TTdbSqlSubQueryComparison> TTdbSqlSubQueryComparison::CreateExists(
    std::unique_ptr<TTdbSqlQuery> subQuery) {
  auto factor = std::make_unique<TTdbSqlSubQueryComparison>();
  factor->SetComparisonOperator(TTdbComparisonOperator::tcoExists);
  factor->SetSubQuery(std::move(subQuery));
  return factor;
}

std::unique_ptr<TTdbSqlSubQueryComparison> TTdbSqlSubQueryComparison::CreateIn(std::unique_ptr<TTdbExpression> left,
                                                                               std::unique_ptr<TTdbSqlQuery> subQuery) {
  auto factor = std::make_unique<TTdbSqlSubQueryComparison>();
  factor->SetExpressionLeft(std::move(left));
  factor->SetComparisonOperator(TTdbComparisonOperator::tcoIn);
  factor->SetSubQuery(std::move(subQuery));
  return factor;
}

std::unique_ptr<TTdbSqlSubQueryComparison> TTdbSqlSubQueryComparison::CreateQuantified(
    std::unique_ptr<TTdbExpression> left, TTdbComparisonOperator op, bool isAll,
    std::unique_ptr<TTdbSqlQuery> subQuery) {
  auto factor = std::make_unique<TTdbSqlSubQueryComparison>();
  factor->SetExpressionLeft(std::move(left));
  factor->SetComparisonOperator(op);
  factor->SetIsAll(isAll);
  factor->SetSubQuery(std::move(subQuery));
  return factor;
}

// A single-row comparison is a non-ALL quantified one with the flag set; SqlText then writes no
// ANY.
std::unique_ptr<TTdbSqlSubQueryComparison> TTdbSqlSubQueryComparison::CreateSingleRow(
    std::unique_ptr<TTdbExpression> left, TTdbComparisonOperator op, std::unique_ptr<TTdbSqlQuery> subQuery) {
  auto factor = CreateQuantified(std::move(left), op, false, std::move(subQuery));
  factor->SetIsSingleRow(true);
  return factor;
}

// FSubQuery is kept in step with the owned pointer; any previous sub-query is destroyed here.
void TTdbSqlSubQueryComparison::SetSubQuery(std::unique_ptr<TTdbSqlQuery> subQuery) {
  FOwnedSubQuery = std::move(subQuery);
  FSubQuery = FOwnedSubQuery.get();
}

// Afterwards FOwnedSubQuery is empty, while FSubQuery still points at the handed-over query, which
// every other method keeps using.
std::unique_ptr<TTdbSqlQuery> TTdbSqlSubQueryComparison::HandOverSubQuery() { return std::move(FOwnedSubQuery); }

void TTdbSqlSubQueryComparison::SetSubResultSet(TTdbRelation* resultSet, int16_t indexNo) noexcept {
  FSubResultSet = resultSet;
  FSubResultSetIndexNo = indexNo;
}

int32_t TTdbSqlSubQueryComparison::SubResultRowLimit() const noexcept {
  if (FComparisonOperator == TTdbComparisonOperator::tcoExists) return 1;
  if (FIsSingleRow) return 2;
  return 0;
}

void TTdbSqlSubQueryComparison::Normalize() {
  TTdbBooleanFactor::Normalize();
  FSubQuery->Optimize();
  // x = ANY (q) holds exactly where x IN (q) does, UNKNOWN included. A single-row
  // sub-query is a plain comparison with one value and stays one.
  if (FComparisonOperator == TTdbComparisonOperator::tcoEqual && !FIsAll && !FIsSingleRow) {
    FComparisonOperator = TTdbComparisonOperator::tcoIn;
  }
  // FOrderedForLookUp keeps a second Normalize from adding the first-column order again.
  if (FComparisonOperator != TTdbComparisonOperator::tcoIn || FOrderedForLookUp) return;
  TTdbSqlSortSpecificationList& order = FSubQuery->SortSpecificationList();
  if (!order.IsEmpty()) {
    // Without its ORDER BY, TOP would keep other rows than the ones written.
    const TTdbSqlSelectExpression* select = FSubQuery->TableExpression().SingleSelect();
    if (select != nullptr && select->HasTopCount()) throw ESqlCommand(kTdbErrorNotSupported, {kTopInSubQuery});
    order.Clear();
  }
  // Column number 1, ascending, becomes the only sort key; e.g. an IN sub-query with ORDER BY 2
  // DESC and no TOP ends up ordered by column 1 only.
  order.AddSortSpecification(u"1", true);
  FOrderedForLookUp = true;
}

void TTdbSqlSubQueryComparison::Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
                                        const TTdbOuterReferenceCallback& outerReference) {
  if (FSubResultSet == nullptr) throw ESqlCommand(kTdbUnknownErrorCode, {TdbFormatArg(std::u16string(kNoSubResult))});
  TTdbBooleanFactor::Prepare(context, options, outerReference);
  if (FComparisonOperator == tcoExists) return;
  const TTdbDataType& left = *FExpressionLeft->DataType();
  const TTdbDataType& right = FSubResultSet->GetColumnDef(1).DataType();
  // A left operand typed NULL skips the check, since CompareWithRow answers unknown for it anyway.
  // The error names the result column's type, an arrow, then the left type.
  if (left.ColumnType() != TdbColumnTypes::Null && !TTdbDataType::CanCompare(right, left)) {
    throw ESqlCommand(kTdbErrorTypeMismatch, {TdbFormatArg(right.SqlName() + u"->" + left.SqlName())});
  }
}

TTdbTruthValue TTdbSqlSubQueryComparison::EvaluateTruth(TTdbRltnIdxSet& rltnIdxs) {
  // Cleared first, so only the relations found below are reported.
  rltnIdxs.reset();
  if (FSubResultSet == nullptr) throw ESqlCommand(kTdbUnknownErrorCode, {TdbFormatArg(std::u16string(kNoSubResult))});
  if (FSubQuery->MustRecalc()) FSubQuery->Recalc();
  if (FExpressionLeft) FExpressionLeft->Calculate(rltnIdxs);
  // The values the enclosing query hands the sub-query decide the answer as well.
  if (const TTdbSqlCommand* parent = FSubQuery->ParentCommand(); parent != nullptr) {
    for (const TSqlOuterReference& reference : parent->OuterReferences()) {
      if (reference.FSubQuery == FSubQuery) rltnIdxs.set(reference.FRltnIdx);
    }
  }
  const TTdbTruthValue truth = EvaluateRows();
  return FIsNot ? TdbNot(truth) : truth;
}

TTdbTruthValue TTdbSqlSubQueryComparison::CompareWithRow(TTdbComparisonOperator op, const TTdbDataValue& rowValue,
                                                         const TTdbDataType& rowType) const {
  const TTdbDataType& leftType = *FExpressionLeft->DataType();
  if (leftType.ColumnType() == TdbColumnTypes::Null) return tvUnknown;
  const int code = TTdbDataType::Compare(FExpressionLeft->Value(), rowValue, 0, rowType, leftType);
  return ComparisonTruth(op == tcoIn ? tcoEqual : op, code);
}

TTdbTruthValue TTdbSqlSubQueryComparison::EvaluateRows() {
  TTdbAccessor rows(*FSubResultSet, u"SubQuery_Result");
  // First gives 0 at a row and -kTdbErrorRecordNotFound for an empty result; any other negative
  // value is a read failure.
  int16_t step = rows.First();
  if (FComparisonOperator == tcoExists) {
    // A failure to read is recorded in the session already.
    if (step < 0 && step != -kTdbErrorRecordNotFound) throw ESqlCommand(kTdbNonCriticalCode);
    return step == 0 ? tvTrue : tvFalse;
  }
  const TTdbDataType& rowType = FSubResultSet->GetColumnDef(1).DataType();
  TTdbDataValue rowValue;
  // ANY and IN look for a row where the comparison holds, ALL for one where it fails.
  const TTdbTruthValue decisive = FIsAll ? tvFalse : tvTrue;
  bool unknown = false;
  int32_t rowCount = 0;
  TTdbTruthValue single = tvUnknown;
  for (; step == 0; step = rows.Next()) {
    rows.GetValue(1, rowValue);
    const TTdbTruthValue truth = CompareWithRow(FComparisonOperator, rowValue, rowType);
    // A single-row comparison never returns early: it keeps the one row's truth and reads on, so a
    // second row raises the error.
    if (FIsSingleRow) {
      if (++rowCount > 1) throw ESqlCommand(kTdbUnknownErrorCode, {TdbFormatArg(std::u16string(kMoreThanOneRow))});
      single = truth;
      continue;
    }
    // The first decisive row ends the reading. E.g. 5 > ANY (3, NULL) is true at row 3, while 5 >
    // ALL (3, NULL) reads on, meets NULL and ends unknown.
    if (truth == decisive) return decisive;
    if (truth == tvUnknown) unknown = true;
  }
  // Leaving the loop anywhere other than at the end of the rows is a read failure.
  if (step != -kTdbErrorRecordNotFound) throw ESqlCommand(kTdbNonCriticalCode);
  if (FIsSingleRow) return single;
  if (unknown) return tvUnknown;
  // With no decisive row and no unknown row, an empty result included, ALL holds, while ANY and IN
  // do not.
  return FIsAll ? tvTrue : tvFalse;
}

std::u16string TTdbSqlSubQueryComparison::SqlText() const {
  std::u16string text = FIsNot ? u"NOT " : u"";
  const std::u16string query = u"(" + FSubQuery->SqlText() + u")";
  // After Normalize, an = ANY predicate is written here as IN.
  switch (FComparisonOperator) {
    case TTdbComparisonOperator::tcoExists: return text + u"EXISTS " + query;
    case TTdbComparisonOperator::tcoIn: return text + FExpressionLeft->SqlText() + u" IN " + query;
    default: break;
  }
  text += FExpressionLeft->SqlText() + u" " + std::u16string(FindComparisonString(FComparisonOperator));
  if (!FIsSingleRow) text += FIsAll ? u" ALL" : u" ANY";
  return text + u" " + query;
}

bool TTdbSqlSubQueryComparison::IsSyntacticallyEqual(const TTdbBooleanFactor& other) const {
  // The typeid check makes the static_cast below valid; the sub-queries are compared by their SQL
  // text, along with the flags.
  if (typeid(other) != typeid(*this) || !TTdbBooleanFactor::IsSyntacticallyEqual(other)) return false;
  const auto& comparison = static_cast<const TTdbSqlSubQueryComparison&>(other);
  return FIsAll == comparison.FIsAll && FIsSingleRow == comparison.FIsSingleRow &&
         FSubQuery->SqlText() == comparison.FSubQuery->SqlText();
}

void TTdbSqlSubQueryComparison::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  TTdbBooleanFactor::ReplaceAlias(alias, internalName);
  // The base handles the own operands; the visitor then walks the sub-query's tree.
  TTdbReplaceOuterAliasVisitor visitor(alias, internalName);
  FSubQuery->TraverseDepthFirst(visitor);
}

}  // namespace lyravox
