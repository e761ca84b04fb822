#pragma once

// The lexicon's table T_Szerzo as the benchmarks build it: seven texts, a memo and a
// blob, each nullable, at level 6.

#include "tables/definitions/table_def.h"

namespace lyravox::bench {

// Throws std::runtime_error when a column is refused.
TTdbTableDef MakeSzerzoTable();

}  // namespace lyravox::bench
