/*
 * Implements single-byte strings and memos on top of the shared string layout. Bytes are stored as
 * given through StoreUnits and read back as a view over the field through UnitsOf. UTF-16 text
 * goes in and out through the process ANSI code page, except in SetAsWideString, which uses the
 * collation's code page. Comparison accepts only other single-byte string codes, and implicit
 * conversion also needs the same locale.
 */
#include "tables/types/strings/ansi_string_type.h"

#include "platform/text/ansi_code_page.h"
#include "tables/values/number_text.h"

namespace lyravox {
TTdbAnsiStringType::TTdbAnsiStringType(TdbColumnType columnType, int16_t level, bool nullable,
                                       int32_t maxLength, TTdbCollation collation)
    : TTdbStringType(columnType, level, nullable, maxLength, std::move(collation)) {}

std::unique_ptr<TTdbDataType> TTdbAnsiStringType::CloneWith(int16_t level, bool nullable) const {
  return std::make_unique<TTdbAnsiStringType>(ColumnType(), level, nullable, MaxLength(),
                                              Collation());
}

std::u16string TTdbAnsiStringType::SqlName() const {
  if (IsMemo()) return u"LONGVARCHAR";
  // A maximum of 40 gives VARCHAR(40), followed by COLLATE and the name when the collation name is
  // not empty.
  std::u16string name = u"VARCHAR(" + IntegerText(MaxLength()) + u")";
  if (!CollationName().empty()) name += u" COLLATE " + CollationName();
  return name;
}

void TTdbAnsiStringType::SetAnsiString(TTdbDataValue& value, std::string_view text) const {
  StoreUnits(value, text.data(), text.size());
}

std::string TTdbAnsiStringType::GetAnsiString(const TTdbDataValue& value) const {
  // NULL yields the empty string, because UnitsOf then gives a null pointer and a count of 0; the
  // copy takes exactly the stored length.
  return std::string(GetPAnsiChar(value));
}

std::string_view TTdbAnsiStringType::GetPAnsiChar(const TTdbDataValue& value) const {
  uint32_t count = 0;
  const uint8_t* units = UnitsOf(value, count);
  // The view points into the value's field, so it stays valid only while the value is unchanged.
  return {reinterpret_cast<const char*>(units), count};
}

void TTdbAnsiStringType::SetWideString(TTdbDataValue& value, std::u16string_view text) const {
  SetAnsiString(value, Utf16ToAnsi(text));
}

std::u16string TTdbAnsiStringType::GetWideString(const TTdbDataValue& value) const {
  return AnsiToUtf16(GetPAnsiChar(value));
}

void TTdbAnsiStringType::SetAsWideString(TTdbDataValue& value, std::u16string_view text) const {
  SetAnsiString(value, Utf16ToCodePage(CollationCodePage(LocaleId()), text));
}

void TTdbAnsiStringType::AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                                        const TTdbDataType& otherType) const {
  SetAnsiString(thisValue, otherType.GetPAnsiChar(otherValue));
}

bool TTdbAnsiStringType::CanCompareTo(const TTdbDataType& otherType) const {
  return IsAnsiStringColumnType(otherType.ColumnType());
}

int TTdbAnsiStringType::CompareTo(const TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                                  TdbCompareOptions options, const TTdbDataType& otherType) const {
  // NULL on either side leaves the comparison undecided instead of ordering it.
  if (IsNull(thisValue) || otherType.IsNull(otherValue)) return kTdbCompareUndecided;
  // Only the case, ligature and accent bits of the caller's options are kept, joined with the
  // collation's own options.
  const TdbCollationOptions collationOptions =
      (options & (CollationCaseSensitive | CollationLigatureSensitive | CollationAccentSensitive)) |
      StrCmpOptions();
  return TdbCompareCode(CollateCompare(GetPAnsiChar(thisValue), otherType.GetPAnsiChar(otherValue),
                               LocaleId(), collationOptions));
}

bool TTdbAnsiStringType::CanConvertFrom(const TTdbDataType& otherType, bool explicitly) const {
  if (!IsAnsiStringColumnType(otherType.ColumnType())) return false;
  // Explicit conversion accepts any locale; implicit conversion needs equal locale ids.
  return explicitly || static_cast<const TTdbStringType&>(otherType).LocaleId() == LocaleId();
}

void TTdbAnsiStringType::ConvertFrom(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                                     const TTdbDataType& otherType) const {
  // A non-NULL single-byte source is copied byte for byte; NULL and every other code go to the
  // base string conversion.
  if (!otherType.IsNull(otherValue) && IsAnsiStringColumnType(otherType.ColumnType())) {
    SetAnsiString(thisValue, otherType.GetPAnsiChar(otherValue));
    return;
  }
  TTdbStringType::ConvertFrom(thisValue, otherValue, otherType);
}

}  // namespace lyravox
