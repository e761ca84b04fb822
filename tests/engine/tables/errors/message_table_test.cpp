/*
 * Tests of TdbMessageTemplate, which maps a code from 1 to kTdbMaxMessageCode to its template
 * text. It gives an empty view both for codes with no template and for codes outside that range.
 */
#include "tables/errors/message_table.h"

#include <gtest/gtest.h>

#include <string>

namespace lyravox {
namespace {

// Texts are compared character by character, spelling slips and the non-ASCII text included, so
// any change to a shipped text fails here.
TEST(MessageTable, KeepsTextsExactlyAsShipped) {
  const struct {
    int code;
    std::u16string_view text;
  } cases[] = {
      {1, u"Cannot open file \"%s\""},
      {19, u"Record not found"},
      {47, u"\"%s\" does not accept NULL values"},
      {52, u"Unknown error: %s"},
      {75, u"Expressions and statements must must not exceed 255 characters"},
      {127, u"Array to large (up to 16 MB allowed)"},
      {181, u"The record ist not in edit mode (call NewRec or ModfiyRec)"},
      {189, u"String type has a length of %d, which is outside the allowed range of %d to %d"},
      {190, u"Ungültige Relationstabelle"},
      {191, u"Invalid database name \"%s\". Using a relative file path is not allowed"},
  };
  for (const auto& c : cases) EXPECT_EQ(TdbMessageTemplate(c.code), c.text) << "code " << c.code;
}

TEST(MessageTable, CodesWithoutTemplateAreEmpty) {
  for (int code : {15, 17, 21, 24, 27, 39, 40, 62, 63, 96, 100, 131, 148, 163})
    EXPECT_TRUE(TdbMessageTemplate(code).empty()) << "code " << code;
  for (int code : {-1, 0, kTdbMaxMessageCode + 1, 9999})
    EXPECT_TRUE(TdbMessageTemplate(code).empty()) << "code " << code;
}

TEST(MessageTable, EveryOtherCodeHasText) {
  int withText = 0;
  for (int code = 1; code <= kTdbMaxMessageCode; ++code)
    if (!TdbMessageTemplate(code).empty()) ++withText;
  // Exactly the 14 codes listed in the test above are empty, so the count of codes with text is
  // the whole range less 14.
  EXPECT_EQ(withText, kTdbMaxMessageCode - 14);
}

}  // namespace
}  // namespace lyravox
