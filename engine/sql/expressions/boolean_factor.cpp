/*
 * Implements one predicate of a search condition: either a parenthesised nested condition, or a
 * comparison of a left expression with a right one, plus a lower bound in FExpressionRightEx for
 * BETWEEN or a value set for IN. Factories build the node, Prepare types its operands and checks
 * them, and EvaluateTruth then computes a three-valued result. Prepare has to run first, because
 * evaluation dereferences the operands' data types. Copying clones every child, and the tree
 * operations visit the children in the order left, right, right-ex, value set, nested condition.
 */
#include "sql/expressions/boolean_factor.h"

#include <typeinfo>

#include "sql/expressions/expression.h"
#include "sql/expressions/search_condition.h"
#include "sql/expressions/simple_factor.h"
#include "sql/expressions/sql_errors.h"
#include "sql/expressions/sql_text.h"
#include "sql/expressions/value_set.h"
#include "tables/types/strings/string_type.h"

namespace lyravox {

namespace {

using enum TTdbComparisonOperator;
using enum TTdbTruthValue;

// An empty child stays empty in the copy; otherwise the child's own Clone builds it.
template <typename T>
std::unique_ptr<T> CloneOf(const std::unique_ptr<T>& node) {
  return node ? node->Clone() : nullptr;
}

// Two empty children count as equal, while one empty and one present do not.
template <typename T>
bool BothEqual(const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
  if (!a || !b) return !a && !b;
  return a->IsSyntacticallyEqual(*b);
}

// Literals and parameters; PrepareOperands types these from the other operand and prepares them
// after everything else.
bool IsPlainOperand(const TTdbExpression* expression) {
  return expression != nullptr && (expression->IsLiteral() || expression->IsParam());
}

// The NULL type counts as a string here, so a NULL literal passes the LIKE and HAS type check.
bool IsStringOperand(const TTdbDataType& type) {
  return IsStringColumnType(type.ColumnType()) || type.ColumnType() == TdbColumnTypes::Null;
}

}  // namespace

TTdbBooleanFactor::TTdbBooleanFactor() = default;

// A deep copy: the new node owns clones of every child rather than sharing them.
TTdbBooleanFactor::TTdbBooleanFactor(const TTdbBooleanFactor& other)
    : TTdbSyntaxNode(other),
      FExpressionRight(CloneOf(other.FExpressionRight)),
      FExpressionRightEx(CloneOf(other.FExpressionRightEx)),
      FValueSet(CloneOf(other.FValueSet)),
      FSearchCondition(CloneOf(other.FSearchCondition)),
      FOptions(other.FOptions),
      FIsNot(other.FIsNot),
      FComparisonOperator(other.FComparisonOperator),
      FLikeEscapeChar(other.FLikeEscapeChar),
      FExpressionLeft(CloneOf(other.FExpressionLeft)) {}

TTdbBooleanFactor::~TTdbBooleanFactor() = default;

std::unique_ptr<TTdbBooleanFactor> TTdbBooleanFactor::CreateCopy() const {
  return std::unique_ptr<TTdbBooleanFactor>(new TTdbBooleanFactor(*this));
}

// Takes ownership of both operands; the NOT flag and the escape character keep their defaults.
std::unique_ptr<TTdbBooleanFactor> TTdbBooleanFactor::CreateComparison(std::unique_ptr<TTdbExpression> left,
                                                                       TTdbComparisonOperator op,
                                                                       std::unique_ptr<TTdbExpression> right) {
  auto factor = std::make_unique<TTdbBooleanFactor>();
  factor->FExpressionLeft = std::move(left);
  factor->FComparisonOperator = op;
  factor->FExpressionRight = std::move(right);
  return factor;
}

// The upper bound goes into FExpressionRight and the lower into FExpressionRightEx;
// EvaluateOperator and PredicateSqlText both rely on this split.
std::unique_ptr<TTdbBooleanFactor> TTdbBooleanFactor::CreateBetween(std::unique_ptr<TTdbExpression> left,
                                                                    std::unique_ptr<TTdbExpression> lower,
                                                                    std::unique_ptr<TTdbExpression> upper) {
  auto factor = CreateComparison(std::move(left), tcoBetween, std::move(upper));
  factor->FExpressionRightEx = std::move(lower);
  return factor;
}

std::unique_ptr<TTdbBooleanFactor> TTdbBooleanFactor::CreateIn(std::unique_ptr<TTdbExpression> left,
                                                               std::unique_ptr<TTdbSqlValueSet> valueSet) {
  auto factor = CreateComparison(std::move(left), tcoIn);
  factor->FValueSet = std::move(valueSet);
  return factor;
}

// No operator is set, which is harmless because evaluation, printing and Prepare all test
// FSearchCondition before looking at the operator.
std::unique_ptr<TTdbBooleanFactor> TTdbBooleanFactor::CreateParenthesised(std::unique_ptr<TTdbSearchCondition> condition) {
  auto factor = std::make_unique<TTdbBooleanFactor>();
  factor->FSearchCondition = std::move(condition);
  return factor;
}

void TTdbBooleanFactor::SetExpressionLeft(std::unique_ptr<TTdbExpression> expression) { FExpressionLeft = std::move(expression); }
void TTdbBooleanFactor::SetExpressionRight(std::unique_ptr<TTdbExpression> expression) { FExpressionRight = std::move(expression); }
void TTdbBooleanFactor::SetExpressionRightEx(std::unique_ptr<TTdbExpression> expression) { FExpressionRightEx = std::move(expression); }
void TTdbBooleanFactor::SetValueSet(std::unique_ptr<TTdbSqlValueSet> valueSet) { FValueSet = std::move(valueSet); }
void TTdbBooleanFactor::SetSearchCondition(std::unique_ptr<TTdbSearchCondition> condition) { FSearchCondition = std::move(condition); }
// Hands ownership to the caller and leaves the member empty.
std::unique_ptr<TTdbExpression> TTdbBooleanFactor::ReleaseExpressionLeft() noexcept { return std::move(FExpressionLeft); }
std::unique_ptr<TTdbSearchCondition> TTdbBooleanFactor::ReleaseSearchCondition() noexcept { return std::move(FSearchCondition); }

// --- evaluation --------------------------------------------------------------------------

bool TTdbBooleanFactor::Evaluate() {
  TTdbRltnIdxSet rltnIdxs;
  // Unknown counts as false here, just as false does.
  return EvaluateTruth(rltnIdxs) == tvTrue;
}

bool TTdbBooleanFactor::Evaluate(TTdbRltnIdxSet& rltnIdxs) { return EvaluateTruth(rltnIdxs) == tvTrue; }

TTdbTruthValue TTdbBooleanFactor::EvaluateTruth(TTdbRltnIdxSet& rltnIdxs) {
  // The set is cleared on each evaluation and then passed to every operand's Calculate.
  rltnIdxs.reset();
  const TTdbTruthValue truth = EvaluateOperator(rltnIdxs);
  return FIsNot ? TdbNot(truth) : truth;
}

// A negative code throws a non-critical error. An undecided code gives unknown for every operator
// but tcoEqualNull, which is true only when both sides are null; NULL against NULL under
// tcoEqualNull therefore gives true. Operators without a case give false.
TTdbTruthValue TTdbBooleanFactor::ComparisonTruth(TTdbComparisonOperator op, int compareCode, bool bothNull) {
  if (compareCode < 0) throw ESqlCommand(kTdbNonCriticalCode);
  if (compareCode == kTdbCompareUndecided) {
    if (op != tcoEqualNull) return tvUnknown;
    return bothNull ? tvTrue : tvFalse;
  }
  bool holds = false;
  switch (op) {
    case tcoEqual:
    case tcoEqualNull:
    case tcoIn: holds = compareCode == kTdbCompareEqual; break;
    case tcoUnequal: holds = compareCode != kTdbCompareEqual; break;
    case tcoLess: holds = compareCode == kTdbCompareLess; break;
    case tcoLessOrEqual: holds = compareCode != kTdbCompareGreater; break;
    case tcoGreater: holds = compareCode == kTdbCompareGreater; break;
    case tcoGreaterOrEqual: holds = compareCode != kTdbCompareLess; break;
    default: break;
  }
  return holds ? tvTrue : tvFalse;
}

TTdbTruthValue TTdbBooleanFactor::Compare(TTdbComparisonOperator op, const TTdbExpression& left,
                                          const TTdbExpression& right) const {
  const TTdbDataType& leftType = *left.DataType();
  const TTdbDataType& rightType = *right.DataType();
  // The NULL literal compares with anything, always undecided.
  const bool nullLiteral = leftType.ColumnType() == TdbColumnTypes::Null || rightType.ColumnType() == TdbColumnTypes::Null;
  // The data type comparison is skipped whenever either side has the NULL type; note that the
  // right type is passed before the left.
  const int code = nullLiteral ? kTdbCompareUndecided
                               : TTdbDataType::Compare(left.Value(), right.Value(), 0, rightType, leftType);
  // bothNull is only computed for undecided codes, the only case where ComparisonTruth reads it.
  const bool bothNull = code == kTdbCompareUndecided && leftType.IsNull(left.Value()) && rightType.IsNull(right.Value());
  return ComparisonTruth(op, code, bothNull);
}

TTdbTruthValue TTdbBooleanFactor::EvaluateOperator(TTdbRltnIdxSet& rltnIdxs) {
  // A nested condition takes precedence, so any operator stored alongside it is ignored.
  if (FSearchCondition) return FSearchCondition->EvaluateTruth(rltnIdxs);
  switch (FComparisonOperator) {
    case tcoIsNull:
    case tcoIsNotNull: {
      FExpressionLeft->Calculate(rltnIdxs);
      const bool isNull = FExpressionLeft->DataType()->IsNull(FExpressionLeft->Value());
      // IS NULL and IS NOT NULL are two-valued and never answer unknown.
      return isNull == (FComparisonOperator == tcoIsNull) ? tvTrue : tvFalse;
    }
    case tcoIn: return EvaluateIn(rltnIdxs);
    case tcoBetween: {
      FExpressionLeft->Calculate(rltnIdxs);
      FExpressionRight->Calculate(rltnIdxs);
      // The upper bound is tested first, and a false or unknown result is returned at once without
      // calculating the lower bound; for example, 5 with bounds 1 and 3 fails 5 <= 3 and answers
      // false.
      const TTdbTruthValue upper = Compare(tcoLessOrEqual, *FExpressionLeft, *FExpressionRight);
      if (upper != tvTrue) return upper;
      FExpressionRightEx->Calculate(rltnIdxs);
      return Compare(tcoGreaterOrEqual, *FExpressionLeft, *FExpressionRightEx);
    }
    case tcoEqual:
    case tcoEqualNull:
    case tcoUnequal:
    case tcoLess:
    case tcoLessOrEqual:
    case tcoGreater:
    case tcoGreaterOrEqual:
      FExpressionLeft->Calculate(rltnIdxs);
      FExpressionRight->Calculate(rltnIdxs);
      return Compare(FComparisonOperator, *FExpressionLeft, *FExpressionRight);
    case tcoLike:
      FExpressionLeft->Calculate(rltnIdxs);
      FExpressionRight->Calculate(rltnIdxs);
      return EvaluateLike();
    case tcoHas:
      FExpressionLeft->Calculate(rltnIdxs);
      FExpressionRight->Calculate(rltnIdxs);
      return EvaluateHas();
    default: break;
  }
  // Every operator without a case here, such as tcoExists or tcoNone, throws "not supported" with
  // the operator's text.
  throw ESqlCommand(kTdbErrorNotSupported, {TdbFormatArg(std::u16string(FindComparisonString(FComparisonOperator)))});
}

TTdbTruthValue TTdbBooleanFactor::EvaluateLike() const {
  const TTdbDataType& leftType = *FExpressionLeft->DataType();
  const TTdbDataType& rightType = *FExpressionRight->DataType();
  // A null on either side gives false, not unknown.
  if (leftType.IsNull(FExpressionLeft->Value()) || rightType.IsNull(FExpressionRight->Value())) return tvFalse;
  // An escape character of 0 means there is none.
  const std::optional<char16_t> escape =
      FLikeEscapeChar != 0 ? std::optional<char16_t>(FLikeEscapeChar) : std::nullopt;
  // Passes % and _ as the two wildcard characters along with the optional escape.
  const bool matches = static_cast<const TTdbStringType&>(leftType).Matches(
      FExpressionLeft->Value(), FExpressionRight->Value(), escape, u'%', u'_', rightType);
  return matches ? tvTrue : tvFalse;
}

TTdbTruthValue TTdbBooleanFactor::EvaluateHas() const {
  const TTdbDataType& leftType = *FExpressionLeft->DataType();
  const TTdbDataType& rightType = *FExpressionRight->DataType();
  if (leftType.IsNull(FExpressionLeft->Value()) || rightType.IsNull(FExpressionRight->Value())) return tvFalse;
  // Both values are turned into wide text and searched with std::u16string::find, which matches
  // code units exactly; an empty right text is always found, so it answers true.
  const std::u16string text = leftType.GetWideString(FExpressionLeft->Value());
  const std::u16string part = rightType.GetWideString(FExpressionRight->Value());
  return text.find(part) != std::u16string::npos ? tvTrue : tvFalse;
}

// True when an element equals the left value; else unknown when any comparison was
// unknown; else false. The order of the elements does not matter.
TTdbTruthValue TTdbBooleanFactor::EvaluateIn(TTdbRltnIdxSet& rltnIdxs) {
  // The left value is calculated once. Each element is calculated only when it is reached, and the
  // loop stops at the first true, so later elements are never calculated.
  FExpressionLeft->Calculate(rltnIdxs);
  bool unknown = false;
  for (size_t i = 0; i < FValueSet->Count(); ++i) {
    TTdbExpression& element = FValueSet->Expression(i);
    element.Calculate(rltnIdxs);
    const TTdbTruthValue truth = Compare(tcoEqual, *FExpressionLeft, element);
    if (truth == tvTrue) return tvTrue;
    if (truth == tvUnknown) unknown = true;
  }
  return unknown ? tvUnknown : tvFalse;
}

// --- preparation -------------------------------------------------------------------------

void TTdbBooleanFactor::Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
                                const TTdbOuterReferenceCallback& outerReference) {
  // The options are stored before the early returns, so they are kept for nested and operand-less
  // factors too.
  FOptions = options;
  if (FSearchCondition) {
    FSearchCondition->Prepare(context, options, outerReference);
    return;
  }
  // Full-text operators are rejected during preparation rather than during evaluation.
  if (FComparisonOperator == tcoContains || FComparisonOperator == tcoFullTextRank) {
    throw ESqlCommand(kTdbErrorNotSupported, {TdbFormatArg(u"full-text search")});
  }
  // tcoExists and tcoNone have no operands to prepare or check here.
  if (FComparisonOperator == tcoExists || FComparisonOperator == tcoNone) return;
  PrepareOperands(context, options, outerReference);
  CheckOperandTypes();
}

