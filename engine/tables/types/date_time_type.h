#pragma once

// TTdbDateTimeType: Date (6), Time (13) and TimeStamp (17).
//
// A date is a packed 32-bit date; a time is kept as 16-bit minutes when the precision
// is 2 or less, else as 32-bit milliseconds, and passes the interface as 100-ns ticks;
// a timestamp is a packed date then milliseconds. Whether a field has an Assigned byte
// is a property of the type; without one, a nullable value of all zeros is NULL.
//
// Conversions into numbers count days since 30 December 1899 (the fraction is the time
// of day), except a time into an integer, which counts its stored units (minutes or
// milliseconds).

#include "tables/types/data_type.h"

namespace lyravox {

class TTdbDateTimeType : public TTdbDataType {
public:
  static constexpr int16_t kDefaultPrecision = 4;

  TTdbDateTimeType(TdbColumnType columnType, int16_t level, bool nullable, bool hasNullByte,
                   int16_t precision);

  int16_t Precision() const noexcept { return FPrecision; }

  uint32_t DataSize() const override;
  bool HasNullByte() const override;
  std::u16string SqlName() const override;
  std::u16string TplName() const override;

  void GetDefault(TTdbDataValue& value) const override;
  void GetMaximum(TTdbDataValue& value) const override;
  bool IsNull(const TTdbDataValue& value) const override;

  // Times: 0 to 863999999999 ticks (error 140 beyond), kept to the type's precision.
  void SetTime(TTdbDataValue& value, int64_t ticks) const override;
  int64_t GetTime(const TTdbDataValue& value) const override;
  // A real calendar day (error 137 otherwise).
  void SetDate(TTdbDataValue& value, int32_t date) const override;
  int32_t GetDate(const TTdbDataValue& value) const override;
  // Error 158 for a day or time of day that does not exist.
  void SetTimeStamp(TTdbDataValue& value, const TTdbTimeStamp& stamp) const override;
  TTdbTimeStamp GetTimeStamp(const TTdbDataValue& value) const override;
  double GetDouble(const TTdbDataValue& value) const override;
  int64_t GetInteger(const TTdbDataValue& value) const override;

  bool CanCompareTo(const TTdbDataType& otherType) const override;
  int CompareTo(const TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                TdbCompareOptions options, const TTdbDataType& otherType) const override;
  bool CanConvertTo(const TTdbDataType& otherType, bool explicitly) const override;
  bool CanConvertFrom(const TTdbDataType& otherType, bool explicitly) const override;
  void ConvertTo(const TTdbDataValue& thisValue, TTdbDataValue& otherValue,
                 const TTdbDataType& otherType) const override;
  void ConvertFrom(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                   const TTdbDataType& otherType) const override;
  std::u16string ConvertToString(const TTdbDataValue& value) const override;
  void ConvertFromString(TTdbDataValue& value,
                         std::optional<std::u16string_view> text) const override;

  const TTdbDataType* GetSuperType(const TTdbDataType& otherType) const override;
  // Date ± days gives a date, date − date the days between; a timestamp ± days (with a
  // fraction) gives a timestamp, timestamp − timestamp the days between as a double.
  const TTdbDataType* GetResultDataTypeWith(TTdbDataBinaryOperator op, const TTdbDataType& type1,
                                            const TTdbDataType& type2) const override;
  void CalculateWith(TTdbDataBinaryOperator op, const TTdbDataValue& value1,
                     const TTdbDataType& type1, const TTdbDataValue& value2,
                     const TTdbDataType& type2, TTdbDataValue& result,
                     const TTdbDataType& resultType) const override;

protected:
  void SetSmallest(TTdbDataValue& value) const override;
  void AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                      const TTdbDataType& otherType) const override;
  bool SameAs(const TTdbDataType& other) const override;
  std::unique_ptr<TTdbDataType> CloneWith(int16_t level, bool nullable) const override;

private:
  bool KeptInMinutes() const noexcept;
  // The stored time of day in milliseconds, and its store.
  int32_t LoadMilliseconds(const uint8_t* field) const;
  void StoreMilliseconds(uint8_t* field, int32_t milliseconds) const;
  // The value as a day count with the time as fraction.
  double DayCount(const TTdbDataValue& value) const;
  void SetDayCount(TTdbDataValue& value, double days) const;

  int16_t FPrecision;
  bool FHasNullByte;
};

}  // namespace lyravox
