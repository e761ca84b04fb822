/*
 * Declares the NULL-literal type as a TTdbDataType subclass. The public overrides cover sizing,
 * naming, value handling, conversion, operator typing and calculation. The protected overrides are
 * the hooks SetSmallest, AssignSameCode and CloneWith. Each override either yields NULL or returns
 * the other type's nullable form.
 */
#pragma once

// TTdbNullType: the type of the NULL literal (code -1). Its values are always NULL, it
// converts into every nullable type, and any operation with it gives NULL.

#include "tables/types/data_type.h"

namespace lyravox {

class TTdbNullType : public TTdbDataType {
public:
  // Only a level is taken; there is no nullable parameter because the type is always nullable.
  explicit TTdbNullType(int16_t level);

  // DataSize is 0 and HasNullByte is false, so a NULL value occupies no field bytes.
  uint32_t DataSize() const override;
  bool HasNullByte() const override;
  std::u16string SqlName() const override;
  std::u16string TplName() const override;

  bool IsOfType(const TTdbDataValue& value) const override;
  void GetDefault(TTdbDataValue& value) const override;
  void GetMaximum(TTdbDataValue& value) const override;
  void CopyTo(const TTdbDataValue& thisValue, TTdbDataValue& otherValue) const override;
  void SetReference(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                    const TTdbDataType& otherType) const override;
  void SetReference(TTdbDataValue& thisValue, uint8_t* ref) const override;
  // True for any value, including an empty one; the argument is not examined.
  bool IsNull(const TTdbDataValue& value) const override;
  void SetNull(TTdbDataValue& value) const override;

  // True exactly when otherType is nullable; explicitly plays no part.
  bool CanConvertTo(const TTdbDataType& otherType, bool explicitly) const override;
  void ConvertTo(const TTdbDataValue& thisValue, TTdbDataValue& otherValue,
                 const TTdbDataType& otherType) const override;
  // The super type with any other type is that type's nullable form.
  const TTdbDataType* GetSuperType(const TTdbDataType& otherType) const override;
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
  // Keeps the given level but always produces a nullable copy.
  std::unique_ptr<TTdbDataType> CloneWith(int16_t level, bool nullable) const override;
};

}  // namespace lyravox
