/*
 * Routes each string operation (comparison, LIKE, upper and lower case, code page choice) to the
 * built-in collation when the locale id is BuiltinCollationLocale, and to a locale collator
 * otherwise. FindCollation turns a name into a locale id plus case and accent options, which
 * callers then pass back into these operations. Under a named collation, single-byte text is
 * converted with AnsiToUtf16 before the locale sees it, and case-mapped results go back through
 * Utf16ToAnsi.
 */
#include "tables/collation/collation.h"

#include "platform/locale/locale_collation.h"
#include "platform/text/ansi_code_page.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {
namespace {

// Only a-z in the text are raised by 32, so the suffix must be passed in upper case. For example,
// "x_ci" ends with "_CI" because 'c' and 'i' become 'C' and 'I' and '_' is unchanged, while
// non-ASCII characters must match exactly.
bool EndsWithIgnoringCase(std::u16string_view text, std::u16string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::u16string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    char16_t c = tail[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if (c != suffix[i]) return false;
  }
  return true;
}

// Strips a trailing `on` or `off` suffix and reports which, if any, was there.
std::optional<bool> TakeSuffix(std::u16string_view& name, std::u16string_view on,
                               std::u16string_view off) {
  // The `on` suffix is tried first. At most one suffix is removed per call.
  for (const bool set : {true, false}) {
    const std::u16string_view suffix = set ? on : off;
    if (EndsWithIgnoringCase(name, suffix)) {
      name.remove_suffix(suffix.size());
      return set;
    }
  }
  return std::nullopt;
}

// Only the case and accent bits reach the collator; any other option bits are ignored here.
const TdwLocaleCollator& CollatorFor(uint32_t localeId, TdbCollationOptions options) {
  return TdwLocaleCollator::Get(localeId, (options & CollationCaseSensitive) != 0,
                                (options & CollationAccentSensitive) != 0);
}

template <typename TChar>
std::basic_string<TChar> MapBuiltinCase(std::basic_string_view<TChar> text, bool upper) {
  std::basic_string<TChar> result(text);
  // ÿ (255) has its capital at 159 in a single-byte string but at U+0178 in UTF-16, so the mapping
  // depends on the width.
  constexpr uint32_t kYDiaeresisUpper = sizeof(TChar) == 1 ? 159 : 0x178;
  for (TChar& c : result) {
    // Bytes are read through uint8_t so that values above 127 give 128-255 rather than negatives
    // from a signed char.
    const uint32_t code = sizeof(TChar) == 1 ? static_cast<uint8_t>(c) : static_cast<uint32_t>(c);
    uint32_t mapped = code;
    if (upper) {
      // 247 is left unchanged, as 215 is when lowering. For example, 233 maps to 201 and 'a' (97)
      // maps to 65.
      if ((code >= 'a' && code <= 'z') || (code >= 224 && code <= 246) ||
          (code >= 248 && code <= 254)) {
        mapped = code - 32;
      } else if (code == 255) {
        mapped = kYDiaeresisUpper;
      }
    } else {
      if ((code >= 'A' && code <= 'Z') || (code >= 192 && code <= 214) ||
          (code >= 216 && code <= 222)) {
        mapped = code + 32;
      } else if (code == kYDiaeresisUpper) {
        mapped = 255;
      }
    }
    c = static_cast<TChar>(mapped);
  }
  return result;
}

int CompareNamed(std::u16string_view a, std::u16string_view b, uint32_t localeId,
                 TdbCollationOptions options) {
  // A trailing zero marks a prefix key. It is stripped and the flag is passed on, so u"ab\0" is
  // compared as "ab" with aKey set. Plain Compare is used only when neither side is a key.
  const bool aKey = !a.empty() && a.back() == 0;
  const bool bKey = !b.empty() && b.back() == 0;
  if (aKey) a.remove_suffix(1);
  if (bKey) b.remove_suffix(1);
  const TdwLocaleCollator& collator = CollatorFor(localeId, options);
  if (!aKey && !bKey) return collator.Compare(a, b);
  return collator.CompareKeys(a, aKey, b, bKey);
}

}  // namespace

