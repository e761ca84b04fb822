#include "sql/statements/query.h"

#include "sql/statements/not_built.h"

namespace lyravox {

TTdbQuery::TTdbQuery(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand)
    : TTdbDmlCommand(catalog, std::move(sqlCommand)) {
  SqlQuery().SetOnRecalc([this](TTdbSqlQuery&) { Recalculate(); });
}

TTdbQuery::~TTdbQuery() {
  SqlQuery().SetOnRecalc({});
}

TTdbSqlQuery& TTdbQuery::SqlQuery() const noexcept { return static_cast<TTdbSqlQuery&>(SqlCommand()); }

TTdbSqlContext* TTdbQuery::GetAccessors() const { TdbNotBuiltYet(); }

int16_t TTdbQuery::CreateResult(TTdbSqlVariableList&) { TdbNotBuiltYet(); }

int16_t TTdbQuery::OpenTables() { TdbNotBuiltYet(); }

int16_t TTdbQuery::PrepareExecution() { TdbNotBuiltYet(); }

void TTdbQuery::UpdateParameterValues(const TTdbSqlVariableList&) { TdbNotBuiltYet(); }

int32_t TTdbQuery::Execute() { TdbNotBuiltYet(); }

void TTdbQuery::Unprepare() { TTdbDmlCommand::Unprepare(); }

void TTdbQuery::GetTouchedRelations(TTdbTouchedRelations&) const { TdbNotBuiltYet(); }

}  // namespace lyravox
