// The built-in collation in its two widths: on every text the process ANSI code page can
// hold, the UTF-16 form orders and matches exactly as the byte form does, so a
// parameter, a literal and a stored value compare the same way whatever their width.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "engine/platform/text/scoped_ansi_code_page.h"
#include "platform/text/ansi_code_page.h"
#include "platform/text/code_page.h"
#include "tables/collation/builtin_collation.h"
#include "tables/collation/like_matcher.h"

namespace lyravox {
namespace {

const TTdbLikeSpecials Backslash{'\\', '%', '_'};
const TTdbWideLikeSpecials WideBackslash{u'\\', u'%', u'_'};

std::string Hex(std::string_view bytes) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    shown += {Digits[byte >> 4], Digits[byte & 15], ' '};
  }
  return shown;
}

// Hungarian text in the lexicon's code page: "ő" and "ű" have case in both widths.
TEST(CollationWidths, HungarianLettersFoldAlikeInBothWidths) {
  const ScopedAnsiCodePage page(CodePageCentralEuropean);
  const struct {
    std::u16string_view a;
    std::u16string_view b;
    int order;
  } orders[] = {
      {u"Őr", u"őr", 0},          {u"PETŐFI", u"Petőfi", 0}, {u"ŰRHAJÓ", u"űrhajó", 0},
      {u"tor", u"tőr", -1},       {u"tőr", u"tora", -1},     {u"Ő", u"ö", 0},
      {u"Petőfi", u"Petofi", 1},
  };
  for (const auto& c : orders) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.a)) + " vs " +
                 testing::PrintToString(std::u16string(c.b)));
    EXPECT_EQ(BuiltinCompare(c.a, c.b), c.order);
    EXPECT_EQ(BuiltinCompare(Utf16ToAnsi(c.a), Utf16ToAnsi(c.b)), c.order);
  }
  const struct {
    std::u16string_view value;
    std::u16string_view pattern;
    bool matches;
  } likes[] = {
      {u"PETŐFI", u"Petőfi", true},   {u"Petőfi Sándor", u"%ŐFI%", true},
      {u"TŰZ", u"%ű%", true},         {u"tőr", u"tor", false},
      {u"Őrség", u"ő%", true},        {u"Petőfi", u"Pet_fi", true},
  };
  for (const auto& c : likes) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.value)) + " LIKE " +
                 testing::PrintToString(std::u16string(c.pattern)));
    EXPECT_EQ(Matches(c.value, c.pattern, WideBackslash), c.matches);
    EXPECT_EQ(Matches(Utf16ToAnsi(c.value), Utf16ToAnsi(c.pattern), Backslash), c.matches);
  }
  EXPECT_TRUE(BuiltinBeginsWith(u"PETŐFI", u"pető"));
}

// A random text of the page: any byte string is one, as every byte stands for a
// character of its own. Letters that fold, tie, cancel or read twice are drawn most
// often; then every byte of the upper half, then any byte at all.
std::string RandomText(std::mt19937& random, size_t maxLength) {
  static constexpr std::string_view Letters = "aAeEoOsSuUyYzZ ^\x7F";
  std::string text;
  const size_t length = random() % (maxLength + 1);
  for (size_t k = 0; k < length; ++k) {
    const unsigned kind = random() % 8;
    if (kind < 3) {
      text += Letters[random() % Letters.size()];
    } else if (kind < 7) {
      text += static_cast<char>(0x80 + random() % 0x80);
    } else {
      text += static_cast<char>(random() % 0x100);
    }
  }
  return text;
}

// A pattern that often matches `value`: its characters kept, or in places another
// random character, One, Many, or a literal Many or One behind the escape.
std::string PatternFor(std::mt19937& random, std::string_view value) {
  std::string pattern;
  for (const char c : value) {
    switch (random() % 10) {
      case 0:
        pattern += '_';
        break;
      case 1:
        pattern += '%';
        break;
      case 2:
        pattern += RandomText(random, 1);
        break;
      case 3:
        pattern += random() % 2 == 0 ? "\\%" : "\\_";
        break;
      default:
        pattern += c;
    }
  }
  if (random() % 4 == 0) pattern += '%';
  return pattern;
}

// The byte form is the reference: index files store its order. For each code page the
// process may use, random texts are compared, tested with begins-with (the test a LIKE
// run and a prefix search use) and matched with LIKE in both widths, under every set
// of options; a trailing zero makes a prefix key.
TEST(CollationWidths, BothWidthsAgreeOnEveryTextOfTheCodePage) {
  for (const uint32_t codePage : {CodePageCentralEuropean, CodePageWesternEuropean}) {
    SCOPED_TRACE(codePage);
    const ScopedAnsiCodePage page(codePage);
    std::mt19937 random(codePage);
    int failures = 0;
    int equal = 0;
    int begins = 0;
    int matched = 0;
    const auto expectSame = [&](auto bytes, auto wide, const std::string& what) {
      if (bytes == wide || failures >= 10) return;
      ADD_FAILURE() << what << ": bytes " << bytes << ", UTF-16 " << wide;
      ++failures;
    };
    for (int i = 0; i < 30000; ++i) {
      std::string a = RandomText(random, 6);
      std::string b = random() % 3 == 0 ? a : RandomText(random, 6);
      if (random() % 2 == 0) {
        // Same letters in other case or accents: the ties the accent rule breaks.
        for (char& c : b) {
          if (random() % 3 == 0) c = static_cast<char>(c ^ 0x20);
        }
      }
      if (random() % 6 == 0) a += '\0';
      if (random() % 6 == 0) b += '\0';
      const TdbCollationOptions options = static_cast<TdbCollationOptions>(i % 8);
      const std::u16string wideA = AnsiToUtf16(a);
      const std::u16string wideB = AnsiToUtf16(b);
      const std::string shown = "[" + Hex(a) + "] [" + Hex(b) + "] options " +
                                std::to_string(options);

      const int order = BuiltinCompare(a, b, options);
      expectSame(order, BuiltinCompare(wideA, wideB, options), "compare " + shown);
      equal += order == 0;

      const std::string_view key = std::string_view(b).substr(0, random() % (b.size() + 1));
      const bool prefix = BuiltinBeginsWith(a, key, options);
      expectSame(prefix, BuiltinBeginsWith(wideA, AnsiToUtf16(key), options),
                 "begins with " + shown);
      begins += prefix;

      const std::string pattern = PatternFor(random, a);
      const bool like = Matches(a, pattern, Backslash, options);
      expectSame(like, Matches(wideA, AnsiToUtf16(pattern), WideBackslash, options),
                 "LIKE [" + Hex(pattern) + "] on " + shown);
      matched += like;
    }
    // Both answers must occur often for the agreement to mean anything.
    EXPECT_GT(equal, 3000);
    EXPECT_GT(begins, 3000);
    EXPECT_GT(matched, 3000);
  }
}

}  // namespace
}  // namespace lyravox
