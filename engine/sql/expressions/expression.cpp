/*
 * Implements the two arithmetic chains: a TTdbExpression links terms with + and -, and a TTdbTerm
 * links factors with *, /, DIV and MOD. Each node owns the rest of its chain through a unique_ptr.
 * Prepare walks a chain from its head, preparing each operand and folding the result types from
 * left to right into the rest nodes' FDataType. Calculate repeats the walk, storing each partial
 * result in a rest node's FValue and pointing the head's FResult at the last one, so Prepare has
 * to come first. Cloning, comparison, alias replacement and traversal all recurse along the chain.
 */
#include "sql/expressions/expression.h"

#include "sql/expressions/factor.h"
#include "sql/expressions/function.h"
#include "sql/expressions/simple_factor.h"
#include "sql/expressions/sql_context.h"
#include "sql/expressions/sql_errors.h"

namespace lyravox {

namespace {

// The type of `left op right`; error 44 with the two type names when there is none.
const TTdbDataType* ResultTypeOf(TTdbDataBinaryOperator op, const TTdbDataType* left, const TTdbDataType* right) {
  // A missing type comes back as nullptr, and each later step of the fold passes it on to the end
  // of the chain.
  if (left == nullptr || right == nullptr) return nullptr;
  const TTdbDataType* result = TTdbDataType::GetResultType(op, *left, *right);
  if (result == nullptr) {
    throw ESqlCommand(kTdbErrorTypeMismatch, {TdbFormatArg(left->SqlName() + u"->" + right->SqlName())});
  }
  // The result type is always taken in its nullable form.
  return result->GetNullableType(true);
}

std::u16string_view TermOperatorText(TTdbDataBinaryOperator op) {
  switch (op) {
    case TTdbDataBinaryOperator::dboMultiply: return u" * ";
    case TTdbDataBinaryOperator::dboDivide: return u" / ";
    case TTdbDataBinaryOperator::dboDiv: return u" DIV ";
    case TTdbDataBinaryOperator::dboMod: return u" MOD ";
    case TTdbDataBinaryOperator::dboMinus: return u" - ";
    // Shared by both chains; dboPlus and any operator not listed are written as " + ".
    default: return u" + ";
  }
}

}  // namespace

// --- TTdbTerm ------------------------------------------------------------------------------

TTdbTerm::TTdbTerm(std::unique_ptr<TTdbFactor> factor) : FFactor(std::move(factor)) {}

// Factor and rest are cloned deeply, and the type pointer is shared. FValue and FResult get their
// default initializers, so the copy's FResult points at its own empty FValue until the copy is
// calculated.
TTdbTerm::TTdbTerm(const TTdbTerm& other)
    : TTdbSyntaxNode(other),
      FFactor(other.FFactor->Clone()),
      FTerm(other.FTerm ? other.FTerm->Clone() : nullptr),
      FOperator(other.FOperator),
      FDataType(other.FDataType) {}

TTdbTerm::~TTdbTerm() = default;

void TTdbTerm::SetRest(TTdbDataBinaryOperator op, std::unique_ptr<TTdbTerm> rest) {
  // Any earlier rest is destroyed.
  FOperator = op;
  FTerm = std::move(rest);
}

void TTdbTerm::Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
                       const TTdbOuterReferenceCallback& outerReference) {
  FFactor->Prepare(context, options, outerReference);
  const TTdbDataType* type = FFactor->DataType();
  // Rest nodes are never prepared through their own Prepare: this loop prepares their factors
  // directly. For a * b / c, b's node gets the type of a * b, c's node gets that of (a * b) / c,
  // and the head gets the last one.
  for (TTdbTerm* node = this; node->FTerm; node = node->FTerm.get()) {
    TTdbTerm& next = *node->FTerm;
    next.FFactor->Prepare(context, options, outerReference);
    type = ResultTypeOf(node->FOperator, type, next.FFactor->DataType());
    next.FDataType = type;
  }
  FDataType = type;
}

