#pragma once

// TTdbSqlCreateTableCommand: CREATE TABLE name [options] (columns and constraints).
// A new table is of level 6 and takes the database's encryption unless the options
// say otherwise.

#include <memory>
#include <string>
#include <vector>

#include "sql/expressions/sql_column_definition.h"
#include "sql/tree/command.h"
#include "sql/tree/table_options.h"

namespace lyravox {

class TTdbSqlCreateTableCommand : public TTdbSqlCommand {
public:
  // The level of a table whose statement names none.
  static constexpr int16_t kDefaultLevel = 6;

  explicit TTdbSqlCreateTableCommand(TTdbSqlCatalog* catalog);
  ~TTdbSqlCreateTableCommand() override;

  TTdbSqlTableOptions& Options() noexcept { return FOptions; }
  const TTdbSqlTableOptions& Options() const noexcept { return FOptions; }
  void AddColumnDefinition(std::unique_ptr<TTdbSqlColumnDefinition> definition);
  void AddCandidateKey(std::unique_ptr<TTdbCandidateKeyDef> key) { FConstraints.AddCandidateKey(std::move(key)); }
  void AddForeignKey(std::unique_ptr<TTdbForeignKeyDef> key) { FConstraints.AddForeignKey(std::move(key)); }
  void AddCheck(std::unique_ptr<TTdbSqlCheckConstraint> check) { FConstraints.AddCheck(std::move(check)); }

  const std::vector<std::unique_ptr<TTdbSqlColumnDefinition>>& ColumnDefinitions() const noexcept {
    return FColumnDefinitions;
  }
  const TTdbSqlTableConstraints& Constraints() const noexcept { return FConstraints; }

  std::u16string SqlText() const override;

protected:
  TTdbSqlCreateTableCommand(const TTdbSqlCreateTableCommand& other);
  std::unique_ptr<TTdbSqlCommand> CreateCopy() const override;

private:
  TTdbSqlTableOptions FOptions;
  std::vector<std::unique_ptr<TTdbSqlColumnDefinition>> FColumnDefinitions;
  TTdbSqlTableConstraints FConstraints;
};

}  // namespace lyravox
