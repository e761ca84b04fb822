#pragma once

// A wide memo's value as the accessor's value cache and chunked transfers hold it: its
// UTF-16 code units as bytes, in the machine's order.

#include <cstring>
#include <string>

namespace lyravox {

inline std::string WideBytes(const std::u16string& text) {
  std::string bytes(text.size() * 2, '\0');
  if (!text.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

// An odd last byte is dropped.
inline std::u16string FromWideBytes(const std::string& bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * 2);
  return text;
}

}  // namespace lyravox
