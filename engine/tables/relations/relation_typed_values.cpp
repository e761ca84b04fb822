// The typed forms of a relation's field access: each reads or writes a field of a record
// buffer through the column's own type, which converts between its kind of value and
// the one asked for.

#include <limits>
#include <string>

#include "tables/relations/relation.h"
#include "tables/types/data_type_errors.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// The field as a reference value and its column's type; a memo or blob column holds a
// reference into its file, which no typed form reads.
struct TField {
  // Filled by the relation's GetValue from the record buffer.
  TTdbDataValue Value;
  // Points at the column definition's own type, which does every conversion.
  const TTdbDataType* Type = nullptr;
};

// The value is read before the type is checked; a memo or blob column raises a mismatch that names
// the column's SQL type and the type asked for.
TField FieldOf(const TTdbRelation& relation, std::span<uint8_t> buffer, int16_t fieldNo,
               std::u16string_view wanted) {
  TField field;
  relation.GetValue(buffer, fieldNo, field.Value);
  field.Type = &relation.GetColumnDef(fieldNo).DataType();
  if (IsLongColumnType(field.Type->ColumnType())) RaiseTypeMismatch(field.Type->SqlName(), wanted);
  return field;
}

// The result is an optional of whatever read returns; a NULL field gives nullopt without calling
// read.
template <class Read>
auto ReadField(const TTdbRelation& relation, std::span<uint8_t> buffer, int16_t fieldNo,
               std::u16string_view wanted, Read read) -> std::optional<decltype(read(TField()))> {
  TField field = FieldOf(relation, buffer, fieldNo, wanted);
  // IsNull is asked first, so the conversions never see a NULL value.
  if (field.Type->IsNull(field.Value)) return std::nullopt;
  return read(field);
}

// An empty value sets the field NULL; otherwise write hands the value to the column's type to
// convert.
template <class T, class Write>
void WriteField(const TTdbRelation& relation, std::span<uint8_t> buffer, int16_t fieldNo,
                std::u16string_view wanted, const std::optional<T>& value, Write write) {
  TField field = FieldOf(relation, buffer, fieldNo, wanted);
  if (value) {
    write(field, *value);
  } else {
    field.Type->SetNull(field.Value);
  }
}

// A whole number of the column narrowed to the type asked for, which names the range.
template <class T>
T Narrow(int64_t number, TdbColumnType wanted, int16_t level) {
  // The range is checked in int64 before the cast: 300 asked for as uint8 raises out of range with
  // bounds 0 and 255.
  if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max()) {
    // Decimal digits are ASCII, so copying each char gives the UTF-16 text.
    const auto text = [](int64_t n) {
      const std::string digits = std::to_string(n);
      return std::u16string(digits.begin(), digits.end());
    };
    // The error names the type asked for, at the relation's level, not the column's own type.
    RaiseOutOfRange(text(number), *TTdbDataType::GetDataType(wanted, false, level),
                    text(std::numeric_limits<T>::min()), text(std::numeric_limits<T>::max()));
  }
  return static_cast<T>(number);
}

}  // namespace

// Each getter and setter passes the SQL name of its kind, which a type mismatch reports.
std::optional<std::string> TTdbRelation::GetAnsiString(std::span<uint8_t> buffer, int16_t fieldNo) const {
  return ReadField(*this, buffer, fieldNo, u"VARCHAR", [](const TField& f) { return f.Type->GetAnsiString(f.Value); });
}

void TTdbRelation::SetAnsiString(std::span<uint8_t> buffer, int16_t fieldNo,
                                 std::optional<std::string_view> value) const {
  WriteField(*this, buffer, fieldNo, u"VARCHAR", value,
             [](TField& f, std::string_view text) { f.Type->SetAnsiString(f.Value, text); });
}

std::optional<std::u16string> TTdbRelation::GetWideString(std::span<uint8_t> buffer, int16_t fieldNo) const {
  // Wide text comes from the type's own wide conversion, not from the ANSI one.
  return ReadField(*this, buffer, fieldNo, u"NVARCHAR", [](const TField& f) { return f.Type->GetWideString(f.Value); });
}

void TTdbRelation::SetWideString(std::span<uint8_t> buffer, int16_t fieldNo,
                                 std::optional<std::u16string_view> value) const {
  WriteField(*this, buffer, fieldNo, u"NVARCHAR", value,
             [](TField& f, std::u16string_view text) { f.Type->SetWideString(f.Value, text); });
}

std::optional<bool> TTdbRelation::GetBoolean(std::span<uint8_t> buffer, int16_t fieldNo) const {
  // Any nonzero integer reads as true, 2 included; the setter stores 1 or 0.
  return ReadField(*this, buffer, fieldNo, u"BOOLEAN", [](const TField& f) { return f.Type->GetInteger(f.Value) != 0; });
}

void TTdbRelation::SetBoolean(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<bool> value) const {
  WriteField(*this, buffer, fieldNo, u"BOOLEAN", value, [](TField& f, bool b) { f.Type->SetInteger(f.Value, b ? 1 : 0); });
}

std::optional<uint8_t> TTdbRelation::GetUInt8(std::span<uint8_t> buffer, int16_t fieldNo) const {
  return ReadField(*this, buffer, fieldNo, u"BYTE", [this](const TField& f) {
    // A column value of -1 or 256 raises out of range here instead of wrapping.
    return Narrow<uint8_t>(f.Type->GetInteger(f.Value), Byte, Level());
  });
}

