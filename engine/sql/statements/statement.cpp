#include "sql/statements/statement.h"

#include "sql/statements/not_built.h"
#include "sql/tree/command.h"

namespace lyravox {

TTdbStatement::TTdbStatement(TTdbSqlCatalog& catalog)
    : FCatalog(catalog), FParameters(std::make_unique<TTdbSqlVariableList>()) {}

TTdbStatement::~TTdbStatement() = default;

int16_t TTdbStatement::SetText(std::u16string_view) { TdbNotBuiltYet(); }

void TTdbStatement::SetSqlCommand(std::unique_ptr<TTdbSqlCommand> sqlCommand) {
  Unprepare();
  FCommands.Clear();
  FCommands.AddSqlCommand(FCatalog, std::move(sqlCommand));
}

int16_t TTdbStatement::SetCompat(int16_t compat) {
  FCompat = compat;
  return 0;
}

int16_t TTdbStatement::AddParameter(std::u16string_view, int16_t, int32_t) { TdbNotBuiltYet(); }

void TTdbStatement::ClearParams() {
  for (size_t i = 0; i < FParameters->Count(); ++i) (*FParameters)[i].Clear();
}

int16_t TTdbStatement::SetParamValue(std::u16string_view, std::span<const uint8_t>, int32_t) { TdbNotBuiltYet(); }

int16_t TTdbStatement::SetParamValue(std::u16string_view, const TTdbDataValue&, const TTdbDataType&) {
  TdbNotBuiltYet();
}

int16_t TTdbStatement::Prepare() { TdbNotBuiltYet(); }

void TTdbStatement::Unprepare() {
  FCommands.Unprepare();
  FPrepared = false;
}

int32_t TTdbStatement::Execute() { TdbNotBuiltYet(); }

TTdbRltnIdx TTdbStatement::GetResultRltnIdx() const { TdbNotBuiltYet(); }

int16_t TTdbStatement::GetResultIndexNo() const { TdbNotBuiltYet(); }

}  // namespace lyravox
