#pragma once

// TTdbGuidType: code 21, 16 bytes in GUID memory order. Text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; parsing also takes it without braces.

#include "tables/types/data_type.h"

namespace lyravox {

class TTdbGuidType : public TTdbDataType {
public:
  TTdbGuidType(int16_t level, bool nullable);

  uint32_t DataSize() const override;
  bool HasNullByte() const override;
  std::u16string SqlName() const override;
  std::u16string TplName() const override;

  void GetDefault(TTdbDataValue& value) const override;
  void GetMaximum(TTdbDataValue& value) const override;
  void SetGuid(TTdbDataValue& value, const TdwGuid& guid) const override;
  TdwGuid GetGuid(const TTdbDataValue& value) const override;

  // The first group as unsigned, the next two groups, bytes 8-9 as a little-endian
  // word, then bytes 15 down to 10.
  int CompareTo(const TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                TdbCompareOptions options, const TTdbDataType& otherType) const override;
  bool CanConvertTo(const TTdbDataType& otherType, bool explicitly) const override;
  bool CanConvertFrom(const TTdbDataType& otherType, bool explicitly) const override;
  std::u16string ConvertToString(const TTdbDataValue& value) const override;
  void ConvertFromString(TTdbDataValue& value,
                         std::optional<std::u16string_view> text) const override;
  const TTdbDataType* GetSuperType(const TTdbDataType& otherType) const override;

  static std::u16string GuidText(const TdwGuid& guid);
  static std::optional<TdwGuid> ParseGuidText(std::u16string_view text);

protected:
  void SetSmallest(TTdbDataValue& value) const override;
  void AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                      const TTdbDataType& otherType) const override;
  std::unique_ptr<TTdbDataType> CloneWith(int16_t level, bool nullable) const override;
};

}  // namespace lyravox
