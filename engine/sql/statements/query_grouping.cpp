#include "sql/statements/not_built.h"
#include "sql/statements/query.h"

namespace lyravox {

int16_t TTdbQuery::GroupOrderText(TTdbSqlSelectExpression&, std::u16string&) { TdbNotBuiltYet(); }

int16_t TTdbQuery::CreateGroupResult(TTdbSqlSelectExpression&) { TdbNotBuiltYet(); }

int32_t TTdbQuery::ExecuteGrouping(TTdbSqlSelectExpression&) { TdbNotBuiltYet(); }

int32_t TTdbQuery::ExecuteDistinct(TTdbSqlSelectExpression&) { TdbNotBuiltYet(); }

}  // namespace lyravox
