#pragma once

// The options a tree is prepared with, one bit each.

#include <cstdint>

namespace lyravox {

using TTdbPrepareOptions = uint8_t;

// Numbers and dates written as text follow the session's formats.
inline constexpr TTdbPrepareOptions tpoLocalFormats = 0x01;
// Accepted; changes nothing in expressions and conditions.
inline constexpr TTdbPrepareOptions tpoCaseInsensitive = 0x02;
// A string column = 'text*' is taken as string column LIKE 'text%'.
inline constexpr TTdbPrepareOptions tpoUseJokers = 0x04;
// Accepted; changes nothing in expressions and conditions.
inline constexpr TTdbPrepareOptions tpoNativeJokers = 0x08;

}  // namespace lyravox
