/*
 * Turns an index specification text into a sort definition and checks a definition against a
 * table's columns before keys are built with it. CalcIndexDefinition trims the text; text in
 * parentheses becomes a single computed level over the factory's calculation. Any other text is
 * split at commas, and each item is stripped of its marks and resolved to a column by
 * FindLevelColumn. CheckIndexDefinition then tests each level's type and key size and the whole
 * item's size against MaxIndexSize, raising ETdbEngine on the first failure.
 */
#include "tables/keys/index_specification.h"

#include <string>

#include "tables/definitions/name_list.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/keys/compare_fields.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// 1-based number of the column the item names, or 0.
int32_t FindLevelColumn(std::u16string_view name, const TTdbColumnDefs& columnDefs,
                        bool caseSensitive) {
  if (caseSensitive) {
    for (int32_t c = 0; c < columnDefs.Count(); ++c) {
      if (columnDefs.GetColumnDef(c).Name() == name) return c + 1;
    }
  } else if (const int32_t index = columnDefs.Find(name); index >= 0) {
    return index + 1;
  }
  // A name that matches no column is read as a decimal column number. At most 9 digits keeps it
  // far inside int64, so the sum cannot overflow. With 5 columns, "3" gives 3, while "0", "6" and
  // "3a" give 0. A column actually named "3" wins over the number, since names are tried first.
  if (name.empty() || name.size() > 9) return 0;
  int64_t number = 0;
  for (const char16_t c : name) {
    if (c < u'0' || c > u'9') return 0;
    number = number * 10 + (c - u'0');
  }
  return number >= 1 && number <= columnDefs.Count() ? static_cast<int32_t>(number) : 0;
}

[[noreturn]] void RaiseInvalid(std::u16string_view text) {
  throw ETdbEngine(kTdbErrorInvalidIndexSpecification, {TdbFormatArg(std::u16string(text))});
}

std::u16string Number(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The bytes a string level must hold at least: its Assigned byte, its length prefix and
// one character.
int32_t SmallestStringKey(const TTdbColumnDef& column) {
  // Example: a wide string with a null byte needs 1 + 2 + 2 = 5 bytes. An ANSI string of size 300
  // with a null byte has a 2-byte prefix (300 > 257), so it needs 1 + 2 + 1 = 4.
  if (column.ColumnType() == WideString) return (column.HasNullByte() ? 1 : 0) + 2 + 2;
  return (column.HasNullByte() ? 1 : 0) +
         static_cast<int32_t>(AnsiStringPrefixWidth(column.Size(), column.HasNullByte())) + 1;
}

}  // namespace

int32_t MaxIndexSize(int16_t tableLevel) noexcept { return tableLevel >= 4 ? 32767 : 512; }

bool CanIndexColumnType(TdbColumnType columnType) noexcept {
  return columnType != Memo && columnType != Blob && columnType != Relation &&
         columnType != WideMemo;
}

std::unique_ptr<TTdbSortDef> CalcIndexDefinition(std::u16string_view specification, bool unique,
                                                 const TTdbColumnDefs& columnDefs,
                                                 int16_t tableLevel, bool caseSensitive,
                                                 TTdbExpressionFactory& factory,
                                                 std::u16string name) {
  const std::u16string_view text = Trim(specification);
  if (!text.empty() && text.front() == u'(') {
    // A lone "(" is refused here. "()" passes, and the factory decides about the empty source.
    if (text.size() < 2 || text.back() != u')') RaiseInvalid(specification);
    const std::u16string source(text.substr(1, text.size() - 2));
    std::unique_ptr<TTdbCalculation> calculation = factory.CreateCalculation(source, tableLevel);
    if (!calculation || calculation->ResultType() == nullptr) RaiseInvalid(specification);
    // The result type is taken before the calculation is moved into the definition.
    const TTdbDataType& resultType = *calculation->ResultType();
    auto def = std::make_unique<TTdbSortDef>(std::move(name), unique, std::move(calculation));
    def->SetCalculatedLevel(resultType, tableLevel);
    def->CalcSize(tableLevel);
    return def;
  }
  // The definition keeps the specification as given, untrimmed.
  auto def = std::make_unique<TTdbSortDef>(std::move(name), unique, false, std::u16string(specification));
  const TTdbNameList items = TdbSplitCommaList(text);
  if (items.empty()) RaiseInvalid(specification);
  for (std::u16string_view item : items) {
    bool descending = false;
    if (!item.empty() && item.front() == u'-') {
      descending = true;
      // Trimmed again, so "- NEV" names the same column as "-NEV".
      item = Trim(item.substr(1));
    }
    if (const size_t colon = item.find(u':'); colon != std::u16string_view::npos) {
      // Everything from the first colon on is dropped, so ":n" has no effect.
      item = Trim(item.substr(0, colon));
    }
    // "$" is removed only when something follows it; a lone "$" is looked up as a name.
    if (item.size() > 1 && item.front() == u'$') item.remove_prefix(1);
    if (!item.empty() && item.front() == u'{') {
      // The first and last characters are dropped. A lone "{" becomes empty and ends in error 98.
      item = item.size() >= 2 ? item.substr(1, item.size() - 2) : std::u16string_view();
    }
    const int32_t columnNo = item.empty() ? 0 : FindLevelColumn(item, columnDefs, caseSensitive);
    if (columnNo == 0) RaiseInvalid(specification);
    const TTdbColumnDef& column = columnDefs.GetColumnDef(columnNo - 1);
    def->AddLevel({static_cast<int16_t>(columnNo), column.Size(), column.ColumnType(), descending},
                  tableLevel);
    // Below level 6 a string level keeps a fixed size; CheckIndexDefinition refuses variable size
    // there.
    if (tableLevel >= 6 && (column.ColumnType() == AnsiString || column.ColumnType() == WideString)) {
      def->SetVarSize(true);
    }
  }
  def->CalcSize(tableLevel);
  return def;
}

