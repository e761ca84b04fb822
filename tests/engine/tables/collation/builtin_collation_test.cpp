#include "tables/collation/builtin_collation.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/platform/text/scoped_ansi_code_page.h"
#include "platform/text/code_page.h"

namespace lyravox {
namespace {

using namespace std::string_view_literals;

constexpr TdbCollationOptions Builtin = BuiltinCollationOptions;
constexpr TdbCollationOptions NoOptions = 0;

// Byte strings are code page 1250, the lexicon's own: á E1, é E9, É C9, ó F3, ö F6,
// ő F5, Á C1, ß DF.
TEST(BuiltinCollation, OrdersCodePageTextAsIndexesStoreIt) {
  const struct {
    std::string_view a;
    std::string_view b;
    TdbCollationOptions options;
    int expected;
  } cases[] = {
      {"ALMA", "alma", Builtin, 0},
      {"\xC1" "bra", "Abroncs", Builtin, -1},  // base letters decide before accents
      {"elet", "\xE9let", Builtin, -1},        // then the unaccented one comes first
      {"tor", "t\xF5r", Builtin, -1},
      {"t\xF5r", "tora", Builtin, -1},  // shorter first, whatever the accents
      {"\xF6", "\xF5", Builtin, 0},     // ö, ő, ó: same letter, accented at the same place
      {"\xF5", "\xF3", Builtin, 0},
      {"\xF6" "a", "\xF3" "b", Builtin, -1},
      {"^", " ", Builtin, 0},
      {"a^b", "a b", Builtin, 0},
      {"", "a", Builtin, -1},
      {"", "", Builtin, 0},
      {"\xC9l\xE9", "el\xE9", Builtin, 1},   // the first place where accents differ decides
      {"\xE9le", "el\xE9", Builtin, 1},       // the earlier accent sorts after
      {"\xE9l\xE9", "\xE9le", Builtin, 1},    // equal first accents cancel out
      {"elet", "\xE9let", CollationLigatureSensitive, 0},  // accent-insensitive
      {"alma", "ALMA", CollationCaseSensitive | Builtin, 1},
      {"\xE1", "A", Builtin, 1},           // á folds to "a", raised to "A", accented
      {"\xE1", "a", CollationCaseSensitive | Builtin, 1},
      {"\xE1", "A", CollationCaseSensitive | Builtin, 1},  // "a" stays lower case
      {"\x7F", "\xFF", Builtin, 1},        // 127 sorts after every byte, ÿ is a "y"
      {"\x7F", "\xDE", Builtin, 1},        // 222 has no base letter and stays
      {"\x8A", "S", Builtin, 1},           // Š -> S, accented
      {"\xDE", "\xFE", Builtin, -1},       // ... and case stays for bytes without letter
      {"Stra\xDF" "e", "Strasse", Builtin, -1},   // ligature-sensitive: ß is one "s"
      {"Stra\xDF" "e", "Strase", Builtin, 1},     // ... an accented one
      {"Stra\xDF" "e", "Strasse", NoOptions, 0},  // otherwise it reads as "ss"
      {"Stra\xDF" "e", "STRASSE", CollationAccentSensitive, 1},
      {"\xDF", "sa", NoOptions, 1},  // "ss" > "sa"
      {"\xDF", "st", NoOptions, -1},
      // A common beginning, accents and "ß" in it, decides nothing: the rest does.
      {"x\xE9" "a", "x\xE9\xE1", Builtin, -1},
      {"\xDF" "a", "\xDF" "b", NoOptions, -1},
      {"s\xDF" "e", "s\xDF" "e", NoOptions, 0},
      {"Stra\xDF" "e", "Stra\xDF", Builtin, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.a << "\" vs \"" << c.b << "\" options "
                                    << c.options);
    EXPECT_EQ(BuiltinCompare(c.a, c.b, c.options), c.expected);
    EXPECT_EQ(BuiltinCompare(c.b, c.a, c.options), -c.expected);
  }
}

// A trailing zero makes a prefix key, greater than every string that begins with the
// key's letters (accented or not) and ordered like its letters against anything else.
TEST(BuiltinCollation, PrefixKeysBoundEverythingWithTheirBeginning) {
  const struct {
    std::string_view a;
    std::string_view b;
    int expected;
  } cases[] = {
      {"abc\0"sv, "abc", 1},
      {"abc\0"sv, "abcd", 1},
      {"abc\0"sv, "ABCzz", 1},
      {"abc\0"sv, "ab", 1},
      {"abc\0"sv, "abd", -1},
      {"abc\0"sv, "abb\xFF", 1},
      {"e\0"sv, "\xE9z", 1},      // é begins with e at the level of letters
      {"e\0"sv, "f", -1},
      {"\0"sv, "\x7F\x7F", 1},    // the maximum of a string type
      {"\0"sv, "", 1},
      {"\0"sv, "\0"sv, 0},
      {"abc\0"sv, "ABC\0"sv, 0},
      {"a\0"sv, "ab\0"sv, 1},     // the shorter key covers the longer one
      {"ab\0"sv, "ac", -1},
      {"ab\0"sv, "ac\0"sv, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(BuiltinCompare(c.a, c.b), c.expected);
    EXPECT_EQ(BuiltinCompare(c.b, c.a), -c.expected);
  }
}

// The UTF-16 form reads each character as the byte the process ANSI code page has for
// it. A character the page lacks is a letter of its own after all the page holds, in
// code unit order, without case or accent; 127 sorts last of all.
TEST(BuiltinCollation, Utf16ReadsCharactersAsTheAnsiCodePageHoldsThem) {
  const struct {
    uint32_t page;
    std::u16string_view a;
    std::u16string_view b;
    int expected;
  } cases[] = {
      {1250, u"\u0150r", u"\u0151r", 0},  // Őr, őr
      {1250, u"PET\u0150FI", u"Pet\u0151fi", 0},
      {1250, u"\u0151", u"\u00F6", 0},  // ő, ö: the same accented letter
      {1250, u"t\u0151r", u"tor", 1},
      {1250, u"t\u0151r", u"tora", -1},
      {1250, u"\u0171", u"\u00DC", 0},  // ű, Ü
      {1250, u"\u0160", u"s", 1},       // Š, held at 0x8A, is an accented "S"
      {1250, u"\u00C0", u"\u00E0", -1},  // À and à are not in the page: by code unit
      {1250, u"\u00C0", u"\u017E", 1},  // ... after every letter it holds
      {1250, u"\u00FF", u"\u02D9", 1},  // ÿ lacking; ˙ (0xFF) folds to "y"
      {1252, u"\u0151", u"o", 1},       // ő is not in this page
      {1252, u"\u0151", u"\u0150", 1},
      {1252, u"\u0151", u"\u00FF", 1},
      {1252, u"\u00FF", u"Y", 1},       // ÿ is an accented "y" here
      {1252, u"\u0160", u"\u0161", 0},  // Š, š at 0x8A and 0x9A
      {1252, u"\u008A", u"S", 1},       // the C1 control U+008A is not Š
      {1252, u"^", u" ", 0},
      {1252, u"Stra\u00DFe", u"Strasse", -1},
      {1252, u"\u007F", u"\uFFFF", 1},  // 127 sorts after every code unit
      {1250, u"\u007F", u"\u4E2D", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    const ScopedAnsiCodePage page(c.page);
    EXPECT_EQ(BuiltinCompare(c.a, c.b), c.expected);
    EXPECT_EQ(BuiltinCompare(c.b, c.a), -c.expected);
  }
  const ScopedAnsiCodePage page(1250);
  EXPECT_EQ(BuiltinCompare(u"ab\0"sv, u"abz"sv), 1);
  EXPECT_EQ(BuiltinCompare(u"\u0151\0"sv, u"\u0150rs"sv), 1);
  EXPECT_EQ(BuiltinCompare(u"ab\0"sv, u"ac"sv), -1);
}

TEST(BuiltinCollation, BeginsWithComparesWithoutTheLigatureOption) {
  EXPECT_TRUE(BuiltinBeginsWith("Almafa", "alma"));
  EXPECT_TRUE(BuiltinBeginsWith("alma", "alma"));
  EXPECT_FALSE(BuiltinBeginsWith("alm", "alma"));
  EXPECT_FALSE(BuiltinBeginsWith("\xE1lma", "alma"));  // accents count
  EXPECT_TRUE(BuiltinBeginsWith("\xE1lma", "alma", CollationLigatureSensitive));
  EXPECT_FALSE(BuiltinBeginsWith("\xDF" "a", "sa"));     // ß reads as "ss" here
  EXPECT_TRUE(BuiltinBeginsWith("\xDF" "a", "\xDF"));
  EXPECT_TRUE(BuiltinBeginsWith("abc\0"sv, "abc\0"sv));  // a zero is just a character
  EXPECT_FALSE(BuiltinBeginsWith("abc", "ab\0"sv));
  EXPECT_TRUE(BuiltinBeginsWith(u"\u00C9let", u"\u00E9"));
  EXPECT_FALSE(BuiltinBeginsWith(u"elet", u"\u00E9"));
}

template <typename TChar>
std::string Show(const std::basic_string<TChar>& text) {
  std::string shown;
  for (const TChar c : text) {
    const auto code = static_cast<uint32_t>(static_cast<std::make_unsigned_t<TChar>>(c));
    shown += code >= 32 && code < 127 ? std::string(1, static_cast<char>(code))
                                      : "\\x" + std::to_string(code);
  }
  return shown;
}

// Sorts and index searches need a strict weak order: antisymmetric, and both "not
// after" and "equal" transitive. Checked over random short strings of the letters that
// fold, cancel or tie, prefix keys included, under every combination of options.
template <typename TChar>
void ExpectStrictWeakOrder(std::basic_string_view<TChar> alphabet) {
  std::mt19937 random(20261212);
  std::vector<std::basic_string<TChar>> strings;
  for (int i = 0; i < 110; ++i) {
    std::basic_string<TChar> s;
    const int length = static_cast<int>(random() % 5);
    for (int k = 0; k < length; ++k) s += alphabet[random() % alphabet.size()];
    if (random() % 5 == 0) s += TChar{0};
    strings.push_back(s);
  }
  for (TdbCollationOptions options = 0; options < 8; ++options) {
    SCOPED_TRACE(testing::Message() << "options " << options);
    const size_t n = strings.size();
    std::vector<int> cmp(n * n);
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) cmp[i * n + j] = BuiltinCompare(strings[i], strings[j], options);
    int failures = 0;
    for (size_t i = 0; i < n && failures < 5; ++i) {
      for (size_t j = 0; j < n; ++j) {
        if (cmp[i * n + j] != -cmp[j * n + i]) {
          ADD_FAILURE() << "not antisymmetric: \"" << Show(strings[i]) << "\" \""
                        << Show(strings[j]) << '"';
          ++failures;
        }
        if (cmp[i * n + j] > 0) continue;
        for (size_t k = 0; k < n; ++k) {
          if (cmp[j * n + k] > 0) continue;
          const bool notAfter = cmp[i * n + k] <= 0;
          const bool equalKept = cmp[i * n + j] != 0 || cmp[j * n + k] != 0 || cmp[i * n + k] == 0;
          if (!notAfter || !equalKept) {
            ADD_FAILURE() << "not transitive: \"" << Show(strings[i]) << "\" \""
                          << Show(strings[j]) << "\" \"" << Show(strings[k]) << '"';
            ++failures;
          }
        }
      }
    }
  }
}

TEST(BuiltinCollation, IsAStrictWeakOrderForEveryOptionSet) {
  ExpectStrictWeakOrder<char>("aAeEsSoz^ \x7F\xFF\xDE\xE1\xE9\xC9\xF5\xF6\xF3\xDF\x8A\x9A");
  // UTF-16 with characters each page holds and lacks (ő, Ő, ű in 1250 only; ÿ, À, õ in
  // 1252 only), far ones and U+FFFF.
  const std::u16string_view wide =
      u"aAeEsSoz^ \u007F\u00E1\u00C9\u00DF\u0160\u0161\u0151\u0150\u0171\u00FF\u00C0"
      u"\u00F5\u00F6\u4E2D\uFFFF";
  for (const uint32_t codePage : {CodePageCentralEuropean, CodePageWesternEuropean}) {
    SCOPED_TRACE(codePage);
    const ScopedAnsiCodePage page(codePage);
    ExpectStrictWeakOrder<char16_t>(wide);
  }
}

// Sort letters stand in for the comparison wherever they differ: random texts of the
// letters that fold, expand (ß) or sort last (127), shorter and longer than the letters,
// under every option set. A text with a zero byte has none.
TEST(BuiltinCollation, SortLettersThatDifferOrderAsTheTextsDo) {
  const std::string_view alphabet = "aAsSoz^ \x7F\xFF\xE1\xC9\xF5\xF6\xDF\x8A\x9A\x01";
  std::mt19937 random(1250);
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    std::string text = random() % 3 == 0 ? "Pet\xF5" "fi" : "";
    for (int k = static_cast<int>(random() % 12); k > 0; --k) text += alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  for (TdbCollationOptions options = 0; options < 8; ++options) {
    SCOPED_TRACE(testing::Message() << "options " << options);
    std::vector<std::array<uint8_t, 6>> letters(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) ASSERT_TRUE(BuiltinSortLetters(texts[i], options, letters[i]));
    int decided = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
      for (size_t j = 0; j < texts.size(); ++j) {
        if (letters[i] == letters[j]) continue;
        ++decided;
        const bool lettersLess = letters[i] < letters[j];
        ASSERT_EQ(lettersLess, BuiltinCompare(texts[i], texts[j], options) < 0)
            << '"' << Show(texts[i]) << "\" \"" << Show(texts[j]) << '"';
      }
    }
    EXPECT_GT(decided, 0);
  }
  std::array<uint8_t, 4> letters{};
  EXPECT_FALSE(BuiltinSortLetters("ab\0"sv, Builtin, letters));
  EXPECT_FALSE(BuiltinSortLetters("a\0b"sv, Builtin, letters));
  ASSERT_TRUE(BuiltinSortLetters("\xDF" "a", NoOptions, letters));
  EXPECT_EQ(letters, (std::array<uint8_t, 4>{'S', 'S', 'A', 0}));
}

}  // namespace
}  // namespace lyravox
