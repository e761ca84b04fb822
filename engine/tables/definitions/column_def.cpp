/*
 * Creates column definitions and adjusts them so that the option bits, the size and the shared
 * type object agree. CreateColumnDef maps a type code to the definition class that matches it and
 * derives the Assigned-byte bit from the type. The constructor recomputes the size through
 * CalcSize from the current type and options, and so does every setter that changes either one.
 * Setters that change the type (SetNullable, SetTableLevel, SetScale) fetch another type object
 * from TTdbDataType's static getters and leave the shared one unchanged. Record positions are not
 * touched here: the owning TTdbColumnDefs writes them.
 */
#include "tables/definitions/column_def.h"

#include <stdexcept>

#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/types/date_time_type.h"
#include "tables/types/enum_type.h"
#include "tables/types/numbers/float_type.h"
#include "tables/types/strings/string_type.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// The Assigned-byte bit as the type has it; memo, blob and wide memo columns hold a
// reference, never an Assigned byte.
TdbColumnOptions WithNullByteOf(const TTdbDataType& dataType, TdbColumnOptions options) {
  // Clearing the bit first means a HasNullByte bit passed for a type without an Assigned byte, or
  // for a long column, is dropped rather than kept.
  options &= ~TdbColumnOption::HasNullByte;
  if (dataType.HasNullByte() && !IsLongColumnType(dataType.ColumnType())) {
    options |= TdbColumnOption::HasNullByte;
  }
  return options;
}

}  // namespace

// --- TTdbColumnDef -------------------------------------------------------------------

TTdbColumnDef::TTdbColumnDef(std::u16string name, TdbColumnOptions options,
                             const TTdbDataType& dataType)
    : FName(std::move(name)), FDataType(&dataType), FOptions(options) {
  // The size follows the options exactly as passed, so a HasNullByte bit that disagrees with the
  // type still adds one byte to a Char or string column.
  FSize = static_cast<int16_t>(CalcSize(dataType, options));
}

// Only the pointer to the type is copied, since definitions share type objects; the calculation is
// owned, so it is cloned and each copy can change its own.
TTdbColumnDef::TTdbColumnDef(const TTdbColumnDef& other)
    : FCalculation(other.FCalculation ? other.FCalculation->Clone() : nullptr),
      FName(other.FName),
      FDataType(other.FDataType),
      FSize(other.FSize),
      FOptions(other.FOptions),
      FPosition(other.FPosition),
      FBaseRltnIdx(other.FBaseRltnIdx),
      FBaseFieldNo(other.FBaseFieldNo) {}

TTdbColumnDef::~TTdbColumnDef() = default;

std::unique_ptr<TTdbColumnDef> TTdbColumnDef::Clone() const {
  return std::make_unique<TTdbColumnDef>(*this);
}

int32_t TTdbColumnDef::CalcSize(const TTdbDataType& dataType, TdbColumnOptions options) {
  const TdbColumnType code = dataType.ColumnType();
  // Long columns ignore the options entirely, which matches WithNullByteOf never giving them the
  // Assigned-byte bit.
  if (IsLongColumnType(code)) return 4;  // a reference into the memo or blob file
  const int32_t nullByte = (options & TdbColumnOption::HasNullByte) != 0 ? 1 : 0;
  if (code == Char) return 1 + nullByte;
  if (code == AnsiString || code == WideString) {
    const auto& stringType = static_cast<const TTdbStringType&>(dataType);
    const int32_t maxLength = stringType.MaxLength();
    // Worked: a WideString of 10 characters with an Assigned byte takes 2*10+2+1 = 23 bytes; an
    // AnsiString of 255 with one takes 255+1+1 = 257, and one of 300 takes 300+1+1+1 = 303, the
    // extra byte counting from 256 characters on.
    if (code == WideString) return 2 * maxLength + 2 + nullByte;
    return maxLength + 1 + (maxLength >= 256 ? 1 : 0) + nullByte;
  }
  // Every other code takes the type's own data size, whatever the options say.
  return static_cast<int32_t>(dataType.DataSize());
}

bool TTdbColumnDef::MayBeNullable(TdbColumnType columnType, int16_t tableLevel) noexcept {
  if (columnType == RecordId) return false;
  if (tableLevel <= 3 && (columnType == Char || columnType == AnsiString ||
                          columnType == WideString)) {
    return false;
  }
  return true;
}

