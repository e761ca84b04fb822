#include "sql/statements/definition_commands.h"

#include "sql/statements/not_built.h"

namespace lyravox {

TTdbCreateCommand::TTdbCreateCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand)
    : TTdbDdlCommand(catalog, std::move(sqlCommand)) {}

TTdbCreateCommand::~TTdbCreateCommand() = default;

int32_t TTdbCreateCommand::Execute() { TdbNotBuiltYet(); }

TTdbAlterTableCommand::TTdbAlterTableCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand)
    : TTdbDdlCommand(catalog, std::move(sqlCommand)) {}

TTdbAlterTableCommand::~TTdbAlterTableCommand() = default;

int32_t TTdbAlterTableCommand::Execute() { TdbNotBuiltYet(); }

TTdbUpdateIndexCommand::TTdbUpdateIndexCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand)
    : TTdbDdlCommand(catalog, std::move(sqlCommand)) {}

TTdbUpdateIndexCommand::~TTdbUpdateIndexCommand() = default;

int32_t TTdbUpdateIndexCommand::Execute() { TdbNotBuiltYet(); }

TTdbDropCommand::TTdbDropCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand)
    : TTdbDdlCommand(catalog, std::move(sqlCommand)) {}

TTdbDropCommand::~TTdbDropCommand() = default;

int32_t TTdbDropCommand::Execute() { TdbNotBuiltYet(); }

}  // namespace lyravox
