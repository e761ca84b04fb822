#pragma once

// TTdbFloatType: code 3, an 8-byte double with 15 significant digits and a declared
// number of decimals (the scale; it only tells displays how to show the value).

#include "tables/types/numbers/numeric_type.h"

namespace lyravox {

class TTdbFloatType : public TTdbNumericType {
public:
  static constexpr int16_t kPrecision = 15;

  TTdbFloatType(int16_t level, bool nullable, int16_t scale);

  int16_t Precision() const noexcept { return FPrecision; }
  int16_t Scale() const noexcept { return FScale; }

  uint32_t DataSize() const override;
  bool HasNullByte() const override;
  std::u16string SqlName() const override;
  std::u16string TplName() const override;

  void GetDefault(TTdbDataValue& value) const override;
  void GetMaximum(TTdbDataValue& value) const override;

  void SetInteger(TTdbDataValue& value, int64_t number) const override;
  // Only finite doubles: NaN and the infinities have no place in an order (error 81).
  void SetDouble(TTdbDataValue& value, double number) const override;
  double GetDouble(const TTdbDataValue& value) const override;

  bool CanCompareTo(const TTdbDataType& otherType) const override;
  // Equal within a relative 1e-15 unless the options ask for ordering, where the
  // comparison is exact (the tolerant one is not transitive).
  int CompareTo(const TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                TdbCompareOptions options, const TTdbDataType& otherType) const override;
  bool CanConvertTo(const TTdbDataType& otherType, bool explicitly) const override;
  bool CanConvertFrom(const TTdbDataType& otherType, bool explicitly) const override;
  // Into integers the fraction is cut off (towards zero).
  void ConvertTo(const TTdbDataValue& thisValue, TTdbDataValue& otherValue,
                 const TTdbDataType& otherType) const override;
  void ConvertFrom(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                   const TTdbDataType& otherType) const override;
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

  // The tolerant equality: |a| + |b| <= 1e-15, or |a - b| / (|a| + |b|) <= 1e-15.
  static bool NearlyEqual(double a, double b) noexcept;

protected:
  void SetSmallest(TTdbDataValue& value) const override;
  void AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                      const TTdbDataType& otherType) const override;
  bool SameAs(const TTdbDataType& other) const override;
  std::unique_ptr<TTdbDataType> CloneWith(int16_t level, bool nullable) const override;

private:
  int16_t FPrecision = kPrecision;
  int16_t FScale;
};

}  // namespace lyravox
