/*
 * Both set-operation members of the query pass straight to TdbNotBuiltYet.
 */
#include "sql/statements/not_built.h"
#include "sql/statements/query.h"

namespace lyravox {

int16_t TTdbQuery::CreateSetOperationResult() { TdbNotBuiltYet(); }

int32_t TTdbQuery::ExecuteSetOperation() { TdbNotBuiltYet(); }

}  // namespace lyravox
