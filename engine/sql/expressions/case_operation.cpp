/*
 * Evaluates a searched CASE. WHEN conditions and result expressions sit in two parallel vectors,
 * and a result at the index after the last condition is the ELSE. Prepare must run before
 * Calculate: it prepares every condition and result and folds the result types into one nullable
 * common type, FResultType. Calculate then evaluates the conditions in order and converts the
 * chosen result to that type. SQL text, equality, alias replacement and traversal all walk the two
 * vectors in step.
 */
#include "sql/expressions/case_operation.h"

#include "sql/expressions/expression.h"
#include "sql/expressions/search_condition.h"
#include "sql/expressions/sql_errors.h"

namespace lyravox {

TTdbSqlCaseOperation::TTdbSqlCaseOperation() = default;

// Conditions and results are cloned one by one, so the copy owns separate trees; the last
// calculated value is not copied.
TTdbSqlCaseOperation::TTdbSqlCaseOperation(const TTdbSqlCaseOperation& other) : TTdbFactor(other) {
  for (const auto& condition : other.FWhenConditions) FWhenConditions.push_back(condition->Clone());
  for (const auto& expression : other.FThenExpressions) FThenExpressions.push_back(expression->Clone());
  FDataType = other.FDataType;
  FResultType = other.FResultType;
}

TTdbSqlCaseOperation::~TTdbSqlCaseOperation() = default;

void TTdbSqlCaseOperation::AddWhen(std::unique_ptr<TTdbSearchCondition> condition, std::unique_ptr<TTdbExpression> value) {
  // An ELSE already given stays last.
  std::unique_ptr<TTdbExpression> elseValue;
  // Example: WHEN a THEN 1 ELSE 0 holds the results [1, 0]; AddWhen(b, 2) takes 0 off, appends 2
  // and puts 0 back, giving [1, 2, 0].
  if (FThenExpressions.size() > FWhenConditions.size()) {
    elseValue = std::move(FThenExpressions.back());
    FThenExpressions.pop_back();
  }
  FWhenConditions.push_back(std::move(condition));
  FThenExpressions.push_back(std::move(value));
  if (elseValue) FThenExpressions.push_back(std::move(elseValue));
}

void TTdbSqlCaseOperation::SetElse(std::unique_ptr<TTdbExpression> value) {
  // Any existing ELSE is replaced; a null value leaves the CASE with no ELSE at all.
  if (FThenExpressions.size() > FWhenConditions.size()) FThenExpressions.pop_back();
  if (value) FThenExpressions.push_back(std::move(value));
}

TTdbExpression* TTdbSqlCaseOperation::ElseExpression() const noexcept {
  // An ELSE exists exactly when there is one more result than there are conditions.
  return FThenExpressions.size() > FWhenConditions.size() ? FThenExpressions.back().get() : nullptr;
}

bool TTdbSqlCaseOperation::IsAggregated() const {
  for (const auto& condition : FWhenConditions) {
    if (condition->IsAggregated()) return true;
  }
  for (const auto& expression : FThenExpressions) {
    if (expression->IsAggregated()) return true;
  }
  return false;
}

// Constant when it reads nothing from rows: the conditions are not looked into, so a
// CASE counts as constant only when every result is and there is no condition.
bool TTdbSqlCaseOperation::IsConstant() const {
  if (!FWhenConditions.empty()) return false;
  for (const auto& expression : FThenExpressions) {
    if (!expression->IsConstant()) return false;
  }
  return true;
}

void TTdbSqlCaseOperation::CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const {
  for (const auto& condition : FWhenConditions) condition->CollectInvolvedTables(rltnIdxs);
  for (const auto& expression : FThenExpressions) expression->CollectInvolvedTables(rltnIdxs);
}

void TTdbSqlCaseOperation::Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
                                   const TTdbOuterReferenceCallback& outerReference) {
  // Conditions are prepared before the results, and each result must have a known type once
  // prepared.
  for (const auto& condition : FWhenConditions) condition->Prepare(context, options, outerReference);
  const TTdbDataType* common = nullptr;
  for (const auto& expression : FThenExpressions) {
    expression->Prepare(context, options, outerReference);
    const TTdbDataType* type = expression->DataType();
    if (type == nullptr) throw ESqlCommand(kTdbErrorTypeNotKnown, {TdbFormatArg(expression->SqlText())});
    if (common == nullptr) {
      common = type;
      continue;
    }
    // Folds each further result into the common type so far, so every pair of branch types must
    // have a super type. Otherwise the error names the pair as "common->next".
    const TTdbDataType* super = TTdbDataType::GetSuperType(*common, *type);
    if (super == nullptr) {
      throw ESqlCommand(kTdbErrorTypeMismatch, {TdbFormatArg(common->SqlName() + u"->" + type->SqlName())});
    }
    common = super;
  }
  // The result type is made nullable because the value is NULL when no condition holds and there
  // is no ELSE. With no results at all it stays nullptr.
  FResultType = common != nullptr ? common->GetNullableType(true) : nullptr;
  SetPreparedType(FResultType);
}

