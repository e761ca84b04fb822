/*
 * Implements the GUID column type as a 16-byte field, with one more byte for the Assigned flag
 * when the type is nullable. SetGuid and GetGuid are the paths to the field: default, smallest,
 * maximum, assignment and string parsing all build a TdwGuid and store it through SetGuid, while
 * comparison and text output read one back through GetGuid. Values convert only to and from other
 * GUIDs, or strings when asked explicitly, in the braced hexadecimal form that GuidText writes and
 * ParseGuidText reads.
 */
#include "tables/types/guid_type.h"

#include <span>

#include "tables/types/data_type_errors.h"
#include "tables/values/number_text.h"

namespace lyravox {
namespace {

constexpr size_t kGuidSize = 16;

// Three-way result for unsigned values, shared by every step of CompareTo.
int Order(uint32_t a, uint32_t b) {
  if (a < b) return kTdbCompareLess;
  return a == b ? kTdbCompareEqual : kTdbCompareGreater;
}

// Byte i of the GUID's 16 bytes in memory order.
uint8_t ByteOf(const TdwGuid& guid, size_t i) {
  // D1, D2 and D3 are laid out least significant byte first, so byte 5 is the high byte of D2;
  // bytes 8 to 15 are D4 as is.
  if (i < 4) return static_cast<uint8_t>(guid.D1 >> (8 * i));
  if (i < 6) return static_cast<uint8_t>(guid.D2 >> (8 * (i - 4)));
  if (i < 8) return static_cast<uint8_t>(guid.D3 >> (8 * (i - 6)));
  return guid.D4[i - 8];
}

}  // namespace

TTdbGuidType::TTdbGuidType(int16_t level, bool nullable)
    : TTdbDataType(TdbColumnTypes::Guid, level, nullable) {}

std::unique_ptr<TTdbDataType> TTdbGuidType::CloneWith(int16_t level, bool nullable) const {
  return std::make_unique<TTdbGuidType>(level, nullable);
}

// 17 bytes for a nullable type, 16 otherwise.
uint32_t TTdbGuidType::DataSize() const { return kGuidSize + (HasNullByte() ? 1 : 0); }
bool TTdbGuidType::HasNullByte() const { return Nullable(); }
std::u16string TTdbGuidType::SqlName() const { return u"Guid"; }
std::u16string TTdbGuidType::TplName() const { return u"Guid"; }

void TTdbGuidType::GetDefault(TTdbDataValue& value) const { SetGuid(value, TdwGuid{}); }
void TTdbGuidType::SetSmallest(TTdbDataValue& value) const { SetGuid(value, TdwGuid{}); }

void TTdbGuidType::GetMaximum(TTdbDataValue& value) const {
  // Every group at its highest value, which makes this the largest value under CompareTo's order.
  TdwGuid largest{0xFFFFFFFF, 0xFFFF, 0xFFFF, {}};
  largest.D4.fill(0xFF);
  SetGuid(value, largest);
}

void TTdbGuidType::SetGuid(TTdbDataValue& value, const TdwGuid& guid) const {
  // The GUID is written at ValueOffset within the field and only then marked as assigned.
  uint8_t* field = PrepareFixedStore(value);
  TdwMemory::WriteGuid(std::span<uint8_t>(field, DataSize()), ValueOffset(), guid);
  MarkAssigned(field);
}

TdwGuid TTdbGuidType::GetGuid(const TTdbDataValue& value) const {
  // NULL reads as a value-initialised GUID.
  if (IsNull(value)) return {};
  return TdwMemory::ReadGuid(std::span<const uint8_t>(FieldOf(value), DataSize()), ValueOffset());
}

void TTdbGuidType::AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                                  const TTdbDataType& otherType) const {
  // Copies through the GUID accessors rather than raw bytes, so the source field may be laid out
  // with or without an Assigned byte.
  SetGuid(thisValue, otherType.GetGuid(otherValue));
}

int TTdbGuidType::CompareTo(const TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                            TdbCompareOptions, const TTdbDataType& otherType) const {
  // Options are ignored; NULL on either side leaves the result undecided.
  if (IsNull(thisValue) || otherType.IsNull(otherValue)) return kTdbCompareUndecided;
  const TdwGuid a = GetGuid(thisValue);
  const TdwGuid b = otherType.GetGuid(otherValue);
  if (a.D1 != b.D1) return Order(a.D1, b.D1);
  if (a.D2 != b.D2) return Order(a.D2, b.D2);
  if (a.D3 != b.D3) return Order(a.D3, b.D3);
  // D4[1] is the more significant byte of this word.
  const auto word = [](const TdwGuid& g) { return static_cast<uint32_t>(g.D4[0] | g.D4[1] << 8); };
  if (word(a) != word(b)) return Order(word(a), word(b));
  // Example: if a has byte 15 equal to 1 and byte 10 equal to 255, and b has byte 15 equal to 2
  // and byte 10 equal to 0, a is less, as byte 15 is checked first. The size_t loop ends at 9
  // without wrapping.
  for (size_t i = 15; i >= 10; --i) {
    if (ByteOf(a, i) != ByteOf(b, i)) return Order(ByteOf(a, i), ByteOf(b, i));
  }
  return kTdbCompareEqual;
}