void TTdbTerm::Calculate(TTdbRltnIdxSet& rltnIdxs) {
  FFactor->Calculate(rltnIdxs);
  const TTdbDataValue* value = &FFactor->Value();
  const TTdbDataType* type = FFactor->DataType();
  // Dereferences each rest node's FDataType, so the term must be prepared. Without a rest, FResult
  // points at the factor's own value.
  for (TTdbTerm* node = this; node->FTerm; node = node->FTerm.get()) {
    TTdbTerm& next = *node->FTerm;
    next.FFactor->Calculate(rltnIdxs);
    TTdbDataType::Calculate(node->FOperator, *value, *type, next.FFactor->Value(), *next.FFactor->DataType(),
                            next.FValue, *next.FDataType);
    value = &next.FValue;
    type = next.FDataType;
  }
  // Only the head's FResult is set; the rest nodes keep pointing at their own FValue.
  FResult = value;
}

std::u16string TTdbTerm::SqlText() const {
  std::u16string text = FFactor->SqlText();
  // Operands are written flat, in chain order, with the operator text between them.
  for (const TTdbTerm* node = this; node->FTerm; node = node->FTerm.get()) {
    text += TermOperatorText(node->FOperator);
    text += node->FTerm->FFactor->SqlText();
  }
  return text;
}

// The copy constructor is private, so make_unique cannot reach it.
std::unique_ptr<TTdbTerm> TTdbTerm::Clone() const { return std::unique_ptr<TTdbTerm>(new TTdbTerm(*this)); }

bool TTdbTerm::IsSyntacticallyEqual(const TTdbTerm& other) const {
  // The chains must have the same length. Operators are compared only where a rest follows, since
  // FOperator is unused otherwise.
  if (!FFactor->IsSyntacticallyEqual(*other.FFactor) || (FTerm == nullptr) != (other.FTerm == nullptr)) return false;
  return FTerm == nullptr || (FOperator == other.FOperator && FTerm->IsSyntacticallyEqual(*other.FTerm));
}

void TTdbTerm::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  FFactor->ReplaceAlias(alias, internalName);
  if (FTerm) FTerm->ReplaceAlias(alias, internalName);
}

void TTdbTerm::ConvertColumnsToOuterRefs() {
  FFactor->ConvertColumnsToOuterRefs();
  if (FTerm) FTerm->ConvertColumnsToOuterRefs();
}

void TTdbTerm::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  // Pre-order: the node, then its factor, then the rest of the chain.
  visitor.PerformOperation(*this);
  FFactor->TraverseDepthFirst(visitor);
  if (FTerm) FTerm->TraverseDepthFirst(visitor);
}

bool TTdbTerm::IsAggregated() const { return FFactor->IsAggregated() || (FTerm && FTerm->IsAggregated()); }

// True only when every factor of the chain is constant.
bool TTdbTerm::IsConstant() const { return FFactor->IsConstant() && (!FTerm || FTerm->IsConstant()); }

void TTdbTerm::CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const {
  FFactor->CollectInvolvedTables(rltnIdxs);
  if (FTerm) FTerm->CollectInvolvedTables(rltnIdxs);
}

// --- TTdbExpression ------------------------------------------------------------------------

TTdbExpression::TTdbExpression(std::unique_ptr<TTdbTerm> term) : FTerm(std::move(term)) {}

TTdbExpression::TTdbExpression(std::unique_ptr<TTdbFactor> factor)
    : FTerm(std::make_unique<TTdbTerm>(std::move(factor))) {}

// FCatalog is copied as a pointer, not cloned.
TTdbExpression::TTdbExpression(const TTdbExpression& other)
    : TTdbSyntaxNode(other),
      FCatalog(other.FCatalog),
      FTerm(other.FTerm->Clone()),
      FExpression(other.FExpression ? other.FExpression->Clone() : nullptr),
      FOperator(other.FOperator),
      FDataType(other.FDataType) {}

TTdbExpression::~TTdbExpression() = default;

void TTdbExpression::SetRest(TTdbDataBinaryOperator op, std::unique_ptr<TTdbExpression> rest) {
  FOperator = op;
  FExpression = std::move(rest);
}

std::unique_ptr<TTdbExpression> TTdbExpression::CreateLiteral(std::u16string text, TdbColumnType columnType) {
  return std::make_unique<TTdbExpression>(TTdbSimpleFactor::CreateLiteral(std::move(text), columnType));
}

