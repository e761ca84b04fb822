/*
 * Represents a query expression as a right-nested chain. Each node holds one table term and, after
 * UNION or EXCEPT, the rest of the chain with its ALL and corresponding-field options. Name lists,
 * SQL text, optimisation, traversal and alias replacement each handle the term first, then recurse
 * into the rest.
 */
#include "sql/tree/table_expression.h"

#include "sql/tree/select_expression.h"
#include "sql/tree/table_simple_primitive.h"

namespace lyravox {

TTdbSqlTableExpression::TTdbSqlTableExpression(std::unique_ptr<TTdbSqlTableTerm> term) : FTableTerm(std::move(term)) {}

// FTableTerm is always cloned, so a node must hold a term; the rest of the chain is cloned only
// when present.
TTdbSqlTableExpression::TTdbSqlTableExpression(const TTdbSqlTableExpression& other)
    : TTdbSyntaxNode(other),
      FTableTerm(other.FTableTerm->Clone()),
      FTableExpression(other.FTableExpression ? other.FTableExpression->Clone() : nullptr),
      FIsUnion(other.FIsUnion),
      FAll(other.FAll),
      FCorrespondingFields(other.FCorrespondingFields) {}

TTdbSqlTableExpression::~TTdbSqlTableExpression() = default;

std::unique_ptr<TTdbSqlTableExpression> TTdbSqlTableExpression::Clone() const {
  return std::make_unique<TTdbSqlTableExpression>(*this);
}

// The options describe the operator between this node's term and its rest; any former rest is
// destroyed.
void TTdbSqlTableExpression::SetSetOperation(bool isUnion, bool withDuplicates,
                                             std::optional<TTdbNameList> correspondingFields,
                                             std::unique_ptr<TTdbSqlTableExpression> rest) {
  FIsUnion = isUnion;
  FAll = withDuplicates;
  FCorrespondingFields = std::move(correspondingFields);
  FTableExpression = std::move(rest);
}

TTdbSqlSelectExpression* TTdbSqlTableExpression::SingleSelect() const {
  // Null for a set operation or for a term holding a further term; otherwise dynamic_cast gives
  // null when the primitive is no select block.
  if (FTableExpression || FTableTerm->TableTerm()) return nullptr;
  return dynamic_cast<TTdbSqlSelectExpression*>(&FTableTerm->TablePrimitive());
}

TTdbNameList TTdbSqlTableExpression::TableNames() const {
  return ConcatNames(*FTableTerm, FTableExpression.get(), [](const auto& operand) { return operand.TableNames(); });
}

TTdbNameList TTdbSqlTableExpression::AliasNames() const {
  return ConcatNames(*FTableTerm, FTableExpression.get(), [](const auto& operand) { return operand.AliasNames(); });
}

TTdbNameList TTdbSqlTableExpression::InternalNames() const {
  return ConcatNames(*FTableTerm, FTableExpression.get(), [](const auto& operand) { return operand.InternalNames(); });
}

std::u16string TTdbSqlTableExpression::SqlText() const {
  std::u16string text = FTableTerm->SqlText();
  if (FTableExpression) {
    text += FIsUnion ? u" UNION" : u" EXCEPT";
    text += SetOperationOptionsText(FAll, FCorrespondingFields) + u" " + FTableExpression->SqlText();
  }
  return text;
}

void TTdbSqlTableExpression::Optimize() {
  // Each pass lifts the table expression held by a lone simple primitive into this node, so nested
  // wrapping takes one pass per level. The loop stops when the primitive holds no table
  // expression.
  while (!FTableExpression && !FTableTerm->TableTerm()) {
    auto* parenthesised = dynamic_cast<TTdbSqlTableSimplePrimitive*>(&FTableTerm->TablePrimitive());
    if (parenthesised == nullptr || parenthesised->TableExpression() == nullptr) break;
    // The inner expression is extracted before FTableTerm is replaced, since the old term owns the
    // primitive that parenthesised points into.
    std::unique_ptr<TTdbSqlTableExpression> inner = parenthesised->ExtractTableExpression();
    FTableTerm = std::move(inner->FTableTerm);
    FTableExpression = std::move(inner->FTableExpression);
    FIsUnion = inner->FIsUnion;
    FAll = inner->FAll;
    FCorrespondingFields = std::move(inner->FCorrespondingFields);
  }
  FTableTerm->Optimize();
  if (FTableExpression) FTableExpression->Optimize();
}

void TTdbSqlTableExpression::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  // The visitor sees this node first, then its term, then the rest of the chain.
  visitor.PerformOperation(*this);
  FTableTerm->TraverseDepthFirst(visitor);
  if (FTableExpression) FTableExpression->TraverseDepthFirst(visitor);
}

void TTdbSqlTableExpression::ReplaceAliases() {
  FTableTerm->ReplaceAliases();
  if (FTableExpression) FTableExpression->ReplaceAliases();
}

}  // namespace lyravox
