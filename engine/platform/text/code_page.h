#pragma once

// Windows code pages 1250 and 1252, the only single-byte encodings the engine stores
// text in. Both directions are exact table look-ups: no best fit, so a character a page
// lacks becomes "?" and the caller can learn that it happened.
//
// Every one of the 256 bytes of either page decodes to a distinct UTF-16 character (the
// five bytes a page leaves undefined map to the C1 controls of the same value), so any
// byte string survives bytes -> UTF-16 -> bytes unchanged. Stored single-byte text can
// therefore pass through the engine's UTF-16 side without damage.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lyravox {

inline constexpr uint32_t CodePageCentralEuropean = 1250;
inline constexpr uint32_t CodePageWesternEuropean = 1252;

// What Utf16ToCodePage writes for a character the page lacks.
inline constexpr char CodePageSubstitute = '?';

bool IsSupportedCodePage(uint32_t codePage) noexcept;

// One page as tables, for code that looks up one character at a time in an inner loop
// (the conversions below, the built-in collation's UTF-16 form). No composition here:
// a character is looked up as it is.
class TdwCodePage {
public:
  // Throws std::invalid_argument for a page other than 1250 and 1252.
  static const TdwCodePage& Get(uint32_t codePage);

  char16_t ToUtf16(uint8_t byte) const noexcept { return FToUtf16[byte]; }

  // The page's byte for `unit`, or -1 when the page lacks it.
  int FromUtf16(char16_t unit) const noexcept {
    if (unit < LowUnits) return FLowBytes[unit];
    const uint8_t byte = FFromUtf16[FBlockOf[unit >> 8]][unit & 0xFF];
    return byte != 0 ? byte : -1;
  }

  // Code units below U+0300 (Latin letters, with every accent both pages hold) are
  // looked up in one step: text in these pages is mostly made of them.
  static constexpr char16_t LowUnits = 0x0300;

  // Both pages draw their characters from the 256-character blocks U+00xx, U+01xx,
  // U+02xx, U+20xx and U+21xx, so the reverse direction is a two-level table: the high
  // byte of a code unit picks a block, the low byte the page byte. Block 0 is all zeros
  // and stands for every block the page does not use, and 0 marks a character the page
  // lacks; that is unambiguous because only U+0000 maps to byte 0.
  static constexpr int MaxBlocks = 5;

  // Bytes 0x80..0xFF of a page; bytes below 0x80 are ASCII in both. A faulty half (two
  // bytes for one character, or too many blocks) throws, so a constant fails to build.
  using THighHalf = std::array<char16_t, 128>;
  constexpr explicit TdwCodePage(const THighHalf& highHalf);

private:
  std::array<char16_t, 256> FToUtf16{};
  std::array<uint8_t, 256> FBlockOf{};  // high byte of a code unit -> block, 0 = unused
  std::array<std::array<uint8_t, 256>, 1 + MaxBlocks> FFromUtf16{};
  std::array<int16_t, LowUnits> FLowBytes{};
};

constexpr TdwCodePage::TdwCodePage(const THighHalf& highHalf) {
  int blocks = 0;
  for (int byte = 0; byte < 256; ++byte) {
    const char16_t unit = byte < 0x80 ? static_cast<char16_t>(byte) : highHalf[byte - 0x80];
    FToUtf16[byte] = unit;
    const int high = unit >> 8;
    if (FBlockOf[high] == 0) {
      if (blocks == MaxBlocks) {
        throw std::logic_error("code page uses more 256-character blocks than reserved");
      }
      FBlockOf[high] = static_cast<uint8_t>(++blocks);
    }
    uint8_t& slot = FFromUtf16[FBlockOf[high]][unit & 0xFF];
    if (slot != 0) {
      throw std::logic_error("code page maps two bytes to one character");
    }
    slot = static_cast<uint8_t>(byte);
  }
  for (char16_t unit = 0; unit < LowUnits; ++unit) {
    const uint8_t byte = FFromUtf16[FBlockOf[unit >> 8]][unit & 0xFF];
    FLowBytes[unit] = static_cast<int16_t>(byte != 0 || unit == 0 ? byte : -1);
  }
}

// Throws std::invalid_argument for a page other than 1250 and 1252, even for empty input.
std::u16string CodePageToUtf16(uint32_t codePage, std::string_view bytes);

// Composes the text first (Unicode normalization form C), so a letter typed as a base
// letter and combining marks ("o" + U+030B) is the page's one byte for it ("ő") where the
// page has one. Then writes "?" for every character the page lacks: one per code point,
// so a surrogate pair (a character outside the BMP, never in these pages) gives a single
// "?", and so does each unpaired surrogate; a combining mark that composes with nothing
// is a character of its own. When `lossy` is given it is set to whether any "?" was
// substituted; a "?" that was in the text already does not count.
// Throws std::invalid_argument for a page other than 1250 and 1252, even for empty input.
std::string Utf16ToCodePage(uint32_t codePage, std::u16string_view text,
                            bool* lossy = nullptr);

// UTF-8 straight to the page: the same bytes and the same `lossy` as
// Utf16ToCodePage(codePage, Utf8ToUtf16(utf8), lossy), a malformed sequence being one
// character the page lacks, without the UTF-16 copy in between. Text of characters the
// page has (what these pages are used for) takes one pass; the rest goes the long way.
// Throws std::invalid_argument for a page other than 1250 and 1252, even for empty input.
std::string Utf8ToCodePage(uint32_t codePage, std::string_view utf8, bool* lossy = nullptr);

}  // namespace lyravox
