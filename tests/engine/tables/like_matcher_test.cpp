/*
 * Tests Matches, the LIKE matcher, which checks a value against a pattern. TTdbLikeSpecials
 * supplies the escape, many-character and one-character specials, and literal runs are compared
 * under collation options. Fixed cases pin down the handling of case, accents, ß and escapes.
 * Random inputs are checked against ReferenceMatches, a direct recursive definition, and a 64 KiB
 * value checks that many wildcards still complete.
 */
#include "tables/like_matcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace lyravox {
namespace {

using namespace std::string_literals;

// The brace order is the escape, then the many and one characters; NoEscape leaves backslash an
// ordinary character.
const TTdbLikeSpecials Backslash{'\\', '%', '_'};
const TTdbLikeSpecials NoEscape{std::nullopt, '%', '_'};

// Byte strings are code page 1250: á E1, ó F3, ö F6, ő F5, ß DF.
TEST(LikeMatcher, MatchesAsTheColumnCollates) {
  const struct {
    std::string_view value;
    std::string_view pattern;
    bool expected;
  } cases[] = {
      {"X", "%x%", true},
      {"x", "%x%", true},
      {"\xE1", "%a%", false},  // accents count
      {"a", "%\xE1%", false},
      {"ALMA", "alma", true},
      {"t\xF5r", "t\xF6r", true},  // ő and ö are the same accented letter
      {"t\xF5r", "tor", false},
      {"t\xF5r", "T%R", true},
      {"a b", "a^b", true},  // "^" is a space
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
      {"Stra\xDF" "e", "Strasse", false},  // ß is one character ...
      {"Stra\xDF" "e", "Stra_e", true},
      {"Stra\xDF" "e", "stra\xDF" "E", true},
      {"Stras", "Stra\xDF", false},         // ... and only equals itself
      {"a%c", "a\\%c", true},
      {"abc", "a\\%c", false},
      {"a_c", "a\\_c", true},
      {"abc", "a\\_c", false},
      {"a\\b", "a\\\\b", true},
      {"a\\", "a\\", true},   // a trailing escape stands for itself
      {"ab", "a\\", false},
      {"a", "a\\", false},
  };
  // Called with the default options, under which case is ignored and accents count.
  for (const auto& c : cases) {
    EXPECT_EQ(Matches(c.value, c.pattern, Backslash), c.expected)
        << '"' << c.value << "\" LIKE \"" << c.pattern << '"';
  }
  EXPECT_TRUE(Matches("a\\b", "a\\b", NoEscape));
  EXPECT_TRUE(Matches("a%b", "a!%b", {'!', '%', '_'}));
  EXPECT_FALSE(Matches("a!b", "a!%b", {'!', '%', '_'}));
  EXPECT_TRUE(Matches("aXb", "a*b", {std::nullopt, '*', '?'}));
  // Options can also be given explicitly; adding CollationCaseSensitive to the builtin set makes
  // ALMA and alma differ.
  EXPECT_FALSE(Matches("Stra\xDF" "e", "Strasse", Backslash, CollationAccentSensitive));
  EXPECT_TRUE(Matches("ALMA", "alma", Backslash, BuiltinCollationOptions));
  EXPECT_FALSE(Matches("ALMA", "alma", Backslash, CollationCaseSensitive | BuiltinCollationOptions));
}

// The definition of LIKE, recursing at every Many: exponential, but obviously right.
// Only the run boundaries are shared with the matcher; runs are compared with the
// collation's plain comparison.
bool ReferenceMatches(std::string_view value, size_t v, std::string_view pattern, size_t p,
                      const TTdbLikeSpecials& specials, TdbCollationOptions options) {
  // An exhausted pattern matches only an exhausted value.
  if (p == pattern.size()) return v == value.size();
  const char c = pattern[p];
  // One consumes exactly one byte, so it fails on an exhausted value.
  if (c == specials.One) {
    return v < value.size() && ReferenceMatches(value, v + 1, pattern, p + 1, specials, options);
  }
  if (c == specials.Many) {
    // A trailing Many matches any rest, including none; otherwise every split point from v to the
    // end of the value is tried.
    if (p + 1 == pattern.size()) return true;
    for (size_t w = v; w <= value.size(); ++w) {
      if (ReferenceMatches(value, w, pattern, p + 1, specials, options)) return true;
    }
    return false;
  }
  size_t start = p;
  // An escape starts a literal run at the next character, unless it is the last character of the
  // pattern, in which case it stands for itself.
  if (specials.Escape && c == *specials.Escape && p + 1 < pattern.size()) start = p + 1;
  size_t end = start + 1;
  // The run extends to the next special or escape. For "a\\%c", the escape at position 1 gives
  // start 2 and the run "%c" of length 2, because the escaped % begins the run and is never tested
  // as a special.
  while (end < pattern.size() && pattern[end] != specials.Many && pattern[end] != specials.One &&
         !(specials.Escape && pattern[end] == *specials.Escape)) {
    ++end;
  }
  const size_t length = end - start;
  // v never passes value.size(), so the subtraction cannot wrap.
  if (value.size() - v < length) return false;
  // The run is compared with a value slice of the same byte length, with ligature sensitivity
  // removed from the options.
  if (BuiltinCompare(value.substr(v, length), pattern.substr(start, length),
                     options & ~CollationLigatureSensitive) != 0) {
    return false;
  }
  return ReferenceMatches(value, v + length, pattern, end, specials, options);
}

TEST(LikeMatcher, AgreesWithTheDefinitionOnRandomInput) {
  // The s suffix keeps the embedded NUL in the string; the pattern letters repeat % and _ so that
  // wildcards are common.
  const std::string valueLetters = "aAb\xE1\xC1\xDFs^ %_\\\0"s;
  const std::string patternLetters = "aAb\xE1\xDFs^ %%%__\\\\"s;
  std::mt19937 random(7);
  int mismatches = 0;
  int matched = 0;
  // Stops after 10 mismatches, so a broken matcher reports a few failures rather than thousands.
  for (int i = 0; i < 40000 && mismatches < 10; ++i) {
    std::string value;
    std::string pattern;
    const int valueLength = static_cast<int>(random() % 8);
    const int patternLength = static_cast<int>(random() % 7);
    for (int k = 0; k < valueLength; ++k) value += valueLetters[random() % valueLetters.size()];
    for (int k = 0; k < patternLength; ++k) pattern += patternLetters[random() % patternLetters.size()];
    // Every third case uses options 0 and every fifth has no escape, so both settings are covered.
    const TdbCollationOptions options = (i % 3 == 0) ? 0 : BuiltinCollationOptions;
    const TTdbLikeSpecials& specials = (i % 5 == 0) ? NoEscape : Backslash;
    const bool expected = ReferenceMatches(value, 0, pattern, 0, specials, options);
    matched += expected;
    if (Matches(value, pattern, specials, options) != expected) {
      ADD_FAILURE() << '"' << value << "\" LIKE \"" << pattern << "\" options " << options
                    << " should give " << expected;
      ++mismatches;
    }
  }
  // The inputs must exercise both answers for the comparison to mean anything.
  EXPECT_GT(matched, 1000);
}

TEST(LikeMatcher, ManyWildcardsDoNotBacktrackExponentially) {
  // 64 KiB of 'a': the first pattern fails only when the final b is sought, and the other two
  // succeed.
  const std::string value(64 * 1024, 'a');
  EXPECT_FALSE(Matches(value, "%a%a%a%a%a%a%a%a%b"));
  EXPECT_TRUE(Matches(value, "%a%a%a%a%a%a%a%a%a"));
  EXPECT_TRUE(Matches(value + "b", "%a%a%a%a%a%a%a%a%b"));
}

}  // namespace
}  // namespace lyravox
