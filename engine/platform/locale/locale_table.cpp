#include "platform/locale/locale_table.h"

#include <algorithm>
#include <array>

namespace lyravox {

namespace {

// Norwegian and Swahili are missing on purpose: their English language names have not
// been the same in every system release, and a collation name that matched here but not
// where a table was written would make that table unreadable. Basque is missing because
// ICU has no collation data for it and would silently compare by the root order.
constexpr std::array<TdwLocaleInfo, 49> Locales{{
    {0x0403, u"Catalan", "ca_ES", 1252},
    {0x0405, u"Czech", "cs_CZ", 1250},
    {0x0406, u"Danish", "da_DK", 1252},
    {0x0407, u"German", "de_DE", 1252},
    {0x0409, u"English", "en_US", 1252},
    // The traditional sort, in which "ch" and "ll" are letters of their own; 0x0C0A
    // is the modern one.
    {0x040A, u"Spanish", "es_ES@collation=traditional", 1252},
    {0x040B, u"Finnish", "fi_FI", 1252},
    {0x040C, u"French", "fr_FR", 1252},
    {0x040E, u"Hungarian", "hu_HU", 1250},
    {0x040F, u"Icelandic", "is_IS", 1252},
    {0x0410, u"Italian", "it_IT", 1252},
    {0x0413, u"Dutch", "nl_NL", 1252},
    {0x0415, u"Polish", "pl_PL", 1250},
    {0x0416, u"Portuguese", "pt_BR", 1252},
    {0x0418, u"Romanian", "ro_RO", 1250},
    {0x041A, u"Croatian", "hr_HR", 1250},
    {0x041B, u"Slovak", "sk_SK", 1250},
    {0x041C, u"Albanian", "sq_AL", 1250},
    {0x041D, u"Swedish", "sv_SE", 1252},
    {0x0421, u"Indonesian", "id_ID", 1252},
    {0x0424, u"Slovenian", "sl_SI", 1250},
    {0x0436, u"Afrikaans", "af_ZA", 1252},
    {0x0438, u"Faroese", "fo_FO", 1252},
    {0x043E, u"Malay", "ms_MY", 1252},
    {0x0456, u"Galician", "gl_ES", 1252},
    {0x0807, u"German", "de_CH", 1252},
    {0x0809, u"English", "en_GB", 1252},
    {0x080A, u"Spanish", "es_MX", 1252},
    {0x080C, u"French", "fr_BE", 1252},
    {0x0810, u"Italian", "it_CH", 1252},
    {0x0813, u"Dutch", "nl_BE", 1252},
    {0x0816, u"Portuguese", "pt_PT", 1252},
    {0x081D, u"Swedish", "sv_FI", 1252},
    {0x083E, u"Malay", "ms_BN", 1252},
    {0x0C07, u"German", "de_AT", 1252},
    {0x0C09, u"English", "en_AU", 1252},
    {0x0C0A, u"Spanish", "es_ES", 1252},
    {0x0C0C, u"French", "fr_CA", 1252},
    {0x1007, u"German", "de_LU", 1252},
    {0x1009, u"English", "en_CA", 1252},
    {0x100C, u"French", "fr_CH", 1252},
    {0x1407, u"German", "de_LI", 1252},
    {0x1409, u"English", "en_NZ", 1252},
    {0x140C, u"French", "fr_LU", 1252},
    {0x1809, u"English", "en_IE", 1252},
    {0x1C09, u"English", "en_ZA", 1252},
    {0x240A, u"Spanish", "es_CO", 1252},
    {0x2C0A, u"Spanish", "es_AR", 1252},
    {0x340A, u"Spanish", "es_CL", 1252},
}};

static_assert(std::is_sorted(Locales.begin(), Locales.end(),
                             [](const TdwLocaleInfo& a, const TdwLocaleInfo& b) {
                               return a.LocaleId < b.LocaleId;
                             }),
              "lookups rely on the table being ordered by identifier");

constexpr char16_t AsciiUpper(char16_t c) noexcept {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
}

bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) noexcept {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char16_t x, char16_t y) { return AsciiUpper(x) == AsciiUpper(y); });
}

}  // namespace

std::span<const TdwLocaleInfo> SupportedLocales() noexcept { return Locales; }

const TdwLocaleInfo* FindLocaleByLanguageName(std::u16string_view name) noexcept {
  // The table is ordered by identifier, so the first match is the primary locale.
  for (const TdwLocaleInfo& locale : Locales) {
    if (EqualIgnoringAsciiCase(locale.EnglishLanguageName, name)) return &locale;
  }
  return nullptr;
}

const TdwLocaleInfo* FindLocaleById(uint32_t localeId) noexcept {
  const auto found = std::lower_bound(
      Locales.begin(), Locales.end(), localeId,
      [](const TdwLocaleInfo& locale, uint32_t id) { return locale.LocaleId < id; });
  return found != Locales.end() && found->LocaleId == localeId ? &*found : nullptr;
}

}  // namespace lyravox