void CheckIndexDefinition(const TTdbSortDef& indexDef, const TTdbColumnDefs& columnDefs,
                          int16_t tableLevel, std::u16string_view indexName) {
  const TdbFormatArg nameArg{std::u16string(indexName)};
  if (indexDef.IsCalculated()) {
    const TTdbCalculation* calculation = indexDef.Calculation();
    const TTdbDataType* resultType = calculation != nullptr ? calculation->ResultType() : nullptr;
    // A computed index must have exactly one level, with column number 0 and the result's type and
    // data size.
    if (resultType == nullptr || indexDef.LevelCount() != 1 || indexDef.Items()[0].ColumnNo != 0 ||
        indexDef.Items()[0].ColumnType != resultType->ColumnType() ||
        indexDef.Items()[0].KeySize != static_cast<int32_t>(resultType->DataSize())) {
      throw ETdbEngine(kTdbErrorInvalidIndexSpecification, {nameArg});
    }
  } else {
    if (indexDef.IsVarSize() && tableLevel < 6) {
      throw ETdbEngine(kTdbErrorFeatureNotSupported, {nameArg, TdbFormatArg(u"Variable size")});
    }
    for (size_t i = 0; i < indexDef.Items().size(); ++i) {
      const TTdbSortLevel& level = indexDef.Items()[i];
      if (level.ColumnNo < 1 || level.ColumnNo > columnDefs.Count()) {
        // No column can be named, so the message gives the 1-based level number.
        throw ETdbEngine(kTdbErrorInvalidIndexSpecification,
                         {TdbFormatArg(u"Level " + Number(static_cast<int64_t>(i) + 1))});
      }
      const TTdbColumnDef& column = columnDefs.GetColumnDef(level.ColumnNo - 1);
      const TdbFormatArg columnArg{column.Name()};
      const bool link = level.ColumnType == kTdbLinkKeyColumnType;
      // A link level (type 25) may lie over a column of another type. That column must still be
      // indexable, and the key must be exactly its 4-byte record id.
      if ((!link && level.ColumnType != column.ColumnType()) || !CanIndexColumnType(column.ColumnType())) {
        throw ETdbEngine(kTdbErrorInvalidIndexSpecification, {columnArg});
      }
      bool fits;
      if (column.ColumnType() == AnsiString || column.ColumnType() == WideString) {
        // A shorter key holds the first characters; it must hold the prefix and one.
        fits = level.KeySize >= SmallestStringKey(column) && level.KeySize <= column.Size();
      } else if (link) {
        fits = level.KeySize == 4;
      } else {
        fits = level.KeySize == column.Size();
      }
      if (!fits) throw ETdbEngine(kTdbErrorInvalidIndexSpecification, {columnArg});
    }
  }
  // A size of 0 or less is refused too, with the same error 11. The message shows the
  // specification rebuilt from the definition.
  if (indexDef.Size() <= 0 || indexDef.Size() > MaxIndexSize(tableLevel)) {
    throw ETdbEngine(kTdbErrorIndexDataTooLarge,
                     {TdbFormatArg(indexDef.CalcSpecification(columnDefs, tableLevel, true, false, 0, false))});
  }
}

}  // namespace lyravox