std::unique_ptr<TTdbExpression> TTdbExpression::CreateLiteral(const TTdbDataValue& value, const TTdbDataType& dataType) {
  return std::make_unique<TTdbExpression>(TTdbSimpleFactor::CreateLiteral(value, dataType));
}

std::unique_ptr<TTdbExpression> TTdbExpression::CreateDefaultValue(TdbColumnType columnType) {
  return std::make_unique<TTdbExpression>(TTdbSimpleFactor::CreateDefaultValue(columnType));
}

std::unique_ptr<TTdbExpression> TTdbExpression::CreateColumn(std::u16string name) {
  return std::make_unique<TTdbExpression>(TTdbSimpleFactor::CreateColumn(std::move(name)));
}

std::unique_ptr<TTdbExpression> TTdbExpression::CreateParameter(std::u16string name) {
  return std::make_unique<TTdbExpression>(TTdbSimpleFactor::CreateParameter(std::move(name)));
}

TTdbFactor* TTdbExpression::SingleFactor() const noexcept {
  // Only a chain with neither a + or - rest nor a * or / rest qualifies.
  return FExpression == nullptr && FTerm->Rest() == nullptr ? &FTerm->Factor() : nullptr;
}

TTdbSimpleFactor* TTdbExpression::SimpleFactor() const noexcept {
  TTdbFactor* factor = SingleFactor();
  // A signed factor such as -x is not a simple factor.
  if (factor == nullptr || factor->Sign() != TSqlFactorSign::sfsNone) return nullptr;
  return dynamic_cast<TTdbSimpleFactor*>(factor);
}

bool TTdbExpression::IsColumnName() const noexcept {
  const TTdbSimpleFactor* factor = SimpleFactor();
  return factor != nullptr && factor->IsColumnName();
}

std::u16string TTdbExpression::ColumnName() const {
  const TTdbSimpleFactor* factor = SimpleFactor();
  // Empty when the expression is not a plain column.
  return factor != nullptr && factor->IsColumnName() ? factor->ColumnNameOrLiteral() : std::u16string();
}

bool TTdbExpression::IsLiteral() const noexcept {
  const TTdbSimpleFactor* factor = SimpleFactor();
  return factor != nullptr && factor->IsLiteral();
}

bool TTdbExpression::IsParam() const noexcept {
  const TTdbSimpleFactor* factor = SimpleFactor();
  return factor != nullptr && factor->IsParam();
}

void TTdbExpression::SetReferenceExpression(const TTdbExpression* reference) {
  // Has no effect unless the expression is nothing but a simple factor.
  if (TTdbSimpleFactor* factor = SimpleFactor()) factor->SetReferenceExpression(reference);
}

void TTdbExpression::Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
                             const TTdbOuterReferenceCallback& outerReference) {
  // The catalog is set on the head and on every rest node below, so Catalog() answers from any
  // node of the chain.
  FCatalog = &context.Catalog();
  FTerm->Prepare(context, options, outerReference);
  const TTdbDataType* type = FTerm->DataType();
  for (TTdbExpression* node = this; node->FExpression; node = node->FExpression.get()) {
    TTdbExpression& next = *node->FExpression;
    next.FCatalog = FCatalog;
    next.FTerm->Prepare(context, options, outerReference);
    type = ResultTypeOf(node->FOperator, type, next.FTerm->DataType());
    next.FDataType = type;
  }
  FDataType = type;
}

// An overflow anywhere inside becomes error 43 with the text of the expression it
// happened in.
void TTdbExpression::Calculate(TTdbRltnIdxSet& rltnIdxs) {
  try {
    CalculateChain(rltnIdxs);
  } catch (const ETdbEngine& error) {
    // Only out-of-range errors are translated; every other error propagates unchanged.
    if (error.Code() != kTdbErrorValueOutOfRange) throw;
    throw ESqlCommand(kTdbErrorValueOutsideRange, {TdbFormatArg(SqlText())});
  }
}

// The same walk as TTdbTerm::Calculate, one level up: each rest node's FValue holds (a - b), then
// (a - b) + c.
void TTdbExpression::CalculateChain(TTdbRltnIdxSet& rltnIdxs) {
  FTerm->Calculate(rltnIdxs);
  const TTdbDataValue* value = &FTerm->Value();
  const TTdbDataType* type = FTerm->DataType();
  for (TTdbExpression* node = this; node->FExpression; node = node->FExpression.get()) {
    TTdbExpression& next = *node->FExpression;
    next.FTerm->Calculate(rltnIdxs);
    TTdbDataType::Calculate(node->FOperator, *value, *type, next.FTerm->Value(), *next.FTerm->DataType(),
                            next.FValue, *next.FDataType);
    value = &next.FValue;
    type = next.FDataType;
  }
  FResult = value;
}