void TTdbBooleanFactor::PrepareOperands(const TTdbSqlContext& context, TTdbPrepareOptions options,
                                        const TTdbOuterReferenceCallback& outerReference) {
  // Slots 0 to 2 hold left, right and right-ex, which may be null, followed by the value set's
  // elements; null entries are skipped later.
  std::vector<TTdbExpression*> operands{FExpressionLeft.get(), FExpressionRight.get(), FExpressionRightEx.get()};
  if (FValueSet) {
    for (size_t i = 0; i < FValueSet->Count(); ++i) operands.push_back(&FValueSet->Expression(i));
  }
  for (TTdbExpression* operand : operands) {
    // Operands other than literals and parameters are prepared first, so that their types exist
    // when they serve as references below.
    if (operand != nullptr && !IsPlainOperand(operand)) operand->Prepare(context, options, outerReference);
  }
  // ApplyJokers may replace FExpressionRight, so slot 1 is refreshed; the old pointer would refer
  // to a destroyed literal.
  if ((options & tpoUseJokers) != 0) ApplyJokers();
  operands[1] = FExpressionRight.get();
  // Literals and parameters take their type from the other operand: the left operand
  // for every right-hand one, the right operand for the left one. A text pattern is
  // never made a number: LIKE and HAS want texts on both sides.
  const bool textOperator = FComparisonOperator == tcoLike || FComparisonOperator == tcoHas;
  for (size_t i = 0; i < operands.size(); ++i) {
    if (!IsPlainOperand(operands[i])) continue;
    // The left operand takes the right one as its reference, and every other operand takes the
    // left. In ? = 5 the parameter refers to the literal, and the literal to the parameter.
    const TTdbExpression* reference = i == 0 ? FExpressionRight.get() : FExpressionLeft.get();
    // For LIKE and HAS a reference that has no type, or a type that is not a string, is dropped,
    // so the pattern stays unconverted.
    if (textOperator && reference != nullptr &&
        (reference->DataType() == nullptr || !IsStringColumnType(reference->DataType()->ColumnType()))) {
      reference = nullptr;
    }
    operands[i]->SetReferenceExpression(reference);
  }
  // Literals first, so that a parameter compared with a literal finds it typed.
  for (const bool parameters : {false, true}) {
    for (TTdbExpression* operand : operands) {
      if (IsPlainOperand(operand) && operand->IsParam() == parameters) operand->Prepare(context, options, outerReference);
    }
  }
}

