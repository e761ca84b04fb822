#pragma once

// The built-in collation "DirirIR" (locale 512): the order in which index files store
// every string key of a built-in-collation column. It must stay byte-for-byte the same
// order forever, so it is a fixed table walk and never asks the operating system.
//
// Base letters decide first: every byte 128-255 folds through a fixed accent table
// ("ő" -> "o", "Á" -> "A"), "^" counts as a space, byte 127 sorts last, and unless the
// comparison is case-sensitive only a-z are raised. Only when all base letters are equal
// and both strings end together do accents decide: at the first position where one
// string is accented and the other is not, the accented one sorts after.
//
// A string whose last character is zero is a prefix key: it stands for "everything that
// begins with these characters" and sorts after every such string. The maximum of a
// string type is the empty prefix key, greater than every string.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lyravox {

// Collation options, a small bit set.
using TdbCollationOptions = uint32_t;
inline constexpr TdbCollationOptions CollationCaseSensitive = 1;
// Set: "ß" is one (accented) "s". Clear: "ß" reads as "ss".
inline constexpr TdbCollationOptions CollationLigatureSensitive = 2;
// Set: accents break ties between strings with equal base letters.
inline constexpr TdbCollationOptions CollationAccentSensitive = 4;

inline constexpr uint32_t BuiltinCollationLocale = 512;
inline constexpr std::u16string_view BuiltinCollationName = u"DirirIR";
// The built-in collation's options are fixed: ligature- and accent-sensitive,
// case-insensitive.
inline constexpr TdbCollationOptions BuiltinCollationOptions =
    CollationLigatureSensitive | CollationAccentSensitive;

// -1, 0 or 1 as `a` sorts before, with or after `b`. Either side may be a prefix key
// (last character zero). Single pass, no allocation.
int BuiltinCompare(std::string_view a, std::string_view b,
                   TdbCollationOptions options = BuiltinCollationOptions) noexcept;

// The same order on UTF-16. Each code unit is read as the byte the process ANSI code
// page has for it and folded as that byte is, so both forms order every text the page
// can hold alike, whatever its width: a parameter, a literal and a stored value compare
// the same way. A code unit the page lacks is a letter of its own, without case or
// accent, after every character the page holds, in code unit order; 127 sorts last of
// all. The order depends on the process ANSI code page, which is set once at start.
int BuiltinCompare(std::u16string_view a, std::u16string_view b,
                   TdbCollationOptions options = BuiltinCollationOptions) noexcept;

// The first base letters of a single-byte text as BuiltinCompare folds them, one byte
// each, zero-padded to the size of letters: when the letters of two texts differ,
// BuiltinCompare orders the texts as their letters do, byte by byte. Sorting many texts
// compares letters first and the texts only where those are equal. False for a text
// holding a zero byte (a prefix key, or a stray zero), whose order only BuiltinCompare
// knows.
bool BuiltinSortLetters(std::string_view text, TdbCollationOptions options, std::span<uint8_t> letters) noexcept;

// A text's form under the collation's equality, not its order: two texts compare equal
// (0) exactly when their forms are the same bytes. Each character gives its folded base
// letter and, when accents count, whether it is accented.
std::string BuiltinEqualityForm(std::string_view text, TdbCollationOptions options = BuiltinCollationOptions);
std::string BuiltinEqualityForm(std::u16string_view text, TdbCollationOptions options = BuiltinCollationOptions);

// Whether the first key.size() characters of `value` equal `key` (no prefix-key rule
// here: a zero is an ordinary character). Always compared with the ligature option
// cleared, so "ß" only equals "ß"; case and accents follow `options`. False when
// `value` is shorter than `key`.
bool BuiltinBeginsWith(std::string_view value, std::string_view key,
                       TdbCollationOptions options = BuiltinCollationOptions) noexcept;
bool BuiltinBeginsWith(std::u16string_view value, std::u16string_view key,
                       TdbCollationOptions options = BuiltinCollationOptions) noexcept;

}  // namespace lyravox
