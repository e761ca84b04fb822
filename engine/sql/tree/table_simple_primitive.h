#pragma once

// TTdbSqlTableSimplePrimitive: "TABLE name" (with the alias the table is known by), or
// a parenthesised table expression (then the table name is empty).

#include <memory>
#include <string>

#include "sql/tree/table_expression.h"
#include "sql/tree/table_primitive.h"

namespace lyravox {

class TTdbSqlTableSimplePrimitive : public TTdbSqlTablePrimitive {
public:
  // "TABLE tableName"; an empty alias means the table name.
  TTdbSqlTableSimplePrimitive(std::u16string tableName, std::u16string aliasName);
  // "(tableExpression)".
  explicit TTdbSqlTableSimplePrimitive(std::unique_ptr<TTdbSqlTableExpression> tableExpression);
  ~TTdbSqlTableSimplePrimitive() override;

  const std::u16string& TableName() const noexcept { return FTableName; }
  const std::u16string& AliasName() const noexcept { return FAliasName; }
  // The parenthesised expression; nullptr for a table.
  TTdbSqlTableExpression* TableExpression() const noexcept { return FTableExpression.get(); }
  // Hands the parenthesised expression over.
  std::unique_ptr<TTdbSqlTableExpression> ExtractTableExpression() { return std::move(FTableExpression); }

  // A table gives its own names (its internal name falls back to the table name); a
  // parenthesised expression those of its tables.
  TTdbNameList TableNames() const override;
  TTdbNameList AliasNames() const override;
  TTdbNameList InternalNames() const override;
  // "TABLE \"T_Szerzo\"", "(expression)".
  std::u16string SqlText() const override;
  // A table is.
  bool IsTrivial() const override { return !FTableExpression; }
  void Optimize() override;
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) override;
  void ReplaceAliases() override;
  // A parenthesised expression's phases; a table has nothing to bind.
  void PreparePhase1(TTdbSqlContext& context, TTdbPrepareOptions options,
                     const TTdbOuterReferenceCallback& outerReference) override;
  void PreparePhase2(TTdbSqlContext& context, TTdbPrepareOptions options,
                     const TTdbOuterReferenceCallback& outerReference) override;

protected:
  TTdbSqlTableSimplePrimitive(const TTdbSqlTableSimplePrimitive& other);
  std::unique_ptr<TTdbSqlTablePrimitive> CreateCopy() const override;

private:
  std::u16string FTableName;
  std::u16string FAliasName;
  std::unique_ptr<TTdbSqlTableExpression> FTableExpression;
};

}  // namespace lyravox
