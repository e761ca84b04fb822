#pragma once

// TTdbSqlUpdateCommand: UPDATE table SET column = expression | (query), ...
// [WHERE condition]. Each column takes its value from an expression or from a
// sub-query, never both.

#include <memory>
#include <string>
#include <vector>

#include "sql/expressions/expression.h"
#include "sql/expressions/search_condition.h"
#include "sql/tree/command.h"
#include "sql/tree/query.h"

namespace lyravox {

class TTdbSqlUpdateCommand : public TTdbSqlCommand {
public:
  explicit TTdbSqlUpdateCommand(TTdbSqlCatalog* catalog) : TTdbSqlCommand(catalog) {}
  ~TTdbSqlUpdateCommand() override;

  // The column of the next assignment; AddExpression or AddSubQuery gives its value.
  void AddColumn(std::unique_ptr<TTdbExpression> column);
  void AddExpression(std::unique_ptr<TTdbExpression> expression);
  void AddSubQuery(std::unique_ptr<TTdbSqlQuery> subQuery);
  void SetSearchCondition(std::unique_ptr<TTdbSearchCondition> condition) { FSearchCondition = std::move(condition); }

  size_t ColumnCount() const noexcept { return FColumns.size(); }
  TTdbExpression& Column(size_t index) const { return *FColumns.at(index); }
  // The column's expression; nullptr where a sub-query gives the value.
  TTdbExpression* Expression(size_t index) const { return FExpressions.at(index).get(); }
  // The column's sub-query; nullptr where an expression gives the value.
  TTdbSqlQuery* SubQuery(size_t index) const { return FSubQueries.at(index).get(); }
  bool HasSubQueries() const;
  TTdbSearchCondition* SearchCondition() const noexcept { return FSearchCondition.get(); }

  // Computes the value of every column set by an expression and writes it into the
  // column's field of the current record (the expressions are prepared); columns set
  // by sub-queries are left to the statement.
  void ExecuteAssignment();

  std::u16string SqlText() const override;
  // The command, its columns, their expressions, WHERE; not the sub-queries, which
  // are commands of their own.
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) override;
  // WHERE and the sub-queries.
  void Optimize() override;

protected:
  TTdbSqlUpdateCommand(const TTdbSqlUpdateCommand& other);
  std::unique_ptr<TTdbSqlCommand> CreateCopy() const override;

private:
  std::vector<std::unique_ptr<TTdbExpression>> FColumns;
  std::vector<std::unique_ptr<TTdbExpression>> FExpressions;
  std::vector<std::unique_ptr<TTdbSqlQuery>> FSubQueries;
  std::unique_ptr<TTdbSearchCondition> FSearchCondition;
};

}  // namespace lyravox
