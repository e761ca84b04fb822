#pragma once

// The definition commands: they go to the catalog and the stored tables when executed.

#include <cstdint>
#include <memory>

#include "sql/statements/command.h"

namespace lyravox {

class TTdbSqlCatalog;
class TTdbSqlCommand;

// CREATE TABLE, CREATE [UNIQUE] INDEX and CREATE FULLTEXTINDEX.
class TTdbCreateCommand : public TTdbDdlCommand {
public:
  TTdbCreateCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand);
  ~TTdbCreateCommand() override;

  int32_t Execute() override;
};

// ALTER TABLE: the changed column list, keys and checks.
class TTdbAlterTableCommand : public TTdbDdlCommand {
public:
  TTdbAlterTableCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand);
  ~TTdbAlterTableCommand() override;

  int32_t Execute() override;
};

// UPDATE INDEX: rebuilds an index (or all of them), or refreshes full-text indexes.
class TTdbUpdateIndexCommand : public TTdbDdlCommand {
public:
  TTdbUpdateIndexCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand);
  ~TTdbUpdateIndexCommand() override;

  int32_t Execute() override;
};

// DROP TABLE, DROP INDEX and DROP FULLTEXTINDEX.
class TTdbDropCommand : public TTdbDdlCommand {
public:
  TTdbDropCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand);
  ~TTdbDropCommand() override;

  int32_t Execute() override;
};

}  // namespace lyravox
