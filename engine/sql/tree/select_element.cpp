/*
 * Holds one SELECT list entry, which is either an expression or a table name for "name.*", or
 * neither for the plain "*". The copy clones the expression.
 */
#include "sql/tree/select_element.h"

#include "sql/tree/name_lists.h"
#include "tables/definitions/named_def.h"

namespace lyravox {

TTdbSqlSelectElement::TTdbSqlSelectElement(const TTdbSqlSelectElement& other)
    : TTdbSyntaxNode(other),
      FTableName(other.FTableName),
      FScalarExpression(other.FScalarExpression ? other.FScalarExpression->Clone() : nullptr) {}

std::unique_ptr<TTdbSqlSelectElement> TTdbSqlSelectElement::Clone() const {
  return std::make_unique<TTdbSqlSelectElement>(*this);
}

// The expression takes precedence. The table name is rewritten only for "name.*", and the plain
// "*" with its empty name stays as it is.
void TTdbSqlSelectElement::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  if (FScalarExpression) {
    FScalarExpression->ReplaceAlias(alias, internalName);
  } else if (!FTableName.empty() && TdbSameName(FTableName, alias)) {
    FTableName = internalName;
  }
}

std::u16string TTdbSqlSelectElement::SqlText() const {
  if (FScalarExpression) return FScalarExpression->SqlText();
  if (FTableName.empty()) return u"*";
  return QuoteName(FTableName) + u".*";
}

}  // namespace lyravox