std::optional<TTdbCollation> FindCollation(std::u16string_view name) {
  // Matches the empty name, or any seven-character name equal to "DIRIRIR" when its lower-case a-z
  // are raised. The result has default fields: an empty Name, the built-in locale and the built-in
  // options.
  if (name.empty() || (name.size() == 7 && EndsWithIgnoringCase(name, u"DIRIRIR"))) {
    return TTdbCollation{};
  }
  std::u16string_view language = name;
  // The accent suffix is stripped before the case suffix, so it must come last. "Hungarian_CI_AS"
  // leaves "Hungarian", but "Hungarian_AS_CI" leaves "Hungarian_AS" as the language to look up.
  const std::optional<bool> accent = TakeSuffix(language, u"_AS", u"_AI");
  const std::optional<bool> caseSensitive = TakeSuffix(language, u"_CS", u"_CI");
  const TdwLocaleInfo* locale = FindLocaleByLanguageName(language);
  if (locale == nullptr) return std::nullopt;
  TdbCollationOptions options = 0;
  // An absent accent suffix means accent-sensitive; an absent case suffix means case-insensitive.
  if (accent.value_or(true)) options |= CollationAccentSensitive;
  if (caseSensitive.value_or(false)) options |= CollationCaseSensitive;
  // Name keeps the full text as given, suffixes included.
  return TTdbCollation{std::u16string(name), locale->LocaleId, options};
}

TTdbCollation ResolveCollation(std::u16string_view name) {
  std::optional<TTdbCollation> collation = FindCollation(name);
  // The unknown name is carried in the error.
  if (!collation) throw ETdbEngine(kTdbErrorUnknownCollation, name);
  return std::move(*collation);
}

uint32_t CollationCodePage(uint32_t localeId) {
  // Both the built-in collation and an unknown locale id fall back to the process ANSI code page.
  if (localeId == BuiltinCollationLocale) return GetAnsiCodePage();
  const TdwLocaleInfo* locale = FindLocaleById(localeId);
  return locale != nullptr ? locale->AnsiCodePage : GetAnsiCodePage();
}

int CollateCompare(std::u16string_view a, std::u16string_view b, uint32_t localeId,
                   TdbCollationOptions options) {
  if (localeId == BuiltinCollationLocale) return BuiltinCompare(a, b, options);
  return CompareNamed(a, b, localeId, options);
}

int CollateCompare(std::string_view a, std::string_view b, uint32_t localeId,
                   TdbCollationOptions options) {
  if (localeId == BuiltinCollationLocale) return BuiltinCompare(a, b, options);
  return CompareNamed(AnsiToUtf16(a), AnsiToUtf16(b), localeId, options);
}

bool CollateMatches(std::u16string_view value, std::u16string_view pattern,
                    const TTdbWideLikeSpecials& specials, uint32_t localeId,
                    TdbCollationOptions options) {
  if (localeId == BuiltinCollationLocale) return Matches(value, pattern, specials, options);
  // No start finder is passed, so LikeMatches tries every position, and each literal run is
  // compared with a value stretch of the same length by the locale's Compare.
  const TdwLocaleCollator& collator = CollatorFor(localeId, options);
  return LikeMatches<char16_t>(value, pattern, specials,
                               [&collator](std::u16string_view valueRun, std::u16string_view run) {
                                 return collator.Compare(valueRun, run) == 0;
                               });
}

bool CollateMatches(std::string_view value, std::string_view pattern,
                    const TTdbLikeSpecials& specials, uint32_t localeId,
                    TdbCollationOptions options) {
  if (localeId == BuiltinCollationLocale) return Matches(value, pattern, specials, options);
  TTdbWideLikeSpecials wide;
  // Each special character is converted on its own as a one-byte string, and its first UTF-16 unit
  // is kept. Escape is converted only when it is set.
  if (specials.Escape) wide.Escape = AnsiToUtf16(std::string_view(&*specials.Escape, 1))[0];
  wide.Many = AnsiToUtf16(std::string_view(&specials.Many, 1))[0];
  wide.One = AnsiToUtf16(std::string_view(&specials.One, 1))[0];
  return CollateMatches(AnsiToUtf16(value), AnsiToUtf16(pattern), wide, localeId, options);
}

std::u16string CollateUpper(std::u16string_view text, uint32_t localeId) {
  if (localeId == BuiltinCollationLocale) return MapBuiltinCase(text, true);
  return LocaleUpper(localeId, text);
}

std::u16string CollateLower(std::u16string_view text, uint32_t localeId) {
  if (localeId == BuiltinCollationLocale) return MapBuiltinCase(text, false);
  return LocaleLower(localeId, text);
}

std::string CollateUpper(std::string_view text, uint32_t localeId) {
  if (localeId == BuiltinCollationLocale) return MapBuiltinCase(text, true);
  // Single-byte text makes a round trip through UTF-16 so that the locale's case rules apply.
  return Utf16ToAnsi(LocaleUpper(localeId, AnsiToUtf16(text)));
}

std::string CollateLower(std::string_view text, uint32_t localeId) {
  if (localeId == BuiltinCollationLocale) return MapBuiltinCase(text, false);
  return Utf16ToAnsi(LocaleLower(localeId, AnsiToUtf16(text)));
}

}  // namespace lyravox
