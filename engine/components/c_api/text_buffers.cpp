/*
 * Turns the raw pointers and sizes of the C interface into views and spans, maps null pointers and
 * sizes of 0 or less to empty, and copies text out within the capacity the caller gives.
 */
#include "components/c_api/text_buffers.h"

#include <algorithm>

namespace lyravox {

std::u16string_view InText(const TdbChar* text) {
  if (text == nullptr) return {};
  return std::u16string_view(text);
}

int32_t CopyOutText(std::u16string_view text, TdbChar* buffer, int32_t maxLen) {
  if (buffer == nullptr || maxLen <= 0) return 0;
  // One place is kept for the terminator. For example, maxLen 5 with a 7-character text copies 4
  // characters and writes the terminator at index 4.
  const size_t count = std::min(text.size(), static_cast<size_t>(maxLen) - 1);
  std::copy_n(text.data(), count, buffer);
  buffer[count] = u'\0';
  return static_cast<int32_t>(count);
}

std::span<uint8_t> OutBytes(void* buffer, int32_t bufSize) {
  if (buffer == nullptr || bufSize <= 0) return {};
  return {static_cast<uint8_t*>(buffer), static_cast<size_t>(bufSize)};
}

std::span<const uint8_t> InBytes(const void* buffer, int32_t bufSize) {
  if (buffer == nullptr || bufSize <= 0) return {};
  return {static_cast<const uint8_t*>(buffer), static_cast<size_t>(bufSize)};
}

}  // namespace lyravox
