#pragma once

#include <cstdint>
#include <string_view>

namespace lyravox {

inline constexpr uint32_t KeyHashSeed = 0x2B9289BB;

// The 32-bit key of the fast cipher made from a key text (methods emClassic5 and
// emFast). Odd-numbered UTF-16 code units (1st, 3rd, ...) are added into the high half,
// even-numbered ones into the low half (32-bit wrap-around), and the sum is rotated
// right by 8 bits after every unit, so that the order of the characters matters. The
// empty text gives the seed itself.
uint32_t KeyHash(std::u16string_view text) noexcept;

}  // namespace lyravox
