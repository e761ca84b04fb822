/*
 * Folds a key text into the fast cipher's 32-bit key, alternating code units between the high and
 * low halves and rotating after each.
 */
#include "storage/crypto/key_hash.h"

#include <bit>

namespace lyravox {

uint32_t KeyHash(std::u16string_view text) noexcept {
  uint32_t hash = KeyHashSeed;
  bool odd = true;  // the first unit is number 1
  for (const char16_t unit : text) {
    hash += odd ? static_cast<uint32_t>(unit) << 16 : static_cast<uint32_t>(unit);
    hash = std::rotr(hash, 8);
    odd = !odd;
  }
  return hash;
}

}  // namespace lyravox
