/*
 * Checks the process-wide ANSI code page: its default of 1252, that AnsiToUtf16 and Utf16ToAnsi
 * convert through whichever page is set, and that unsupported pages are refused.
 */
#include "platform/text/ansi_code_page.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace lyravox {
namespace {

// The setting is process-wide: put it back so the order of cases does not matter.
class AnsiCodePageTest : public testing::Test {
 protected:
  // Runs after every case, whether it passed or failed.
  void TearDown() override { SetAnsiCodePage(DefaultAnsiCodePage); }
};

TEST_F(AnsiCodePageTest, DefaultsToWesternEuropean) {
  EXPECT_EQ(GetAnsiCodePage(), 1252u);
  EXPECT_EQ(AnsiToUtf16("\x8C\xF5"), u"Œõ");
}

TEST_F(AnsiCodePageTest, ConversionsFollowTheSetting) {
  SetAnsiCodePage(1250);
  EXPECT_EQ(GetAnsiCodePage(), 1250u);
  EXPECT_EQ(AnsiToUtf16("Pet\xF5" "fi"), u"Petőfi");
  bool lossy = true;
  EXPECT_EQ(Utf16ToAnsi(u"Petőfi", &lossy), "Pet\xF5" "fi");
  EXPECT_FALSE(lossy);

  SetAnsiCodePage(1252);
  // Byte 0xF5 is ő in 1250 but õ in 1252. Page 1252 has no byte for ő, so it becomes ? and lossy
  // is set.
  EXPECT_EQ(AnsiToUtf16("Pet\xF5" "fi"), u"Petõfi");
  EXPECT_EQ(Utf16ToAnsi(u"Petőfi", &lossy), "Pet?fi");
  EXPECT_TRUE(lossy);
}

TEST_F(AnsiCodePageTest, RefusesOtherPagesAndKeepsTheSetting) {
  SetAnsiCodePage(1250);
  for (uint32_t page : {0u, 437u, 1251u, 65001u}) {
    SCOPED_TRACE(page);
    // A refused page throws and leaves 1250 in place.
    EXPECT_THROW(SetAnsiCodePage(page), std::invalid_argument);
    EXPECT_EQ(GetAnsiCodePage(), 1250u);
  }
}

}  // namespace
}  // namespace lyravox