void TTdbExpression::Calculate() {
  // For callers that do not track relations; the collected set is discarded.
  TTdbRltnIdxSet rltnIdxs;
  Calculate(rltnIdxs);
}

std::u16string TTdbExpression::SqlText() const {
  std::u16string text = FTerm->SqlText();
  for (const TTdbExpression* node = this; node->FExpression; node = node->FExpression.get()) {
    text += TermOperatorText(node->FOperator);
    // Each term writes its own factors and operators, so a + b * c comes out as written.
    text += node->FExpression->FTerm->SqlText();
  }
  return text;
}

std::unique_ptr<TTdbExpression> TTdbExpression::Clone() const {
  // Goes through the private copy constructor, as TTdbTerm::Clone does.
  return std::unique_ptr<TTdbExpression>(new TTdbExpression(*this));
}

bool TTdbExpression::IsSyntacticallyEqual(const TTdbExpression& other) const {
  if (!FTerm->IsSyntacticallyEqual(*other.FTerm) || (FExpression == nullptr) != (other.FExpression == nullptr)) {
    return false;
  }
  // Same length and pairwise operators, as in TTdbTerm::IsSyntacticallyEqual.
  return FExpression == nullptr || (FOperator == other.FOperator && FExpression->IsSyntacticallyEqual(*other.FExpression));
}

void TTdbExpression::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  FTerm->ReplaceAlias(alias, internalName);
  if (FExpression) FExpression->ReplaceAlias(alias, internalName);
}

void TTdbExpression::ConvertColumnsToOuterRefs() {
  FTerm->ConvertColumnsToOuterRefs();
  if (FExpression) FExpression->ConvertColumnsToOuterRefs();
}

void TTdbExpression::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
  FTerm->TraverseDepthFirst(visitor);
  if (FExpression) FExpression->TraverseDepthFirst(visitor);
}

namespace {

// Calls an operation on every function node it meets.
template <typename TOperation>
class TFunctionVisitor : public TTdbSyntaxNodeVisitor {
public:
  // The lambda type is deduced from the constructor argument at each use below.
  explicit TFunctionVisitor(TOperation operation) : FOperation(operation) {}
  bool PerformOperation(TTdbSyntaxNode& node) override {
    // Nodes that are not functions are passed over; true is returned for every node.
    if (auto* function = dynamic_cast<TTdbFunction*>(&node)) FOperation(*function);
    return true;
  }

private:
  TOperation FOperation;
};

}  // namespace

void TTdbExpression::ResetAggregations() {
  // Reaches every function node of the tree depth-first, including functions nested inside other
  // factors.
  TFunctionVisitor visitor([](TTdbFunction& function) { function.ResetAggregations(); });
  TraverseDepthFirst(visitor);
}

void TTdbExpression::CalcAggregations(TTdbRltnIdxSet& rltnIdxs) {
  TFunctionVisitor visitor([&rltnIdxs](TTdbFunction& function) { function.CalcAggregations(rltnIdxs); });
  TraverseDepthFirst(visitor);
}

// True as soon as any term of the chain holds an aggregate.
bool TTdbExpression::IsAggregated() const { return FTerm->IsAggregated() || (FExpression && FExpression->IsAggregated()); }

bool TTdbExpression::IsConstant() const { return FTerm->IsConstant() && (!FExpression || FExpression->IsConstant()); }

TTdbRltnIdxSet TTdbExpression::InvolvedTables() const {
  // A fresh set, filled from every term of the chain.
  TTdbRltnIdxSet rltnIdxs;
  CollectInvolvedTables(rltnIdxs);
  return rltnIdxs;
}

void TTdbExpression::CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const {
  FTerm->CollectInvolvedTables(rltnIdxs);
  if (FExpression) FExpression->CollectInvolvedTables(rltnIdxs);
}

}  // namespace lyravox
