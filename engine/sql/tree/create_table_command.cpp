/*
 * Builds, copies and prints a CREATE TABLE command. Column definitions keep the order they were
 * added in, and the table constraints follow them.
 */
#include "sql/tree/create_table_command.h"

namespace lyravox {

TTdbSqlCreateTableCommand::TTdbSqlCreateTableCommand(TTdbSqlCatalog* catalog) : TTdbSqlCommand(catalog) {
  FOptions.Level = kDefaultLevel;
  FOptions.EncryptionMethod = temDefault;
}

TTdbSqlCreateTableCommand::~TTdbSqlCreateTableCommand() = default;

TTdbSqlCreateTableCommand::TTdbSqlCreateTableCommand(const TTdbSqlCreateTableCommand& other)
    : TTdbSqlCommand(other), FOptions(other.FOptions), FConstraints(other.FConstraints) {
  // Every definition here must be non-null, because each one is cloned without a check.
  for (const auto& definition : other.FColumnDefinitions) FColumnDefinitions.push_back(definition->Clone());
}

std::unique_ptr<TTdbSqlCommand> TTdbSqlCreateTableCommand::CreateCopy() const {
  return std::unique_ptr<TTdbSqlCommand>(new TTdbSqlCreateTableCommand(*this));
}

void TTdbSqlCreateTableCommand::AddColumnDefinition(std::unique_ptr<TTdbSqlColumnDefinition> definition) {
  FColumnDefinitions.push_back(std::move(definition));
}

std::u16string TTdbSqlCreateTableCommand::SqlText() const {
  std::u16string text = u"CREATE TABLE " + QuoteName(TableName()) + FOptions.SqlText(temDefault, std::nullopt) + u" (";
  bool first = true;
  auto add = [&](const std::u16string& element) {
    if (!first) text += u", ";
    text += element;
    first = false;
  };
  // Columns come before constraints, as in CREATE TABLE "T" (col1, col2, constraint). With
  // neither, the text ends in " ()".
  for (const auto& definition : FColumnDefinitions) add(definition->SqlText());
  for (const std::u16string& constraint : FConstraints.SqlTexts()) add(constraint);
  return text + u")";
}

}  // namespace lyravox
