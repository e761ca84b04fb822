#include "tables/collation/like_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/text/scoped_ansi_code_page.h"
#include "platform/text/ansi_code_page.h"

namespace lyravox {
namespace {

using namespace std::string_literals;

const TTdbLikeSpecials Backslash{'\\', '%', '_'};
const TTdbLikeSpecials NoEscape{std::nullopt, '%', '_'};
const TTdbWideLikeSpecials WideBackslash{u'\\', u'%', u'_'};
const TTdbWideLikeSpecials WideNoEscape{std::nullopt, u'%', u'_'};

// The bytes as the characters of the process ANSI code page: the UTF-16 form of the
// collation reads them back as these bytes, so both matchers must agree.
std::u16string Widen(std::string_view bytes) { return AnsiToUtf16(bytes); }

std::string Show(std::u16string_view text) {
  std::string shown;
  for (const char16_t c : text) {
    if (c >= 32 && c < 127) {
      shown += static_cast<char>(c);
    } else {
      shown += "\\u" + std::to_string(static_cast<unsigned>(c));
    }
  }
  return shown;
}

std::string Show(std::string_view text) { return std::string(text); }

// Byte strings are code page 1250: á E1, Á C1, ó F3, ö F6, ő F5, ß DF.
TEST(LikeMatcher, MatchesAsTheColumnCollatesInBothWidths) {
  const ScopedAnsiCodePage page(CodePageCentralEuropean);
  const struct {
    std::string_view value;
    std::string_view pattern;
    bool expected;
  } cases[] = {
      {"X", "%x%", true},
      {"x", "%x%", true},
      {"\xE1", "%a%", false},  // accents count
      {"a", "%\xE1%", false},
      {"x\xC1" "BRA", "%\xE1" "bra", true},
      {"xABRA", "%\xE1" "bra", false},
      {"ALMA", "alma", true},
      {"t\xF5r", "t\xF6r", true},  // ő and ö are the same accented letter
      {"t\xF5r", "tor", false},
      {"t\xF5r", "T%R", true},
      {"a b", "a^b", true},  // "^" is a space
      {"a^b", "%a b", true},
      {"", "%", true},
      {"", "%%", true},
      {"", "", true},
      {"a", "", false},
      {"", "_", false},
      {"a", "%_", true},
      {"", "%_", false},
      {"abc", "a_c", true},
      {"ac", "a_c", false},
      {"abc", "%c", true},
      {"abc", "%b", false},
      {"abc", "%b%", true},
      {"abcbd", "%b_", true},
      {"abcb", "%b_", false},
      {"aXbXc", "a%X%c", true},
      {"aXbX", "a%X%c", false},
      {"xxxxxxxxxxxxxxxxabxxxxxxxxxxxxxxxxxxac", "%a_%ac", true},
      {"xxxxxxxxxxxxxxxxabxxxxxxxxxxxxxxxxxxab", "%a_%ac", false},
      {"Stra\xDF" "e", "Strasse", false},  // ß is one character ...
      {"Stra\xDF" "e", "Stra_e", true},
      {"Stra\xDF" "e", "stra\xDF" "E", true},
      {"Stras", "Stra\xDF", false},         // ... and only equals itself
      {"a%c", "a\\%c", true},
      {"abc", "a\\%c", false},
      {"a_c", "a\\_c", true},
      {"abc", "a\\_c", false},
      {"a\\b", "a\\\\b", true},
      {"xx%x", "%\\%%", true},
      {"xxxx", "%\\%%", false},
      {"a\\", "a\\", true},   // a trailing escape stands for itself
      {"ab", "a\\", false},
      {"a", "a\\", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Matches(c.value, c.pattern, Backslash), c.expected)
        << '"' << c.value << "\" LIKE \"" << c.pattern << '"';
    EXPECT_EQ(Matches(Widen(c.value), Widen(c.pattern), WideBackslash), c.expected)
        << "UTF-16 \"" << c.value << "\" LIKE \"" << c.pattern << '"';
  }
  EXPECT_TRUE(Matches("a\\b", "a\\b", NoEscape));
  EXPECT_TRUE(Matches("a%b", "a!%b", {'!', '%', '_'}));
  EXPECT_FALSE(Matches("a!b", "a!%b", {'!', '%', '_'}));
  EXPECT_TRUE(Matches("aXb", "a*b", {std::nullopt, '*', '?'}));
  EXPECT_TRUE(Matches(u"aXb", u"a*b", {std::nullopt, u'*', u'?'}));
  EXPECT_FALSE(Matches("Stra\xDF" "e", "Strasse", Backslash, CollationAccentSensitive));
  EXPECT_TRUE(Matches("ALMA", "alma", Backslash, BuiltinCollationOptions));
  EXPECT_FALSE(Matches("ALMA", "alma", Backslash, CollationCaseSensitive | BuiltinCollationOptions));
  // Accents cleared: "á" is an "a", and a "ß" in the value reads as "ss" against the
  // run, so a run that begins with "s" may begin at a "ß".
  EXPECT_TRUE(Matches("x\xE1", "%a", Backslash, 0));
  EXPECT_TRUE(Matches("x\xDFs", "%s\xDF", Backslash, 0));
  EXPECT_FALSE(Matches("x\xDFs", "%s\xDF", Backslash, CollationAccentSensitive));
  const std::string_view sharpFirst = "xx\xDF" "assxxxxxx";  // s s a s s, as the run
  EXPECT_TRUE(Matches(sharpFirst, "%ssa\xDF%", Backslash, 0));
  EXPECT_FALSE(Matches(sharpFirst, "%ssa\xDF%", Backslash, CollationAccentSensitive));
}

// A character the process ANSI code page lacks matches only itself: no accent folding
// and no case. What the page holds folds as its byte does.
TEST(LikeMatcher, WideCharactersTheCodePageLacksMatchOnlyThemselves) {
  const struct {
    uint32_t page;
    std::u16string_view value;
    std::u16string_view pattern;
    bool expected;
  } cases[] = {
      {1252, u"t\u0151r", u"T%R", true},
      {1252, u"t\u0151r", u"T_R", true},
      {1252, u"t\u0151r", u"%\u0151%", true},
      {1252, u"t\u0151r", u"t\u0150r", false},  // ő and Ő: not in this page
      {1252, u"t\u0151r", u"tor", false},
      {1252, u"t\u0151r", u"t\u00F6r", false},  // ő (U+0151) is not ö (U+00F6)
      {1250, u"t\u0151r", u"t\u0150r", true},   // in this one they are ő and Ő
      {1250, u"t\u0151r", u"T\u00D6R", true},   // and ő is an ö
      {1250, u"\u00C0", u"\u00E0", false},      // À and à are not in it
      {1252, u"\u00C0", u"\u00E0", true},
      {1252, u"xx\u0100yz", u"%\u0100_z", true},
      {1252, u"xx\u0101yz", u"%\u0100_z", false},
      // 127 is a character of its own, not the largest code unit.
      {1252, u"a\u007F", u"%\u007F", true},
      {1252, u"a\u007F", u"%\uFFFF", false},
      {1252, u"a\uFFFF", u"%\uFFFF", true},
  };
  for (const auto& c : cases) {
    const ScopedAnsiCodePage page(c.page);
    EXPECT_EQ(Matches(c.value, c.pattern, WideBackslash), c.expected)
        << c.page << ": \"" << Show(c.value) << "\" LIKE \"" << Show(c.pattern) << '"';
  }
}

// The definition of LIKE, recursing at every Many. Only the run boundaries are shared
// with the matcher; runs are compared with the collation's plain comparison. Answers
// are remembered per pair of positions, which changes nothing but the time: the
// definition is a function of the two positions alone.
template <typename TChar>
class TReferenceLike {
 public:
  using TView = std::basic_string_view<TChar>;

