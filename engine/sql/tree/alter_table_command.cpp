/*
 * Builds, copies and prints an ALTER TABLE command whose column changes are kept in two parallel
 * lists: old names and new definitions. Constraints to drop and constraints to add are kept apart
 * from them. SqlText rebuilds the statement from these lists, so each AddColumnName call must be
 * paired with the AddColumnDefinition call at the same position.
 */
#include "sql/tree/alter_table_command.h"

namespace lyravox {

TTdbSqlAlterTableCommand::TTdbSqlAlterTableCommand(TTdbSqlCatalog* catalog) : TTdbSqlCommand(catalog) {
  // SqlText passes these same two values, temNone and 0, to FOptions.SqlText.
  FOptions.Level = 0;
  FOptions.EncryptionMethod = temNone;
}

TTdbSqlAlterTableCommand::~TTdbSqlAlterTableCommand() = default;

TTdbSqlAlterTableCommand::TTdbSqlAlterTableCommand(const TTdbSqlAlterTableCommand& other)
    : TTdbSqlCommand(other),
      FOptions(other.FOptions),
      FColumnNames(other.FColumnNames),
      FDeletedConstraintNames(other.FDeletedConstraintNames),
      FConstraints(other.FConstraints) {
  for (const auto& definition : other.FColumnDefinitions) {
    // A null definition marks a dropped column, so it is copied as null instead of being cloned.
    FColumnDefinitions.push_back(definition ? definition->Clone() : nullptr);
  }
}

std::unique_ptr<TTdbSqlCommand> TTdbSqlAlterTableCommand::CreateCopy() const {
  return std::unique_ptr<TTdbSqlCommand>(new TTdbSqlAlterTableCommand(*this));
}

void TTdbSqlAlterTableCommand::AddColumnDefinition(std::unique_ptr<TTdbSqlColumnDefinition> definition) {
  FColumnDefinitions.push_back(std::move(definition));
}

std::u16string TTdbSqlAlterTableCommand::SqlText() const {
  std::u16string text = u"ALTER TABLE " + QuoteName(TableName()) + FOptions.SqlText(temNone, 0);
  bool first = true;
  auto add = [&](const std::u16string& action) {
    // The first action follows the options after a space, and later actions follow after a comma.
    text += first ? u" " : u", ";
    text += action;
    first = false;
  };
  // Pairs are walked only up to the shorter list, so an unmatched name or definition is not
  // printed. Example: old name "NEV" paired with a definition of type sqlNone named "NAME" prints
  // RENAME COLUMN "NEV" TO "NAME".
  for (size_t i = 0; i < FColumnNames.size() && i < FColumnDefinitions.size(); ++i) {
    const std::u16string& oldName = FColumnNames[i];
    const TTdbSqlColumnDefinition* definition = FColumnDefinitions[i].get();
    if (definition == nullptr) {
      add(u"DROP COLUMN " + QuoteName(oldName));
    } else if (oldName.empty()) {
      add(u"ADD COLUMN " + definition->SqlText());
    } else if (definition->SqlType() == TTdbSqlType::sqlNone) {
      add(u"RENAME COLUMN " + QuoteName(oldName) + u" TO " + QuoteName(definition->ColumnName()));
    } else {
      add(u"MODIFY COLUMN " + definition->SqlText());
    }
  }
  for (const std::u16string& name : FDeletedConstraintNames) add(u"DROP CONSTRAINT " + QuoteName(name));
  for (const std::u16string& constraint : FConstraints.SqlTexts()) add(u"ADD " + constraint);
  return text;
}

}  // namespace lyravox