void TTdbRelation::SetUInt8(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<uint8_t> value) const {
  // Setters do no range check here; the value goes to the column's type unchanged.
  WriteField(*this, buffer, fieldNo, u"BYTE", value, [](TField& f, uint8_t n) { f.Type->SetInteger(f.Value, n); });
}

std::optional<int16_t> TTdbRelation::GetInt16(std::span<uint8_t> buffer, int16_t fieldNo) const {
  return ReadField(*this, buffer, fieldNo, u"SMALLINT", [this](const TField& f) {
    // Narrowed to -32768..32767, with the SmallInt type named on failure.
    return Narrow<int16_t>(f.Type->GetInteger(f.Value), SmallInt, Level());
  });
}

void TTdbRelation::SetInt16(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<int16_t> value) const {
  WriteField(*this, buffer, fieldNo, u"SMALLINT", value, [](TField& f, int16_t n) { f.Type->SetInteger(f.Value, n); });
}

std::optional<int32_t> TTdbRelation::GetInt32(std::span<uint8_t> buffer, int16_t fieldNo) const {
  return ReadField(*this, buffer, fieldNo, u"INTEGER", [this](const TField& f) {
    // Narrowed to the int32 range.
    return Narrow<int32_t>(f.Type->GetInteger(f.Value), Integer, Level());
  });
}

void TTdbRelation::SetInt32(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<int32_t> value) const {
  WriteField(*this, buffer, fieldNo, u"INTEGER", value, [](TField& f, int32_t n) { f.Type->SetInteger(f.Value, n); });
}

std::optional<int64_t> TTdbRelation::GetInt64(std::span<uint8_t> buffer, int16_t fieldNo) const {
  // BIGINT needs no narrowing, as GetInteger already gives int64.
  return ReadField(*this, buffer, fieldNo, u"BIGINT", [](const TField& f) { return f.Type->GetInteger(f.Value); });
}

void TTdbRelation::SetInt64(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<int64_t> value) const {
  WriteField(*this, buffer, fieldNo, u"BIGINT", value, [](TField& f, int64_t n) { f.Type->SetInteger(f.Value, n); });
}

std::optional<double> TTdbRelation::GetDouble(std::span<uint8_t> buffer, int16_t fieldNo) const {
  // Read through the type's double conversion, not its integer one.
  return ReadField(*this, buffer, fieldNo, u"FLOAT", [](const TField& f) { return f.Type->GetDouble(f.Value); });
}

void TTdbRelation::SetDouble(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<double> value) const {
  // The double is handed to the column's type, which converts it to its own kind.
  WriteField(*this, buffer, fieldNo, u"FLOAT", value, [](TField& f, double n) { f.Type->SetDouble(f.Value, n); });
}

std::optional<int64_t> TTdbRelation::GetTicks(std::span<uint8_t> buffer, int16_t fieldNo) const {
  // Time is read as a count of ticks in int64 through GetTime.
  return ReadField(*this, buffer, fieldNo, u"TIME", [](const TField& f) { return f.Type->GetTime(f.Value); });
}

void TTdbRelation::SetTicks(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<int64_t> value) const {
  WriteField(*this, buffer, fieldNo, u"TIME", value, [](TField& f, int64_t ticks) { f.Type->SetTime(f.Value, ticks); });
}

std::optional<TTdbTimeStamp> TTdbRelation::GetTimeStamp(std::span<uint8_t> buffer, int16_t fieldNo) const {
  // The whole timestamp structure comes from the column's type.
  return ReadField(*this, buffer, fieldNo, u"TIMESTAMP", [](const TField& f) { return f.Type->GetTimeStamp(f.Value); });
}

void TTdbRelation::SetTimeStamp(std::span<uint8_t> buffer, int16_t fieldNo,
                                std::optional<TTdbTimeStamp> value) const {
  WriteField(*this, buffer, fieldNo, u"TIMESTAMP", value,
             [](TField& f, const TTdbTimeStamp& stamp) { f.Type->SetTimeStamp(f.Value, stamp); });
}

std::optional<int32_t> TTdbRelation::GetLink(std::span<uint8_t> buffer, int16_t fieldNo) const {
  // A link is read as an integer narrowed to int32, so an out-of-range error names INTEGER while a
  // mismatch names LINK.
  return ReadField(*this, buffer, fieldNo, u"LINK", [this](const TField& f) {
    return Narrow<int32_t>(f.Type->GetInteger(f.Value), Integer, Level());
  });
}

void TTdbRelation::SetLink(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<int32_t> value) const {
  // The id is stored through the integer setter, like any whole number.
  WriteField(*this, buffer, fieldNo, u"LINK", value, [](TField& f, int32_t id) { f.Type->SetInteger(f.Value, id); });
}

std::optional<TdwGuid> TTdbRelation::GetGuid(std::span<uint8_t> buffer, int16_t fieldNo) const {
  // A GUID goes through its own conversion and is never narrowed.
  return ReadField(*this, buffer, fieldNo, u"GUID", [](const TField& f) { return f.Type->GetGuid(f.Value); });
}

void TTdbRelation::SetGuid(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<TdwGuid> value) const {
  WriteField(*this, buffer, fieldNo, u"GUID", value, [](TField& f, const TdwGuid& guid) { f.Type->SetGuid(f.Value, guid); });
}

}  // namespace lyravox
