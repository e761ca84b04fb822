/*
 * Table-driven tests of the UTF-8 to UTF-16 conversion pair. Each decode case gives input bytes,
 * the expected UTF-16 text and whether the input is well-formed. The test checks the decoded text
 * and also whether encoding it back restores the original bytes exactly. A second table sends
 * UTF-16 text, including lone and misordered surrogates, to the encoder and compares the UTF-8 it
 * returns. The tables use R to mark each spot where an ill-formed piece must become exactly one
 * U+FFFD.
 */
#include "platform/text/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace lyravox {
namespace {

// A short alias keeps the expected strings in the tables readable; each R stands for one replaced
// subpart.
constexpr char16_t R = ReplacementCharacter;

// FName is passed to SCOPED_TRACE, so a failing entry is reported by its name rather than by its
// index in the table.
struct DecodeCase {
  const char* FName;
  std::string FUtf8;
  std::u16string FUtf16;
  // True only when the bytes are valid UTF-8, which is the condition under which the round trip
  // through Utf16ToUtf8 must be exact.
  bool FWellFormed;
};

// Invalid input yields one U+FFFD per maximal subpart: a lead byte with the
// continuation bytes that could still complete it, or else a single byte.
const DecodeCase DecodeCases[] = {
    {"empty", "", u"", true},
    {"ascii with NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
    {"two bytes", "\xC3\xA9\xC5\x91", u"éő", true},
    {"smallest two bytes", "\xC2\x80", u"\u0080", true},
    {"largest two bytes", "\xDF\xBF", u"\u07FF", true},
    {"smallest three bytes", "\xE0\xA0\x80", u"\u0800", true},
    {"three bytes", "\xE2\x82\xAC", u"€", true},
    {"just below surrogates", "\xED\x9F\xBF", u"\uD7FF", true},
    {"just above surrogates", "\xEE\x80\x80", u"\uE000", true},
    {"largest three bytes", "\xEF\xBF\xBF", u"\uFFFF", true},
    {"replacement character itself", "\xEF\xBF\xBD", u"\uFFFD", true},
    {"four bytes to a pair", "\xF0\x9F\x98\x80", u"\U0001F600", true},
    {"smallest four bytes", "\xF0\x90\x80\x80", u"\U00010000", true},
    {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},

    {"stray continuation", "a\x80z", {u'a', R, u'z'}, false},
    {"overlong two bytes C0", "\xC0\xAF", {R, R}, false},
    {"overlong two bytes C1", "\xC1\xBF", {R, R}, false},
    {"overlong three bytes", "\xE0\x80\xAF", {R, R, R}, false},
    {"overlong four bytes", "\xF0\x80\x80\xAF", {R, R, R, R}, false},
    {"encoded high surrogate", "\xED\xA0\x80", {R, R, R}, false},
    {"encoded low surrogate", "\xED\xBF\xBF", {R, R, R}, false},
    {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", {R, R, R, R, R, R}, false},
    {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}, false},
    {"lead F5", "\xF5\x80\x80\x80", {R, R, R, R}, false},
    {"lead FF", "\xFF" "a", {R, u'a'}, false},
    {"truncated two bytes at end", "a\xC3", {u'a', R}, false},
    {"truncated three bytes at end", "\xE2\x82", {R}, false},
    {"truncated four bytes at end", "\xF0\x9F\x98", {R}, false},
    {"truncated before ascii", "\xE2\x82" "A", {R, u'A'}, false},
    {"truncated before new lead", "\xF0\x9F\xC3\xA9", {R, u'é'}, false},
    {"mixed", "a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d",
     {u'a', R, R, R, u'b', R, u'c', R, R, u'd'}, false},
};

TEST(Utf16, DecodesUtf8WithOneReplacementPerMaximalSubpart) {
  for (const DecodeCase& entry : DecodeCases) {
    SCOPED_TRACE(entry.FName);
    // Decoding is called without any exception check, so ill-formed input has to come back as text
    // with replacements rather than as an error.
    const std::u16string utf16 = Utf8ToUtf16(entry.FUtf8);
    EXPECT_EQ(utf16, entry.FUtf16);
    // Well-formed text survives the way back byte for byte; ill-formed text cannot.
    EXPECT_EQ(Utf16ToUtf8(utf16) == entry.FUtf8, entry.FWellFormed);
  }
}

// A surrogate that is not a high unit directly followed by a low unit is emitted as r, while a
// proper pair becomes one four-byte sequence.
TEST(Utf16, EncodesUtf8AndReplacesUnpairedSurrogates) {
  struct EncodeCase {
    const char* FName;
    std::u16string FUtf16;
    std::string FUtf8;
  };
  // This is the UTF-8 form of U+FFFD, as the decode case 'replacement character itself' confirms;
  // it is appended wherever an unpaired surrogate is expected.
  const std::string r = "\xEF\xBF\xBD";
  const EncodeCase cases[] = {
      {"ascii and latin", u"Petőfi Sándor", "Pet\xC5\x91" "fi S\xC3\xA1ndor"},
      {"boundaries", u"\u007F\u0080\u07FF\u0800\uFFFF",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {"pair", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {"lone high at end", u"a\xD800", "a" + r},
      {"lone low", u"\xDC00" "b", r + "b"},
      {"low before high", u"\xDC00\xD800", r + r},
      {"high, then pair", u"\xD800\xD83D\xDE00", r + "\xF0\x9F\x98\x80"},
  };
  // In 'high, then pair', the first high unit is followed by another high unit, so it is replaced
  // on its own, and the next two units still form a pair.
  for (const EncodeCase& entry : cases) {
    SCOPED_TRACE(entry.FName);
    EXPECT_EQ(Utf16ToUtf8(entry.FUtf16), entry.FUtf8);
  }
}

}  // namespace
}  // namespace lyravox
