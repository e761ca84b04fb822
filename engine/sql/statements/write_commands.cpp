#include "sql/statements/write_commands.h"

#include "sql/statements/not_built.h"

namespace lyravox {

TTdbInsertCommand::TTdbInsertCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand)
    : TTdbWriteCommand(catalog, std::move(sqlCommand)) {}

TTdbInsertCommand::~TTdbInsertCommand() = default;

int16_t TTdbInsertCommand::Split() { TdbNotBuiltYet(); }

void TTdbInsertCommand::RenameSplitTables() { TdbNotBuiltYet(); }

int16_t TTdbInsertCommand::OpenTables() { TdbNotBuiltYet(); }

int16_t TTdbInsertCommand::PrepareExecution() { TdbNotBuiltYet(); }

int32_t TTdbInsertCommand::Execute() { TdbNotBuiltYet(); }

void TTdbInsertCommand::Unprepare() { TdbNotBuiltYet(); }

TTdbUpdateCommand::TTdbUpdateCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand)
    : TTdbWriteCommand(catalog, std::move(sqlCommand)) {}

TTdbUpdateCommand::~TTdbUpdateCommand() = default;

int16_t TTdbUpdateCommand::Split() { TdbNotBuiltYet(); }

void TTdbUpdateCommand::RenameSplitTables() { TdbNotBuiltYet(); }

int16_t TTdbUpdateCommand::OpenTables() { TdbNotBuiltYet(); }

int16_t TTdbUpdateCommand::PrepareExecution() { TdbNotBuiltYet(); }

int32_t TTdbUpdateCommand::Execute() { TdbNotBuiltYet(); }

void TTdbUpdateCommand::Unprepare() { TdbNotBuiltYet(); }

TTdbDeleteCommand::TTdbDeleteCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand)
    : TTdbWriteCommand(catalog, std::move(sqlCommand)) {}

TTdbDeleteCommand::~TTdbDeleteCommand() = default;

int16_t TTdbDeleteCommand::Split() { TdbNotBuiltYet(); }

void TTdbDeleteCommand::RenameSplitTables() { TdbNotBuiltYet(); }

int16_t TTdbDeleteCommand::OpenTables() { TdbNotBuiltYet(); }

int16_t TTdbDeleteCommand::PrepareExecution() { TdbNotBuiltYet(); }

int32_t TTdbDeleteCommand::Execute() { TdbNotBuiltYet(); }

void TTdbDeleteCommand::Unprepare() { TdbNotBuiltYet(); }

}  // namespace lyravox
