/*
 * Implements a one-character column: the record holds the character byte plus a null byte when
 * nullable, written through SetByte and read through GetByte. Byte 0 stands for the empty string,
 * so SetAnsiString keeps only the first character and GetAnsiString turns 0 back into empty text.
 * The type compares only with itself, by unsigned byte value. It converts implicitly from itself
 * and from single-byte strings, while conversion to other string codes needs an explicit request.
 */
#include "tables/types/strings/char_type.h"

#include "platform/text/ansi_code_page.h"

namespace lyravox {

TTdbCharType::TTdbCharType(int16_t level, bool nullable)
    : TTdbDataType(TdbColumnTypes::Char, level, nullable) {}

std::unique_ptr<TTdbDataType> TTdbCharType::CloneWith(int16_t level, bool nullable) const {
  return std::make_unique<TTdbCharType>(level, nullable);
}

// A nullable type gives 2 bytes (the null byte and the character), otherwise 1.
uint32_t TTdbCharType::DataSize() const { return 1 + (HasNullByte() ? 1 : 0); }
bool TTdbCharType::HasNullByte() const { return Nullable(); }

std::u16string TTdbCharType::SqlName() const {
  return Nullable() ? u"CHAR(1)" : u"CHAR(1) NOT NULL";
}

std::u16string TTdbCharType::TplName() const { return u"String"; }

void TTdbCharType::SetByte(TTdbDataValue& value, uint8_t byte) const {
  uint8_t* field = PrepareFixedStore(value);
  field[ValueOffset()] = byte;
  MarkAssigned(field);
}

uint8_t TTdbCharType::GetByte(const TTdbDataValue& value) const {
  // NULL reads as 0, the same as an empty string.
  return IsNull(value) ? 0 : FieldOf(value)[ValueOffset()];
}

void TTdbCharType::GetDefault(TTdbDataValue& value) const { SetByte(value, 0); }
// 255 is the largest unsigned byte, so this value sorts after every character.
void TTdbCharType::GetMaximum(TTdbDataValue& value) const { SetByte(value, 255); }
void TTdbCharType::SetSmallest(TTdbDataValue& value) const { SetByte(value, 0); }

void TTdbCharType::SetAnsiString(TTdbDataValue& value, std::string_view text) const {
  // The cast keeps bytes above 127 as 128 to 255 instead of negative values.
  SetByte(value, text.empty() ? 0 : static_cast<uint8_t>(text.front()));
}

std::string TTdbCharType::GetAnsiString(const TTdbDataValue& value) const {
  const uint8_t byte = GetByte(value);
  return byte == 0 ? std::string() : std::string(1, static_cast<char>(byte));
}

void TTdbCharType::AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                                  const TTdbDataType& otherType) const {
  // Going through the other type's GetAnsiString means its 0 byte arrives as empty text and is
  // stored as 0 again.
  SetAnsiString(thisValue, otherType.GetAnsiString(otherValue));
}

bool TTdbCharType::CanCompareTo(const TTdbDataType& otherType) const {
  return otherType.ColumnType() == TdbColumnTypes::Char;
}

int TTdbCharType::CompareTo(const TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                            TdbCompareOptions, const TTdbDataType& otherType) const {
  if (IsNull(thisValue) || otherType.IsNull(otherValue)) return kTdbCompareUndecided;
  const uint8_t a = GetByte(thisValue);
  // The cast relies on CanCompareTo having limited otherType to the Char code.
  const uint8_t b = static_cast<const TTdbCharType&>(otherType).GetByte(otherValue);
  if (a < b) return kTdbCompareLess;
  // Unsigned comparison: a byte of 200 sorts after a byte of 65.
  return a == b ? kTdbCompareEqual : kTdbCompareGreater;
}

bool TTdbCharType::CanConvertTo(const TTdbDataType& otherType, bool explicitly) const {
  return otherType.ColumnType() == ColumnType() ||
         (explicitly && IsStringColumnType(otherType.ColumnType()));
}

bool TTdbCharType::CanConvertFrom(const TTdbDataType& otherType, bool) const {
  // The explicit flag is ignored: the same code and any single-byte string code are accepted in
  // both cases.
  return otherType.ColumnType() == ColumnType() || IsAnsiStringColumnType(otherType.ColumnType());
}

void TTdbCharType::ConvertFrom(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                               const TTdbDataType& otherType) const {
  if (!otherType.IsNull(otherValue) && IsAnsiStringColumnType(otherType.ColumnType())) {
    SetAnsiString(thisValue, otherType.GetAnsiString(otherValue));
    return;
  }
  // NULL sources and every other code fall to the base conversion.
  TTdbDataType::ConvertFrom(thisValue, otherValue, otherType);
}

std::u16string TTdbCharType::ConvertToString(const TTdbDataValue& value) const {
  return AnsiToUtf16(GetAnsiString(value));
}

void TTdbCharType::ConvertFromString(TTdbDataValue& value,
                                     std::optional<std::u16string_view> text) const {
  if (!text) {
    SetNull(value);
    return;
  }
  // Only the first UTF-16 unit is converted; an empty text stores 0.
  SetAnsiString(value, Utf16ToAnsi(text->substr(0, 1)));
}

const TTdbDataType* TTdbCharType::GetSuperType(const TTdbDataType& otherType) const {
  // Only another Char type meets this one, nullable if either side is.
  if (otherType.ColumnType() != ColumnType()) return nullptr;
  return GetNullableType(Nullable() || otherType.Nullable());
}

}  // namespace lyravox