std::unique_ptr<TTdbColumnDef> TTdbColumnDef::CreateColumnDef(std::u16string name,
                                                              const TTdbDataType& dataType,
                                                              TdbColumnOptions options) {
  const TTdbDataType* type = &dataType;
  // The NULL type is swapped for the nullable Byte type of the same level before anything else, so
  // the switch below never sees Null and the column is marked Nullable.
  if (type->ColumnType() == Null) {
    type = TTdbDataType::GetDataType(Byte, true, type->Level());
    options |= TdbColumnOption::Nullable;
  }
  const TdbColumnType code = type->ColumnType();
  // The Assigned-byte bit is derived after the swap, from the type the column will actually have.
  options = WithNullByteOf(*type, options);
  switch (code) {
    case Char:
      // Char columns get an empty collation name; the other text kinds take the collation their
      // string type carries.
      return std::make_unique<TTdbTextColumnDef>(std::move(name), options, *type, u"");
    case AnsiString:
    case Memo:
    case WideString:
    case WideMemo: {
      const auto& stringType = static_cast<const TTdbStringType&>(*type);
      return std::make_unique<TTdbTextColumnDef>(std::move(name), options, *type,
                                                 stringType.CollationName());
    }
    case Float: return std::make_unique<TTdbNumberColumnDef>(std::move(name), options, *type);
    case Enum: return std::make_unique<TTdbEnumColumnDef>(std::move(name), options, *type);
    case RecordId:
      return std::make_unique<TTdbRecordIdColumnDef>(std::move(name), options, *type);
    case Link:
    case Relation: return std::make_unique<TTdbAdlColumnDef>(std::move(name), options, *type);
    case Time: return std::make_unique<TTdbTimeColumnDef>(std::move(name), options, *type);
    case SmallInt:
    case Byte:
    case Boolean:
    case Date:
    case Blob:
    case Integer:
    case TimeStamp:
    case BigInt:
    case Guid: return std::make_unique<TTdbColumnDef>(std::move(name), options, *type);
    default: return nullptr;  // 14, 15 and everything above 21 are no column types
  }
}

std::unique_ptr<TTdbColumnDef> TTdbColumnDef::CreateStringColumnDef(
    std::u16string name, const TTdbStringType& stringType, std::u16string_view collationName,
    TdbColumnOptions options) {
  // The type is fetched again in the requested collation, keeping the given type's code,
  // nullability, level and maximum length; the Assigned-byte bit is then taken from that fetched
  // type.
  const TTdbStringType* type = TTdbDataType::GetStringType(
      stringType.ColumnType(), stringType.Nullable(), stringType.Level(), collationName,
      stringType.MaxLength());
  return std::make_unique<TTdbTextColumnDef>(std::move(name), WithNullByteOf(*type, options),
                                             *type, std::u16string(collationName));
}

void TTdbColumnDef::SetNullable(bool value, int16_t tableLevel) {
  // The check runs before anything changes, so a refused call leaves the definition as it was.
  if (value && !MayBeNullable(ColumnType(), tableLevel)) {
    throw ETdbEngine(kTdbErrorFeatureNotSupported, {TdbFormatArg(FName), TdbFormatArg(u"Nullable")});
  }
  const TTdbDataType* type = FDataType->GetNullableType(value);
  // Both bits are cleared first: turning nullability off also drops the Assigned byte, and turning
  // it on sets Nullable and adds an Assigned byte only if the nullable type has one.
  TdbColumnOptions options =
      FOptions & ~(TdbColumnOption::HasNullByte | TdbColumnOption::Nullable);
  if (value) options = WithNullByteOf(*type, options | TdbColumnOption::Nullable);
  // FOptions must be stored before SetDataType because CalcSize reads FOptions; in the other order
  // the size would still count the old Assigned byte.
  FOptions = options;
  SetDataType(*type);
}

void TTdbColumnDef::SetTableLevel(int16_t level) {
  const TTdbDataType* type = FDataType->GetLevelType(level);
  const TdbColumnType code = type->ColumnType();
  // At level 6 a Date or TimeStamp type is fetched again with no Assigned byte, keeping its
  // nullability and precision, so the WithNullByteOf call below clears the option bit as well.
  if (level == 6 && (code == Date || code == TimeStamp)) {
    const auto& dateType = static_cast<const TTdbDateTimeType&>(*type);
    type = TTdbDataType::GetDateTimeType(code, type->Nullable(), level, false,
                                         dateType.Precision());
  }
  // Options before type, as in SetNullable, because the size is computed from FOptions.
  FOptions = WithNullByteOf(*type, FOptions);
  SetDataType(*type);
}

void TTdbColumnDef::SetDataType(const TTdbDataType& dataType) {
  FDataType = &dataType;
  // Only this column's size changes; the positions of later columns in the owning list are not
  // laid out again here.
  FSize = static_cast<int16_t>(CalcSize(dataType, FOptions));
}

void TTdbColumnDef::SetOptions(TdbColumnOptions options) {
  FOptions = options;
  FSize = static_cast<int16_t>(CalcSize(*FDataType, FOptions));
}

void TTdbColumnDef::SetCalculation(std::unique_ptr<TTdbCalculation> calculation) noexcept {
  FCalculation = std::move(calculation);
}

std::u16string TTdbColumnDef::CalculationSource() const {
  return FCalculation ? FCalculation->Source() : std::u16string();
}

TTdbCalculationPurposes TTdbColumnDef::CalculationPurposes() const noexcept {
  using enum TTdbCalculationPurpose;
  if (!FCalculation) return 0;
  // Worked: with a calculation, options without Computed give initialization only (even if
  // AppendOnly is set), Computed with AppendOnly gives appending, and Computed alone gives
  // updating.
  if ((FOptions & TdbColumnOption::Computed) == 0) return TdbPurposeBit(clpInitialization);
  if ((FOptions & TdbColumnOption::AppendOnly) != 0) return TdbPurposeBit(clpAppending);
  return TdbPurposeBit(clpUpdating);
}

