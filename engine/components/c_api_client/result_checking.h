#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "components/c_api/include/lyravox/tdb.h"
#include "platform/text/message_format.h"

namespace lyravox {

// How a component turns the answer of a flat call into an exception. Everything here
// reaches the engine only through the public calls, as a component in another process
// would.

// Nothing when result >= 0; otherwise RaiseEngineError with the text formatted with the
// arguments (the text itself when they do not fit it) and the result as the code.
void CheckResult(int32_t result, TdbSessHdl sessHdl, std::u16string_view text,
                 std::span<const TdbFormatArg> args);
void CheckResult(int32_t result, TdbSessHdl sessHdl, std::u16string_view text,
                 std::initializer_list<TdbFormatArg> args = {});

// Raises the error of a failed call: "<text>: <what the code means>", joined with the
// session's stored engine error where there is one. The codes that say the session or a
// handle cannot be trusted (a lost server, an invalid handle, a broken engine) raise
// EDatabaseError without asking the session; every other code raises ZIdoruZIDizid
// with the session's engine error as its reason. For -100, which only says "the engine
// failed", the stored message stands in for the code's own when there is one.
// sessHdl -1 (or any invalid handle) means "no session to ask".
[[noreturn]] void RaiseEngineError(TdbSessHdl sessHdl, std::u16string_view text, int32_t code);

// Raises EDirirIRExpressionError for an expression or condition the engine refused,
// with the line the engine stored cut after the position where it stopped.
[[noreturn]] void RaiseExpressionError(TdbSessHdl sessHdl, std::u16string_view expression,
                                       int32_t code);

}  // namespace lyravox
