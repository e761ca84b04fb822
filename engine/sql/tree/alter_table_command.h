#pragma once

// TTdbSqlAlterTableCommand: ALTER TABLE name [options] and its actions. The column
// changes are two parallel lists, each change one AddColumnName and one
// AddColumnDefinition:
//   ADD COLUMN def           old name empty, the new definition
//   DROP COLUMN c            old name c, no definition
//   MODIFY COLUMN def        old name = the definition's name
//   RENAME COLUMN c TO n     old name c, a definition named n of no type (sqlNone)
// Constraints are added (keys, checks) or dropped by name. The options change nothing
// unless given: level 0 and encryption None leave the table's as they are.

#include <memory>
#include <string>
#include <vector>

#include "sql/expressions/sql_column_definition.h"
#include "sql/tree/command.h"
#include "sql/tree/table_options.h"

namespace lyravox {

class TTdbSqlAlterTableCommand : public TTdbSqlCommand {
public:
  explicit TTdbSqlAlterTableCommand(TTdbSqlCatalog* catalog);
  ~TTdbSqlAlterTableCommand() override;

  TTdbSqlTableOptions& Options() noexcept { return FOptions; }
  const TTdbSqlTableOptions& Options() const noexcept { return FOptions; }
  // The old name of the next column change; empty for an added column.
  void AddColumnName(std::u16string oldName) { FColumnNames.push_back(std::move(oldName)); }
  // The new definition of the next column change; nullptr for a dropped column.
  void AddColumnDefinition(std::unique_ptr<TTdbSqlColumnDefinition> definition);
  void AddConstraintNameToDelete(std::u16string name) { FDeletedConstraintNames.push_back(std::move(name)); }
  void AddCandidateKey(std::unique_ptr<TTdbCandidateKeyDef> key) { FConstraints.AddCandidateKey(std::move(key)); }
  void AddForeignKey(std::unique_ptr<TTdbForeignKeyDef> key) { FConstraints.AddForeignKey(std::move(key)); }
  void AddCheck(std::unique_ptr<TTdbSqlCheckConstraint> check) { FConstraints.AddCheck(std::move(check)); }

  const std::vector<std::u16string>& ColumnNames() const noexcept { return FColumnNames; }
  const std::vector<std::unique_ptr<TTdbSqlColumnDefinition>>& ColumnDefinitions() const noexcept {
    return FColumnDefinitions;
  }
  const std::vector<std::u16string>& DeletedConstraintNames() const noexcept { return FDeletedConstraintNames; }
  const TTdbSqlTableConstraints& Constraints() const noexcept { return FConstraints; }

  std::u16string SqlText() const override;

protected:
  TTdbSqlAlterTableCommand(const TTdbSqlAlterTableCommand& other);
  std::unique_ptr<TTdbSqlCommand> CreateCopy() const override;

private:
  TTdbSqlTableOptions FOptions;
  std::vector<std::u16string> FColumnNames;
  std::vector<std::unique_ptr<TTdbSqlColumnDefinition>> FColumnDefinitions;
  std::vector<std::u16string> FDeletedConstraintNames;
  TTdbSqlTableConstraints FConstraints;
};

}  // namespace lyravox
