/*
 * Builds and checks the column definitions of a table at a given table level, beside its key,
 * check, foreign key and type lists, which Clone copies one by one. AddColumn is the error-code
 * entry point: it runs MakeNewColumn and turns its exceptions into the services' last error.
 * MakeNewColumn checks the name, options, collation, type, link count, duplicates and default text
 * against the level and the existing columns, asks NewColumnType for the data type, and builds the
 * column. The new column is added only if every check passes, so a failure leaves the list
 * unchanged.
 */
#include "tables/definitions/table_def.h"

#include "tables/definitions/column_name.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/errors/services.h"
#include "tables/expressions/expression_factory.h"
#include "tables/types/date_time_type.h"
#include "tables/types/enum_type.h"
#include "tables/types/numbers/float_type.h"
#include "tables/types/strings/string_type.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// Enumerations of tables below level 6: at most 15 items of at most 20 characters.
constexpr size_t kOldEnumItems = 15;
constexpr size_t kOldEnumItemLength = 20;
// From level 6: fewer than 256 items of at most 40 characters (an identifier's limit).
constexpr size_t kEnumItemLimit = 256;
constexpr size_t kIdentifierLength = 40;
// A Float's scale is stored in one byte.
constexpr int32_t kMaxScale = 255;

// Holds the column name and the feature label as the error's two arguments; callers throw it.
ETdbEngine Unsupported(std::u16string_view name, std::u16string_view feature) {
  return ETdbEngine(kTdbErrorFeatureNotSupported,
                    {TdbFormatArg(std::u16string(name)), TdbFormatArg(std::u16string(feature))});
}

ETdbEngine WithName(int16_t code, std::u16string_view name) {
  return ETdbEngine(code, {TdbFormatArg(std::u16string(name))});
}

// The codes a new table's column may have.
bool IsNewColumnType(TdbColumnType code) {
  // Codes from AnsiString to Time and from Integer to Guid, both inclusive, are accepted; every
  // other code is refused.
  return (code >= AnsiString && code <= Time) || (code >= Integer && code <= Guid);
}

bool TakesCollation(TdbColumnType code) {
  return code == AnsiString || code == Memo || code == WideString || code == WideMemo;
}

// Precision of a new Time column: 0 is the level's default, the rest rounds to 2, 3
// or 4.
int16_t TimePrecision(int32_t size, int16_t level) {
  // For example, size 0 gives 3 from level 4 on and 2 below it. Size 1, 2 or any negative size
  // gives 2, size 3 gives 3, and 4 or more gives 4.
  if (size == 0) return level >= 4 ? 3 : 2;
  if (size <= 2) return 2;
  if (size > 3) return 4;
  return 3;
}

}  // namespace

TTdbTableDef::TTdbTableDef(int16_t level, std::u16string collationName)
    : FLevel(level), FCollationName(std::move(collationName)) {}

TTdbTableDef TTdbTableDef::Clone() const {
  TTdbTableDef copy(FLevel, FCollationName);
  copy.FColumnDefs = FColumnDefs.Clone();
  copy.FKeyDefs = FKeyDefs.Clone();
  copy.FCheckDefs = FCheckDefs.Clone();
  copy.FForeignKeyDefs = FForeignKeyDefs.Clone();
  copy.FTypeDefs = FTypeDefs.Clone();
  return copy;
}

// The 1-based number of the first RecordId column, or 0 when there is none.
int16_t TTdbTableDef::RecordIdFieldNo() const noexcept {
  for (int32_t i = 0; i < FColumnDefs.Count(); ++i) {
    if (FColumnDefs.GetColumnDef(i).ColumnType() == RecordId) return static_cast<int16_t>(i + 1);
  }
  return 0;
}

