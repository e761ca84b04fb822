/*
 * Holds an UPDATE command as three parallel lists: the assigned columns, and per assignment either
 * an expression or a sub-query, kept aligned by index because AddExpression and AddSubQuery each
 * push one entry into both value lists, null in the unused one. Copying clones every node, and
 * each copied sub-query is given the copy as its parent command. A caller adds a column and then
 * its value, in that order, so that index i of all three lists stays the same assignment.
 */
#include "sql/tree/update_command.h"

#include "sql/tree/insert_command.h"

namespace lyravox {

TTdbSqlUpdateCommand::~TTdbSqlUpdateCommand() = default;

TTdbSqlUpdateCommand::TTdbSqlUpdateCommand(const TTdbSqlUpdateCommand& other)
    : TTdbSqlCommand(other), FSearchCondition(other.FSearchCondition ? other.FSearchCondition->Clone() : nullptr) {
  for (const auto& column : other.FColumns) FColumns.push_back(column->Clone());
  for (const auto& expression : other.FExpressions) FExpressions.push_back(expression ? expression->Clone() : nullptr);
  for (const auto& query : other.FSubQueries) {
    FSubQueries.push_back(query ? query->CloneQuery() : nullptr);
    if (FSubQueries.back()) FSubQueries.back()->SetParentCommand(this);
  }
}

std::unique_ptr<TTdbSqlCommand> TTdbSqlUpdateCommand::CreateCopy() const {
  return std::unique_ptr<TTdbSqlCommand>(new TTdbSqlUpdateCommand(*this));
}

void TTdbSqlUpdateCommand::AddColumn(std::unique_ptr<TTdbExpression> column) { FColumns.push_back(std::move(column)); }

void TTdbSqlUpdateCommand::AddExpression(std::unique_ptr<TTdbExpression> expression) {
  FExpressions.push_back(std::move(expression));
  // The null sub-query keeps FSubQueries the same length as FExpressions, so Expression(i) and
  // SubQuery(i) name the same assignment.
  FSubQueries.push_back(nullptr);
}

void TTdbSqlUpdateCommand::AddSubQuery(std::unique_ptr<TTdbSqlQuery> subQuery) {
  subQuery->SetParentCommand(this);
  FExpressions.push_back(nullptr);
  FSubQueries.push_back(std::move(subQuery));
}

bool TTdbSqlUpdateCommand::HasSubQueries() const {
  for (const auto& query : FSubQueries) {
    if (query) return true;
  }
  return false;
}

void TTdbSqlUpdateCommand::ExecuteAssignment() {
  // Bounded by both lists, so a column whose value was never added is skipped rather than read
  // past the end.
  for (size_t i = 0; i < FColumns.size() && i < FExpressions.size(); ++i) {
    if (FExpressions[i]) AssignToColumn(*FColumns[i], *FExpressions[i]);
  }
}

std::u16string TTdbSqlUpdateCommand::SqlText() const {
  std::u16string text = u"UPDATE " + QuoteName(TableName()) + u" SET ";
  for (size_t i = 0; i < FColumns.size(); ++i) {
    if (i > 0) text += u", ";
    text += FColumns[i]->SqlText() + u" = ";
    // A column with neither value gets nothing after " = "; a sub-query's text is wrapped in
    // parentheses.
    if (i < FExpressions.size() && FExpressions[i]) {
      text += FExpressions[i]->SqlText();
    } else if (i < FSubQueries.size() && FSubQueries[i]) {
      text += u"(" + FSubQueries[i]->SqlText() + u")";
    }
  }
  if (FSearchCondition) text += u" WHERE " + FSearchCondition->SqlText();
  return text;
}

void TTdbSqlUpdateCommand::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
  for (auto& column : FColumns) column->TraverseDepthFirst(visitor);
  for (auto& expression : FExpressions) {
    if (expression) expression->TraverseDepthFirst(visitor);
  }
  if (FSearchCondition) FSearchCondition->TraverseDepthFirst(visitor);
}

void TTdbSqlUpdateCommand::Optimize() {
  if (FSearchCondition) FSearchCondition->Optimize();
  for (auto& query : FSubQueries) {
    if (query) query->Optimize();
  }
}

}  // namespace lyravox
