#include "sql/tree/sub_query_comparison.h"

#include <typeinfo>

#include "sql/expressions/expression.h"
#include "sql/expressions/sql_errors.h"
#include "sql/tree/select_expression.h"
#include "sql/tree/visitors.h"

namespace lyravox {

namespace {

// The feature error 187 names while sub-query results cannot be computed yet.
constexpr std::u16string_view kSubQueryResults = u"sub-query results";

}  // namespace

TTdbSqlSubQueryComparison::TTdbSqlSubQueryComparison() = default;
TTdbSqlSubQueryComparison::~TTdbSqlSubQueryComparison() = default;

TTdbSqlSubQueryComparison::TTdbSqlSubQueryComparison(const TTdbSqlSubQueryComparison& other)
    : TTdbBooleanFactor(other),
      FIsAll(other.FIsAll),
      FIsSingleRow(other.FIsSingleRow),
      FSubQuery(other.FSubQuery ? other.FSubQuery->CloneQuery() : nullptr),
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

std::unique_ptr<TTdbSqlSubQueryComparison> TTdbSqlSubQueryComparison::CreateSingleRow(
    std::unique_ptr<TTdbExpression> left, TTdbComparisonOperator op, std::unique_ptr<TTdbSqlQuery> subQuery) {
  auto factor = CreateQuantified(std::move(left), op, false, std::move(subQuery));
  factor->SetIsSingleRow(true);
  return factor;
}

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
  if (FComparisonOperator != TTdbComparisonOperator::tcoIn || FOrderedForLookUp) return;
  TTdbSqlSortSpecificationList& order = FSubQuery->SortSpecificationList();
  if (!order.IsEmpty()) {
    // Without its ORDER BY, TOP would keep other rows than the ones written.
    const TTdbSqlSelectExpression* select = FSubQuery->TableExpression().SingleSelect();
    if (select != nullptr && select->TopCount() > 0) throw ESqlCommand(kTdbErrorNotSupported, {kTopInSubQuery});
    order.Clear();
  }
  order.AddSortSpecification(u"1", true);
  FOrderedForLookUp = true;
}

void TTdbSqlSubQueryComparison::Prepare(const TTdbSqlContext&, TTdbPrepareOptions, const TTdbOuterReferenceCallback&) {
  throw ESqlCommand(kTdbErrorNotSupported, {kSubQueryResults});
}

TTdbTruthValue TTdbSqlSubQueryComparison::EvaluateTruth(TTdbRltnIdxSet&) {
  throw ESqlCommand(kTdbErrorNotSupported, {kSubQueryResults});
}

std::u16string TTdbSqlSubQueryComparison::SqlText() const {
  std::u16string text = FIsNot ? u"NOT " : u"";
  const std::u16string query = u"(" + FSubQuery->SqlText() + u")";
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
  if (typeid(other) != typeid(*this) || !TTdbBooleanFactor::IsSyntacticallyEqual(other)) return false;
  const auto& comparison = static_cast<const TTdbSqlSubQueryComparison&>(other);
  return FIsAll == comparison.FIsAll && FIsSingleRow == comparison.FIsSingleRow &&
         FSubQuery->SqlText() == comparison.FSubQuery->SqlText();
}

void TTdbSqlSubQueryComparison::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  TTdbBooleanFactor::ReplaceAlias(alias, internalName);
  TTdbReplaceOuterAliasVisitor visitor(alias, internalName);
  FSubQuery->TraverseDepthFirst(visitor);
}

}  // namespace lyravox