// Turns col = 'abc*' into col LIKE 'abc%'. It applies only to equality between a string column on
// the left and a string literal on the right whose text ends in *; a * anywhere else is left
// alone. The new literal is plain, so the later passes of PrepareOperands type and prepare it.
void TTdbBooleanFactor::ApplyJokers() {
  if (FComparisonOperator != tcoEqual || !FExpressionLeft->IsColumnName() || FExpressionLeft->DataType() == nullptr ||
      !IsStringColumnType(FExpressionLeft->DataType()->ColumnType()) || !FExpressionRight->IsLiteral()) {
    return;
  }
  const TTdbSimpleFactor& literal = *FExpressionRight->SimpleFactor();
  const std::u16string& text = literal.ColumnNameOrLiteral();
  if (!IsStringColumnType(literal.LiteralColumnType()) || text.empty() || text.back() != u'*') return;
  FExpressionRight = TTdbExpression::CreateLiteral(text.substr(0, text.size() - 1) + u"%", literal.LiteralColumnType());
  FComparisonOperator = tcoLike;
}

void TTdbBooleanFactor::CheckOperandTypes() const {
  std::vector<const TTdbExpression*> operands{FExpressionLeft.get(), FExpressionRight.get(), FExpressionRightEx.get()};
  if (FValueSet) {
    for (size_t i = 0; i < FValueSet->Count(); ++i) operands.push_back(&FValueSet->Expression(i));
  }
  for (const TTdbExpression* operand : operands) {
    // Any operand still without a type after preparation is reported by its SQL text.
    if (operand != nullptr && operand->DataType() == nullptr) {
      throw ESqlCommand(kTdbErrorTypeNotKnown, {TdbFormatArg(operand->SqlText())});
    }
  }
  // IS NULL and IS NOT NULL accept an operand of any type.
  if (FComparisonOperator == tcoIsNull || FComparisonOperator == tcoIsNotNull) return;
  const TTdbDataType& left = *FExpressionLeft->DataType();
  if (FComparisonOperator == tcoLike || FComparisonOperator == tcoHas) {
    // For LIKE and HAS both sides must be a string or the NULL type.
    for (const TTdbDataType* type : {&left, FExpressionRight->DataType()}) {
      if (!IsStringOperand(*type)) throw ESqlCommand(kTdbErrorTypeMismatch, {TdbFormatArg(type->SqlName() + u"-> String")});
    }
    return;
  }
  // Every other operand is checked against the left type: both bounds for BETWEEN and each element
  // for IN. The NULL type on either side passes.
  for (size_t i = 1; i < operands.size(); ++i) {
    if (operands[i] == nullptr) continue;
    const TTdbDataType& right = *operands[i]->DataType();
    const bool nullLiteral = left.ColumnType() == TdbColumnTypes::Null || right.ColumnType() == TdbColumnTypes::Null;
    if (!nullLiteral && !TTdbDataType::CanCompare(right, left)) {
      throw ESqlCommand(kTdbErrorTypeMismatch, {TdbFormatArg(right.SqlName() + u"->" + left.SqlName())});
    }
  }
}