// Returns 0 after adding the column. An engine error keeps its own code, and any other
// EdwException becomes the unknown-error code with its message; in both cases the value
// SetLastError gives back is returned. Other exception types pass through.
int16_t TTdbTableDef::AddColumn(TTdbServices& services, TTdbExpressionFactory& factory,
                                std::u16string_view name, TdbColumnType columnType,
                                int32_t size, TdbColumnOptions options,
                                std::u16string_view specification,
                                std::u16string_view rangeOrFormula) {
  try {
    FColumnDefs.Add(MakeNewColumn(factory, name, columnType, size, options, specification,
                                  rangeOrFormula));
    return 0;
  } catch (const ETdbEngine& exc) {
    return services.SetLastError(exc);
  } catch (const EdwException& exc) {
    return services.SetLastError(kTdbUnknownErrorCode, {TdbFormatArg(exc.Message())});
  }
}

std::unique_ptr<TTdbColumnDef> TTdbTableDef::MakeNewColumn(
    TTdbExpressionFactory& factory, std::u16string_view name, TdbColumnType columnType,
    int32_t size, TdbColumnOptions options, std::u16string_view specification,
    std::u16string_view rangeOrFormula) const {
  const bool nullable = (options & TdbColumnOption::Nullable) != 0;
  const bool noCalculation = (options & TdbColumnOption::NoCalculation) != 0;
  const bool computed = (options & TdbColumnOption::Computed) != 0;
  // The checks run in this order, so the first failing one decides which error the caller sees.
  if (FColumnDefs.Count() >= kMaxColumns) throw ETdbEngine(kTdbErrorTooManyColumns);
  if (!TdbIsValidColumnName(name, FLevel)) throw WithName(kTdbErrorInvalidIdentifier, name);
  if (nullable && !TTdbColumnDef::MayBeNullable(columnType, FLevel)) {
    throw Unsupported(name, u"Nullable");
  }
  if (TakesCollation(columnType) && !specification.empty()) {
    if (FLevel < 6) throw Unsupported(name, u"Collation");
    if (!TTdbStringType::IsSupportedCollation(specification)) {
      throw WithName(kTdbErrorUnknownCollation, specification);
    }
  }
  // Below level 3, the codes from Integer upward are refused.
  if (!IsNewColumnType(columnType) || (FLevel < 3 && columnType >= Integer)) {
    throw Unsupported(name, u"Data type");
  }
  if (columnType == Link) {
    int32_t links = 0;
    for (int32_t i = 0; i < FColumnDefs.Count(); ++i) {
      if (FColumnDefs.GetColumnDef(i).ColumnType() == Link) ++links;
    }
    if (links >= kMaxLinkColumns) throw ETdbEngine(kTdbErrorTooManyLinkColumns);
  }
  if (FColumnDefs.Find(name) >= 0) throw WithName(kTdbErrorDuplicateIdentifier, name);
  // A value range (NoCalculation) is no default value: old tables keep such ranges.
  if (!rangeOrFormula.empty() &&
      ((!computed && !noCalculation && FLevel < 4) ||
       ((IsLongColumnType(columnType) || columnType == Relation) && !noCalculation))) {
    throw Unsupported(name, u"Default value");
  }

  // Only the options handed to CreateColumnDef lose the flag. The local nullable still holds the
  // caller's value, which NewColumnType ignores for RecordId.
  if (columnType == RecordId) options &= ~TdbColumnOption::Nullable;
  const TTdbDataType* type = NewColumnType(name, columnType, size, nullable, specification);
  std::unique_ptr<TTdbColumnDef> columnDef =
      TTdbColumnDef::CreateColumnDef(std::u16string(name), *type, options);
  // For a RecordId column, the specification is its index specification and size is its start
  // value. For a link column, the specification names the linked table.
  if (auto* recordId = dynamic_cast<TTdbRecordIdColumnDef*>(columnDef.get())) {
    recordId->SetIndexSpec(std::u16string(specification));
    recordId->SetStartValue(size);
  } else if (auto* link = dynamic_cast<TTdbAdlColumnDef*>(columnDef.get())) {
    link->SetLinkedTable(std::u16string(specification));
  }
  // With NoCalculation set, the text passes the checks above but no calculation is made here.
  if (!noCalculation && !rangeOrFormula.empty()) {
    std::unique_ptr<TTdbCalculation> calculation =
        factory.CreateCalculation(rangeOrFormula, FLevel);
    if (!calculation) {
      throw ETdbEngine(kTdbUnknownErrorCode, {TdbFormatArg(std::u16string(rangeOrFormula))});
    }
    columnDef->SetCalculation(std::move(calculation));
  }
  // Reaching the limit exactly is already refused, and the too-many-columns error is used for it.
  if (FColumnDefs.RecordSize() + columnDef->Size() >= kRecordSizeLimit) {
    throw ETdbEngine(kTdbErrorTooManyColumns);
  }
  return columnDef;
}

