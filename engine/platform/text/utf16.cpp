/*
 * Converts between UTF-8 and UTF-16 one code point at a time, with helpers that append a single
 * code point in each target form. The decoder checks every lead byte and narrows the allowed range
 * of its first continuation byte, emitting U+FFFD for each ill-formed part; the encoder joins
 * surrogate pairs and replaces every unpaired surrogate with U+FFFD.
 */
#include "platform/text/utf16.h"

#include <cstdint>

namespace lyravox {
namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf16(std::u16string& out, char32_t codePoint) {
  if (codePoint < 0x10000) {
    out.push_back(static_cast<char16_t>(codePoint));
  } else {
    // From U+10000 a code point is split: U+1F600 minus 0x10000 is 0xF600, giving 0xD83D then
    // 0xDE00.
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
  }
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    // Two bytes carry 11 bits: U+00E9 gives C3 A9.
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    // Reached only for code points from U+10000, which here come only from a joined surrogate
    // pair.
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Each UTF-16 unit consumes at least one input byte, and each U+FFFD at least one, so the output
  // never exceeds this size.
  out.reserve(utf8.size());
  size_t index = 0;
  while (index < utf8.size()) {
    const auto lead = static_cast<uint8_t>(utf8[index]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++index;
      continue;
    }
    // The well-formed byte sequences of the Unicode Standard: the lead byte fixes the
    // length and narrows the range of the first continuation byte, which is what rules
    // out overlong forms (E0, F0), surrogates (ED) and code points above U+10FFFF (F4).
    int continuations = 0;
    char32_t codePoint = 0;
    // These bounds hold for the first continuation byte only; the loop resets them to 80..BF after
    // it.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuations = 1;
      codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuations = 2;
      codePoint = lead & 0x0F;
      // E0 with a byte below A0 would encode a value under U+0800, and ED with one above 9F a
      // surrogate D800..DFFF.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuations = 3;
      codePoint = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      // 80..C1 and F5..FF never start a sequence.
      out.push_back(ReplacementCharacter);
      ++index;
      continue;
    }
    size_t next = index + 1;
    bool complete = true;
    for (int count = 0; count < continuations; ++count, ++next) {
      // A sequence cut off by the end of input, such as a final "E2 82", gives one U+FFFD in all.
      if (next == utf8.size()) {
        complete = false;
        break;
      }
      const auto byte = static_cast<uint8_t>(utf8[next]);
      // For "E2 82 41" the 41 fails here: one U+FFFD is written for E2 82, and 41 is decoded next
      // as "A".
      if (byte < low || byte > high) {
        complete = false;
        break;
      }
      codePoint = (codePoint << 6) | (byte & 0x3F);
      low = 0x80;
      high = 0xBF;
    }
    // On failure `next` is the byte that did not fit: it starts the next attempt.
    if (complete) {
      AppendUtf16(out, codePoint);
    } else {
      out.push_back(ReplacementCharacter);
    }
    index = next;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  // At least one byte per unit, so this is a lower bound that avoids most regrowth.
  out.reserve(utf16.size());
  for (size_t index = 0; index < utf16.size(); ++index) {
    const char16_t unit = utf16[index];
    if (IsHighSurrogate(unit) && index + 1 < utf16.size() &&
        IsLowSurrogate(utf16[index + 1])) {
      const char16_t trail = utf16[++index];
      // Joins the pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      AppendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (trail - 0xDC00));
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      // A high surrogate not followed by a low one, or a low one standing alone, becomes EF BF BD.
      AppendUtf8(out, ReplacementCharacter);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace lyravox
