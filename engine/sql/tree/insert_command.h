#pragma once

// TTdbSqlInsertCommand: INSERT INTO table [(columns)] VALUES (values), or with a query
// as the source of the rows. The columns are column references, the values
// expressions in the same order.

#include <memory>
#include <string>
#include <vector>

#include "sql/expressions/expression.h"
#include "sql/tree/command.h"
#include "sql/tree/query.h"

namespace lyravox {

class TTdbSqlInsertCommand : public TTdbSqlCommand {
public:
  explicit TTdbSqlInsertCommand(TTdbSqlCatalog* catalog) : TTdbSqlCommand(catalog) {}
  ~TTdbSqlInsertCommand() override;

  void AddColumn(std::unique_ptr<TTdbExpression> column);
  void AddValue(std::unique_ptr<TTdbExpression> value);
  // The query gets this command as its parent.
  void SetSourceQuery(std::unique_ptr<TTdbSqlQuery> query);

  size_t ColumnCount() const noexcept { return FColumns.size(); }
  TTdbExpression& Column(size_t index) const { return *FColumns.at(index); }
  size_t ValueCount() const noexcept { return FValues.size(); }
  TTdbExpression& Value(size_t index) const { return *FValues.at(index); }
  // nullptr for VALUES.
  TTdbSqlQuery* SourceQuery() const noexcept { return FSourceQuery.get(); }
  // The rows come from "TABLE tableName" instead.
  void ReplaceSourceQuery(std::u16string tableName);

  // Computes each value and writes it into its column's field of the current record
  // (the expressions are prepared).
  void ExecuteAssignment();

  std::u16string SqlText() const override;
  // The command, its columns, its values, its source query.
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) override;
  void Optimize() override;

protected:
  TTdbSqlInsertCommand(const TTdbSqlInsertCommand& other);
  std::unique_ptr<TTdbSqlCommand> CreateCopy() const override;

private:
  std::vector<std::unique_ptr<TTdbExpression>> FColumns;
  std::vector<std::unique_ptr<TTdbExpression>> FValues;
  std::unique_ptr<TTdbSqlQuery> FSourceQuery;
};

// Writes the value of the prepared, calculated expression into the column's field;
// ESqlCommand 9999 when the column is no column reference.
void AssignToColumn(const TTdbExpression& column, TTdbExpression& value);
// "a, b, c" of expressions.
std::u16string ExpressionListText(const std::vector<std::unique_ptr<TTdbExpression>>& expressions);

}  // namespace lyravox