void TTdbBooleanFactor::Normalize() {
  // Only a nested condition is optimized; a plain comparison is left as it is.
  if (FSearchCondition) FSearchCondition->Optimize();
}

// --- text and tree operations ----------------------------------------------------------

std::u16string TTdbBooleanFactor::SqlText() const {
  return (FIsNot ? u"NOT " : u"") + PredicateSqlText();
}

std::u16string TTdbBooleanFactor::PredicateSqlText() const {
  if (FSearchCondition) return u"(" + FSearchCondition->SqlText() + u")";
  const std::u16string left = FExpressionLeft ? FExpressionLeft->SqlText() : std::u16string();
  switch (FComparisonOperator) {
    case tcoIsNull:
    case tcoIsNotNull: return left + u" " + std::u16string(FindComparisonString(FComparisonOperator));
    case tcoBetween:
      // The lower bound, held in FExpressionRightEx, is printed first, which matches the argument
      // order of CreateBetween.
      return left + u" BETWEEN " + FExpressionRightEx->SqlText() + u" AND " + FExpressionRight->SqlText();
    case tcoIn: return left + u" IN " + FValueSet->SqlText();
    case tcoEqualNull: {
      const std::u16string right = FExpressionRight->SqlText();
      // Printed as its SQL equivalent: a and b give (a = b OR a IS NULL AND b IS NULL), which is
      // correct because AND binds more tightly than OR.
      return u"(" + left + u" = " + right + u" OR " + left + u" IS NULL AND " + right + u" IS NULL)";
    }
    case tcoLike: {
      std::u16string text = left + u" LIKE " + FExpressionRight->SqlText();
      // The escape clause appears only when an escape character is set, and it is quoted through
      // SqlStringText.
      if (FLikeEscapeChar != 0) text += u" ESCAPE " + SqlStringText(std::u16string(1, FLikeEscapeChar));
      return text;
    }
    default: break;
  }
  std::u16string text = left + u" " + std::u16string(FindComparisonString(FComparisonOperator));
  // Operators without a right operand print only the left text and the operator.
  if (FExpressionRight) text += u" " + FExpressionRight->SqlText();
  return text;
}

