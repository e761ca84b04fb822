/*
 * Implements the storage and operations shared by single-byte and UTF-16 strings. The constructor
 * works out a var-field layout once (unit size, prefix width, null byte, bound), and every store,
 * read, length and NULL operation hands that layout to the var-field helpers. Writers go through
 * StoreUnits, which cuts to the maximum length, and readers go through UnitsOf. Super types,
 * concatenation, UPPER and LOWER, and LIKE build on the virtual string accessors of the concrete
 * types.
 */
#include "tables/types/strings/string_type.h"

#include <algorithm>
#include <cstring>

#include "platform/text/ansi_code_page.h"
#include "tables/types/data_type_errors.h"
#include "tables/types/var_field_value.h"

namespace lyravox {
namespace {

// Characters an unbounded value reserves at first, so short memos do not regrow.
constexpr size_t kInitialMemoReserve = 80;

}  // namespace

TTdbStringType::TTdbStringType(TdbColumnType columnType, int16_t level, bool nullable,
                               int32_t maxLength, TTdbCollation collation)
    : TTdbDataType(columnType, level, nullable),
      FMaxLength(IsLongColumnType(columnType) ? kUnboundedLength : maxLength),
      FCollationName(collation.Name),
      FLocaleId(collation.LocaleId),
      FStrCmpOptions(collation.Options),
      FCollation(std::move(collation)) {
  FLayout.UnitSize = IsWideStringColumnType(columnType) ? 2 : 1;
  // Memos and lengths over 65535 get a 4-byte prefix. Otherwise single-byte strings under 256
  // characters use 1 byte and all others use 2, so a UTF-16 string of 10 characters still has a
  // 2-byte prefix.
  if (IsMemo() || FMaxLength > 65535) {
    FLayout.PrefixWidth = 4;
  } else {
    FLayout.PrefixWidth = FLayout.UnitSize == 1 && FMaxLength < 256 ? 1 : 2;
  }
  // A loaded memo is unbounded and always carries the null byte and Assigned first, whether or not
  // the column is nullable.
  if (IsMemo()) {
    FLayout.Unbounded = true;
    FLayout.HasNullByte = true;
    FLayout.AssignedFirst = true;
  } else {
    FLayout.HasNullByte = Nullable();
    FLayout.AssignedFirst = AssignedFirst();
    FLayout.MaxUnits = static_cast<uint32_t>(FMaxLength);
  }
}

bool TTdbStringType::SameAs(const TTdbDataType& other) const {
  const auto& that = static_cast<const TTdbStringType&>(other);
  // Types count as the same when both the maximum length and the collation name match.
  return that.FMaxLength == FMaxLength && that.FCollationName == FCollationName;
}

size_t TTdbStringType::RegistryHash() const {
  // Uses the same two fields SameAs compares, so types that count as the same hash equally.
  return std::hash<std::u16string>{}(FCollationName) ^ static_cast<size_t>(FMaxLength);
}

uint32_t TTdbStringType::DataSize() const {
  if (IsMemo()) return 4;  // the reference into the memo or blob file
  // A bounded string's record field size comes from the layout, which covers the null byte, the
  // prefix and room for the maximum number of units.
  return ValueLayout().FieldSize();
}

// A memo's record field is a reference with no null byte, even when the type is nullable.
bool TTdbStringType::HasNullByte() const { return !IsMemo() && Nullable(); }

std::u16string TTdbStringType::TplName() const { return u"String"; }

uint8_t* TTdbStringType::PrepareStore(TTdbDataValue& value, size_t count) const {
  return PrepareVarFieldStore(ValueLayout(), ColumnType(), value, count, kInitialMemoReserve);
}

void TTdbStringType::StoreUnits(TTdbDataValue& value, const void* units, size_t count) const {
  // Cutting first keeps the leading characters of an over-long source: 50 characters into a
  // maximum of 40 store the first 40.
  count = std::min(count, static_cast<size_t>(FMaxLength));
  const TTdbVarFieldLayout layout = ValueLayout();
  // The source may lie inside the value's own buffer, which growing would move.
  if (!value.IsReference() && value.State() == TTdbDataValue::TState::Owned) {
    const uint8_t* begin = value.Bytes();
    const auto* source = static_cast<const uint8_t*>(units);
    if (source >= begin && source < begin + value.Capacity()) {
      // The bytes are copied out before PrepareStore can reallocate the buffer they sit in.
      const std::vector<uint8_t> copy(source, source + count * layout.UnitSize);
      layout.WriteUnits(PrepareStore(value, count), copy.data(), static_cast<uint32_t>(count));
      return;
    }
  }
  layout.WriteUnits(PrepareStore(value, count), units, static_cast<uint32_t>(count));
}

const uint8_t* TTdbStringType::UnitsOf(const TTdbDataValue& value, uint32_t& count) const {
  count = 0;
  if (IsNull(value)) return nullptr;
  const TTdbVarFieldLayout layout = ValueLayout();
  const uint8_t* field = FieldOf(value);
  count = layout.ReadLength(field);
  // A damaged record must not make a read run past the field.
  if (!layout.Unbounded) count = std::min(count, layout.MaxUnits);
  return field + layout.UnitsOffset();
}

void TTdbStringType::SetLength(TTdbDataValue& value, uint32_t count) const {
  // An empty value first gets a zero-character field, so the prefix has somewhere to go.
  if (value.IsEmpty()) StoreUnits(value, nullptr, 0);
  // The length is cut to the maximum, but the character bytes are left as they are.
  ValueLayout().WriteLength(value.Bytes(), std::min(count, static_cast<uint32_t>(FMaxLength)));
}

uint32_t TTdbStringType::GetLength(const uint8_t* field) const {
  return ValueLayout().ReadLength(field);
}

uint32_t TTdbStringType::GetLength(const TTdbDataValue& value) const {
  uint32_t count = 0;
  UnitsOf(value, count);
  return count;
}

void TTdbStringType::GetMaximumFill(TTdbDataValue& value) const {
  const uint32_t count = GetLength(value);
  // A value already at its maximum length, or NULL, is left unchanged.
  if (count >= static_cast<uint32_t>(FMaxLength) || IsNull(value)) return;
  const TTdbVarFieldLayout layout = ValueLayout();
  if (layout.Unbounded) {
    // A reference value is not grown and stays as it is.
    if (value.IsReference()) return;
    // Room for one more character; an owned buffer keeps its bytes as it grows.
    value.ReserveOwned(ColumnType(), layout.SizeFor(count + 1));
  }
  uint8_t* field = value.Bytes();
  // The new character is all zero bytes: a single-byte value of 3 characters gets a 0 at the units
  // offset plus 3, and its prefix becomes 4.
  std::memset(field + layout.UnitsOffset() + static_cast<size_t>(count) * layout.UnitSize, 0,
              layout.UnitSize);
  layout.WriteLength(field, count + 1);
}

void TTdbStringType::GetDefault(TTdbDataValue& value) const { StoreUnits(value, nullptr, 0); }
void TTdbStringType::SetSmallest(TTdbDataValue& value) const { StoreUnits(value, nullptr, 0); }

void TTdbStringType::GetMaximum(TTdbDataValue& value) const {
  // Starts from an empty string, so the result is exactly one zero character.
  StoreUnits(value, nullptr, 0);
  GetMaximumFill(value);
}

uint32_t TTdbStringType::GetSize(const TTdbDataValue& value) const {
  return VarFieldSize(ValueLayout(), value);
}

void TTdbStringType::CopyTo(const TTdbDataValue& thisValue, TTdbDataValue& otherValue) const {
  CopyVarField(ValueLayout(), ColumnType(), thisValue, otherValue);
}

bool TTdbStringType::IsNull(const TTdbDataValue& value) const {
  return VarFieldIsNull(ValueLayout(), value);
}

void TTdbStringType::SetNull(TTdbDataValue& value) const {
  // CheckNullable runs before the value is changed.
  CheckNullable();
  SetVarFieldNull(ValueLayout(), ColumnType(), value);
}

std::u16string TTdbStringType::ConvertToString(const TTdbDataValue& value) const {
  return GetWideString(value);
}

void TTdbStringType::ConvertFromString(TTdbDataValue& value,
                                       std::optional<std::u16string_view> text) const {
  // An absent text means NULL; an empty text stores an empty string.
  if (!text) {
    SetNull(value);
    return;
  }
  SetWideString(value, *text);
}

const TTdbStringType* TTdbStringType::Sibling(bool wide, TdbColumnType memoOrBounded,
                                              bool nullable, int32_t maxLength) const {
  TdbColumnType code = memoOrBounded;
  if (wide) {
    // Memo versus bounded comes from the given code, while the width comes from wide. The length
    // is clamped to that width's limit, so 20000 becomes 16382 for UTF-16.
    code = IsLongColumnType(code) ? TdbColumnTypes::WideMemo : TdbColumnTypes::WideString;
    maxLength = std::min(maxLength, kWideLengthLimit);
  } else {
    code = IsLongColumnType(code) ? TdbColumnTypes::Memo : TdbColumnTypes::AnsiString;
    maxLength = std::min(maxLength, kAnsiLengthLimit);
  }
  // The result is looked up at expression level under this type's collation name.
  return GetStringType(code, nullable, kTdbExpressionLevel, FCollationName, maxLength);
}

const TTdbDataType* TTdbStringType::GetSuperType(const TTdbDataType& otherType) const {
  if (!IsStringColumnType(otherType.ColumnType())) return nullptr;
  const auto& other = static_cast<const TTdbStringType&>(otherType);
  const bool nullable = Nullable() || other.Nullable();
  // Mixed widths meet on the UTF-16 side, which holds every character of both.
  if (CharSize() != other.CharSize()) {
    // The UTF-16 side supplies the collation of the result.
    const TTdbStringType& wide = CharSize() == 2 ? *this : other;
    const bool memo = IsMemo() || other.IsMemo();
    // The longer maximum wins and Sibling then clamps it, so a single-byte 100 and a UTF-16 50
    // meet as a UTF-16 string of 100.
    return wide.Sibling(true, memo ? TdbColumnTypes::WideMemo : TdbColumnTypes::WideString,
                        nullable, std::max(FMaxLength, other.FMaxLength));
  }
  // With equal widths the type with the longer maximum is chosen, made nullable if either side is;
  // equal lengths keep this one.
  return (other.FMaxLength > FMaxLength ? other : *this).GetNullableType(nullable);
}

const TTdbDataType* TTdbStringType::GetResultDataType(TTdbDataUnaryOperator op) const {
  // Only UPPER and LOWER keep this type as their result; any other unary operator gives nullptr.
  return op == TTdbDataUnaryOperator::duoStringUpper ||
                 op == TTdbDataUnaryOperator::duoStringLower
             ? this
             : nullptr;
}

const TTdbDataType* TTdbStringType::GetResultDataTypeWith(TTdbDataBinaryOperator op,
                                                          const TTdbDataType& type1,
                                                          const TTdbDataType& type2) const {
  if (op != TTdbDataBinaryOperator::dboPlus || !IsStringColumnType(type1.ColumnType()) ||
      !IsStringColumnType(type2.ColumnType())) {
    return nullptr;
  }
  const auto& left = static_cast<const TTdbStringType&>(type1);
  const auto& right = static_cast<const TTdbStringType&>(type2);
  const bool wide = left.CharSize() == 2 || right.CharSize() == 2;
  const bool memo = left.IsMemo() || right.IsMemo();
  // Summed in 64 bits, so two unbounded lengths cannot overflow before the clamp; single-byte
  // 30000 plus 5000 gives 32764.
  const int64_t sum = static_cast<int64_t>(left.FMaxLength) + right.FMaxLength;
  const int32_t limit = wide ? kWideLengthLimit : kAnsiLengthLimit;
  // Passing Memo or AnsiString is enough, because Sibling reads only whether the code is long and
  // takes the width from wide.
  return left.Sibling(wide, memo ? TdbColumnTypes::Memo : TdbColumnTypes::AnsiString,
                      left.Nullable() || right.Nullable(),
                      static_cast<int32_t>(std::min<int64_t>(sum, limit)));
}

void TTdbStringType::CalculateWith(TTdbDataBinaryOperator op, const TTdbDataValue& value1,
                                   const TTdbDataType& type1, const TTdbDataValue& value2,
                                   const TTdbDataType& type2, TTdbDataValue& result,
                                   const TTdbDataType& resultType) const {
  if (op != TTdbDataBinaryOperator::dboPlus) {
    TTdbDataType::CalculateWith(op, value1, type1, value2, type2, result, resultType);
    return;
  }
  // NULL on either side gives NULL.
  if (type1.IsNull(value1) || type2.IsNull(value2)) {
    resultType.SetNull(result);
    return;
  }
  // The result type's width picks the accessors, and its setter cuts the joined text to its own
  // maximum.
  if (static_cast<const TTdbStringType&>(resultType).CharSize() == 1) {
    resultType.SetAnsiString(result, type1.GetAnsiString(value1) + type2.GetAnsiString(value2));
  } else {
    resultType.SetWideString(result, type1.GetWideString(value1) + type2.GetWideString(value2));
  }
}

void TTdbStringType::CalculateWith(TTdbDataUnaryOperator op, const TTdbDataValue& value,
                                   TTdbDataValue& result, const TTdbDataType& resultType) const {
  const bool upper = op == TTdbDataUnaryOperator::duoStringUpper;
  if (!upper && op != TTdbDataUnaryOperator::duoStringLower) {
    TTdbDataType::CalculateWith(op, value, result, resultType);
    return;
  }
  if (IsNull(value)) {
    resultType.SetNull(result);
    return;
  }
  // Single-byte values are case-mapped as bytes and UTF-16 values as UTF-16, both under this
  // type's locale.
  if (CharSize() == 1) {
    const std::string_view text = GetPAnsiChar(value);
    resultType.SetAnsiString(result, upper ? CollateUpper(text, FLocaleId)
                                           : CollateLower(text, FLocaleId));
  } else {
    const std::u16string text = GetWideString(value);
    resultType.SetWideString(result, upper ? CollateUpper(text, FLocaleId)
                                           : CollateLower(text, FLocaleId));
  }
}

bool TTdbStringType::Matches(const TTdbDataValue& value, const TTdbDataValue& pattern,
                             std::optional<char16_t> escape, char16_t many, char16_t one,
                             const TTdbDataType& patternType) const {
  if (IsNull(value) || patternType.IsNull(pattern)) return false;
  // Ligature sensitivity is always added to the collation's options for LIKE.
  const TdbCollationOptions options = FStrCmpOptions | CollationLigatureSensitive;
  if (CharSize() == 1 && IsAnsiStringColumnType(patternType.ColumnType())) {
    // The specials as bytes, when the code page has them; else the UTF-16 path decides.
    // ASCII ones, as nearly always, are their own bytes in every code page the engine
    // reads, and need no conversion on every row.
    bool lossy = false;
    std::u16string specials{many, one};
    if (escape) specials += *escape;
    const bool ascii = std::all_of(specials.begin(), specials.end(), [](char16_t c) { return c < 0x80; });
    // Non-ASCII specials are converted, and lossy reports any character the code page lacks.
    const std::string bytes = ascii ? std::string(specials.begin(), specials.end()) : Utf16ToAnsi(specials, &lossy);
    // The byte path needs every special to become exactly one byte; otherwise the match falls
    // through to UTF-16.
    if (!lossy && bytes.size() == specials.size()) {
      TTdbLikeSpecials byteSpecials{std::nullopt, bytes[0], bytes[1]};
      // bytes[2] exists only when an escape was given.
      if (escape) byteSpecials.Escape = bytes[2];
      return CollateMatches(GetPAnsiChar(value), patternType.GetPAnsiChar(pattern), byteSpecials,
                            FLocaleId, options);
    }
  }
  // Mixed widths, and specials that do not fit in single bytes, compare both sides as UTF-16.
  const TTdbWideLikeSpecials wideSpecials{escape, many, one};
  return CollateMatches(GetWideString(value), patternType.GetWideString(pattern), wideSpecials,
                        FLocaleId, options);
}

int32_t TTdbStringType::CalcMaxLength(TdbColumnType columnType, bool nullable, int16_t,
                                      uint32_t size) {
  // body is the byte count left after the null byte.
  const int64_t body = static_cast<int64_t>(size) - (nullable ? 1 : 0);
  int64_t length = 0;
  if (columnType == TdbColumnTypes::WideString) {
    // 2-byte prefix; a 4-byte one only beyond 65535 characters.
    length = (body - 2) / 2;
    if (length > 65535) length = (body - 4) / 2;
  } else {
    // The prefix is 1 byte below 256 characters, 2 bytes up to 65535, else 4.
    length = body - 1;
    if (length >= 256) length = body - 2;
    if (length > 65535) length = body - 4;
  }
  // Sizes too small for the prefix give 0.
  return static_cast<int32_t>(std::max<int64_t>(length, 0));
}

bool TTdbStringType::IsSupportedCollation(std::u16string_view collationName) {
  return FindCollation(collationName).has_value();
}

}  // namespace lyravox
