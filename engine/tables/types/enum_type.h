#pragma once

// TTdbEnumType: code 8, one byte holding the number of an item (1, 2, 3 ... in the order
// the items were declared); 0 is NULL, so there is never an Assigned byte. Item names
// are matched ignoring case, accents and "ß" versus "ss".

#include <span>
#include <vector>

#include "tables/types/data_type.h"

namespace lyravox {

struct TTdbEnumItem {
  std::u16string Name;
  int32_t Value = 0;

  friend bool operator==(const TTdbEnumItem&, const TTdbEnumItem&) = default;
};

class TTdbEnumType : public TTdbDataType {
public:
  TTdbEnumType(int16_t level, bool nullable, bool flags, std::vector<TTdbEnumItem> items);

  bool Flags() const noexcept { return FFlags; }
  const std::vector<TTdbEnumItem>& EnumItems() const noexcept { return FEnumItems; }
  // The number of the item with this name, or 0.
  int32_t FindItem(std::u16string_view name) const;

  uint32_t DataSize() const override;
  bool HasNullByte() const override;
  std::u16string SqlName() const override;
  std::u16string TplName() const override;

  void GetDefault(TTdbDataValue& value) const override;
  void GetMaximum(TTdbDataValue& value) const override;
  bool IsNull(const TTdbDataValue& value) const override;
  void SetNull(TTdbDataValue& value) const override;

  // An item number: 0 stores NULL, other numbers beyond the items raise error 81.
  void SetInteger(TTdbDataValue& value, int64_t number) const override;
  int64_t GetInteger(const TTdbDataValue& value) const override;
  // The item's name.
  std::u16string GetWideString(const TTdbDataValue& value) const override;

  bool CanCompareTo(const TTdbDataType& otherType) const override;
  int CompareTo(const TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                TdbCompareOptions options, const TTdbDataType& otherType) const override;
  bool CanConvertTo(const TTdbDataType& otherType, bool explicitly) const override;
  bool CanConvertFrom(const TTdbDataType& otherType, bool explicitly) const override;
  void ConvertFrom(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                   const TTdbDataType& otherType) const override;
  std::u16string ConvertToString(const TTdbDataValue& value) const override;
  // An unknown name raises ETdbConversionError.
  void ConvertFromString(TTdbDataValue& value,
                         std::optional<std::u16string_view> text) const override;
  const TTdbDataType* GetSuperType(const TTdbDataType& otherType) const override;

  // Splits an item list: one separator between items; blanks, tabs, CR and LF around
  // each item are dropped; an item starting with the quote character runs to the
  // matching closing character ("(" ")", "[" "]", "{" "}", else the same character),
  // separators inside it are text, and the quotes are removed.
  static std::vector<std::u16string> CalcEnumNames(std::u16string_view enumNames,
                                                   char16_t separator,
                                                   std::optional<char16_t> quote);
  // "Enum1", "Enum2" ... joined by the separator, each quoted when a quote is given.
  static std::u16string CalcDefaultEnumNames(int32_t enumCount, char16_t separator,
                                             std::optional<char16_t> quote);

protected:
  void SetSmallest(TTdbDataValue& value) const override;
  void AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                      const TTdbDataType& otherType) const override;
  bool SameAs(const TTdbDataType& other) const override;
  std::unique_ptr<TTdbDataType> CloneWith(int16_t level, bool nullable) const override;

private:
  // Whether every item of `other` is one of this type's items.
  bool HoldsItemsOf(const TTdbEnumType& other) const;

  bool FFlags;
  std::vector<TTdbEnumItem> FEnumItems;
};

}  // namespace lyravox