  TReferenceLike(TView value, TView pattern, const TTdbLikeSpecialsOf<TChar>& specials,
                 TdbCollationOptions options)
      : FValue(value), FPattern(pattern), FSpecials(specials), FOptions(options),
        FKnown((value.size() + 1) * (pattern.size() + 1), -1) {}

  bool Matches(size_t v = 0, size_t p = 0) {
    signed char& known = FKnown[v * (FPattern.size() + 1) + p];
    if (known < 0) known = Decide(v, p) ? 1 : 0;
    return known == 1;
  }

 private:
  bool Decide(size_t v, size_t p) {
    if (p == FPattern.size()) return v == FValue.size();
    const TChar c = FPattern[p];
    if (c == FSpecials.One) return v < FValue.size() && Matches(v + 1, p + 1);
    if (c == FSpecials.Many) {
      if (p + 1 == FPattern.size()) return true;
      for (size_t w = v; w <= FValue.size(); ++w) {
        if (Matches(w, p + 1)) return true;
      }
      return false;
    }
    const auto escape = FSpecials.Escape;
    size_t start = p;
    if (escape && c == *escape && p + 1 < FPattern.size()) start = p + 1;
    size_t end = start + 1;
    while (end < FPattern.size() && FPattern[end] != FSpecials.Many &&
           FPattern[end] != FSpecials.One && !(escape && FPattern[end] == *escape)) {
      ++end;
    }
    const size_t length = end - start;
    if (FValue.size() - v < length) return false;
    if (BuiltinCompare(FValue.substr(v, length), FPattern.substr(start, length),
                       FOptions & ~CollationLigatureSensitive) != 0) {
      return false;
    }
    return Matches(v + length, end);
  }

