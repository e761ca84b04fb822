#include "sql/statements/not_built.h"
#include "sql/statements/query.h"

namespace lyravox {

int16_t TTdbQuery::CreateTableResult(TTdbSqlTableSimplePrimitive&) { TdbNotBuiltYet(); }

int16_t TTdbQuery::CreateSelectResult(TTdbSqlSelectExpression&, TTdbSqlVariableList&) { TdbNotBuiltYet(); }

void TTdbQuery::BuildResultColumns(TTdbSqlSelectExpression&, bool, TTdbColumnDefs&, std::vector<TTdbColumnOrigin>*) {
  TdbNotBuiltYet();
}

int16_t TTdbQuery::BuildSortDef(TTdbRelation&, TTdbSortDef&) { TdbNotBuiltYet(); }

void TTdbQuery::AdoptResult(TTdbRltnIdx) { TdbNotBuiltYet(); }

TTdbResultSet* TTdbQuery::ResultSetOf(TTdbRltnIdx) const { TdbNotBuiltYet(); }

void TTdbQuery::FreeResults() { TdbNotBuiltYet(); }

}  // namespace lyravox