// No numeric conversion exists; strings are allowed only on explicit request, in both directions.
bool TTdbGuidType::CanConvertTo(const TTdbDataType& otherType, bool explicitly) const {
  return otherType.ColumnType() == ColumnType() ||
         (explicitly && IsStringColumnType(otherType.ColumnType()));
}

bool TTdbGuidType::CanConvertFrom(const TTdbDataType& otherType, bool explicitly) const {
  return otherType.ColumnType() == ColumnType() ||
         (explicitly && IsStringColumnType(otherType.ColumnType()));
}

std::u16string TTdbGuidType::GuidText(const TdwGuid& guid) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string text = u"{";
  // Writes digits most significant first with leading zeros, so a D1 of 0x1A becomes "0000001A";
  // letters are uppercase.
  const auto hex = [&](uint64_t number, int digits) {
    for (int i = digits - 1; i >= 0; --i) text += kHex[(number >> (4 * i)) & 15];
  };
  hex(guid.D1, 8);
  text += u'-';
  hex(guid.D2, 4);
  text += u'-';
  hex(guid.D3, 4);
  text += u'-';
  // D4 is printed byte by byte with a dash after its second byte, giving 38 characters in all.
  for (size_t i = 0; i < 8; ++i) {
    if (i == 2) text += u'-';
    hex(guid.D4[i], 2);
  }
  text += u'}';
  return text;
}

std::optional<TdwGuid> TTdbGuidType::ParseGuidText(std::u16string_view text) {
  text = TrimBlanks(text);
  // Braces are stripped only as a pair around exactly 36 characters; a single brace leaves 37
  // characters, which fails the length check.
  if (text.size() == 38 && text.front() == u'{' && text.back() == u'}') {
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return std::nullopt;
  uint8_t digits[32];
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Dashes must sit at these four positions of the 36; the other 32 characters fill digits
    // exactly.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != u'-') return std::nullopt;
      continue;
    }
    if (c >= u'0' && c <= u'9') {
      digits[count++] = static_cast<uint8_t>(c - u'0');
    } else if ((c | 0x20) >= u'a' && (c | 0x20) <= u'f') {
      digits[count++] = static_cast<uint8_t>((c | 0x20) - u'a' + 10);
    } else {
      return std::nullopt;
    }
  }
  const auto number = [&](size_t first, size_t n) {
    uint64_t result = 0;
    // Folds n hex digits starting at first into one number, most significant first.
    for (size_t i = first; i < first + n; ++i) result = result << 4 | digits[i];
    return result;
  };
  TdwGuid guid;
  guid.D1 = static_cast<uint32_t>(number(0, 8));
  guid.D2 = static_cast<uint16_t>(number(8, 4));
  guid.D3 = static_cast<uint16_t>(number(12, 4));
  for (size_t i = 0; i < 8; ++i) guid.D4[i] = static_cast<uint8_t>(number(16 + 2 * i, 2));
  return guid;
}

std::u16string TTdbGuidType::ConvertToString(const TTdbDataValue& value) const {
  // NULL gives an empty string.
  return IsNull(value) ? std::u16string() : GuidText(GetGuid(value));
}

void TTdbGuidType::ConvertFromString(TTdbDataValue& value,
                                     std::optional<std::u16string_view> text) const {
  // A missing text stores NULL; text that does not parse is reported as a type mismatch from
  // String to this type's TplName.
  if (!text) {
    SetNull(value);
    return;
  }
  const std::optional<TdwGuid> guid = ParseGuidText(*text);
  if (!guid) RaiseTypeMismatch(u"String", TplName());
  SetGuid(value, *guid);
}

const TTdbDataType* TTdbGuidType::GetSuperType(const TTdbDataType& otherType) const {
  // Only another GUID type yields a super type, nullable when either side is.
  if (otherType.ColumnType() != ColumnType()) return nullptr;
  return GetNullableType(Nullable() || otherType.Nullable());
}

}  // namespace lyravox
