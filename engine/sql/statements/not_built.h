#pragma once

// Placeholder for members whose work is still being written: they fail loudly. This
// file goes once every member is built.

#include "tables/errors/engine_error.h"

namespace lyravox {

[[noreturn]] inline void TdbNotBuiltYet() { throw ETdbEngine(kTdbUnknownErrorCode, u"not built yet"); }

}  // namespace lyravox
