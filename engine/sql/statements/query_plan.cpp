#include "sql/statements/not_built.h"
#include "sql/statements/query.h"

namespace lyravox {

void TTdbQuery::BuildPlan(TTdbSqlSelectExpression&, TTdbResultSet&) { TdbNotBuiltYet(); }

}  // namespace lyravox
