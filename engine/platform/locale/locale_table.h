#pragma once

// The locales a named collation can choose from. A collation name gives a locale by its
// English language name ("Hungarian" in Hungarian_CI_AS); table files store the Windows
// locale identifier it stands for, so both must stay exactly the numbers and names
// other writers of these files have always used.
//
// Only locales whose ANSI code page is 1250 or 1252 are listed: a collation also decides
// the single-byte encoding of literals, and the engine has no other single-byte page.
// A locale is listed only where the ICU collation data on board has a tailoring or an
// explicit entry for its language, so that every entry really compares by its own rules.

#include <cstdint>
#include <span>
#include <string_view>

namespace lyravox {

struct TdwLocaleInfo {
  uint32_t LocaleId;                        // e.g. 0x040E
  std::u16string_view EnglishLanguageName;  // e.g. u"Hungarian"
  const char* IcuLocale;                    // e.g. "hu_HU"
  uint16_t AnsiCodePage;                    // 1250 or 1252
};

// Ordered by locale identifier; identifiers are unique.
std::span<const TdwLocaleInfo> SupportedLocales() noexcept;

// Matches the English language name without regard to ASCII case. Several locales share
// a language name (the country variants); the one with the lowest identifier, the
// primary locale of the language, wins. nullptr when none matches.
const TdwLocaleInfo* FindLocaleByLanguageName(std::u16string_view name) noexcept;

const TdwLocaleInfo* FindLocaleById(uint32_t localeId) noexcept;

}  // namespace lyravox
