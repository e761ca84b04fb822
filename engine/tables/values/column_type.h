#pragma once

// Column type codes: the signed 16-bit numbers that name a value's type in table files
// and in every value. 14 and 15 were never used.

#include <cstdint>

namespace lyravox {

using TdbColumnType = int16_t;

namespace TdbColumnTypes {
inline constexpr TdbColumnType Null = -1;
inline constexpr TdbColumnType Char = 0;
inline constexpr TdbColumnType AnsiString = 1;
inline constexpr TdbColumnType SmallInt = 2;
inline constexpr TdbColumnType Float = 3;
inline constexpr TdbColumnType Byte = 4;
inline constexpr TdbColumnType Boolean = 5;
inline constexpr TdbColumnType Date = 6;
inline constexpr TdbColumnType Memo = 7;
inline constexpr TdbColumnType Enum = 8;
inline constexpr TdbColumnType RecordId = 9;
inline constexpr TdbColumnType Link = 10;
inline constexpr TdbColumnType Blob = 11;
inline constexpr TdbColumnType Relation = 12;
inline constexpr TdbColumnType Time = 13;
inline constexpr TdbColumnType Integer = 16;
inline constexpr TdbColumnType TimeStamp = 17;
inline constexpr TdbColumnType WideString = 18;
inline constexpr TdbColumnType WideMemo = 19;
inline constexpr TdbColumnType BigInt = 20;
inline constexpr TdbColumnType Guid = 21;
inline constexpr TdbColumnType FixedBinary = 22;
}  // namespace TdbColumnTypes

constexpr bool IsIntegerColumnType(TdbColumnType code) {
  using namespace TdbColumnTypes;
  return code == SmallInt || code == Byte || code == Boolean || code == RecordId ||
         code == Link || code == Integer || code == BigInt;
}

constexpr bool IsNumericColumnType(TdbColumnType code) {
  return IsIntegerColumnType(code) || code == TdbColumnTypes::Float;
}

constexpr bool IsDateTimeColumnType(TdbColumnType code) {
  using namespace TdbColumnTypes;
  return code == Date || code == Time || code == TimeStamp;
}

constexpr bool IsAnsiStringColumnType(TdbColumnType code) {
  return code == TdbColumnTypes::AnsiString || code == TdbColumnTypes::Memo;
}

constexpr bool IsWideStringColumnType(TdbColumnType code) {
  return code == TdbColumnTypes::WideString || code == TdbColumnTypes::WideMemo;
}

constexpr bool IsStringColumnType(TdbColumnType code) {
  return IsAnsiStringColumnType(code) || IsWideStringColumnType(code);
}

constexpr bool IsBinaryColumnType(TdbColumnType code) {
  return code == TdbColumnTypes::Blob || code == TdbColumnTypes::FixedBinary;
}

// Codes whose loaded value has no upper bound: the record holds only a reference into
// a memo or blob file.
constexpr bool IsLongColumnType(TdbColumnType code) {
  using namespace TdbColumnTypes;
  return code == Memo || code == WideMemo || code == Blob;
}

}  // namespace lyravox
