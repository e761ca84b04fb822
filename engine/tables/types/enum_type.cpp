/*
 * Implements the enumeration column type: a one-byte field holds an item's number, 1 to the item
 * count, with 0 meaning NULL. Names and numbers meet in FindItem, which scans FEnumItems by name,
 * and in GetWideString, which reads stored number n as the name at index n - 1. String conversion,
 * assignment from another enumeration and the super-type and convertibility checks all go through
 * these two. Values of two enumerations are compared by number but converted between them by name.
 * CalcEnumNames and CalcDefaultEnumNames are static helpers that split and build item-list text.
 */
#include "tables/types/enum_type.h"

#include "tables/collation/builtin_collation.h"
#include "tables/types/data_type_errors.h"
#include "tables/values/number_text.h"

namespace lyravox {
namespace {

// Item names: no case, no accents, "ß" reads "ss" (the ligature option cleared).
bool SameName(std::u16string_view a, std::u16string_view b) { return BuiltinCompare(a, b, 0) == 0; }

// Maps an opening bracket to its closing partner; any other quote character closes itself, so '"'
// is closed by '"'.
char16_t ClosingQuote(char16_t quote) {
  switch (quote) {
    case u'(': return u')';
    case u'[': return u']';
    case u'{': return u'}';
    default: return quote;
  }
}

}  // namespace

// Items keep their declaration order, which is the order GetWideString indexes and GetMaximum
// counts.
TTdbEnumType::TTdbEnumType(int16_t level, bool nullable, bool flags,
                           std::vector<TTdbEnumItem> items)
    : TTdbDataType(TdbColumnTypes::Enum, level, nullable),
      FFlags(flags),
      FEnumItems(std::move(items)) {}

// The static_cast relies on the caller having passed another enumeration type; two types match
// only with equal flags and the same items (names and values) in the same order.
bool TTdbEnumType::SameAs(const TTdbDataType& other) const {
  const auto& that = static_cast<const TTdbEnumType&>(other);
  return that.FFlags == FFlags && that.FEnumItems == FEnumItems;
}

std::unique_ptr<TTdbDataType> TTdbEnumType::CloneWith(int16_t level, bool nullable) const {
  return std::make_unique<TTdbEnumType>(level, nullable, FFlags, FEnumItems);
}

// A linear scan that returns the Value of the first item whose name matches under SameName, so
// with duplicate names the earlier item wins; 0 means no match, which is also the stored code for
// NULL.
int32_t TTdbEnumType::FindItem(std::u16string_view name) const {
  for (const TTdbEnumItem& item : FEnumItems) {
    if (SameName(item.Name, name)) return item.Value;
  }
  return 0;
}

// Matches by name only, so the two types may number the items differently; an other type without
// items is always held.
bool TTdbEnumType::HoldsItemsOf(const TTdbEnumType& other) const {
  for (const TTdbEnumItem& item : other.FEnumItems) {
    if (FindItem(item.Name) == 0) return false;
  }
  return true;
}

// One byte, and HasNullByte is false because the code 0 already marks NULL.
uint32_t TTdbEnumType::DataSize() const { return 1; }
bool TTdbEnumType::HasNullByte() const { return false; }
std::u16string TTdbEnumType::SqlName() const { return u"<enumeration>"; }
std::u16string TTdbEnumType::TplName() const { return u"<enumeration>"; }

void TTdbEnumType::GetDefault(TTdbDataValue& value) const {
  // The first item; a list without items has only NULL.
  PrepareFixedStore(value)[0] = FEnumItems.empty() ? 0 : 1;
}

void TTdbEnumType::GetMaximum(TTdbDataValue& value) const {
  // The item count is the largest number; with no items this writes 0, the NULL code.
  PrepareFixedStore(value)[0] = static_cast<uint8_t>(FEnumItems.size());
}

void TTdbEnumType::SetSmallest(TTdbDataValue& value) const { GetDefault(value); }

// An empty value counts as NULL, as does a stored 0.
bool TTdbEnumType::IsNull(const TTdbDataValue& value) const {
  return value.IsEmpty() || FieldOf(value)[0] == 0;
}

void TTdbEnumType::SetNull(TTdbDataValue& value) const {
  // The nullable check runs before the 0 is written.
  CheckNullable();
  PrepareFixedStore(value)[0] = 0;
}

void TTdbEnumType::SetInteger(TTdbDataValue& value, int64_t number) const {
  // Zero goes through SetNull, so it is refused on the same terms as an explicit NULL.
  if (number == 0) {
    SetNull(value);
    return;
  }
  // Example: with three items, 4 or -1 is reported through RaiseOutOfRange with the bounds "1" and
  // "3".
  if (number < 1 || number > static_cast<int64_t>(FEnumItems.size())) {
    RaiseOutOfRange(IntegerText(number), *this, u"1",
                    IntegerText(static_cast<int64_t>(FEnumItems.size())));
  }
  PrepareFixedStore(value)[0] = static_cast<uint8_t>(number);
}

int64_t TTdbEnumType::GetInteger(const TTdbDataValue& value) const {
  return IsNull(value) ? 0 : FieldOf(value)[0];
}

// NULL reads as 0 and falls outside 1..count, so it yields an empty string, as does any byte
// beyond the item list; byte 2 yields FEnumItems[1].Name.
std::u16string TTdbEnumType::GetWideString(const TTdbDataValue& value) const {
  const int64_t number = GetInteger(value);
  if (number < 1 || number > static_cast<int64_t>(FEnumItems.size())) return {};
  return FEnumItems[static_cast<size_t>(number - 1)].Name;
}

void TTdbEnumType::AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                                  const TTdbDataType& otherType) const {
  // Only the very same type object copies the number; any other enumeration passes its value as a
  // name, so "Green" in another list is looked up by name and stored under this type's entry for
  // Green.
  if (&otherType == this) {
    SetInteger(thisValue, GetInteger(otherValue));
  } else {
    ConvertFromString(thisValue, otherType.GetWideString(otherValue));
  }
}

