/*
 * Checks the supported-locale table and its two lookups. Every entry must have a unique
 * identifier, a 1250 or 1252 code page and a non-empty English name, and lookup by identifier must
 * return that very entry. Lookup by language name ignores ASCII case only and, where entries share
 * a name, returns the lowest identifier; near misses and other code pages yield null.
 */
#include "platform/locale/locale_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/text/utf16.h"

namespace lyravox {
namespace {

TEST(LocaleTable, EntriesAreUniqueSingleBytePagesFoundByIdAndByName) {
  std::set<uint32_t> ids;
  for (const TdwLocaleInfo& entry : SupportedLocales()) {
    SCOPED_TRACE(testing::Message() << std::hex << entry.LocaleId << " " << entry.IcuLocale);
    // set::insert reports false in .second for a repeat, which flags a duplicate identifier.
    EXPECT_TRUE(ids.insert(entry.LocaleId).second) << "identifier listed twice";
    EXPECT_TRUE(entry.AnsiCodePage == 1250 || entry.AnsiCodePage == 1252);
    EXPECT_FALSE(entry.EnglishLanguageName.empty());
    // Compares addresses: the lookup must return a pointer into the table SupportedLocales
    // exposes.
    EXPECT_EQ(FindLocaleById(entry.LocaleId), &entry);

    // The expected name-lookup winner is the lowest identifier sharing the name, e.g. 0x0407
    // rather than 0x0C07 for German.
    uint32_t lowest = entry.LocaleId;
    for (const TdwLocaleInfo& other : SupportedLocales()) {
      if (other.EnglishLanguageName == entry.EnglishLanguageName && other.LocaleId < lowest) {
        lowest = other.LocaleId;
      }
    }
    const TdwLocaleInfo* byName = FindLocaleByLanguageName(entry.EnglishLanguageName);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->LocaleId, lowest);
  }
}

constexpr uint32_t NoLocale = 0;

struct NameCase {
  std::u16string_view FName;
  uint32_t FLocaleId;
};

// Each name is paired with the identifier FindLocaleByLanguageName must return, or NoLocale for
// null; the misses differ by length, suffix or code page.
constexpr NameCase NameCases[] = {
    {u"Hungarian", 0x040E},
    {u"hungarian", 0x040E},
    {u"hUNGARIAn", 0x040E},
    // Several country variants each: the primary locale answers.
    {u"English", 0x0409},
    {u"GERMAN", 0x0407},
    {u"french", 0x040C},
    {u"Spanish", 0x040A},
    {u"Portuguese", 0x0416},
    {u"Croatian", 0x041A},
    {u"", NoLocale},
    {u"Hungaria", NoLocale},
    {u"Hungarian ", NoLocale},
    {u"Hungarian_CI_AS", NoLocale},
    // Only ASCII letters fold: a dotted capital I is not an "i".
    {u"Hungar\u0130an", NoLocale},
    // Code pages 1254 and 1253.
    {u"Turkish", NoLocale},
    {u"Greek", NoLocale},
};

TEST(LocaleTable, FindsByLanguageNameIgnoringAsciiCase) {
  for (const NameCase& entry : NameCases) {
    SCOPED_TRACE(Utf16ToUtf8(entry.FName));
    const TdwLocaleInfo* found = FindLocaleByLanguageName(entry.FName);
    if (entry.FLocaleId == NoLocale) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->LocaleId, entry.FLocaleId);
    }
  }
}

TEST(LocaleTable, FindsByIdOnlyListedLocales) {
  const TdwLocaleInfo* hungarian = FindLocaleById(0x040E);
  ASSERT_NE(hungarian, nullptr);
  EXPECT_EQ(hungarian->EnglishLanguageName, u"Hungarian");
  EXPECT_EQ(hungarian->AnsiCodePage, 1250);
  // A non-primary German entry is still found by its own identifier.
  const TdwLocaleInfo* austrian = FindLocaleById(0x0C07);
  ASSERT_NE(austrian, nullptr);
  EXPECT_EQ(austrian->EnglishLanguageName, u"German");

  // Turkish (page 1254), the built-in collation's number, nothing, and past the end.
  for (uint32_t id : {0x041Fu, 512u, 0u, 0xFFFFFFFFu}) {
    EXPECT_EQ(FindLocaleById(id), nullptr) << std::hex << id;
  }
}

}  // namespace
}  // namespace lyravox
