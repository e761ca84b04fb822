#pragma once

// Windows code pages 1250 and 1252, the only single-byte encodings the engine stores
// text in. Both directions are exact table look-ups: no best fit, so a character a page
// lacks becomes "?" and the caller can learn that it happened.
//
// Every one of the 256 bytes of either page decodes to a distinct UTF-16 character (the
// five bytes a page leaves undefined map to the C1 controls of the same value), so any
// byte string survives bytes -> UTF-16 -> bytes unchanged. Stored single-byte text can
// therefore pass through the engine's UTF-16 side without damage.

#include <cstdint>
#include <string>
#include <string_view>

namespace lyravox {

inline constexpr uint32_t CodePageCentralEuropean = 1250;
inline constexpr uint32_t CodePageWesternEuropean = 1252;

// What Utf16ToCodePage writes for a character the page lacks.
inline constexpr char CodePageSubstitute = '?';

bool IsSupportedCodePage(uint32_t codePage) noexcept;

// Throws std::invalid_argument for a page other than 1250 and 1252, even for empty input.
std::u16string CodePageToUtf16(uint32_t codePage, std::string_view bytes);

// Writes "?" for every character the page lacks: one per code point, so a surrogate pair
// (a character outside the BMP, never in these pages) gives a single "?", and so does
// each unpaired surrogate. When `lossy` is given it is set to whether any "?" was
// substituted; a "?" that was in the text already does not count.
// Throws std::invalid_argument for a page other than 1250 and 1252, even for empty input.
std::string Utf16ToCodePage(uint32_t codePage, std::u16string_view text,
                            bool* lossy = nullptr);

}  // namespace lyravox
