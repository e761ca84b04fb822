/*
 * Implements the PICK aggregate over a search condition that this object owns. The argument comes
 * from the standard-function base. Each tree operation (prepare, traversal, alias replacement,
 * outer-reference conversion, table collection) runs on the base first and then on the condition.
 * Per-row work happens in AccumulateRow, which stops contributing once one row has been kept.
 */
#include "sql/expressions/pick_function.h"

#include "sql/expressions/expression.h"
#include "sql/expressions/search_condition.h"

namespace lyravox {

TSqlPickFunction::TSqlPickFunction(std::unique_ptr<TTdbSearchCondition> pickCondition)
    : TSqlStdFunction(TFunctionId::fnPick), FPickCondition(std::move(pickCondition)) {}

// A copy gets its own clone of the condition, so copies never share it.
TSqlPickFunction::TSqlPickFunction(const TSqlPickFunction& other)
    : TSqlStdFunction(other), FPickCondition(other.FPickCondition->Clone()) {}

TSqlPickFunction::~TSqlPickFunction() = default;

std::unique_ptr<TTdbFunction> TSqlPickFunction::CreateCopy() const {
  return std::unique_ptr<TTdbFunction>(new TSqlPickFunction(*this));
}

void TSqlPickFunction::Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
                               const TTdbOuterReferenceCallback& outerReference) {
  // The condition is prepared before the base prepares the argument.
  FPickCondition->Prepare(context, options, outerReference);
  TSqlStdFunction::Prepare(context, options, outerReference);
}

// The first row of the group that meets the condition and has a value gives it.
void TSqlPickFunction::AccumulateRow(TTdbRltnIdxSet& rltnIdxs) {
  // FRowCount marks that a row has been kept; every later row of the group is skipped.
  if (FRowCount > 0) return;
  TTdbRltnIdxSet conditionIdxs;
  const bool meets = FPickCondition->Evaluate(conditionIdxs);
  // The condition's relations are merged into the caller's set even when the condition fails, and
  // before the argument is tried.
  rltnIdxs |= conditionIdxs;
  if (!meets || !CalculateArguments(rltnIdxs)) return;
  TTdbDataValue kept;
  // The argument is stored converted from its own type into FDataType1, and FRowCount then marks
  // the group as done.
  TTdbDataType::Convert(ArgumentValue(0), kept, false, *FDataType1, ArgumentType(0));
  FValue1 = std::move(kept);
  FRowCount = 1;
}

std::u16string TSqlPickFunction::SqlText() const {
  return u"PICK(" + Argument(0).SqlText() + u" FROM " + FPickCondition->SqlText() + u")";
}

bool TSqlPickFunction::IsSyntacticallyEqual(const TTdbFunction& other) const {
  // The downcast takes `other` to be a pick function; the base comparison is evaluated first and
  // short-circuits.
  return TSqlStdFunction::IsSyntacticallyEqual(other) &&
         FPickCondition->IsSyntacticallyEqual(*static_cast<const TSqlPickFunction&>(other).FPickCondition);
}

void TSqlPickFunction::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  TSqlStdFunction::TraverseDepthFirst(visitor);
  FPickCondition->TraverseDepthFirst(visitor);
}

void TSqlPickFunction::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  TSqlStdFunction::ReplaceAlias(alias, internalName);
  FPickCondition->ReplaceAlias(alias, internalName);
}

void TSqlPickFunction::ConvertColumnsToOuterRefs() {
  TSqlStdFunction::ConvertColumnsToOuterRefs();
  FPickCondition->ConvertColumnsToOuterRefs();
}

void TSqlPickFunction::CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const {
  TSqlStdFunction::CollectInvolvedTables(rltnIdxs);
  FPickCondition->CollectInvolvedTables(rltnIdxs);
}

}  // namespace lyravox
