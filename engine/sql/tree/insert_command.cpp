/*
 * Builds, copies, prints and executes an INSERT command tree. Columns and values sit in two lists
 * that are paired by position, and a source query, when one is set, takes the place of the VALUES
 * list and points back to this command as its parent. ExecuteAssignment calculates each value and
 * writes it through AssignToColumn into the simple factor of the matching column. The copy
 * constructor clones every child and re-points the cloned query's parent at the new command.
 */
#include "sql/tree/insert_command.h"

#include "sql/expressions/simple_factor.h"
#include "sql/expressions/sql_errors.h"
#include "sql/tree/table_simple_primitive.h"

namespace lyravox {

// Only a column-name expression yields a simple factor to write into. Any other target throws
// before the value is calculated.
void AssignToColumn(const TTdbExpression& column, TTdbExpression& value) {
  TTdbSimpleFactor* factor = column.IsColumnName() ? column.SimpleFactor() : nullptr;
  if (factor == nullptr) throw ESqlCommand(kTdbNonCriticalCode);
  value.Calculate();
  factor->AssignValue(value.Value(), *value.DataType());
}

// The separator goes before every item except the first, so a, b, c gives "a, b, c" and an empty
// list gives an empty string.
std::u16string ExpressionListText(const std::vector<std::unique_ptr<TTdbExpression>>& expressions) {
  std::u16string text;
  for (size_t i = 0; i < expressions.size(); ++i) {
    if (i > 0) text += u", ";
    text += expressions[i]->SqlText();
  }
  return text;
}

TTdbSqlInsertCommand::~TTdbSqlInsertCommand() = default;

TTdbSqlInsertCommand::TTdbSqlInsertCommand(const TTdbSqlInsertCommand& other)
    : TTdbSqlCommand(other), FSourceQuery(other.FSourceQuery ? other.FSourceQuery->CloneQuery() : nullptr) {
  for (const auto& column : other.FColumns) FColumns.push_back(column->Clone());
  for (const auto& value : other.FValues) FValues.push_back(value->Clone());
  // The cloned query's parent still points at the original command, because the query copy
  // constructor copies that pointer, so it is re-pointed at this copy here.
  if (FSourceQuery) FSourceQuery->SetParentCommand(this);
}

std::unique_ptr<TTdbSqlCommand> TTdbSqlInsertCommand::CreateCopy() const {
  // This uses plain new because the copy constructor is protected, and std::make_unique cannot
  // reach it.
  return std::unique_ptr<TTdbSqlCommand>(new TTdbSqlInsertCommand(*this));
}

void TTdbSqlInsertCommand::AddColumn(std::unique_ptr<TTdbExpression> column) { FColumns.push_back(std::move(column)); }

void TTdbSqlInsertCommand::AddValue(std::unique_ptr<TTdbExpression> value) { FValues.push_back(std::move(value)); }

void TTdbSqlInsertCommand::SetSourceQuery(std::unique_ptr<TTdbSqlQuery> query) {
  FSourceQuery = std::move(query);
  if (FSourceQuery) FSourceQuery->SetParentCommand(this);
}

void TTdbSqlInsertCommand::ReplaceSourceQuery(std::u16string tableName) {
  auto query = std::make_unique<TTdbSqlQuery>(Catalog());
  query->SetTableExpression(std::make_unique<TTdbSqlTableExpression>(std::make_unique<TTdbSqlTableTerm>(
      std::make_unique<TTdbSqlTableSimplePrimitive>(std::move(tableName), u""))));
  SetSourceQuery(std::move(query));
}

void TTdbSqlInsertCommand::ExecuteAssignment() {
  // The loop stops at the shorter list: with three columns and two values, the third column is
  // left untouched. A throw leaves the earlier columns already written.
  for (size_t i = 0; i < FColumns.size() && i < FValues.size(); ++i) AssignToColumn(*FColumns[i], *FValues[i]);
}

std::u16string TTdbSqlInsertCommand::SqlText() const {
  std::u16string text = u"INSERT INTO " + QuoteName(TableName());
  if (!FColumns.empty()) text += u" (" + ExpressionListText(FColumns) + u")";
  // With a source query the VALUES list is never printed, even if values were added.
  if (FSourceQuery) return text + u" " + FSourceQuery->SqlText();
  return text + u" VALUES (" + ExpressionListText(FValues) + u")";
}

void TTdbSqlInsertCommand::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
  for (auto& column : FColumns) column->TraverseDepthFirst(visitor);
  for (auto& value : FValues) value->TraverseDepthFirst(visitor);
  if (FSourceQuery) FSourceQuery->TraverseDepthFirst(visitor);
}

// Only the source query is optimized; column and value expressions are left as built.
void TTdbSqlInsertCommand::Optimize() {
  if (FSourceQuery) FSourceQuery->Optimize();
}

}  // namespace lyravox
