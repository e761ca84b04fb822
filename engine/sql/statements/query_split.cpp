#include "sql/statements/not_built.h"
#include "sql/statements/query.h"

namespace lyravox {

int16_t TTdbQuery::Split() { TdbNotBuiltYet(); }

void TTdbQuery::RenameSplitTables() { TdbNotBuiltYet(); }

bool TTdbQuery::ResolveOuterReference(std::u16string_view, TTdbSqlVariable*&) { TdbNotBuiltYet(); }

void TTdbQuery::Recalculate() { TdbNotBuiltYet(); }

}  // namespace lyravox
