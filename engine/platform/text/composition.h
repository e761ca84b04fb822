#pragma once

// Composition of UTF-16 text (Unicode normalization form C): a base letter followed by
// combining marks becomes the one precomposed character where Unicode has one ("o" +
// U+030B is "ő"), so text typed either way is the same text once it is encoded.

#include <string>
#include <string_view>

namespace lyravox {

// No code unit below this one composes with the unit before it or changes when text is
// composed, so text made only of such units is composed already.
inline constexpr char16_t FirstComposingUnit = 0x0300;

// Unpaired surrogates are kept as they are. Throws std::runtime_error with the
// normalizer's error name should it fail.
std::u16string ComposeText(std::u16string_view text);

}  // namespace lyravox
