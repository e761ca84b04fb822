#pragma once

// TTdbDataType: what the engine knows about a kind of value. A type lays its values out
// in record fields, tests and stores NULL, compares, converts, formats and computes.
//
// Types are shared and immutable. They are never built by callers: the class functions
// (GetDataType, GetStringType ...) look the wanted type up in one process-wide registry
// and create it only when no equal type exists yet, so types are compared by identity
// and live until the process ends.
//
// Field layout: a nullable value of most types carries an Assigned byte (1 present,
// 0 NULL). At level 6 (and for the expression level 9999) it comes first, at levels 1
// to 5 after the value.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory/memory.h"
#include "tables/values/column_type.h"
#include "tables/values/data_value.h"

namespace lyravox {

// Level of the types made for literals and expression results; laid out like level 6.
inline constexpr int16_t kTdbExpressionLevel = 9999;

// Comparison codes.
inline constexpr int kTdbCompareUndecided = 0;  // one side is NULL
inline constexpr int kTdbCompareLess = 1;
inline constexpr int kTdbCompareEqual = 2;
inline constexpr int kTdbCompareGreater = 3;

// The comparison code of a -1/0/1 order.
constexpr int TdbCompareCode(int order) {
  return order < 0 ? kTdbCompareLess : order == 0 ? kTdbCompareEqual : kTdbCompareGreater;
}

// Comparison options: the collation bits (case 1, ligature 2, accent 4; see
// builtin_collation.h) plus the ordering bit.
using TdbCompareOptions = uint32_t;
// Sorts, index keys and ordered containers set this bit: doubles then compare exactly.
// Without it two doubles within a relative 1e-15 are equal, which suits "=" in a
// condition but is not transitive and so must never order anything.
inline constexpr TdbCompareOptions CompareForOrdering = 0x100;

// A time of day as 100-nanosecond ticks since midnight.
inline constexpr int64_t kTdbTicksPerMillisecond = 10'000;
inline constexpr int64_t kTdbTicksPerDay = 864'000'000'000;
inline constexpr int64_t kTdbMaxTimeTicks = kTdbTicksPerDay - 1;

enum class TTdbDataBinaryOperator : uint8_t {
  dboPlus, dboMinus, dboMultiply, dboDivide, dboDiv, dboMod, dboAnd, dboOr
};
enum class TTdbDataUnaryOperator : uint8_t {
  duoMinus, duoNot, duoInc, duoStringUpper, duoStringLower
};

class TTdbStringType;
class TTdbFloatType;
class TTdbDateTimeType;
class TTdbEnumType;
class TTdbBinaryType;
class TTdbNullType;

class TTdbDataType {
public:
  virtual ~TTdbDataType();
  TTdbDataType(const TTdbDataType&) = delete;
  TTdbDataType& operator=(const TTdbDataType&) = delete;

  TdbColumnType ColumnType() const noexcept { return FColumnType; }
  bool Nullable() const noexcept { return FNullable; }
  int16_t Level() const noexcept { return FLevel; }

  // Bytes the type occupies in a record, Assigned byte included.
  virtual uint32_t DataSize() const = 0;
  virtual bool HasNullByte() const = 0;
  virtual std::u16string SqlName() const = 0;
  virtual std::u16string TplName() const = 0;

  // The value's tag, without the reference bit, is this type's code.
  virtual bool IsOfType(const TTdbDataValue& value) const;
  virtual const TTdbDataType* GetNullableType(bool nullable) const;
  virtual const TTdbDataType* GetLevelType(int16_t level) const;

  virtual void GetDefault(TTdbDataValue& value) const = 0;
  virtual void GetMaximum(TTdbDataValue& value) const = 0;
  // NULL for a nullable type at level 4 and above (NULL sorts lowest), else the
  // smallest value.
  virtual void GetMinimum(TTdbDataValue& value) const;
  // Bytes the value occupies.
  virtual uint32_t GetSize(const TTdbDataValue& value) const;
  // A held value is copied; a reference to a fixed-size field stays a reference to the
  // same bytes; strings and binaries always copy their bytes.
  virtual void CopyTo(const TTdbDataValue& thisValue, TTdbDataValue& otherValue) const;
  // Makes thisValue refer to the bytes of otherValue (which must be of this type).
  virtual void SetReference(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                            const TTdbDataType& otherType) const;
  // Makes thisValue refer to field bytes at `ref`, laid out as this type lays them out.
  virtual void SetReference(TTdbDataValue& thisValue, uint8_t* ref) const;
  virtual void DoneValue(TTdbDataValue& value) const;
  // Copies a value of any type this one accepts implicitly: an empty source empties,
  // a NULL source stores NULL.
  virtual void Assign(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                      const TTdbDataType& otherType) const;
  // An empty value counts as NULL.
  virtual bool IsNull(const TTdbDataValue& value) const;
  // Error 47 when the type is not nullable; the value is then left as it was.
  virtual void SetNull(TTdbDataValue& value) const;

