/*
 * Checks how enumeration item lists are split into names, how items are numbered from 1 and looked
 * up ignoring case and accents, how integer values map to items with 0 as NULL, and how a value
 * converts by name into another enumeration.
 */
#include "tables/types/enum_type.h"

#include <gtest/gtest.h>

#include "tables/errors/engine_error.h"

namespace lyravox {
namespace {

TEST(EnumType, ItemListsSplitTrimAndUnquote) {
  // Each case holds the source text, the item separator, an optional opening quote whose matching
  // closer ends a quoted item, and the names expected. With quote '(' the item "(a,b)" yields
  // "a,b" while "[c]" keeps its brackets. An empty text yields no items, and "a,,b" keeps an empty
  // middle item.
  const struct {
    std::u16string_view text;
    char16_t separator;
    std::optional<char16_t> quote;
    std::vector<std::u16string> names;
  } cases[] = {
      {u"vers\npróza\ndráma", u'\n', std::nullopt, {u"vers", u"próza", u"dráma"}},
      {u"  vers \t,\r\n próza ", u',', std::nullopt, {u"vers", u"próza"}},
      {u"'a,b', c", u',', u'\'', {u"a,b", u"c"}},
      {u"(a,b),[c]", u',', u'(', {u"a,b", u"[c]"}},
      {u"[x;y];{z}", u';', u'[', {u"x;y", u"{z}"}},
      {u"", u',', std::nullopt, {}},
      {u"a,,b", u',', std::nullopt, {u"a", u"", u"b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TTdbEnumType::CalcEnumNames(c.text, c.separator, c.quote), c.names)
        << std::string(c.text.begin(), c.text.end());
  }
  EXPECT_EQ(TTdbEnumType::CalcDefaultEnumNames(3, u',', std::nullopt), u"Enum1,Enum2,Enum3");
  EXPECT_EQ(TTdbEnumType::CalcDefaultEnumNames(2, u'\n', u'('), u"(Enum1)\n(Enum2)");
}

TEST(EnumType, ItemsAreNumberedAndFoundIgnoringCaseAndAccents) {
  const TTdbEnumType& kinds =
      *TTdbDataType::GetEnumType(true, false, 6, std::nullopt, u'\n', u"vers\npróza\nStraße");
  EXPECT_EQ(kinds.EnumItems().size(), 3u);
  // Lookups return the item's 1-based position, or 0 when no item matches.
  EXPECT_EQ(kinds.FindItem(u"PROZA"), 2);
  EXPECT_EQ(kinds.FindItem(u"strasse"), 3);
  EXPECT_EQ(kinds.FindItem(u"dráma"), 0);
  TTdbDataValue value;
  kinds.ConvertFromString(value, u"Próza");
  EXPECT_EQ(kinds.GetInteger(value), 2);
  EXPECT_EQ(kinds.ConvertToString(value), u"próza");
  kinds.SetInteger(value, 0);
  EXPECT_TRUE(kinds.IsNull(value));
  EXPECT_THROW(kinds.SetInteger(value, 4), ETdbEngine);
  // An enumeration converts into one that holds all of its items, by name.
  const TTdbEnumType& more =
      *TTdbDataType::GetEnumType(true, false, 6, std::nullopt, u'\n', u"dráma\nstrasse\nvers\npróza");
  EXPECT_TRUE(TTdbDataType::CanConvert(kinds, more, false));
  EXPECT_FALSE(TTdbDataType::CanConvert(more, kinds, false));
  kinds.SetInteger(value, 3);
  TTdbDataValue converted;
  // Convert takes the source value, the target value, the flag, the target type and then the
  // source type. Item 3 "Straße" finds "strasse" in the target, where it is item 2.
  TTdbDataType::Convert(value, converted, false, more, kinds);
  EXPECT_EQ(more.GetInteger(converted), 2);
}

}  // namespace
}  // namespace lyravox