bool TTdbBooleanFactor::IsSyntacticallyEqual(const TTdbBooleanFactor& other) const {
  // The typeid test keeps a derived node from ever equaling a base one; the stored prepare options
  // are not compared.
  return typeid(*this) == typeid(other) && FIsNot == other.FIsNot &&
         FComparisonOperator == other.FComparisonOperator && FLikeEscapeChar == other.FLikeEscapeChar &&
         BothEqual(FExpressionLeft, other.FExpressionLeft) && BothEqual(FExpressionRight, other.FExpressionRight) &&
         BothEqual(FExpressionRightEx, other.FExpressionRightEx) && BothEqual(FValueSet, other.FValueSet) &&
         BothEqual(FSearchCondition, other.FSearchCondition);
}

void TTdbBooleanFactor::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  if (FExpressionLeft) FExpressionLeft->ReplaceAlias(alias, internalName);
  if (FExpressionRight) FExpressionRight->ReplaceAlias(alias, internalName);
  if (FExpressionRightEx) FExpressionRightEx->ReplaceAlias(alias, internalName);
  if (FValueSet) FValueSet->ReplaceAlias(alias, internalName);
  if (FSearchCondition) FSearchCondition->ReplaceAlias(alias, internalName);
}

void TTdbBooleanFactor::ConvertColumnsToOuterRefs() {
  if (FExpressionLeft) FExpressionLeft->ConvertColumnsToOuterRefs();
  if (FExpressionRight) FExpressionRight->ConvertColumnsToOuterRefs();
  if (FExpressionRightEx) FExpressionRightEx->ConvertColumnsToOuterRefs();
  if (FValueSet) FValueSet->ConvertColumnsToOuterRefs();
  if (FSearchCondition) FSearchCondition->ConvertColumnsToOuterRefs();
}

