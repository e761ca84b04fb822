/*
 * Runs TdbFormat over a table of patterns and arguments, one parameterised test per case. Each
 * case expects either the filled-in text or std::nullopt when the pattern and arguments do not fit
 * together. Arguments are text or 64-bit integers.
 */
#include "platform/text/message_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace lyravox {
namespace {

struct FormatCase {
  const char* name;
  std::u16string pattern;
  std::vector<TdbFormatArg> args;
  // std::nullopt means TdbFormat must refuse, not produce text.
  std::optional<std::u16string> expected;
};

// Failure messages show a case by its name only.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class MessageFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(MessageFormat, FillsOrRefuses) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(TdbFormat(c.pattern, c.args), c.expected);
}

// Worked examples: %u of -1 reads all 64 bits as unsigned, giving 18446744073709551615. %.3d of -7
// pads the digits but not the sign, giving -007. %1:s takes the second argument, and a plain %s
// after it goes on from there, so "%1:s %s" over a, b, c gives "b c".
const FormatCase kCases[] = {
    {"NoPlaceholder", u"Record not found", {}, u"Record not found"},
    {"ExtraArgumentsIgnored", u"Import error", {u"x", int64_t{3}}, u"Import error"},
    {"Text", u"\"%s\" does not accept NULL values", {u"NEV"}, u"\"NEV\" does not accept NULL values"},
    {"TwoTexts", u"\"%s\" expected but \"%s\" found", {u")", u"FROM"}, u"\")\" expected but \"FROM\" found"},
    {"Numbers", u"length of %d, range %d to %d", {int64_t{-5}, int64_t{1}, int64_t{32764}}, u"length of -5, range 1 to 32764"},
    {"MostNegative", u"%d", {int64_t{INT64_MIN}}, u"-9223372036854775808"},
    {"Unsigned", u"%u", {int64_t{-1}}, u"18446744073709551615"},
    {"Hex", u"%x", {int64_t{0x39E47581}}, u"39E47581"},
    {"Percent", u"100%% of %s", {u"it"}, u"100% of it"},
    {"ZeroPadded", u"TdbLog%d_%.2d.txt", {int64_t{77}, int64_t{3}}, u"TdbLog77_03.txt"},
    {"NegativeZeroPadded", u"%.3d", {int64_t{-7}}, u"-007"},
    {"WidthRight", u"[%5s]", {u"ab"}, u"[   ab]"},
    {"WidthLeft", u"[%-5s]", {u"ab"}, u"[ab   ]"},
    {"TextPrecisionCuts", u"%.2s", {u"abcdef"}, u"ab"},
    {"Indexed", u"%1:s before %0:s", {u"a", u"b"}, u"b before a"},
    {"IndexedThenNext", u"%1:s %s", {u"a", u"b", u"c"}, u"b c"},
    {"NonAscii", u"Ungültige %s", {u"Petőfi"}, u"Ungültige Petőfi"},
    {"TooFewArguments", u"\"%s\" expected but \"%s\" found", {u")"}, std::nullopt},
    {"NoArguments", u"Cannot open file \"%s\"", {}, std::nullopt},
    {"NumberForText", u"Table \"%s\" not found", {int64_t{4}}, std::nullopt},
    {"TextForNumber", u"length of %d", {u"four"}, std::nullopt},
    {"UnknownType", u"%q", {u"x"}, std::nullopt},
    {"LonePercentAtEnd", u"50%", {}, std::nullopt},
    {"IndexOutOfRange", u"%3:s", {u"a"}, std::nullopt},
    {"PrecisionWithoutDigits", u"%.s", {u"a"}, std::nullopt},
};

// Each test is named after its case, so the names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, MessageFormat, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A width of 999999999 must not build a string that long. The result stays within 4096 units and
// still ends with the right-aligned argument.
TEST(MessageFormatLimits, HugeWidthIsCapped) {
  const auto text = TdbFormat(u"%999999999s", {u"x"});
  ASSERT_TRUE(text.has_value());
  EXPECT_LE(text->size(), 4096u);
  EXPECT_EQ(text->back(), u'x');
}

}  // namespace
}  // namespace lyravox
