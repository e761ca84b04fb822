#pragma once

#include "tdbtool/arguments.h"

namespace lyravox {

// Runs a parsed command (help excluded) and answers the exit status: 0, or 1 when
// check found defects. Failures are thrown: ETdbToolError, or the engine's exceptions,
// which the caller reports against the container named by the first operand.
int RunTdbToolCommand(const TTdbToolArguments& arguments);

}  // namespace lyravox