  // Typed access. A type raises ETdbDataTypeError for what it does not hold. Getters
  // of a NULL value answer zero or empty.
  virtual void SetInteger(TTdbDataValue& value, int64_t number) const;
  virtual int64_t GetInteger(const TTdbDataValue& value) const;
  virtual void SetDouble(TTdbDataValue& value, double number) const;
  virtual double GetDouble(const TTdbDataValue& value) const;
  virtual void SetGuid(TTdbDataValue& value, const TdwGuid& guid) const;
  virtual TdwGuid GetGuid(const TTdbDataValue& value) const;
  virtual void SetTime(TTdbDataValue& value, int64_t ticks) const;
  virtual int64_t GetTime(const TTdbDataValue& value) const;
  virtual void SetDate(TTdbDataValue& value, int32_t date) const;
  virtual int32_t GetDate(const TTdbDataValue& value) const;
  virtual void SetTimeStamp(TTdbDataValue& value, const TTdbTimeStamp& stamp) const;
  virtual TTdbTimeStamp GetTimeStamp(const TTdbDataValue& value) const;
  // Single-byte text in the process ANSI code page.
  virtual void SetAnsiString(TTdbDataValue& value, std::string_view text) const;
  virtual std::string GetAnsiString(const TTdbDataValue& value) const;
  // The characters inside the value, without a copy.
  virtual std::string_view GetPAnsiChar(const TTdbDataValue& value) const;
  virtual void SetWideString(TTdbDataValue& value, std::u16string_view text) const;
  virtual std::u16string GetWideString(const TTdbDataValue& value) const;
  virtual void SetBytes(TTdbDataValue& value, std::span<const uint8_t> bytes) const;
  virtual std::vector<uint8_t> GetBytes(const TTdbDataValue& value) const;

  virtual bool CanCompareTo(const TTdbDataType& otherType) const;
  // kTdbCompare*: undecided when either side is NULL.
  virtual int CompareTo(const TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                        TdbCompareOptions options, const TTdbDataType& otherType) const;
  virtual bool CanConvertTo(const TTdbDataType& otherType, bool explicitly) const;
  virtual bool CanConvertFrom(const TTdbDataType& otherType, bool explicitly) const;
  virtual void ConvertTo(const TTdbDataValue& thisValue, TTdbDataValue& otherValue,
                         const TTdbDataType& otherType) const;
  virtual void ConvertFrom(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                           const TTdbDataType& otherType) const;
  // The text form; a value converted to text converts back to the same value.
  virtual std::u16string ConvertToString(const TTdbDataValue& value) const;
  // Parses the text form; no text (nullopt) stores NULL.
  virtual void ConvertFromString(TTdbDataValue& value,
                                 std::optional<std::u16string_view> text) const;

  // The common type of this and another type, or nullptr.
  virtual const TTdbDataType* GetSuperType(const TTdbDataType& otherType) const;
  virtual const TTdbDataType* GetResultDataType(TTdbDataUnaryOperator op) const;
  virtual const TTdbDataType* GetResultDataTypeWith(TTdbDataBinaryOperator op,
                                                    const TTdbDataType& type1,
                                                    const TTdbDataType& type2) const;
  virtual void CalculateWith(TTdbDataBinaryOperator op, const TTdbDataValue& value1,
                             const TTdbDataType& type1, const TTdbDataValue& value2,
                             const TTdbDataType& type2, TTdbDataValue& result,
                             const TTdbDataType& resultType) const;
  virtual void CalculateWith(TTdbDataUnaryOperator op, const TTdbDataValue& value,
                             TTdbDataValue& result, const TTdbDataType& resultType) const;

  // Class functions: the shared types.

