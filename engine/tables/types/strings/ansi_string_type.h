#pragma once

// TTdbAnsiStringType: single-byte strings (code 1) and memos (code 7). The bytes are in
// the ANSI code page of the machine that wrote them and are never re-encoded.

#include "tables/types/strings/string_type.h"

namespace lyravox {

class TTdbAnsiStringType : public TTdbStringType {
public:
  TTdbAnsiStringType(TdbColumnType columnType, int16_t level, bool nullable, int32_t maxLength,
                     TTdbCollation collation);

  std::u16string SqlName() const override;

  void SetAnsiString(TTdbDataValue& value, std::string_view text) const override;
  std::string GetAnsiString(const TTdbDataValue& value) const override;
  std::string_view GetPAnsiChar(const TTdbDataValue& value) const override;
  // Converted with the process ANSI code page.
  void SetWideString(TTdbDataValue& value, std::u16string_view text) const override;
  std::u16string GetWideString(const TTdbDataValue& value) const override;
  // For literals: converted with the collation's code page (the process ANSI code page
  // under the built-in collation), "?" for characters it lacks.
  void SetAsWideString(TTdbDataValue& value, std::u16string_view text) const;

  bool CanCompareTo(const TTdbDataType& otherType) const override;
  int CompareTo(const TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                TdbCompareOptions options, const TTdbDataType& otherType) const override;
  bool CanConvertFrom(const TTdbDataType& otherType, bool explicitly) const override;
  void ConvertFrom(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                   const TTdbDataType& otherType) const override;

protected:
  void AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                      const TTdbDataType& otherType) const override;
  std::unique_ptr<TTdbDataType> CloneWith(int16_t level, bool nullable) const override;
};

}  // namespace lyravox
