#pragma once

// Texts and bytes crossing the call interface: zero-terminated UTF-16 in, and outputs
// bounded by the capacity the caller gives.

#include <cstdint>
#include <span>
#include <string_view>

#include "components/c_api/include/lyravox/tdb.h"

namespace lyravox {

// A zero-terminated input text; a null pointer is the empty text.
std::u16string_view InText(const TdbChar* text);

// Copies text into buffer of maxLen characters (the terminator included): cut where it
// does not fit, always terminated when maxLen > 0, nothing written otherwise. Answers
// the characters written before the terminator.
int32_t CopyOutText(std::u16string_view text, TdbChar* buffer, int32_t maxLen);

// Copies text into a fixed text array of a record.
template <size_t N>
void CopyToField(std::u16string_view text, TdbChar (&field)[N]) {
  CopyOutText(text, field, static_cast<int32_t>(N));
}

// A fixed text array of a record as text: up to its terminator, at most N characters.
template <size_t N>
std::u16string_view FieldText(const TdbChar (&field)[N]) {
  const std::u16string_view whole(field, N);
  return whole.substr(0, whole.find(u'\0'));
}

// A caller's byte buffer; empty for a null pointer or a size of 0 or less.
std::span<uint8_t> OutBytes(void* buffer, int32_t bufSize);
std::span<const uint8_t> InBytes(const void* buffer, int32_t bufSize);

}  // namespace lyravox