  TView FValue;
  TView FPattern;
  TTdbLikeSpecialsOf<TChar> FSpecials;
  TdbCollationOptions FOptions;
  std::vector<signed char> FKnown;
};

constexpr TdbCollationOptions OptionChoices[] = {
    0, CollationCaseSensitive, CollationAccentSensitive, BuiltinCollationOptions,
    CollationCaseSensitive | BuiltinCollationOptions};

struct TRandomShape {
  size_t MaxValue;    // value lengths 0 .. MaxValue - 1
  size_t MaxPattern;  // pattern lengths 0 .. MaxPattern - 1
  bool Search;        // the pattern is set between two Manys, as in "%phrase%"
  int Rounds;
  int MinMatched;  // both answers must occur for the comparison to mean anything
};

// Short inputs reach every corner of the pattern grammar; long ones searched for make
// the scan for a run's first letter cross many eight-byte words and their ends.
constexpr TRandomShape Shapes[] = {{8, 7, false, 40000, 1000}, {72, 6, true, 8000, 2000}};

template <typename TChar>
void ExpectAgreesWithDefinition(std::basic_string_view<TChar> valueLetters,
                                std::basic_string_view<TChar> patternLetters,
                                const TTdbLikeSpecialsOf<TChar>& escaped,
                                const TTdbLikeSpecialsOf<TChar>& unescaped) {
  std::mt19937 random(7);
  for (const TRandomShape& shape : Shapes) {
    int mismatches = 0;
    int matched = 0;
    for (int i = 0; i < shape.Rounds && mismatches < 10; ++i) {
      std::basic_string<TChar> value;
      std::basic_string<TChar> pattern;
      const size_t valueLength = random() % shape.MaxValue;
      const size_t patternLength = random() % shape.MaxPattern;
      for (size_t k = 0; k < valueLength; ++k) {
        value += valueLetters[random() % valueLetters.size()];
      }
      for (size_t k = 0; k < patternLength; ++k) {
        pattern += patternLetters[random() % patternLetters.size()];
      }
      if (shape.Search) pattern = unescaped.Many + pattern + unescaped.Many;
      const TdbCollationOptions options = OptionChoices[i % std::size(OptionChoices)];
      const auto& specials = (i % 7 == 0) ? unescaped : escaped;
      const bool expected = TReferenceLike<TChar>(value, pattern, specials, options).Matches();
      matched += expected;
      // Also without a start finder, as a collation that has none runs the algorithm.
      const bool triedEverywhere = LikeMatches<TChar>(
          value, pattern, specials,
          [options](std::basic_string_view<TChar> valueRun, std::basic_string_view<TChar> run) {
            return BuiltinBeginsWith(valueRun, run, options);
          });
      if (Matches(value, pattern, specials, options) != expected || triedEverywhere != expected) {
        ADD_FAILURE() << '"' << Show(value) << "\" LIKE \"" << Show(pattern) << "\" options "
                      << options << " should give " << expected;
        ++mismatches;
      }
    }
    EXPECT_GT(matched, shape.MinMatched) << "value lengths below " << shape.MaxValue;
  }
}

TEST(LikeMatcher, AgreesWithTheDefinitionOnRandomBytes) {
  // á E1, Á C1, â E2, ß DF, š 9A, and 127, which sorts last.
  const std::string valueLetters = "aAb\xE1\xC1\xE2\xDFs\x9A^ %_\\\x7F\0"s;
  const std::string patternLetters = "aAb\xE1\xC1\xDFs\x9A^ \x7F%%%__\\\\"s;
  ExpectAgreesWithDefinition<char>(valueLetters, patternLetters, Backslash, NoEscape);
}

TEST(LikeMatcher, AgreesWithTheDefinitionOnRandomUtf16) {
  // Next to the letters of the byte test: ő and Ő, which code page 1252 lacks, š as the
  // page holds it and as the C1 control of its byte's value, and U+FFFF.
  const std::u16string valueLetters =
      u"aAb\u00E1\u00C1\u00E2\u00DFs\u0161\u009A^ %_\\\u007F\u0151\u0150\uFFFF\0"s;
  const std::u16string patternLetters =
      u"aAb\u00E1\u00C1\u00DFs\u0161\u009A^ \u007F\u0151\u0150\uFFFF%%%__\\\\"s;
  for (const uint32_t codePage : {CodePageCentralEuropean, CodePageWesternEuropean}) {
    SCOPED_TRACE(codePage);
    const ScopedAnsiCodePage page(codePage);
    ExpectAgreesWithDefinition<char16_t>(valueLetters, patternLetters, WideBackslash,
                                         WideNoEscape);
  }
}

// The scan for a run's first letter reads several bytes at a time; a value held in a
// buffer of exactly its size shows any read past its end (under the address sanitizer).
TEST(LikeMatcher, ReadsNothingBeyondTheValue) {
  const std::string text = "Almafa alatt az \xE1rny\xE9kban ALMA alma";
  for (size_t length = 0; length <= text.size(); ++length) {
    const auto buffer = std::make_unique<char[]>(length);
    std::copy_n(text.begin(), length, buffer.get());
    const std::string_view value(buffer.get(), length);
    const std::string_view prefix = std::string_view(text).substr(0, length);
    for (const std::string_view pattern :
         {"%alma", "%alma%", "%lm%", "%\xE1rny%", "%zz%", "%a%", "%a"}) {
      TReferenceLike<char> reference(prefix, pattern, {}, BuiltinCollationOptions);
      EXPECT_EQ(Matches(value, pattern), reference.Matches())
          << '"' << prefix << "\" LIKE \"" << pattern << '"';
    }
  }
}

TEST(LikeMatcher, ManyWildcardsDoNotBacktrackExponentially) {
  const std::string value(64 * 1024, 'a');
  EXPECT_FALSE(Matches(value, "%a%a%a%a%a%a%a%a%b"));
  EXPECT_TRUE(Matches(value, "%a%a%a%a%a%a%a%a%a"));
  EXPECT_TRUE(Matches(value + "b", "%a%a%a%a%a%a%a%a%b"));
  const std::u16string wide(64 * 1024, u'a');
  EXPECT_FALSE(Matches(wide, u"%a%a%a%a%a%a%a%a%b"));
  EXPECT_TRUE(Matches(wide + u"b", u"%a%a%a%a%a%a%a%a%b"));
}

}  // namespace
}  // namespace lyravox
