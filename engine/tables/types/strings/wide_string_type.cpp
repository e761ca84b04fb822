/*
 * Implements the UTF-16 string and memo type, whose values are 16-bit units stored through the
 * base string type's StoreUnits and read back through UnitsOf. Every way of writing text ends in
 * SetWideString, which cuts text to the maximum length without splitting a surrogate pair. ANSI
 * text is first converted with the process code page. Comparison and conversion accept any string
 * column code by reading the other value through its own type's GetWideString, so an ANSI operand
 * is widened before it is used.
 */
#include "tables/types/strings/wide_string_type.h"

#include <cstring>

#include "platform/text/ansi_code_page.h"
#include "tables/values/number_text.h"

namespace lyravox {
namespace {

// A cut that ends on a unit in this range would keep the first half of a pair and drop its second
// half.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

TTdbWideStringType::TTdbWideStringType(TdbColumnType columnType, int16_t level, bool nullable,
                                       int32_t maxLength, TTdbCollation collation)
    : TTdbStringType(columnType, level, nullable, maxLength, std::move(collation)) {}

std::unique_ptr<TTdbDataType> TTdbWideStringType::CloneWith(int16_t level, bool nullable) const {
  return std::make_unique<TTdbWideStringType>(ColumnType(), level, nullable, MaxLength(),
                                              Collation());
}

std::u16string TTdbWideStringType::SqlName() const {
  if (IsMemo()) return u"LONGVARWCHAR";
  // A type with maximum length 40 is named VARWCHAR(40); memos carry no length.
  return u"VARWCHAR(" + IntegerText(MaxLength()) + u")";
}

void TTdbWideStringType::SetAnsiString(TTdbDataValue& value, std::string_view text) const {
  SetWideString(value, AnsiToUtf16(text));
}

std::string TTdbWideStringType::GetAnsiString(const TTdbDataValue& value) const {
  return Utf16ToAnsi(GetWideString(value));
}

void TTdbWideStringType::SetWideString(TTdbDataValue& value, std::u16string_view text) const {
  // The limit counts UTF-16 units, not characters, so a surrogate pair uses two of them.
  const auto limit = static_cast<size_t>(MaxLength());
  if (text.size() > limit) {
    text = text.substr(0, limit);
    // Only a cut text is checked. With limit 4 and the five units a, b, c, high, low, the cut
    // keeps a, b, c, high; the lone high half is then dropped, so three units are stored.
    if (!text.empty() && IsHighSurrogate(text.back())) text.remove_suffix(1);
  }
  StoreUnits(value, text.data(), text.size());
}

std::u16string TTdbWideStringType::GetWideString(const TTdbDataValue& value) const {
  uint32_t count = 0;
  const uint8_t* units = UnitsOf(value, count);
  std::u16string text(count, u'\0');
  // The count is in units, so twice as many bytes are copied; an empty value gives an empty string
  // without touching the unit pointer.
  if (count != 0) std::memcpy(text.data(), units, static_cast<size_t>(count) * 2);
  return text;
}

void TTdbWideStringType::AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                                        const TTdbDataType& otherType) const {
  // The text passes through this type's SetWideString, so this type's length limit applies even
  // when the other type allows longer text.
  SetWideString(thisValue, otherType.GetWideString(otherValue));
}

bool TTdbWideStringType::CanCompareTo(const TTdbDataType& otherType) const {
  return IsStringColumnType(otherType.ColumnType());
}

int TTdbWideStringType::CompareTo(const TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                                  TdbCompareOptions options, const TTdbDataType& otherType) const {
  // NULL on either side gives no order at all, not "less".
  if (IsNull(thisValue) || otherType.IsNull(otherValue)) return kTdbCompareUndecided;
  // Only the three sensitivity bits are taken from the caller's options; every other bit comes
  // from this type's StrCmpOptions.
  const TdbCollationOptions collationOptions =
      (options & (CollationCaseSensitive | CollationLigatureSensitive | CollationAccentSensitive)) |
      StrCmpOptions();
  return TdbCompareCode(CollateCompare(GetWideString(thisValue), otherType.GetWideString(otherValue),
                               LocaleId(), collationOptions));
}

bool TTdbWideStringType::CanConvertFrom(const TTdbDataType& otherType, bool explicitly) const {
  if (!IsStringColumnType(otherType.ColumnType())) return false;
  // The cast is reached only after the string-code check above. An implicit conversion needs equal
  // locale IDs; an explicit one accepts any string type.
  return explicitly || static_cast<const TTdbStringType&>(otherType).LocaleId() == LocaleId();
}

void TTdbWideStringType::ConvertFrom(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                                     const TTdbDataType& otherType) const {
  // Only a non-NULL string value is copied directly; a NULL value or a non-string type is handled
  // by the base string type.
  if (!otherType.IsNull(otherValue) && IsStringColumnType(otherType.ColumnType())) {
    SetWideString(thisValue, otherType.GetWideString(otherValue));
    return;
  }
  TTdbStringType::ConvertFrom(thisValue, otherValue, otherType);
}

}  // namespace lyravox
