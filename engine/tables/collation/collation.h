#pragma once

// Collations of string types: the built-in one ("DirirIR", locale 512, our own fixed
// order) or a named one, "<English language name>[_CI|_CS][_AI|_AS]", that compares by
// a locale's rules. This is where a string type's locale and options turn into a
// comparison, a LIKE test, upper and lower case, and the code page of its literals.

#include <optional>
#include <string>
#include <string_view>

#include "tables/collation/builtin_collation.h"
#include "tables/collation/like_matcher.h"

namespace lyravox {

struct TTdbCollation {
  // As declared; empty for the built-in collation.
  std::u16string Name;
  uint32_t LocaleId = BuiltinCollationLocale;
  TdbCollationOptions Options = BuiltinCollationOptions;

  bool IsBuiltin() const noexcept { return LocaleId == BuiltinCollationLocale; }
};

// Reads a collation name. The built-in collation answers to the empty name and to its
// own. Otherwise a trailing "_AS"/"_AI" sets the accent option (default: sensitive),
// then a trailing "_CS"/"_CI" the case option (default: insensitive), both without
// regard to case, and the rest must be a supported locale's English language name.
// nullopt for any other name.
std::optional<TTdbCollation> FindCollation(std::u16string_view name);
// The same, raising error 138 for an unknown name.
TTdbCollation ResolveCollation(std::u16string_view name);

// The code page that converts literals for single-byte columns of the locale: the
// locale's ANSI code page, or the process ANSI code page under the built-in collation
// (the page the stored text is in).
uint32_t CollationCodePage(uint32_t localeId);

// -1, 0 or 1. Either side may be a prefix key (last character zero). Single-byte text
// under a named collation is read in the process ANSI code page.
int CollateCompare(std::u16string_view a, std::u16string_view b, uint32_t localeId,
                   TdbCollationOptions options);
int CollateCompare(std::string_view a, std::string_view b, uint32_t localeId,
                   TdbCollationOptions options);

bool CollateMatches(std::u16string_view value, std::u16string_view pattern,
                    const TTdbWideLikeSpecials& specials, uint32_t localeId,
                    TdbCollationOptions options);
bool CollateMatches(std::string_view value, std::string_view pattern,
                    const TTdbLikeSpecials& specials, uint32_t localeId,
                    TdbCollationOptions options);

// UPPER and LOWER. The built-in collation maps each character by itself and keeps the
// length: a-z, 224-246 and 248-254 go down by 32 and 255 becomes 159 (U+0178 in
// UTF-16); lower case the reverse. A named collation uses its locale's rules.
std::u16string CollateUpper(std::u16string_view text, uint32_t localeId);
std::u16string CollateLower(std::u16string_view text, uint32_t localeId);
std::string CollateUpper(std::string_view text, uint32_t localeId);
std::string CollateLower(std::string_view text, uint32_t localeId);

}  // namespace lyravox
