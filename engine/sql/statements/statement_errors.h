#pragma once

// How a statement's steps turn what they raise into a recorded error: an engine error
// as it is, any other exception as error 52 with its text, so that nothing escapes a
// statement.

#include <cstdint>
#include <exception>

namespace lyravox {

class TTdbServices;

// Records the exception in the session; answers the negated code recorded.
int16_t TdbRecordException(TTdbServices& services, std::exception_ptr exception);

}  // namespace lyravox
