/*
 * Maps each syntax tree to its command class by the tree's dynamic type, and runs a statement's
 * steps over the commands in order. Split, Setup and PrepareExecution stop at the first negative
 * result. UpdateParameterValues, Unprepare and GetTouchedRelations visit every command. Execute
 * skips correlated queries and sums what the others return. Traversal descends into each command's
 * sub-commands, and their own sub-commands in turn.
 */
#include "sql/statements/command_list.h"

#include "sql/statements/command.h"
#include "sql/statements/definition_commands.h"
#include "sql/statements/query.h"
#include "sql/statements/write_commands.h"
#include "sql/tree/alter_table_command.h"
#include "sql/tree/create_table_command.h"
#include "sql/tree/delete_command.h"
#include "sql/tree/index_commands.h"
#include "sql/tree/insert_command.h"
#include "sql/tree/query.h"
#include "sql/tree/update_command.h"

namespace lyravox {

namespace {

// The command class for a tree; nullptr for a tree no command runs.
std::unique_ptr<TTdbCommand> CreateCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand) {
  TTdbSqlCommand* tree = sqlCommand.get();
  // The checks run in this order and the first match wins. A tree that matches none yields
  // nullptr, which AddSqlCommand drops silently.
  if (dynamic_cast<TTdbSqlQuery*>(tree)) return std::make_unique<TTdbQuery>(catalog, std::move(sqlCommand));
  if (dynamic_cast<TTdbSqlUpdateCommand*>(tree)) return std::make_unique<TTdbUpdateCommand>(catalog, std::move(sqlCommand));
  if (dynamic_cast<TTdbSqlInsertCommand*>(tree)) return std::make_unique<TTdbInsertCommand>(catalog, std::move(sqlCommand));
  if (dynamic_cast<TTdbSqlDeleteCommand*>(tree)) return std::make_unique<TTdbDeleteCommand>(catalog, std::move(sqlCommand));
  // CREATE TABLE, CREATE INDEX and CREATE FULLTEXTINDEX share one command class, which tells them
  // apart at Execute.
  if (dynamic_cast<TTdbSqlCreateTableCommand*>(tree) || dynamic_cast<TTdbSqlCreateIndexCommand*>(tree) ||
      dynamic_cast<TTdbSqlCreateFulltextIndexCommand*>(tree)) {
    return std::make_unique<TTdbCreateCommand>(catalog, std::move(sqlCommand));
  }
  if (dynamic_cast<TTdbSqlAlterTableCommand*>(tree)) {
    return std::make_unique<TTdbAlterTableCommand>(catalog, std::move(sqlCommand));
  }
  if (dynamic_cast<TTdbSqlDropCommand*>(tree)) return std::make_unique<TTdbDropCommand>(catalog, std::move(sqlCommand));
  if (dynamic_cast<TTdbSqlUpdateIndexCommand*>(tree)) {
    return std::make_unique<TTdbUpdateIndexCommand>(catalog, std::move(sqlCommand));
  }
  return nullptr;
}

}  // namespace

TTdbCommandList::TTdbCommandList() = default;
TTdbCommandList::~TTdbCommandList() = default;

void TTdbCommandList::AddSqlCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand) {
  // A null command is not added, so Count covers only trees that some command runs.
  if (std::unique_ptr<TTdbCommand> command = CreateCommand(catalog, std::move(sqlCommand))) Add(std::move(command));
}

void TTdbCommandList::Add(std::unique_ptr<TTdbCommand> command) { FCommands.push_back(std::move(command)); }

void TTdbCommandList::Clear() { FCommands.clear(); }

int16_t TTdbCommandList::SplitCommands() {
  for (const auto& command : FCommands) {
    if (const int16_t result = command->Split(); result < 0) return result;
  }
  return 0;
}

int16_t TTdbCommandList::SetupTables(TTdbSqlVariableList& parameters) {
  for (const auto& command : FCommands) {
    if (const int16_t result = command->Setup(parameters); result < 0) return result;
  }
  return 0;
}

int16_t TTdbCommandList::InitExecution() {
  // This answers the last command's result, not a sum. For example, results 0 and 3 give 3, and an
  // empty list gives 0.
  int16_t result = 0;
  for (const auto& command : FCommands) {
    result = command->PrepareExecution();
    if (result < 0) return result;
  }
  return result;
}

void TTdbCommandList::UpdateParameterValues(const TTdbSqlVariableList& parameters) {
  for (const auto& command : FCommands) command->UpdateParameterValues(parameters);
}

void TTdbCommandList::Unprepare() {
  for (const auto& command : FCommands) command->Unprepare();
}

void TTdbCommandList::GetTouchedRelations(TTdbTouchedRelations& touched) const {
  for (const auto& command : FCommands) command->GetTouchedRelations(touched);
}

// HasSubCommands is checked first because calling SubCommands would create an empty list on a
// command that has none.
void TTdbCommandList::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  for (const auto& command : FCommands) {
    command->SqlCommand().TraverseDepthFirst(visitor);
    if (command->HasSubCommands()) command->SubCommands().TraverseDepthFirst(visitor);
  }
}

int32_t TTdbCommandList::Execute() {
  int32_t sum = 0;
  for (const auto& command : FCommands) {
    // A correlated query is skipped here; its result adds nothing to the sum.
    if (auto* query = dynamic_cast<TTdbSqlQuery*>(&command->SqlCommand()); query && query->IsCorrelated()) continue;
    const int32_t result = command->Execute();
    // The first negative result stops the loop, so the commands after it are not executed.
    if (result < 0) return result;
    // For example, commands that return 2 and 5 give 7.
    sum += result;
  }
  return sum;
}

}  // namespace lyravox