  // Codes 1, 8 and 18 need more than this and answer nullptr, as do unknown codes.
  static const TTdbDataType* GetDataType(TdbColumnType code, bool nullable, int16_t level);
  // Codes 1 and 18 derive their maximum length from a stored field size of levels 1-5.
  static const TTdbDataType* GetDataType(TdbColumnType code, bool nullable, int16_t level,
                                         uint32_t size);
  // Codes 1, 7, 18, 19 (the memo codes ignore maxLength). Errors 138 and 189.
  static const TTdbStringType* GetStringType(TdbColumnType code, bool nullable, int16_t level,
                                             std::u16string_view collationName,
                                             int32_t maxLength);
  // For literals: the length rounded up so that few distinct types arise.
  static const TTdbStringType* GetApproxStringType(TdbColumnType code, bool nullable,
                                                   int16_t level,
                                                   std::u16string_view collationName,
                                                   int32_t length);
  static const TTdbFloatType* GetFloatType(TdbColumnType code, bool nullable, int16_t level,
                                           int16_t scale);
  static const TTdbDateTimeType* GetDateTimeType(TdbColumnType code, bool nullable,
                                                 int16_t level, bool hasNullByte,
                                                 int16_t precision);
  // The Assigned byte follows nullability.
  static const TTdbDateTimeType* GetDateTimeType(TdbColumnType code, bool nullable,
                                                 int16_t level, int16_t precision);
  // Items from a list: one separator between items, quoting as CalcEnumNames reads it.
  static const TTdbEnumType* GetEnumType(bool nullable, bool flags, int16_t level,
                                         std::optional<char16_t> quote, char16_t separator,
                                         std::u16string_view enumText);
  static const TTdbEnumType* GetEnumType(bool nullable, bool flags, int16_t level,
                                         std::span<const std::u16string> items);
  static const TTdbBinaryType* GetBinaryType(TdbColumnType code, bool nullable, int16_t level,
                                             uint32_t maxLength);
  static const TTdbNullType* GetNullType(int16_t level);

  static bool CanCompare(const TTdbDataType& type1, const TTdbDataType& type2);
  // type1 compares if it can, else type2 with the result mirrored. Raises
  // "Cannot compare these types" when neither can.
  static int Compare(const TTdbDataValue& value1, const TTdbDataValue& value2,
                     TdbCompareOptions options, const TTdbDataType& type2,
                     const TTdbDataType& type1);
  static bool CanConvert(const TTdbDataType& fromType, const TTdbDataType& toType,
                         bool explicitly);
  // Error 44 when neither side accepts.
  static void Convert(const TTdbDataValue& fromValue, TTdbDataValue& toValue, bool explicitly,
                      const TTdbDataType& toType, const TTdbDataType& fromType);
  // Converts in place.
  static void Convert(TTdbDataValue& value, const TTdbDataType& fromType, bool explicitly,
                      const TTdbDataType& toType);
  // The left type computes when it has a result type for the operator, else the right.
  static void Calculate(TTdbDataBinaryOperator op, const TTdbDataValue& value1,
                        const TTdbDataType& type1, const TTdbDataValue& value2,
                        const TTdbDataType& type2, TTdbDataValue& result,
                        const TTdbDataType& resultType);
  static const TTdbDataType* GetResultType(TTdbDataBinaryOperator op, const TTdbDataType& type1,
                                           const TTdbDataType& type2);
  static const TTdbDataType* GetSuperType(const TTdbDataType& type1, const TTdbDataType& type2);
  static void SetNullOrDefault(TTdbDataValue& value, const TTdbDataType& type);

  // Error 44 for converting a value of this type into `target`.
  [[noreturn]] void RaiseMismatchTo(const TTdbDataType& target) const;

protected:
  TTdbDataType(TdbColumnType columnType, int16_t level, bool nullable);

  // The smallest non-NULL value, for GetMinimum.
  virtual void SetSmallest(TTdbDataValue& value) const = 0;
  // Assign from another type object of the same column type (another level, length,
  // collation ...); NULL and empty sources are handled already.
  virtual void AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                              const TTdbDataType& otherType) const = 0;

  // Equal in every property the registry distinguishes (code, level and nullability
  // are compared by the registry itself).
  virtual bool SameAs(const TTdbDataType& other) const;
  // Spreads the registry's look-ups: types that are SameAs must hash alike.
  virtual size_t RegistryHash() const;
  // An instance like this one with another level and nullability, for the registry.
  virtual std::unique_ptr<TTdbDataType> CloneWith(int16_t level, bool nullable) const = 0;

  // Layout helpers for the Assigned byte.
  bool AssignedFirst() const noexcept { return FLevel >= 6; }
  // Where the value begins inside the field.
  uint32_t ValueOffset() const { return HasNullByte() && AssignedFirst() ? 1 : 0; }
  // Where the Assigned byte lies; only meaningful when HasNullByte().
  uint32_t AssignedOffset() const { return AssignedFirst() ? 0 : DataSize() - 1; }
  // The field bytes to read; nullptr for an empty value.
  const uint8_t* FieldOf(const TTdbDataValue& value) const { return value.Bytes(); }
  // The field bytes to write a fixed-size value into: a reference writes through,
  // anything else holds the value itself.
  uint8_t* PrepareFixedStore(TTdbDataValue& value) const;
  void MarkAssigned(uint8_t* field) const;
  bool AssignedByteIsClear(const uint8_t* field) const;
  // Checks that NULL may be stored (error 47 otherwise).
  void CheckNullable() const;

private:
  friend class TTdbTypeRegistry;

  TdbColumnType FColumnType;
  int16_t FLevel;
  bool FNullable;
};

}  // namespace lyravox
