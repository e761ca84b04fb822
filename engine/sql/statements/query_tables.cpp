#include "sql/statements/not_built.h"
#include "sql/statements/query.h"

namespace lyravox {

int16_t TTdbQuery::OpenTableMention(const std::u16string&, std::u16string&) { TdbNotBuiltYet(); }

int16_t TTdbQuery::OpenTableReference(TTdbSqlTableReference&, TTdbSqlSelectExpression&) { TdbNotBuiltYet(); }

int16_t TTdbQuery::ExpandSelectList(TTdbSqlSelectExpression&) { TdbNotBuiltYet(); }

}  // namespace lyravox
