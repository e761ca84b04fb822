#pragma once

// TTdbWideStringType: UTF-16 strings (code 18) and UTF-16 memos (code 19). They compare
// and convert with every string code, taking single-byte text in the process ANSI code
// page.

#include "tables/types/strings/string_type.h"

namespace lyravox {

class TTdbWideStringType : public TTdbStringType {
public:
  TTdbWideStringType(TdbColumnType columnType, int16_t level, bool nullable, int32_t maxLength,
                     TTdbCollation collation);

  std::u16string SqlName() const override;

  // Converted with the process ANSI code page.
  void SetAnsiString(TTdbDataValue& value, std::string_view text) const override;
  std::string GetAnsiString(const TTdbDataValue& value) const override;
  // Cut to the maximum length, never between the halves of a surrogate pair.
  void SetWideString(TTdbDataValue& value, std::u16string_view text) const override;
  std::u16string GetWideString(const TTdbDataValue& value) const override;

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
