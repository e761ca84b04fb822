/*
 * Declares the one-character type: fixed one-byte storage with an optional null byte, compared
 * only with itself and converted mainly to and from single-byte strings.
 */
#pragma once

// TTdbCharType: code 0, one single-byte character in the process ANSI code page.

#include "tables/types/data_type.h"

namespace lyravox {

class TTdbCharType : public TTdbDataType {
public:
  TTdbCharType(int16_t level, bool nullable);

  // 1 byte, or 2 when nullable, because the null byte is then counted.
  uint32_t DataSize() const override;
  bool HasNullByte() const override;
  std::u16string SqlName() const override;
  std::u16string TplName() const override;

  void GetDefault(TTdbDataValue& value) const override;
  void GetMaximum(TTdbDataValue& value) const override;

  // Keeps the first character; the empty text stores character 0.
  void SetAnsiString(TTdbDataValue& value, std::string_view text) const override;
  std::string GetAnsiString(const TTdbDataValue& value) const override;

  bool CanCompareTo(const TTdbDataType& otherType) const override;
  int CompareTo(const TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                TdbCompareOptions options, const TTdbDataType& otherType) const override;
  // The same code is always accepted; other string codes only when the conversion is explicit.
  bool CanConvertTo(const TTdbDataType& otherType, bool explicitly) const override;
  // Unlike CanConvertTo, this ignores the explicit flag.
  bool CanConvertFrom(const TTdbDataType& otherType, bool explicitly) const override;
  void ConvertFrom(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                   const TTdbDataType& otherType) const override;
  std::u16string ConvertToString(const TTdbDataValue& value) const override;
  void ConvertFromString(TTdbDataValue& value,
                         std::optional<std::u16string_view> text) const override;
  // Meets only another Char type, nullable if either side is.
  const TTdbDataType* GetSuperType(const TTdbDataType& otherType) const override;

protected:
  void SetSmallest(TTdbDataValue& value) const override;
  void AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                      const TTdbDataType& otherType) const override;
  std::unique_ptr<TTdbDataType> CloneWith(int16_t level, bool nullable) const override;

private:
  // SetByte and GetByte write and read the character at ValueOffset within the field; GetByte
  // gives 0 for NULL.
  void SetByte(TTdbDataValue& value, uint8_t byte) const;
  uint8_t GetByte(const TTdbDataValue& value) const;
};

}  // namespace lyravox
