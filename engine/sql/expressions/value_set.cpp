/*
 * The set owns its expressions; copying clones each one, and the other operations pass along the
 * list in order to every expression.
 */
#include "sql/expressions/value_set.h"

#include "sql/expressions/expression.h"

namespace lyravox {

TTdbSqlValueSet::TTdbSqlValueSet() = default;

// A deep copy: the clone shares no expression with the original.
TTdbSqlValueSet::TTdbSqlValueSet(const TTdbSqlValueSet& other) : TTdbSyntaxNode(other) {
  for (const auto& expression : other.FExpressions) FExpressions.push_back(expression->Clone());
}

TTdbSqlValueSet::~TTdbSqlValueSet() = default;

void TTdbSqlValueSet::AddExpression(std::unique_ptr<TTdbExpression> expression) {
  FExpressions.push_back(std::move(expression));
}

std::u16string TTdbSqlValueSet::SqlText() const {
  std::u16string text = u"(";
  for (size_t i = 0; i < FExpressions.size(); ++i) {
    if (i > 0) text += u", ";
    text += FExpressions[i]->SqlText();
  }
  return text + u")";
}

std::unique_ptr<TTdbSqlValueSet> TTdbSqlValueSet::Clone() const {
  // new instead of make_unique, because the copy constructor is private.
  return std::unique_ptr<TTdbSqlValueSet>(new TTdbSqlValueSet(*this));
}

bool TTdbSqlValueSet::IsSyntacticallyEqual(const TTdbSqlValueSet& other) const {
  // Order counts: (a, b) and (b, a) are not equal.
  if (FExpressions.size() != other.FExpressions.size()) return false;
  for (size_t i = 0; i < FExpressions.size(); ++i) {
    if (!FExpressions[i]->IsSyntacticallyEqual(*other.FExpressions[i])) return false;
  }
  return true;
}

void TTdbSqlValueSet::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  for (const auto& expression : FExpressions) expression->ReplaceAlias(alias, internalName);
}

void TTdbSqlValueSet::ConvertColumnsToOuterRefs() {
  for (const auto& expression : FExpressions) expression->ConvertColumnsToOuterRefs();
}

void TTdbSqlValueSet::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  // The set itself is visited before its expressions, which follow in list order.
  visitor.PerformOperation(*this);
  for (const auto& expression : FExpressions) expression->TraverseDepthFirst(visitor);
}

}  // namespace lyravox
