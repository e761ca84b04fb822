#include "tables/types/strings/string_type.h"

#include <gtest/gtest.h>

#include "engine/platform/text/scoped_ansi_code_page.h"
#include "platform/text/ansi_code_page.h"
#include "platform/text/code_page.h"
#include "tables/types/strings/ansi_string_type.h"
#include "tables/types/strings/wide_string_type.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

const TTdbAnsiStringType& Varchar(int32_t length, std::u16string_view collation = u"") {
  return static_cast<const TTdbAnsiStringType&>(
      *TTdbDataType::GetStringType(AnsiString, true, 6, collation, length));
}

// A literal pattern as the SQL layer prepares it for a single-byte column.
TTdbDataValue Literal(const TTdbAnsiStringType& column, std::u16string_view text) {
  const auto& type = static_cast<const TTdbAnsiStringType&>(*TTdbDataType::GetApproxStringType(
      AnsiString, false, kTdbExpressionLevel, column.CollationName(),
      static_cast<int32_t>(text.size())));
  TTdbDataValue value;
  type.SetAsWideString(value, text);
  return value;
}

bool Like(const TTdbStringType& columnType, const TTdbDataValue& value,
          const TTdbDataValue& pattern, const TTdbDataType& patternType) {
  return columnType.Matches(value, pattern, u'\\', u'%', u'_', patternType);
}

TEST(StringTypeLike, LiteralsUseTheCodePageOfTheStoredText) {
  // The lexicon's setting: stored text and literals in code page 1250.
  const ScopedAnsiCodePage codePage(CodePageCentralEuropean);
  const TTdbAnsiStringType& nev = Varchar(150);
  TTdbDataValue stored;
  nev.SetAnsiString(stored, Utf16ToCodePage(1250, u"Petőfi Sándor"));
  const TTdbDataValue pattern = Literal(nev, u"%Petőfi%");
  const auto& patternType = *TTdbDataType::GetApproxStringType(AnsiString, false,
                                                               kTdbExpressionLevel, u"", 8);
  EXPECT_EQ(patternType.GetAnsiString(pattern), Utf16ToCodePage(1250, u"%Petőfi%"));
  EXPECT_TRUE(Like(nev, stored, pattern, patternType));
  EXPECT_TRUE(Like(nev, stored, Literal(nev, u"%PETŐFI%"), patternType));
  EXPECT_FALSE(Like(nev, stored, Literal(nev, u"%Petofi%"), patternType));  // accents count
  // Typed as "o" and a combining double acute, the literal is composed to "ő" first.
  EXPECT_TRUE(Like(nev, stored, Literal(nev, u"%Peto\u030Bfi%"), patternType));
  // A named collation converts with its locale's page.
  EXPECT_EQ(CollationCodePage(TTdbDataType::GetStringType(AnsiString, true, 6, u"German", 5)
                                  ->LocaleId()),
            1252u);
}

TEST(StringTypeLike, NullsWidthsAndNamedCollations) {
  const ScopedAnsiCodePage codePage(CodePageCentralEuropean);
  const TTdbAnsiStringType& column = Varchar(40);
  const TTdbDataType& wide = *TTdbDataType::GetStringType(WideString, true, 6, u"", 40);
  TTdbDataValue value;
  TTdbDataValue pattern;
  column.SetNull(value);
  wide.SetWideString(pattern, u"%");
  EXPECT_FALSE(Like(column, value, pattern, wide));  // NULL value
  column.SetAnsiString(value, "");
  EXPECT_TRUE(Like(column, value, pattern, wide));   // "%" matches the empty string
  wide.SetNull(pattern);
  EXPECT_FALSE(Like(column, value, pattern, wide));  // NULL pattern

  // A UTF-16 pattern against single-byte text runs on the UTF-16 side.
  column.SetAnsiString(value, Utf16ToCodePage(1250, u"Kőszeg, Győr"));
  wide.SetWideString(pattern, u"%győr");
  EXPECT_TRUE(Like(column, value, pattern, wide));
  wide.SetWideString(pattern, u"%g_or");
  EXPECT_FALSE(Like(column, value, pattern, wide));
  // ... and finds "ő" in any case, as the column's own order does.
  wide.SetWideString(pattern, u"%GYŐR");
  EXPECT_TRUE(Like(column, value, pattern, wide));
  TTdbDataValue capitals;
  wide.SetWideString(capitals, u"KŐSZEG, GYŐR");
  EXPECT_EQ(TTdbDataType::Compare(value, capitals, 0, wide, column), kTdbCompareEqual);

  // Named collations: case and accents as the name says.
  const TTdbStringType& insensitive = Varchar(40, u"Hungarian_CI_AI");
  const TTdbStringType& sensitive = Varchar(40, u"Hungarian_CS_AS");
  insensitive.SetAnsiString(value, Utf16ToCodePage(1250, u"Az élet"));
  TTdbDataValue ansiPattern;
  insensitive.SetAnsiString(ansiPattern, "%ELET");
  EXPECT_TRUE(Like(insensitive, value, ansiPattern, insensitive));
  EXPECT_FALSE(Like(sensitive, value, ansiPattern, insensitive));
  sensitive.SetAnsiString(ansiPattern, Utf16ToCodePage(1250, u"Az é%"));
  EXPECT_TRUE(Like(sensitive, value, ansiPattern, sensitive));
}

TEST(StringTypeLike, MemoLengthValues) {
  const TTdbStringType& memo = *TTdbDataType::GetStringType(Memo, true, 6, u"", 0);
  std::string text(200000, 'a');
  text += "vege";
  TTdbDataValue value;
  memo.SetAnsiString(value, text);
  TTdbDataValue pattern;
  memo.SetAnsiString(pattern, "%a%a%a%a%a%a%a%VEGE");
  EXPECT_TRUE(Like(memo, value, pattern, memo));
  memo.SetAnsiString(pattern, "%a%a%a%a%a%a%a%b");
  EXPECT_FALSE(Like(memo, value, pattern, memo));
}

}  // namespace
}  // namespace lyravox
