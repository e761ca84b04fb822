#pragma once

// UTF-8 <-> UTF-16 for the edges of the engine: file names, the terminal, anything that
// arrives as UTF-8. Inside, text stays UTF-16.
//
// Neither direction fails. Ill-formed input becomes U+FFFD, so that a bad file name or
// a damaged text shows where it is damaged instead of losing the rest of the string.

#include <string>
#include <string_view>

namespace lyravox {

inline constexpr char16_t ReplacementCharacter = u'\uFFFD';

// One U+FFFD per maximal subpart of an ill-formed sequence, the practice the Unicode
// Standard recommends: a lead byte and the continuation bytes that can still belong to
// it count once, and decoding resumes at the first byte that cannot. So an overlong
// form, a UTF-8-encoded surrogate, a lead byte above 0xF4 or a stray continuation byte
// costs one U+FFFD per byte, while a sequence cut short costs one in all.
std::u16string Utf8ToUtf16(std::string_view utf8);

// An unpaired surrogate becomes U+FFFD (EF BF BD); the output is always well-formed.
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace lyravox
