#pragma once

// TTdbStringType: what single-byte (TTdbAnsiStringType) and UTF-16 (TTdbWideStringType)
// strings share: a maximum length, a collation, the field layout with its length
// prefix, and LIKE.
//
// A bounded string keeps the Assigned byte (when nullable), a length prefix and room
// for its maximum length in the record; the prefix is 1 byte below 256 characters,
// 2 bytes up to 65535, else 4 (UTF-16: 2 bytes, else 4). Memos (codes 7 and 19) hold a
// 4-byte reference in the record; a memo loaded into a value is the Assigned byte, a
// 4-byte length and the characters. Storing more characters than the maximum keeps the
// first ones.

#include <optional>

#include "tables/collation/collation.h"
#include "tables/types/data_type.h"
#include "tables/values/var_field_layout.h"

namespace lyravox {

class TTdbStringType : public TTdbDataType {
public:
  static constexpr int32_t kUnboundedLength = 2147483647;
  static constexpr int32_t kAnsiLengthLimit = 32764;
  static constexpr int32_t kWideLengthLimit = 16382;

  int32_t MaxLength() const noexcept { return FMaxLength; }
  const std::u16string& CollationName() const noexcept { return FCollationName; }
  uint32_t LocaleId() const noexcept { return FLocaleId; }
  TdbCollationOptions StrCmpOptions() const noexcept { return FStrCmpOptions; }
  bool IsMemo() const noexcept { return IsLongColumnType(ColumnType()); }
  // Width of the length prefix.
  uint32_t SizeByteCount() const noexcept { return FLayout.PrefixWidth; }
  // Bytes per character: 2 for the UTF-16 codes, else 1.
  uint32_t CharSize() const noexcept { return FLayout.UnitSize; }

  uint32_t DataSize() const override;
  bool HasNullByte() const override;
  std::u16string TplName() const override;

  void GetDefault(TTdbDataValue& value) const override;
  // The empty prefix key: greater than every string.
  void GetMaximum(TTdbDataValue& value) const override;
  uint32_t GetSize(const TTdbDataValue& value) const override;
  void CopyTo(const TTdbDataValue& thisValue, TTdbDataValue& otherValue) const override;
  bool IsNull(const TTdbDataValue& value) const override;
  void SetNull(TTdbDataValue& value) const override;
  std::u16string ConvertToString(const TTdbDataValue& value) const override;
  void ConvertFromString(TTdbDataValue& value,
                         std::optional<std::u16string_view> text) const override;
  const TTdbDataType* GetSuperType(const TTdbDataType& otherType) const override;
  const TTdbDataType* GetResultDataType(TTdbDataUnaryOperator op) const override;
  const TTdbDataType* GetResultDataTypeWith(TTdbDataBinaryOperator op, const TTdbDataType& type1,
                                            const TTdbDataType& type2) const override;
  // Concatenation: the left characters then the right, cut to the result's maximum.
  void CalculateWith(TTdbDataBinaryOperator op, const TTdbDataValue& value1,
                     const TTdbDataType& type1, const TTdbDataValue& value2,
                     const TTdbDataType& type2, TTdbDataValue& result,
                     const TTdbDataType& resultType) const override;
  // UPPER and LOWER under this type's collation.
  void CalculateWith(TTdbDataUnaryOperator op, const TTdbDataValue& value, TTdbDataValue& result,
                     const TTdbDataType& resultType) const override;

  // Writes the length prefix (at most the maximum length).
  void SetLength(TTdbDataValue& value, uint32_t count) const;
  // The length prefix of a stored field.
  uint32_t GetLength(const uint8_t* field) const;
  // The characters the value holds (0 for NULL).
  uint32_t GetLength(const TTdbDataValue& value) const;
  // Appends one zero character when there is room: makes the value a prefix key.
  void GetMaximumFill(TTdbDataValue& value) const;
  // LIKE: NULL on either side is false. Single-byte against single-byte runs on bytes;
  // otherwise both sides are taken as UTF-16.
  bool Matches(const TTdbDataValue& value, const TTdbDataValue& pattern,
               std::optional<char16_t> escape, char16_t many, char16_t one,
               const TTdbDataType& patternType) const;

  // The maximum length a level-6 field of `size` bytes holds; the inverse of DataSize.
  static int32_t CalcMaxLength(TdbColumnType columnType, bool nullable, int16_t level,
                               uint32_t size);
  static bool IsSupportedCollation(std::u16string_view collationName);

  // The layout of the value's bytes (a loaded memo is unbounded).
  const TTdbVarFieldLayout& ValueLayout() const noexcept { return FLayout; }

protected:
  TTdbStringType(TdbColumnType columnType, int16_t level, bool nullable, int32_t maxLength,
                 TTdbCollation collation);

  void SetSmallest(TTdbDataValue& value) const override;
  bool SameAs(const TTdbDataType& other) const override;
  size_t RegistryHash() const override;

  // Stores `count` characters (cut to the maximum length).
  void StoreUnits(TTdbDataValue& value, const void* units, size_t count) const;
  // Where the value's characters lie and how many there are; nothing for NULL.
  const uint8_t* UnitsOf(const TTdbDataValue& value, uint32_t& count) const;
  const TTdbCollation& Collation() const noexcept { return FCollation; }
  // The single-byte and UTF-16 types of this collation.
  virtual const TTdbStringType* Sibling(bool wide, TdbColumnType memoOrBounded, bool nullable,
                                        int32_t maxLength) const;

private:
  uint8_t* PrepareStore(TTdbDataValue& value, size_t count) const;

  int32_t FMaxLength;
  std::u16string FCollationName;
  uint32_t FLocaleId;
  TdbCollationOptions FStrCmpOptions;
  TTdbCollation FCollation;
  // Worked out once: every value's access reads it.
  TTdbVarFieldLayout FLayout;
};

}  // namespace lyravox
