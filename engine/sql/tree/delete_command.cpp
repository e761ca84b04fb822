/*
 * Copies, prints, traverses and optimizes a DELETE command, whose only part beyond the table name
 * is an optional WHERE condition.
 */
#include "sql/tree/delete_command.h"

namespace lyravox {

TTdbSqlDeleteCommand::~TTdbSqlDeleteCommand() = default;

TTdbSqlDeleteCommand::TTdbSqlDeleteCommand(const TTdbSqlDeleteCommand& other)
    : TTdbSqlCommand(other), FSearchCondition(other.FSearchCondition ? other.FSearchCondition->Clone() : nullptr) {}

std::unique_ptr<TTdbSqlCommand> TTdbSqlDeleteCommand::CreateCopy() const {
  return std::unique_ptr<TTdbSqlCommand>(new TTdbSqlDeleteCommand(*this));
}

std::u16string TTdbSqlDeleteCommand::SqlText() const {
  std::u16string text = u"DELETE FROM " + QuoteName(TableName());
  if (FSearchCondition) text += u" WHERE " + FSearchCondition->SqlText();
  return text;
}

void TTdbSqlDeleteCommand::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
  // The command itself is visited before its condition.
  if (FSearchCondition) FSearchCondition->TraverseDepthFirst(visitor);
}

void TTdbSqlDeleteCommand::Optimize() {
  if (FSearchCondition) FSearchCondition->Optimize();
}

}  // namespace lyravox
