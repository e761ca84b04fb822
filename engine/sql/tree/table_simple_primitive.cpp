/*
 * Implements the "TABLE name" and "(expression)" primitives: each method either answers from the
 * table's own names or hands the work to the parenthesised expression, which the primitive owns
 * and deep-copies.
 */
#include "sql/tree/table_simple_primitive.h"

namespace lyravox {

// FTableName is declared before FAliasName, so an empty alias copies the table name already moved
// into the field.
TTdbSqlTableSimplePrimitive::TTdbSqlTableSimplePrimitive(std::u16string tableName, std::u16string aliasName)
    : FTableName(std::move(tableName)), FAliasName(aliasName.empty() ? FTableName : std::move(aliasName)) {}

TTdbSqlTableSimplePrimitive::TTdbSqlTableSimplePrimitive(std::unique_ptr<TTdbSqlTableExpression> tableExpression)
    : FTableExpression(std::move(tableExpression)) {}

TTdbSqlTableSimplePrimitive::~TTdbSqlTableSimplePrimitive() = default;

TTdbSqlTableSimplePrimitive::TTdbSqlTableSimplePrimitive(const TTdbSqlTableSimplePrimitive& other)
    : TTdbSqlTablePrimitive(other),
      FTableName(other.FTableName),
      FAliasName(other.FAliasName),
      FTableExpression(other.FTableExpression ? other.FTableExpression->Clone() : nullptr) {}

std::unique_ptr<TTdbSqlTablePrimitive> TTdbSqlTableSimplePrimitive::CreateCopy() const {
  // Backs Clone in the base class; the protected copy constructor is reached through new because
  // make_unique cannot call it.
  return std::unique_ptr<TTdbSqlTablePrimitive>(new TTdbSqlTableSimplePrimitive(*this));
}

TTdbNameList TTdbSqlTableSimplePrimitive::TableNames() const {
  return FTableExpression ? FTableExpression->TableNames() : TTdbNameList{FTableName};
}

TTdbNameList TTdbSqlTableSimplePrimitive::AliasNames() const {
  return FTableExpression ? FTableExpression->AliasNames() : TTdbNameList{FAliasName};
}

TTdbNameList TTdbSqlTableSimplePrimitive::InternalNames() const {
  if (FTableExpression) return FTableExpression->InternalNames();
  return {InternalName().empty() ? FTableName : InternalName()};
}

std::u16string TTdbSqlTableSimplePrimitive::SqlText() const {
  if (FTableExpression) return u"(" + FTableExpression->SqlText() + u")";
  // The alias is not part of this text; only the quoted table name is written.
  return u"TABLE " + QuoteName(FTableName);
}

void TTdbSqlTableSimplePrimitive::Optimize() {
  // A table has nothing to rewrite.
  if (FTableExpression) FTableExpression->Optimize();
}

void TTdbSqlTableSimplePrimitive::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
  if (FTableExpression) FTableExpression->TraverseDepthFirst(visitor);
}

void TTdbSqlTableSimplePrimitive::ReplaceAliases() {
  if (FTableExpression) FTableExpression->ReplaceAliases();
}

}  // namespace lyravox
