/*
 * Supplies the behaviour shared by function calls: owning and preparing the arguments, and
 * calculating them. Text, comparison, traversal, alias and outer-reference work are all passed
 * down to each argument. Prepare must run before calculation. It sets each argument's type, fills
 * in the type of an untyped parameter from GetParameterColumnType, and only then asks the subclass
 * for the result type. Subclasses compute into FValue through ArgumentType and ArgumentValue,
 * which rely on preparation having typed every argument.
 */
#include "sql/expressions/function.h"

#include "sql/expressions/expression.h"
#include "sql/expressions/literal_type.h"
#include "sql/expressions/simple_factor.h"
#include "sql/expressions/sql_catalog.h"
#include "sql/expressions/sql_context.h"
#include "sql/expressions/sql_errors.h"

namespace lyravox {

TTdbFunction::TTdbFunction(const TTdbFunction& other)
    : TTdbSyntaxNode(other), FRaise(other.FRaise), FDecimalChar(other.FDecimalChar), FResultType(other.FResultType) {
  // Each argument is cloned, so the copy owns its own argument tree, while the result type pointer
  // is shared.
  for (const auto& argument : other.FArgumentList) FArgumentList.push_back(argument->Clone());
}

TTdbFunction::~TTdbFunction() = default;

void TTdbFunction::AddArgument(std::unique_ptr<TTdbExpression> argument) { FArgumentList.push_back(std::move(argument)); }

// With no arguments the loop never runs and this answers true.
bool TTdbFunction::IsConstant() const {
  for (const auto& argument : FArgumentList) {
    if (!argument->IsConstant()) return false;
  }
  return true;
}

void TTdbFunction::Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
                           const TTdbOuterReferenceCallback& outerReference) {
  // Cached here so that subclasses can read it when they compute.
  FDecimalChar = context.Catalog().GetDecimalChar();
  for (size_t i = 0; i < FArgumentList.size(); ++i) {
    TTdbExpression& argument = *FArgumentList[i];
    argument.Prepare(context, options, outerReference);
    // A typed argument is finished after one pass; only untyped ones, such as parameters, reach
    // the second pass.
    if (argument.DataType() != nullptr) continue;
    const int columnType = GetParameterColumnType(i);
    if (columnType < 0) {
      throw ESqlCommand(kTdbErrorTypeMismatch, {TdbFormatArg(u"Unknown parameter type: \"" + argument.SqlText() + u"\"")});
    }
    // Only a simple factor can take a column type. For any other argument the second Prepare
    // leaves it untyped, and the TypeNotKnown error below follows.
    if (TTdbSimpleFactor* factor = argument.SimpleFactor()) factor->SetParameterColumnType(static_cast<TdbColumnType>(columnType));
    argument.Prepare(context, options, outerReference);
    if (argument.DataType() == nullptr) throw ESqlCommand(kTdbErrorTypeNotKnown, {TdbFormatArg(argument.SqlText())});
  }
  // Computed last, because CalcResultType in a subclass reads ArgumentType, which needs every
  // argument prepared.
  FResultType = CalcResultType();
}

bool TTdbFunction::CalculateArguments(TTdbRltnIdxSet& rltnIdxs) {
  bool anyNull = false;
  for (const auto& argument : FArgumentList) {
    // Every argument is calculated even after a NULL has been seen; only the IsNull test is
    // short-circuited.
    argument->Calculate(rltnIdxs);
    anyNull = anyNull || argument->DataType()->IsNull(argument->Value());
  }
  return !anyNull;
}

// at() throws std::out_of_range for an index past the last argument.
const TTdbDataType& TTdbFunction::ArgumentType(size_t index) const { return *FArgumentList.at(index)->DataType(); }

const TTdbDataValue& TTdbFunction::ArgumentValue(size_t index) const { return FArgumentList.at(index)->Value(); }

bool TTdbFunction::ArgumentIsNull(size_t index) const { return ArgumentType(index).IsNull(ArgumentValue(index)); }

void TTdbFunction::SetNullResult() { FResultType->SetNull(FValue); }

std::u16string TTdbFunction::SqlText() const {
  std::u16string text = Name();
  // A call without arguments is written as its bare name, e.g. CURRENT_DATE; otherwise it is
  // written as "NAME(a, b)".
  if (FArgumentList.empty()) return text;
  text += u"(";
  for (size_t i = 0; i < FArgumentList.size(); ++i) {
    if (i > 0) text += u", ";
    text += FArgumentList[i]->SqlText();
  }
  return text + u")";
}

bool TTdbFunction::IsSyntacticallyEqual(const TTdbFunction& other) const {
  if (typeid(*this) != typeid(other) || FArgumentList.size() != other.FArgumentList.size()) return false;
  for (size_t i = 0; i < FArgumentList.size(); ++i) {
    if (!FArgumentList[i]->IsSyntacticallyEqual(*other.FArgumentList[i])) return false;
  }
  return true;
}

void TTdbFunction::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  // Pre-order traversal: the visitor sees the call before any node of its arguments.
  visitor.PerformOperation(*this);
  for (const auto& argument : FArgumentList) argument->TraverseDepthFirst(visitor);
}

void TTdbFunction::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  for (const auto& argument : FArgumentList) argument->ReplaceAlias(alias, internalName);
}

void TTdbFunction::ConvertColumnsToOuterRefs() {
  for (const auto& argument : FArgumentList) argument->ConvertColumnsToOuterRefs();
}

// A scalar call has nothing to reset or accumulate.
void TTdbFunction::ResetAggregations() {}

void TTdbFunction::CalcAggregations(TTdbRltnIdxSet&) {}

void TTdbFunction::CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const {
  for (const auto& argument : FArgumentList) argument->CollectInvolvedTables(rltnIdxs);
}

}  // namespace lyravox
