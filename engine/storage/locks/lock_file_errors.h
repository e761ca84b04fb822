#pragma once

// Failures of a table's lock file that the engine reports by number. The message table
// lives in the tables layer, so the error carries the number and its arguments for the
// owner to format; the message given here is the same text, for logs and for callers
// below the tables layer.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/errors/exception.h"
#include "platform/text/message_format.h"

namespace lyravox {

inline constexpr int16_t kTdbLockErrorLogin = 106;         // "Error in login"
inline constexpr int16_t kTdbLockErrorTimeout = 108;       // "Timeout"
inline constexpr int16_t kTdbLockErrorNetFile = 109;       // "Unknown network error"
inline constexpr int16_t kTdbLockErrorNoWriteAccess = 115;  // "No write access to file "%s""
inline constexpr int16_t kTdbLockErrorInvalidFile = 185;   // "The locking file "%s" is ... invalid"

class ETdbLockFileError : public EdwException {
public:
  // detail says what exactly went wrong (an inconsistency, the stream error behind a
  // failed login, how long the guard was waited for); it follows the message.
  ETdbLockFileError(int16_t code, std::vector<TdbFormatArg> args, std::u16string detail = {});

  int16_t Code() const noexcept { return FCode; }
  const std::vector<TdbFormatArg>& Args() const noexcept { return FArgs; }
  const std::u16string& Detail() const noexcept { return FDetail; }

private:
  int16_t FCode;
  std::vector<TdbFormatArg> FArgs;
  std::u16string FDetail;
};

}  // namespace lyravox