void TTdbBooleanFactor::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  // Pre-order: the visitor sees this node before any of its children.
  visitor.PerformOperation(*this);
  if (FExpressionLeft) FExpressionLeft->TraverseDepthFirst(visitor);
  if (FExpressionRight) FExpressionRight->TraverseDepthFirst(visitor);
  if (FExpressionRightEx) FExpressionRightEx->TraverseDepthFirst(visitor);
  if (FValueSet) FValueSet->TraverseDepthFirst(visitor);
  if (FSearchCondition) FSearchCondition->TraverseDepthFirst(visitor);
}

bool TTdbBooleanFactor::IsAggregated() const {
  // A nested condition decides on its own; otherwise the factor is aggregated when any operand or
  // value set element is.
  if (FSearchCondition) return FSearchCondition->IsAggregated();
  bool aggregated = (FExpressionLeft && FExpressionLeft->IsAggregated()) ||
                    (FExpressionRight && FExpressionRight->IsAggregated()) ||
                    (FExpressionRightEx && FExpressionRightEx->IsAggregated());
  for (size_t i = 0; FValueSet && i < FValueSet->Count(); ++i) aggregated = aggregated || FValueSet->Expression(i).IsAggregated();
  return aggregated;
}

void TTdbBooleanFactor::CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const {
  if (FExpressionLeft) FExpressionLeft->CollectInvolvedTables(rltnIdxs);
  if (FExpressionRight) FExpressionRight->CollectInvolvedTables(rltnIdxs);
  if (FExpressionRightEx) FExpressionRightEx->CollectInvolvedTables(rltnIdxs);
  for (size_t i = 0; FValueSet && i < FValueSet->Count(); ++i) FValueSet->Expression(i).CollectInvolvedTables(rltnIdxs);
  if (FSearchCondition) FSearchCondition->CollectInvolvedTables(rltnIdxs);
}

}  // namespace lyravox