// The first true condition gives its value; none gives the ELSE value, or NULL without
// an ELSE (never what an earlier row left behind).
void TTdbSqlCaseOperation::Calculate(TTdbRltnIdxSet& rltnIdxs) {
  const TTdbDataType& resultType = *FResultType;
  TTdbExpression* chosen = ElseExpression();
  // Evaluate is true only for the truth value true, so an unknown condition falls through to the
  // next WHEN. The relations read by every condition evaluated, up to and including the chosen
  // one, are added to rltnIdxs.
  for (size_t i = 0; i < FWhenConditions.size(); ++i) {
    TTdbRltnIdxSet conditionIdxs;
    const bool holds = FWhenConditions[i]->Evaluate(conditionIdxs);
    rltnIdxs |= conditionIdxs;
    if (holds) {
      chosen = FThenExpressions[i].get();
      break;
    }
  }
  TTdbDataValue value;
  if (chosen == nullptr) {
    resultType.SetNull(value);
  } else {
    chosen->Calculate(rltnIdxs);
    // Each branch may have its own type, so the chosen value is converted to the common result
    // type before it is stored.
    TTdbDataType::Convert(chosen->Value(), value, false, resultType, *chosen->DataType());
  }
  FCaseValue = std::move(value);
  StoreValue(FCaseValue, resultType);
}

void TTdbSqlCaseOperation::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
  // Visits WHEN i then THEN i for each index; the ELSE, at index WhenCount, has no condition and
  // is visited last.
  for (size_t i = 0; i < FThenExpressions.size(); ++i) {
    if (i < FWhenConditions.size()) FWhenConditions[i]->TraverseDepthFirst(visitor);
    FThenExpressions[i]->TraverseDepthFirst(visitor);
  }
}

void TTdbSqlCaseOperation::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  for (const auto& condition : FWhenConditions) condition->ReplaceAlias(alias, internalName);
  for (const auto& expression : FThenExpressions) expression->ReplaceAlias(alias, internalName);
}

void TTdbSqlCaseOperation::ConvertColumnsToOuterRefs() {
  for (const auto& condition : FWhenConditions) condition->ConvertColumnsToOuterRefs();
  for (const auto& expression : FThenExpressions) expression->ConvertColumnsToOuterRefs();
}

std::unique_ptr<TTdbFactor> TTdbSqlCaseOperation::CreateCopy() const {
  return std::unique_ptr<TTdbFactor>(new TTdbSqlCaseOperation(*this));
}

// Example: one WHEN and an ELSE give "CASE WHEN x = 1 THEN 'a' ELSE 'b' END".
std::u16string TTdbSqlCaseOperation::UnsignedSqlText() const {
  std::u16string text = u"CASE";
  for (size_t i = 0; i < FWhenConditions.size(); ++i) {
    text += u" WHEN " + FWhenConditions[i]->SqlText() + u" THEN " + FThenExpressions[i]->SqlText();
  }
  if (const TTdbExpression* elseValue = ElseExpression()) text += u" ELSE " + elseValue->SqlText();
  return text + u" END";
}

bool TTdbSqlCaseOperation::IsContentEqual(const TTdbFactor& otherFactor) const {
  const auto& other = static_cast<const TTdbSqlCaseOperation&>(otherFactor);
  // Comparing both sizes also requires that both CASEs have an ELSE or both lack one.
  if (FWhenConditions.size() != other.FWhenConditions.size() || FThenExpressions.size() != other.FThenExpressions.size()) {
    return false;
  }
  for (size_t i = 0; i < FWhenConditions.size(); ++i) {
    if (!FWhenConditions[i]->IsSyntacticallyEqual(*other.FWhenConditions[i])) return false;
  }
  for (size_t i = 0; i < FThenExpressions.size(); ++i) {
    if (!FThenExpressions[i]->IsSyntacticallyEqual(*other.FThenExpressions[i])) return false;
  }
  return true;
}

}  // namespace lyravox