bool TTdbEnumType::CanCompareTo(const TTdbDataType& otherType) const {
  return otherType.ColumnType() == ColumnType() || IsIntegerColumnType(otherType.ColumnType());
}

// Options are ignored; the comparison is by number, so order follows declaration order, and
// against an integer type the item number meets the integer directly.
int TTdbEnumType::CompareTo(const TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                            TdbCompareOptions, const TTdbDataType& otherType) const {
  if (IsNull(thisValue) || otherType.IsNull(otherValue)) return kTdbCompareUndecided;
  const int64_t a = GetInteger(thisValue);
  const int64_t b = otherType.GetInteger(otherValue);
  if (a < b) return kTdbCompareLess;
  return a == b ? kTdbCompareEqual : kTdbCompareGreater;
}

// Integers are always accepted, strings only on explicit request, and another enumeration only if
// it holds every item of this one.
bool TTdbEnumType::CanConvertTo(const TTdbDataType& otherType, bool explicitly) const {
  const TdbColumnType target = otherType.ColumnType();
  return IsIntegerColumnType(target) || (explicitly && IsStringColumnType(target)) ||
         (target == ColumnType() && static_cast<const TTdbEnumType&>(otherType).HoldsItemsOf(*this));
}

bool TTdbEnumType::CanConvertFrom(const TTdbDataType& otherType, bool explicitly) const {
  const TdbColumnType source = otherType.ColumnType();
  if (IsIntegerColumnType(source)) return true;
  if (source == ColumnType()) return HoldsItemsOf(static_cast<const TTdbEnumType&>(otherType));
  return explicitly && IsStringColumnType(source);
}

// Only a non-null value from another enumeration takes the name-based path; NULLs and every other
// source kind go to the base conversion.
void TTdbEnumType::ConvertFrom(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                               const TTdbDataType& otherType) const {
  if (!otherType.IsNull(otherValue) && otherType.ColumnType() == ColumnType()) {
    AssignSameCode(thisValue, otherValue, otherType);
    return;
  }
  TTdbDataType::ConvertFrom(thisValue, otherValue, otherType);
}

