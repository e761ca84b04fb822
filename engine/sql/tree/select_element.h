#pragma once

// TTdbSqlSelectElement: one entry of a SELECT list: an expression, all columns of one
// table ("name.*"), or all columns of every table (the plain "*", both parts empty).

#include <memory>
#include <string>
#include <string_view>

#include "sql/expressions/expression.h"
#include "sql/expressions/syntax_node.h"

namespace lyravox {

class TTdbSqlSelectElement : public TTdbSyntaxNode {
public:
  // The plain "*".
  TTdbSqlSelectElement() = default;
  // "tableName.*".
  explicit TTdbSqlSelectElement(std::u16string tableName) : FTableName(std::move(tableName)) {}
  explicit TTdbSqlSelectElement(std::unique_ptr<TTdbExpression> scalarExpression)
      : FScalarExpression(std::move(scalarExpression)) {}
  TTdbSqlSelectElement(const TTdbSqlSelectElement& other);
  TTdbSqlSelectElement& operator=(const TTdbSqlSelectElement&) = delete;

  std::unique_ptr<TTdbSqlSelectElement> Clone() const;

  bool IsScalarExpression() const noexcept { return FScalarExpression != nullptr; }
  bool IsQualifiedAsterisk() const noexcept { return !FScalarExpression && !FTableName.empty(); }
  bool IsUnqualifiedAsterisk() const noexcept { return !FScalarExpression && FTableName.empty(); }
  const std::u16string& TableName() const noexcept { return FTableName; }
  TTdbExpression* ScalarExpression() const noexcept { return FScalarExpression.get(); }

  // An expression replaces in its columns; "alias.*" becomes "internalName.*".
  void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName);
  // "*", "\"T_Szerzo\".*" or the expression's text.
  std::u16string SqlText() const;

private:
  std::u16string FTableName;
  std::unique_ptr<TTdbExpression> FScalarExpression;
};

}  // namespace lyravox
