#pragma once

// The three truth values of a condition, in one byte.

#include <cstdint>

namespace lyravox {

enum class TTdbTruthValue : uint8_t { tvTrue = 0, tvFalse = 1, tvUnknown = 2 };

// NOT: true and false change places, unknown stays.
constexpr TTdbTruthValue TdbNot(TTdbTruthValue value) {
  return value == TTdbTruthValue::tvTrue    ? TTdbTruthValue::tvFalse
         : value == TTdbTruthValue::tvFalse ? TTdbTruthValue::tvTrue
                                            : TTdbTruthValue::tvUnknown;
}

}  // namespace lyravox
