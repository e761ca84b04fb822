/*
 * Holds the per-node actions of the tree visitors: each one downcasts the node it is given and
 * acts only on the node kinds it cares about, returning false for every other kind.
 */
#include "sql/tree/visitors.h"

#include "sql/expressions/factor.h"
#include "sql/expressions/function.h"
#include "sql/expressions/simple_factor.h"
#include "sql/expressions/sql_errors.h"
#include "sql/expressions/std_function.h"
#include "sql/tree/fulltext_predicate.h"
#include "sql/tree/select_expression.h"
#include "tables/definitions/named_def.h"

namespace lyravox {

bool TTdbCheckCorrelatedVisitor::PerformOperation(TTdbSyntaxNode& node) {
  // Once an outer reference has been seen, the flag stays set and every later node also returns
  // true.
  if (const auto* factor = dynamic_cast<const TTdbFactor*>(&node); factor != nullptr && factor->IsOuterReference()) {
    FIsCorrelated = true;
  }
  return FIsCorrelated;
}

bool TTdbReplaceOuterAliasVisitor::PerformOperation(TTdbSyntaxNode& node) {
  auto* select = dynamic_cast<TTdbSqlSelectExpression*>(&node);
  if (select == nullptr) return false;
  // A SELECT whose own alias list holds the outer alias, by TdbSameName's comparison, keeps its
  // names untouched, since there the alias means its own table.
  for (const std::u16string& alias : select->AliasNames()) {
    if (TdbSameName(alias, FAliasName)) return false;
  }
  select->ReplaceAlias(FAliasName, FInternalName);
  return true;
}

bool TTdbInitNodesVisitor::PerformOperation(TTdbSyntaxNode& node) {
  auto* factor = dynamic_cast<TTdbSimpleFactor*>(&node);
  if (factor == nullptr) return false;
  factor->SetVariables(FParameters);
  return true;
}

bool TTdbFulltextVisitor::PerformOperation(TTdbSyntaxNode& node) {
  if (dynamic_cast<TTdbSqlFulltextPredicate*>(&node) != nullptr) {
    // A full-text predicate anywhere in the tree stops preparation with a "not supported" error
    // naming its feature.
    throw ESqlCommand(kTdbErrorNotSupported, {TTdbSqlFulltextPredicate::kFeature});
  }
  if (const auto* function = dynamic_cast<const TSqlStdFunction*>(&node);
      function != nullptr && function->FunctionId() == TFunctionId::fnFullTextRank) {
    throw ESqlCommand(kTdbUnknownErrorCode, {u"Not yet implemented"});
  }
  return false;
}

bool TTdbCollectFunctionsVisitor::PerformOperation(TTdbSyntaxNode& node) {
  auto* function = dynamic_cast<TTdbFunction*>(&node);
  if (function == nullptr) return false;
  FFunctions.push_back(function);
  return true;
}

}  // namespace lyravox
