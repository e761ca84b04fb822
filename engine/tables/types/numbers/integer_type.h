/*
 * Declares the single class that serves every integer code. The constructor looks up the code's
 * range and width once and stores them in FMinimum, FMaximum and FWidth, which the storage,
 * conversion and arithmetic members then use. The public members cover sizing, NULL handling,
 * reading and writing, comparison, conversion and operator typing. ZeroIsNull and RaiseOverflow
 * are private helpers for the codes that treat 0 as NULL and for results beyond 64 bits.
 */
#pragma once

// TTdbIntegerType: the integer codes SmallInt (2), Byte (4), Boolean (5), RecordId (9),
// Link (10), Integer (16) and BigInt (20). RecordId and Link have no Assigned byte: 0 is
// their NULL.

#include "tables/types/numbers/numeric_type.h"

namespace lyravox {

class TTdbIntegerType : public TTdbNumericType {
public:
  // columnType must be one of the seven integer codes; any other makes the shape lookup throw
  // invalid_argument.
  TTdbIntegerType(TdbColumnType columnType, int16_t level, bool nullable);

  // The bounds of the code's range, for example -32768 and 32767 for SmallInt.
  int64_t Minimum() const noexcept { return FMinimum; }
  int64_t Maximum() const noexcept { return FMaximum; }
  // Bytes of the number itself.
  uint32_t Width() const noexcept { return FWidth; }

  uint32_t DataSize() const override;
  bool HasNullByte() const override;
  std::u16string SqlName() const override;
  std::u16string TplName() const override;

  void GetDefault(TTdbDataValue& value) const override;
  void GetMaximum(TTdbDataValue& value) const override;
  // True for an empty value and, for RecordId and Link, for a stored 0.
  bool IsNull(const TTdbDataValue& value) const override;
  // RecordId and Link store 0, and a NOT NULL column of either code still refuses it.
  void SetNull(TTdbDataValue& value) const override;

  // Error 81 outside the code's range; the value is then left as it was.
  void SetInteger(TTdbDataValue& value, int64_t number) const override;
  // Returns 0 for NULL, widened to int64 from the code's width.
  int64_t GetInteger(const TTdbDataValue& value) const override;
  double GetDouble(const TTdbDataValue& value) const override;

  bool CanCompareTo(const TTdbDataType& otherType) const override;
  int CompareTo(const TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                TdbCompareOptions options, const TTdbDataType& otherType) const override;
  bool CanConvertTo(const TTdbDataType& otherType, bool explicitly) const override;
  bool CanConvertFrom(const TTdbDataType& otherType, bool explicitly) const override;
  std::u16string ConvertToString(const TTdbDataValue& value) const override;
  void ConvertFromString(TTdbDataValue& value,
                         std::optional<std::u16string_view> text) const override;

  const TTdbDataType* GetResultDataType(TTdbDataUnaryOperator op) const override;
  const TTdbDataType* GetResultDataTypeWith(TTdbDataBinaryOperator op, const TTdbDataType& type1,
                                            const TTdbDataType& type2) const override;
  void CalculateWith(TTdbDataBinaryOperator op, const TTdbDataValue& value1,
                     const TTdbDataType& type1, const TTdbDataValue& value2,
                     const TTdbDataType& type2, TTdbDataValue& result,
                     const TTdbDataType& resultType) const override;
  void CalculateWith(TTdbDataUnaryOperator op, const TTdbDataValue& value, TTdbDataValue& result,
                     const TTdbDataType& resultType) const override;

protected:
  void SetSmallest(TTdbDataValue& value) const override;
  void AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                      const TTdbDataType& otherType) const override;
  std::unique_ptr<TTdbDataType> CloneWith(int16_t level, bool nullable) const override;

private:
  // True only for RecordId and Link.
  bool ZeroIsNull() const noexcept;
  // Error 81 for a result beyond even 64 bits, shown in its approximate size.
  [[noreturn]] void RaiseOverflow(double approximate) const;

  // FMinimum, FMaximum and FWidth are set once by the constructor from the code's shape and never
  // change afterwards.
  int64_t FMinimum;
  int64_t FMaximum;
  uint32_t FWidth;
};

}  // namespace lyravox
