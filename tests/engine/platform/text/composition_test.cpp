#include "platform/text/composition.h"

#include <gtest/gtest.h>
#include <unicode/unorm2.h>

#include <cstdint>
#include <string>

#include "platform/text/code_page.h"

namespace lyravox {
namespace {

TEST(Composition, BaseLettersAndMarksBecomeOneCharacter) {
  const struct {
    std::u16string text;
    std::u16string composed;
  } cases[] = {
      {u"o\u030B", u"ő"},
      {u"PETO\u030BFI", u"PETŐFI"},
      {u"Pet\u0151fi", u"Pet\u0151fi"},  // composed already
      {u"e\u0301", u"é"},
      {u"o\u0308\u0301", u"ö\u0301"},  // no letter carries both marks
      {u"x\u0301", u"x\u0301"},        // nothing to compose with
      {u"\u0301", u"\u0301"},
      {u"\u212B", u"Å"},                // the angstrom sign is the letter
      {u"\u0958", u"\u0915\u093C"},     // decomposed for good: longer than it was
      {u"a\xD800" u"b\xDC00", u"a\xD800" u"b\xDC00"},  // unpaired surrogates stay
      {u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComposeText(c.text), c.composed) << testing::PrintToString(c.text);
  }
}

// The encoders compose only text that holds a unit from FirstComposingUnit on that the
// code page lacks. The normalizer itself confirms that no unit below it, and no
// character of either page, can change or join the one before it.
TEST(Composition, UnitsBelowTheFirstComposingOneAndCodePageCharactersAreComposedAlready) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  ASSERT_TRUE(U_SUCCESS(status));
  std::u16string units;
  for (char16_t unit = 0; unit < FirstComposingUnit; ++unit) units += unit;
  std::string allBytes;
  for (int byte = 0; byte < 256; ++byte) allBytes += static_cast<char>(byte);
  for (const uint32_t page : {CodePageCentralEuropean, CodePageWesternEuropean}) {
    units += CodePageToUtf16(page, allBytes);
  }
  for (const char16_t unit : units) {
    EXPECT_EQ(unorm2_quickCheck(nfc, &unit, 1, &status), UNORM_YES)
        << "U+" << std::hex << static_cast<unsigned>(unit);
  }
  EXPECT_NE(unorm2_quickCheck(nfc, &FirstComposingUnit, 1, &status), UNORM_YES);
}

}  // namespace
}  // namespace lyravox
