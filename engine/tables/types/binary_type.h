#pragma once

// TTdbBinaryType: blobs (11; the record holds a reference into the blob file, a loaded
// value is unbounded) and fixed binaries (22; a 4-byte length and room for the maximum
// length inside the record). Binary values cannot be compared.

#include "tables/types/data_type.h"
#include "tables/values/var_field_layout.h"

namespace lyravox {

class TTdbBinaryType : public TTdbDataType {
public:
  TTdbBinaryType(TdbColumnType columnType, int16_t level, bool nullable, uint32_t maxLength);

  uint32_t MaxLength() const noexcept { return FMaxLength; }

  uint32_t DataSize() const override;
  bool HasNullByte() const override;
  std::u16string SqlName() const override;
  std::u16string TplName() const override;

  void GetDefault(TTdbDataValue& value) const override;
  void GetMaximum(TTdbDataValue& value) const override;
  uint32_t GetSize(const TTdbDataValue& value) const override;
  void CopyTo(const TTdbDataValue& thisValue, TTdbDataValue& otherValue) const override;
  bool IsNull(const TTdbDataValue& value) const override;
  void SetNull(TTdbDataValue& value) const override;

  // A fixed binary keeps its first MaxLength bytes.
  void SetBytes(TTdbDataValue& value, std::span<const uint8_t> bytes) const override;
  std::vector<uint8_t> GetBytes(const TTdbDataValue& value) const override;
  std::span<const uint8_t> BytesOf(const TTdbDataValue& value) const;

  bool CanCompareTo(const TTdbDataType& otherType) const override;
  bool CanConvertFrom(const TTdbDataType& otherType, bool explicitly) const override;
  void ConvertFrom(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                   const TTdbDataType& otherType) const override;
  const TTdbDataType* GetSuperType(const TTdbDataType& otherType) const override;

  // The layout of the value's bytes (a loaded blob is unbounded).
  TTdbVarFieldLayout ValueLayout() const;

protected:
  void SetSmallest(TTdbDataValue& value) const override;
  void AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                      const TTdbDataType& otherType) const override;
  bool SameAs(const TTdbDataType& other) const override;
  std::unique_ptr<TTdbDataType> CloneWith(int16_t level, bool nullable) const override;

private:
  uint32_t FMaxLength;
};

}  // namespace lyravox
