// The lexicon's shipped texts against the rules the database and the windows rely on:
// the authors file (data/lexicon/authors.tsv), the built-in ads (data/ads/fallback.tsv)
// and the about page's deployment texts (data/about.tsv).

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "data/shipped_authors.h"
#include "platform/text/code_page.h"
#include "platform/text/utf16.h"

namespace lyravox {
namespace {

// Characters as the database counts them: one byte each in code page 1250.
size_t Characters(const std::string& utf8) { return Utf8ToUtf16(utf8).size(); }

// The converted text is discarded; only the flag, set when some character has no code page 1250
// equivalent, is kept.
bool InCodePage1250(const std::string& utf8) {
  bool lossy = false;
  Utf16ToCodePage(CodePageCentralEuropean, Utf8ToUtf16(utf8), &lossy);
  return !lossy;
}

// Pairs a column's name with a member pointer into TLexiconAuthor, so one loop checks every field
// against its own limit.
struct TextColumn {
  const char* Name;
  std::string TLexiconAuthor::*Field;
  size_t Limit;  // the column's size in the table
  bool Required;
};

// A limit of 0 turns the length check off, which is how the description column is exempted.
const TextColumn kColumns[] = {
    {"NEV", &TLexiconAuthor::Nev, 150, true},
    {"NEMZETISEG", &TLexiconAuthor::Nemzetiseg, 30, true},
    {"SZUL_EV", &TLexiconAuthor::SzulEv, 4, false},
    {"SZUL_HELY", &TLexiconAuthor::SzulHely, 50, false},
    {"ELH_EV", &TLexiconAuthor::ElhEv, 4, false},
    {"ELH_HELY", &TLexiconAuthor::ElhHely, 50, false},
    {"TEVEKENYSEG", &TLexiconAuthor::Tevekenyseg, 55, true},
    {"LEIRAS", &TLexiconAuthor::Leiras, 0, true},
};

TEST(LexiconAuthors, ThereAre436WithUniqueNamesAndAtLeast120Hungarians) {
  ASSERT_EQ(ShippedAuthors().size(), 436u);
  std::set<std::string> names;
  int hungarians = 0;
  // Every breach is added to offenders and reported together in one expectation instead of
  // stopping at the first.
  Offenders offenders;
  for (const TLexiconAuthor& author : ShippedAuthors()) {
    // insert returns false in second when the name is already in the set, which marks the later
    // entry.
    if (!names.insert(author.Nev).second) offenders.Add(author, "the name is used before");
    hungarians += author.Nemzetiseg == "magyar";
  }
  EXPECT_TRUE(offenders.None()) << offenders.Text();
  EXPECT_GE(hungarians, 120);
}

TEST(LexiconAuthors, FieldsFitTheirColumnsInCodePage1250) {
  Offenders offenders;
  for (const TLexiconAuthor& author : ShippedAuthors()) {
    for (const TextColumn& column : kColumns) {
      const std::string& value = author.*column.Field;
      const std::string name = column.Name;
      if (column.Required && value.empty()) offenders.Add(author, name + " is empty");
      // Length is counted in UTF-16 units, so "ő" counts once although it is two bytes in UTF-8.
      if (column.Limit > 0 && Characters(value) > column.Limit)
        offenders.Add(author, name + " has " + std::to_string(Characters(value)) + " characters, more than " +
                                  std::to_string(column.Limit));
      if (!InCodePage1250(value)) offenders.Add(author, name + " holds a character code page 1250 lacks");
      // front() and back() are read only after the emptiness test.
      if (!value.empty() && (value.front() == ' ' || value.back() == ' '))
        offenders.Add(author, name + " begins or ends with a blank");
    }
    // Upper case is checked on UTF-16 text because the accented capitals are multi-byte in UTF-8;
    // only the listed letters count as capitals.
    if (Utf8ToUtf16(author.Nemzetiseg).find_first_of(u"ABCDEFGHIJKLMNOPQRSTUVWXYZÁÉÍÓÖŐÚÜŰ") != std::u16string::npos)
      offenders.Add(author, "NEMZETISEG is not lower case");
  }
  EXPECT_TRUE(offenders.None()) << offenders.Text();
}

TEST(LexiconAuthors, YearsAreWholeYearsAndNobodyDiesBeforeBirth) {
  // A leading minus admits years before the common era, e.g. "-427".
  const std::regex year("-?[0-9]{1,4}");
  Offenders offenders;
  for (const TLexiconAuthor& author : ShippedAuthors()) {
    for (const auto& [name, value] : {std::pair{"SZUL_EV", &author.SzulEv}, std::pair{"ELH_EV", &author.ElhEv}})
      if (!value->empty() && !std::regex_match(*value, year))
        offenders.Add(author, std::string(name) + " \"" + *value + "\" is not a year");
    // stoi runs only after both fields match the pattern, so an empty year never reaches it; born
    // -427 and died -347 pass because -347 is not below -427.
    if (std::regex_match(author.SzulEv, year) && std::regex_match(author.ElhEv, year) &&
        std::stoi(author.ElhEv) < std::stoi(author.SzulEv))
      offenders.Add(author, "died " + author.ElhEv + ", before birth in " + author.SzulEv);
  }
  EXPECT_TRUE(offenders.None()) << offenders.Text();
}

TEST(LexiconAuthors, DescriptionsAre500To3000CharactersOfProse) {
  Offenders offenders;
  for (const TLexiconAuthor& author : ShippedAuthors()) {
    // The length and content rules apply to the text that LexiconDescriptionText returns, not to
    // the raw field.
    const std::string text = LexiconDescriptionText(author.Leiras);
    const size_t length = Characters(text);
    if (length < 500 || length > 3000)
      offenders.Add(author, "LEIRAS has " + std::to_string(length) + " characters, not 500 to 3,000");
    // A memo stops at byte 0 or 26; a stray escape would show as a backslash.
    if (text.find('\0') != std::string::npos || text.find('\x1A') != std::string::npos ||
        text.find('\\') != std::string::npos)
      offenders.Add(author, "LEIRAS holds a control character or a backslash");
    // A doubled line break, or one at either end, leaves an empty paragraph.
    if (text.find("\n\n") != std::string::npos || text.front() == '\n' || text.back() == '\n')
      offenders.Add(author, "LEIRAS has an empty paragraph");
  }
  EXPECT_TRUE(offenders.None()) << offenders.Text();
}

// --- the deployment texts ------------------------------------------------------------

// The lines of a tab-separated file with its header line, each split into fields.
std::vector<std::vector<std::string>> ReadTable(const std::string& path, const std::vector<std::string>& header) {
  // Binary mode keeps the bytes as they are, so a line ending in a carriage return keeps it in its
  // last field.
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    size_t start = 0;
    // A line with n tabs gives n + 1 fields and keeps empty ones: "a\t\tb" yields "a", "" and "b".
    for (size_t at; (at = line.find('\t', start)) != std::string::npos; start = at + 1)
      fields.push_back(line.substr(start, at - start));
    fields.push_back(line.substr(start));
    rows.push_back(fields);
  }
  EXPECT_FALSE(rows.empty()) << path;
  if (!rows.empty()) {
    // The header row must match exactly and is then removed, so callers see data rows only.
    EXPECT_EQ(rows.front(), header) << path;
    rows.erase(rows.begin());
  }
  return rows;
}

const std::regex kWebLink("https://[a-z0-9.-]+\\.(example\\.(org|net|com)|example)(/[^ \\t]*)?");

TEST(LexiconDeploymentTexts, EightBuiltInAdsWithTitleSentenceAndLink) {
  const auto ads = ReadTable(kDataDir + "/ads/fallback.tsv", {"CIM", "LEIRAS", "LINK"});
  ASSERT_EQ(ads.size(), 8u);
  for (const auto& ad : ads) {
    // Stops this test on a short row before ad[2] is indexed.
    ASSERT_EQ(ad.size(), 3u);
    EXPECT_FALSE(ad[0].empty());
    EXPECT_LE(Characters(ad[0]), 60u) << ad[0] << ": the title line is one line of the ad box";
    EXPECT_TRUE(ad[1].ends_with(".")) << ad[1] << ": one sentence";
    EXPECT_LE(Characters(ad[1]), 160u) << ad[1] << ": the text line holds two lines of the ad box";
    EXPECT_TRUE(std::regex_match(ad[2], kWebLink)) << ad[2];
    for (const std::string& text : ad) EXPECT_TRUE(InCodePage1250(text)) << text;
  }
}

TEST(LexiconDeploymentTexts, TheAboutPageHasEveryLineWithFictitiousContacts) {
  std::map<std::string, std::string> about;
  for (const auto& row : ReadTable(kDataDir + "/about.tsv", {"KULCS", "ERTEK"})) {
    ASSERT_EQ(row.size(), 2u);
    // emplace returns false in second when the key was already read, marking a duplicate.
    EXPECT_TRUE(about.emplace(row[0], row[1]).second) << row[0] << " is given twice";
  }
  const std::vector<std::string> keys = {"maker",      "address",     "telephone", "email",       "home_page",
                                         "second_site", "third_site", "app_store", "source_name", "source_link"};
  // operator[] inserts any missing key with an empty value, so after this loop the map holds all
  // ten keys.
  for (const std::string& key : keys) EXPECT_FALSE(about[key].empty()) << key;
  // Because the ten keys are now present, this fails only when the file has keys beyond them.
  EXPECT_EQ(about.size(), keys.size());
  EXPECT_TRUE(std::regex_match(about["email"], std::regex("[a-z0-9.]+@[a-z0-9.-]+\\.example\\.org"))) << about["email"];
  for (const char* key : {"home_page", "second_site", "third_site", "app_store", "source_link"})
    EXPECT_TRUE(std::regex_match(about[key], kWebLink)) << key << ": " << about[key];
}

}  // namespace
}  // namespace lyravox
