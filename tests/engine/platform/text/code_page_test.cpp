#include "platform/text/code_page.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/text/utf16.h"

namespace lyravox {
namespace {

constexpr uint32_t SupportedPages[] = {CodePageCentralEuropean, CodePageWesternEuropean};

TEST(CodePage, EveryByteRoundTripsThroughDistinctCharacters) {
  std::string allBytes;
  for (int byte = 0; byte < 256; ++byte) allBytes.push_back(static_cast<char>(byte));

  for (uint32_t page : SupportedPages) {
    SCOPED_TRACE(page);
    const std::u16string text = CodePageToUtf16(page, allBytes);
    ASSERT_EQ(text.size(), 256u);
    EXPECT_EQ(std::set<char16_t>(text.begin(), text.end()).size(), 256u)
        << "two bytes decode to the same character";
    bool lossy = true;
    EXPECT_EQ(Utf16ToCodePage(page, text, &lossy), allBytes);
    EXPECT_FALSE(lossy);
    for (int byte = 0; byte < 0x80; ++byte) EXPECT_EQ(text[byte], byte) << "not ASCII";
  }
}

// Bytes a page leaves undefined stand for the C1 control of the same value, and only
// for those: other C1 controls are characters the page lacks. The absent characters
// also probe both kinds of gap in the reverse table: a free slot in a block the page
// uses (ñ, Ł, U+2123) and a block it does not use at all (U+0300, U+FFFD).
constexpr int NoByte = -1;
struct CharacterCase {
  uint32_t FPage;
  char16_t FCharacter;
  int FByte;
};

constexpr CharacterCase CharacterCases[] = {
    {1250, u'ő', 0xF5}, {1250, u'ű', 0xFB}, {1250, u'Ő', 0xD5},
    {1250, u'Ű', 0xDB}, {1250, u'€', 0x80}, {1250, u'Š', 0x8A},
    {1250, u'á', 0xE1}, {1250, u'Ł', 0xA3}, {1250, u'ˇ', 0xA1},
    {1250, u'™', 0x99}, {1250, u'˙', 0xFF}, {1250, u'\u0081', 0x81},
    {1250, u'\u0098', 0x98}, {1250, u'Œ', NoByte}, {1250, u'ÿ', NoByte},
    {1250, u'ñ', NoByte}, {1250, u'\u008D', NoByte}, {1250, u'ƒ', NoByte},
    {1252, u'€', 0x80}, {1252, u'Š', 0x8A}, {1252, u'Œ', 0x8C},
    {1252, u'ÿ', 0xFF}, {1252, u'Ÿ', 0x9F}, {1252, u'ƒ', 0x83},
    {1252, u'õ', 0xF5}, {1252, u'\u008D', 0x8D}, {1252, u'\u009D', 0x9D},
    {1252, u'ő', NoByte}, {1252, u'ű', NoByte}, {1252, u'Ł', NoByte},
    {1252, u'\u0080', NoByte}, {1252, u'\u0083', NoByte}, {1252, u'\u2123', NoByte},
    {1250, u'\u0300', NoByte}, {1252, u'\u0300', NoByte}, {1250, u'\uFFFD', NoByte},
};

TEST(CodePage, CharacteristicCharactersMapBothWays) {
  for (const CharacterCase& entry : CharacterCases) {
    SCOPED_TRACE(testing::Message() << entry.FPage << " U+" << std::hex
                                    << static_cast<int>(entry.FCharacter));
    bool lossy = false;
    const std::string bytes =
        Utf16ToCodePage(entry.FPage, std::u16string(1, entry.FCharacter), &lossy);
    if (entry.FByte == NoByte) {
      EXPECT_EQ(bytes, "?");
      EXPECT_TRUE(lossy);
    } else {
      EXPECT_EQ(bytes, std::string(1, static_cast<char>(entry.FByte)));
      EXPECT_FALSE(lossy);
      EXPECT_EQ(CodePageToUtf16(entry.FPage, bytes), std::u16string(1, entry.FCharacter));
    }
  }
}

// The character-at-a-time look-up answers every code unit: the page's byte for the 256
// characters it holds, -1 for every other unit.
TEST(CodePage, OneCharacterLookUpCoversEveryCodeUnit) {
  for (uint32_t page : SupportedPages) {
    SCOPED_TRACE(page);
    const TdwCodePage& table = TdwCodePage::Get(page);
    int held = 0;
    for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
      const int byte = table.FromUtf16(static_cast<char16_t>(unit));
      if (byte < 0) continue;
      ++held;
      ASSERT_LT(byte, 256);
      ASSERT_EQ(table.ToUtf16(static_cast<uint8_t>(byte)), unit) << std::hex << unit;
    }
    EXPECT_EQ(held, 256);
    for (const CharacterCase& entry : CharacterCases) {
      if (entry.FPage == page) {
        EXPECT_EQ(table.FromUtf16(entry.FCharacter), entry.FByte);
      }
    }
  }
  EXPECT_THROW(TdwCodePage::Get(437), std::invalid_argument);
}

TEST(CodePage, HungarianNameNeedsCentralEuropeanPage) {
  bool lossy = true;
  EXPECT_EQ(Utf16ToCodePage(CodePageCentralEuropean, u"Petőfi", &lossy),
            "\x50\x65\x74\xF5\x66\x69");
  EXPECT_FALSE(lossy);

  EXPECT_EQ(Utf16ToCodePage(CodePageWesternEuropean, u"Petőfi", &lossy), "Pet?fi");
  EXPECT_TRUE(lossy);

  // The same stored bytes read in the wrong page give a different name, not an error.
  EXPECT_EQ(CodePageToUtf16(CodePageCentralEuropean, "Pet\xF5" "fi"), u"Petőfi");
  EXPECT_EQ(CodePageToUtf16(CodePageWesternEuropean, "Pet\xF5" "fi"), u"Petõfi");
}

TEST(CodePage, SurrogatesBecomeOneQuestionMarkPerCodePoint) {
  struct SurrogateCase {
    const char* FName;
    std::u16string FText;
    std::string FBytes;
  };
  const SurrogateCase cases[] = {
      {"pair", u"a\U0001F600b", "a?b"},
      {"two pairs", u"\U0001F600\U00010348", "??"},
      {"high at end", u"a\xD800", "a?"},
      {"lone low", u"\xDC00" "b", "?b"},
      {"high before letter", u"\xD800x", "?x"},
      {"low before high", u"\xDC00\xD800", "??"},
      {"high, then pair", u"\xD800\xD800\xDC00", "??"},
  };
  for (uint32_t page : SupportedPages) {
    for (const SurrogateCase& entry : cases) {
      SCOPED_TRACE(testing::Message() << page << ' ' << entry.FName);
      bool lossy = false;
      EXPECT_EQ(Utf16ToCodePage(page, entry.FText, &lossy), entry.FBytes);
      EXPECT_TRUE(lossy);
    }
  }
}

TEST(CodePage, LossyReportsOnlySubstitutions) {
  bool lossy = true;
  EXPECT_EQ(Utf16ToCodePage(CodePageCentralEuropean, u"Mi? Ki?", &lossy), "Mi? Ki?");
  EXPECT_FALSE(lossy) << "a question mark in the text is not a substitution";

  EXPECT_EQ(Utf16ToCodePage(CodePageCentralEuropean, u"", &lossy), "");
  EXPECT_FALSE(lossy);

  EXPECT_EQ(Utf16ToCodePage(CodePageWesternEuropean, u"Őrség"), "?rs\xE9g");
}

// Text is composed before it is encoded: a letter typed as a base letter and combining
// marks is the page's one byte for it where the page has one, and one "?" where not.
TEST(CodePage, TextIsComposedBeforeItIsEncoded) {
  const struct {
    uint32_t page;
    std::u16string text;
    std::string bytes;
    bool lossy;
  } cases[] = {
      {1250, u"o\u030B", "\xF5", false},  // ő
      {1250, u"PETO\u030BFI", "PET\xD5" "FI", false},
      {1250, u"u\u030Bz", "\xFBz", false},
      {1252, u"o\u030B", "?", true},  // ő is one character the page lacks
      {1252, u"e\u0301", "\xE9", false},
      {1250, u"e\u0301", "\xE9", false},
      {1252, u"A\u030A", "\xC5", false},  // Å
      {1250, u"A\u030A", "?", true},
      {1250, u"x\u0301", "x?", true},  // a mark that composes with nothing
      {1250, u"o\u0308\u0301", "\xF6?", true},
      {1250, u"\u2013 o\u030B \u2013", "\x96 \xF5 \x96", false},
      {1252, u"o\u030B\U0001F600", "??", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << ' ' << testing::PrintToString(c.text));
    bool lossy = !c.lossy;
    EXPECT_EQ(Utf16ToCodePage(c.page, c.text, &lossy), c.bytes);
    EXPECT_EQ(lossy, c.lossy);
  }
}

// UTF-8 straight to a page gives what the way through UTF-16 gives: every character of
// both pages (two and three bytes long), composition, characters a page lacks, four-byte
// sequences and malformed ones (overlong, surrogates, cut short, stray continuations),
// alone and within longer ASCII.
TEST(CodePage, Utf8GoesStraightToThePageAsThroughUtf16) {
  std::vector<std::string> texts = {
      "", "Pet\xC5\x91" "fi S\xC3\xA1ndor", "\xE2\x80\x9EM\xC3\xA1k\xE2\x80\x9D \xE2\x80\x93 1952",
      "o\xCC\x8B", "x\xCC\x81", "\xC5\x8Csaka", "\xF0\x9F\x98\x80 a", "\xC0\xAF", "\xE0\x80\xAF",
      "\xED\xA0\x80", "\xE2\x82", "\xC3", "a\x80" "b", "\xF5\xBF", std::string("a\0\xC3\xA1", 4)};
  // Longer ASCII runs go a word at a time: a letter or a fault at every place of a word.
  for (size_t offset = 0; offset <= 17; ++offset)
    for (const char* other : {"\xC3\xA1", "\xE2\x80\x9E", "\xC3", "\xF0\x9F\x98\x80"})
      texts.push_back(std::string(offset, 'a') + other + std::string(19 - offset, 'b') + other);
  for (const uint32_t page : SupportedPages)
    for (int byte = 0; byte < 256; ++byte) texts.push_back(Utf16ToUtf8(CodePageToUtf16(page, std::string(1, static_cast<char>(byte)))));
  for (const uint32_t page : SupportedPages) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(testing::Message() << page << ' ' << testing::PrintToString(text));
      bool viaUtf16 = false;
      bool straight = true;
      EXPECT_EQ(Utf8ToCodePage(page, text, &straight), Utf16ToCodePage(page, Utf8ToUtf16(text), &viaUtf16));
      EXPECT_EQ(straight, viaUtf16);
    }
  }
  EXPECT_EQ(Utf8ToCodePage(CodePageCentralEuropean, "Pet\xC5\x91" "fi"), "Pet\xF5" "fi");
  EXPECT_THROW(Utf8ToCodePage(437, ""), std::invalid_argument);
}

TEST(CodePage, EmbeddedNulSurvivesBothWays) {
  const std::string bytes("a\0\xF5", 3);
  const std::u16string text = CodePageToUtf16(CodePageCentralEuropean, bytes);
  EXPECT_EQ(text, std::u16string(u"a\0ő", 3));
  EXPECT_EQ(Utf16ToCodePage(CodePageCentralEuropean, text), bytes);
}

TEST(CodePage, UnsupportedPageIsRefused) {
  for (uint32_t page : {0u, 437u, 1251u, 65001u}) {
    SCOPED_TRACE(page);
    EXPECT_FALSE(IsSupportedCodePage(page));
    EXPECT_THROW(CodePageToUtf16(page, ""), std::invalid_argument);
    EXPECT_THROW(Utf16ToCodePage(page, u""), std::invalid_argument);
  }
  try {
    Utf16ToCodePage(437, u"x");
    FAIL() << "no exception";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("437"), std::string::npos) << error.what();
  }
  EXPECT_TRUE(IsSupportedCodePage(1250));
  EXPECT_TRUE(IsSupportedCodePage(1252));
}

}  // namespace
}  // namespace lyravox