const TTdbStringType* TTdbColumnDef::StringType() const noexcept {
  if (!IsStringColumnType(ColumnType())) return nullptr;
  // The cast happens only after the string-type test, so for other types Collation, LocaleId and
  // StrCmpOptions fall back to empty and 0.
  return static_cast<const TTdbStringType*>(FDataType);
}

std::u16string TTdbColumnDef::Collation() const {
  const TTdbStringType* type = StringType();
  return type ? type->CollationName() : std::u16string();
}

uint32_t TTdbColumnDef::LocaleId() const noexcept {
  const TTdbStringType* type = StringType();
  return type ? type->LocaleId() : 0;
}

TdbCollationOptions TTdbColumnDef::StrCmpOptions() const noexcept {
  const TTdbStringType* type = StringType();
  return type ? type->StrCmpOptions() : 0;
}

// --- TTdbTextColumnDef ---------------------------------------------------------------

TTdbTextColumnDef::TTdbTextColumnDef(std::u16string name, TdbColumnOptions options,
                                     const TTdbDataType& dataType, std::u16string collationName)
    : TTdbColumnDef(std::move(name), options, dataType),
      FCollationName(std::move(collationName)) {}

std::unique_ptr<TTdbColumnDef> TTdbTextColumnDef::Clone() const {
  return std::make_unique<TTdbTextColumnDef>(*this);
}

int32_t TTdbTextColumnDef::MaxLen() const noexcept {
  const TTdbStringType* type = StringType();
  // A type that is no string type yields 1.
  return type ? type->MaxLength() : 1;
}

// --- TTdbNumberColumnDef -------------------------------------------------------------

std::unique_ptr<TTdbColumnDef> TTdbNumberColumnDef::Clone() const {
  return std::make_unique<TTdbNumberColumnDef>(*this);
}

const TTdbFloatType& TTdbNumberColumnDef::FloatType() const noexcept {
  // The static_cast relies on the type being a float type; CreateColumnDef builds this class only
  // for Float, and SetScale keeps a Float type.
  return static_cast<const TTdbFloatType&>(DataType());
}

int16_t TTdbNumberColumnDef::Precision() const noexcept { return FloatType().Precision(); }

int16_t TTdbNumberColumnDef::Scale() const noexcept { return FloatType().Scale(); }

void TTdbNumberColumnDef::SetScale(int16_t scale) {
  // Nullability and level carry over and the options stay as they are; SetDataType recomputes the
  // size.
  SetDataType(*TTdbDataType::GetFloatType(Float, DataType().Nullable(), DataType().Level(),
                                          scale));
}

// --- TTdbEnumColumnDef ---------------------------------------------------------------

std::unique_ptr<TTdbColumnDef> TTdbEnumColumnDef::Clone() const {
  return std::make_unique<TTdbEnumColumnDef>(*this);
}

const TTdbEnumType& TTdbEnumColumnDef::EnumType() const noexcept {
  return static_cast<const TTdbEnumType&>(DataType());
}

std::u16string TTdbEnumColumnDef::CalcEnumValueList(std::u16string_view separator) const {
  std::u16string result;
  const auto& items = EnumType().EnumItems();
  // Worked: items "Red" and "Green" joined by ", " give "Red, Green"; with no items the result is
  // empty.
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) result += separator;
    result += items[i].Name;
  }
  return result;
}

std::u16string TTdbEnumColumnDef::GetEnumValue(int32_t value) const {
  // A linear search on the stored value: the first item carrying it wins, and a value that no item
  // carries gives an empty string.
  for (const TTdbEnumItem& item : EnumType().EnumItems()) {
    if (item.Value == value) return item.Name;
  }
  return {};
}

// --- TTdbRecordIdColumnDef -----------------------------------------------------------

std::unique_ptr<TTdbColumnDef> TTdbRecordIdColumnDef::Clone() const {
  return std::make_unique<TTdbRecordIdColumnDef>(*this);
}

void TTdbRecordIdColumnDef::SetUniqueIdInfo(bool value) {
  // Goes through SetOptions, which recomputes the size, though this bit does not enter CalcSize.
  SetOptions(value ? Options() | TdbColumnOption::UniqueIdInfo
                   : Options() & ~TdbColumnOption::UniqueIdInfo);
}

// --- TTdbAdlColumnDef, TTdbTimeColumnDef ----------------------------------------------

std::unique_ptr<TTdbColumnDef> TTdbAdlColumnDef::Clone() const {
  return std::make_unique<TTdbAdlColumnDef>(*this);
}

std::unique_ptr<TTdbColumnDef> TTdbTimeColumnDef::Clone() const {
  return std::make_unique<TTdbTimeColumnDef>(*this);
}

int16_t TTdbTimeColumnDef::Precision() const noexcept {
  // The static_cast expects the Time type to be a TTdbDateTimeType, which is how the definition
  // reader obtains Time types through GetDateTimeType.
  return static_cast<const TTdbDateTimeType&>(DataType()).Precision();
}

}  // namespace lyravox
