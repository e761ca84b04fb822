#pragma once

// TTdbRelationType: code 12, a column that stands for a relation between tables and
// stores no bytes of its own; its value is always NULL.

#include "tables/types/data_type.h"

namespace lyravox {

class TTdbRelationType : public TTdbDataType {
public:
  TTdbRelationType(int16_t level, bool nullable);

  uint32_t DataSize() const override;
  bool HasNullByte() const override;
  std::u16string SqlName() const override;
  std::u16string TplName() const override;

  void GetDefault(TTdbDataValue& value) const override;
  void GetMaximum(TTdbDataValue& value) const override;
  bool IsNull(const TTdbDataValue& value) const override;
  void SetNull(TTdbDataValue& value) const override;
  const TTdbDataType* GetSuperType(const TTdbDataType& otherType) const override;

protected:
  void SetSmallest(TTdbDataValue& value) const override;
  void AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                      const TTdbDataType& otherType) const override;
  std::unique_ptr<TTdbDataType> CloneWith(int16_t level, bool nullable) const override;
};

}  // namespace lyravox