const TTdbDataType* TTdbTableDef::NewColumnType(std::u16string_view name,
                                                TdbColumnType columnType, int32_t size,
                                                bool nullable,
                                                std::u16string_view specification) const {
  // Size means a length for strings, a scale for Float, a start value for RecordId and a precision
  // request for Time; for the other types it is not used.
  switch (columnType) {
    case AnsiString:
      if (size <= 0) throw WithName(kTdbErrorFieldSizeZero, name);
      // From level 4 on, AnsiString lengths are limited only by kAnsiLengthLimit; up to level 3
      // the limit is also 255.
      if (size > TTdbStringType::kAnsiLengthLimit || (FLevel <= 3 && size > 255)) {
        throw Unsupported(name, u"String length");
      }
      return TTdbDataType::GetStringType(columnType, nullable, FLevel, specification, size);
    case WideString:
      if (size <= 0) throw WithName(kTdbErrorFieldSizeZero, name);
      if (size > TTdbStringType::kWideLengthLimit) throw Unsupported(name, u"String length");
      return TTdbDataType::GetStringType(columnType, nullable, FLevel, specification, size);
    case Memo:
    case WideMemo:
      // Memo columns get size 0 whatever size was passed.
      return TTdbDataType::GetStringType(columnType, nullable, FLevel, specification, 0);
    case Float:
      if (size < 0 || size > kMaxScale) throw Unsupported(name, u"Scale");
      return TTdbDataType::GetFloatType(columnType, nullable, FLevel, static_cast<int16_t>(size));
    case Enum: {
      // Items are split at ",". Below level 6 at most 15 items of at most 20 characters are
      // allowed. From level 6, at most 255 items are allowed, and an item longer than 40
      // characters is reported with that item's text.
      const std::vector<std::u16string> items =
          TTdbEnumType::CalcEnumNames(specification, u',', std::nullopt);
      if (FLevel < 6) {
        if (items.size() > kOldEnumItems) throw Unsupported(name, u"Enum value count");
        for (const std::u16string& item : items) {
          if (item.size() > kOldEnumItemLength) throw Unsupported(name, u"Enum value length");
        }
      } else {
        if (items.size() >= kEnumItemLimit) throw Unsupported(name, u"Enum value count");
        for (const std::u16string& item : items) {
          if (item.size() > kIdentifierLength) throw WithName(kTdbErrorInvalidIdentifier, item);
        }
      }
      return TTdbDataType::GetEnumType(nullable, false, FLevel, items);
    }
    case RecordId:
      // The start value must be at least 1, and the type is always made non-nullable.
      if (size < 1) throw Unsupported(name, u"Start value");
      return TTdbDataType::GetDataType(columnType, false, FLevel);
    case Link:
    case Relation:
      // Both Link and Relation need the linked table's name in the specification.
      if (specification.empty()) throw ETdbEngine(kTdbErrorLinkedTableMissing);
      return TTdbDataType::GetDataType(columnType, nullable, FLevel);
    case Time: {
      const int16_t precision = TimePrecision(size, FLevel);
      // Below level 4 only precision 2 is allowed, so size 0, any size of 2 or less, or a negative
      // size passes, while 3 or more is refused.
      if (FLevel < 4 && precision != 2) throw Unsupported(name, u"Time precision");
      return TTdbDataType::GetDateTimeType(columnType, nullable, FLevel, precision);
    }
    default: return TTdbDataType::GetDataType(columnType, nullable, FLevel);
  }
}

}  // namespace lyravox
