#pragma once

// Little-endian loads and stores on field bytes. Record buffers and values are read
// field by field in every comparison, so these are plain inline copies; the bounds are
// the field layout's, settled when the type was made.

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace lyravox {

static_assert(std::endian::native == std::endian::little,
              "fields are stored little-endian and read by plain copies");

template <typename T>
inline T LoadField(const uint8_t* bytes) noexcept {
  static_assert(std::is_arithmetic_v<T>);
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

template <typename T>
inline void StoreField(uint8_t* bytes, T value) noexcept {
  static_assert(std::is_arithmetic_v<T>);
  std::memcpy(bytes, &value, sizeof value);
}

}  // namespace lyravox