std::u16string TTdbEnumType::ConvertToString(const TTdbDataValue& value) const {
  return GetWideString(value);
}

void TTdbEnumType::ConvertFromString(TTdbDataValue& value,
                                     std::optional<std::u16string_view> text) const {
  // A missing text means NULL; an empty but present text is looked up like any other name.
  if (!text) {
    SetNull(value);
    return;
  }
  // Blanks are trimmed before the lookup, but the error message quotes the text as given.
  const int32_t number = FindItem(TrimBlanks(*text));
  if (number == 0) {
    std::u16string message = u"\"";
    message += *text;
    message += u"\" is not a valid enumeration value for ";
    message += SqlName();
    message += u".";
    throw ETdbConversionError(std::move(message));
  }
  SetInteger(value, number);
}

// The result is nullable if either side is. When each list holds the other's items, this type is
// returned because it is checked first; when neither does, there is no super type.
const TTdbDataType* TTdbEnumType::GetSuperType(const TTdbDataType& otherType) const {
  if (otherType.ColumnType() != ColumnType()) return nullptr;
  const auto& other = static_cast<const TTdbEnumType&>(otherType);
  const bool nullable = Nullable() || other.Nullable();
  if (HoldsItemsOf(other)) return GetNullableType(nullable);
  if (other.HoldsItemsOf(*this)) return other.GetNullableType(nullable);
  return nullptr;
}

// Example with separator ',' and quote '(': "(a,b) x, c" gives "a,b" and "c", the " x" after the
// closing bracket being dropped; "a,,b" gives "a", "" and "b", and "a," ends with an empty name.
// Empty input gives no names at all.
std::vector<std::u16string> TTdbEnumType::CalcEnumNames(std::u16string_view enumNames,
                                                        char16_t separator,
                                                        std::optional<char16_t> quote) {
  const auto isBlank = [](char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
  };
  std::vector<std::u16string> names;
  size_t pos = 0;
  if (enumNames.empty()) return names;
  for (;;) {
    while (pos < enumNames.size() && isBlank(enumNames[pos]) && enumNames[pos] != separator) ++pos;
    std::u16string name;
    if (quote && pos < enumNames.size() && enumNames[pos] == *quote) {
      // A missing closing character makes the item run to the end of the input.
      const size_t close = enumNames.find(ClosingQuote(*quote), pos + 1);
      const size_t end = close == std::u16string_view::npos ? enumNames.size() : close;
      name = enumNames.substr(pos + 1, end - pos - 1);
      pos = close == std::u16string_view::npos ? enumNames.size() : close + 1;
      // Whatever follows the closing quote up to the separator is dropped.
      const size_t next = enumNames.find(separator, pos);
      pos = next == std::u16string_view::npos ? enumNames.size() : next;
    } else {
      const size_t next = enumNames.find(separator, pos);
      const size_t end = next == std::u16string_view::npos ? enumNames.size() : next;
      std::u16string_view item = enumNames.substr(pos, end - pos);
      while (!item.empty() && isBlank(item.back())) item.remove_suffix(1);
      name = item;
      pos = end;
    }
    names.push_back(std::move(name));
    // Reaching the end stops the loop; otherwise pos sits on a separator and the next item starts
    // after it.
    if (pos >= enumNames.size()) break;
    ++pos;  // the separator
  }
  return names;
}

// Example: count 3, separator ',' and quote '[' give "[Enum1],[Enum2],[Enum3]", which
// CalcEnumNames with the same arguments splits back; a count of 0 or less gives an empty string.
std::u16string TTdbEnumType::CalcDefaultEnumNames(int32_t enumCount, char16_t separator,
                                                  std::optional<char16_t> quote) {
  std::u16string result;
  for (int32_t i = 1; i <= enumCount; ++i) {
    if (i > 1) result += separator;
    if (quote) result += *quote;
    result += u"Enum" + IntegerText(i);
    if (quote) result += ClosingQuote(*quote);
  }
  return result;
}

}  // namespace lyravox
