#pragma once

// ESqlCommand: the error of preparing or executing an SQL command, with the numbers of
// the engine messages the SQL layer raises by name.

#include <cstdint>

#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

// "The value is outside the allowed range: \"%s\"" (an arithmetic overflow).
inline constexpr int16_t kTdbErrorValueOutsideRange = 43;
// "Unknown identifier \"%s\"".
inline constexpr int16_t kTdbErrorUnknownIdentifier = 50;
// "Table \"%s\" not found".
inline constexpr int16_t kTdbErrorTableNotFound = 88;
// "Type of column, parameter or variable \"%s\" is not known".
inline constexpr int16_t kTdbErrorTypeNotKnown = 144;
// "The expression does not evaluate to a value".
inline constexpr int16_t kTdbErrorNoValue = 161;

class ESqlCommand : public ETdbEngine {
public:
  using ETdbEngine::ETdbEngine;
};

}  // namespace lyravox
