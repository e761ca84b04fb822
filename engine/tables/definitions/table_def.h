#pragma once

// TTdbTableDef: everything that defines a table apart from its indexes: the level, the
// table's collation, the columns, candidate keys, check constraints, foreign keys and
// user types. A new table's columns are built here with AddColumn, which checks each
// column against the table level before anything changes; a table file stores and
// loads the whole set (definition_block.h).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tables/definitions/candidate_key_def.h"
#include "tables/definitions/check_def.h"
#include "tables/definitions/column_defs.h"
#include "tables/definitions/foreign_key_def.h"
#include "tables/definitions/named_def.h"
#include "tables/definitions/type_def.h"

namespace lyravox {

class TTdbExpressionFactory;
class TTdbServices;

class TTdbTableDef {
public:
  static constexpr int32_t kMaxColumns = 1000;
  // A record stays below 32 KiB.
  static constexpr int32_t kRecordSizeLimit = 32768;
  static constexpr int32_t kMaxLinkColumns = 9;

  explicit TTdbTableDef(int16_t level, std::u16string collationName = {});
  TTdbTableDef(TTdbTableDef&&) noexcept = default;
  TTdbTableDef& operator=(TTdbTableDef&&) noexcept = default;

  // Deep copies of every definition.
  TTdbTableDef Clone() const;

  int16_t Level() const noexcept { return FLevel; }
  // Empty for the built-in collation.
  const std::u16string& CollationName() const noexcept { return FCollationName; }

  TTdbColumnDefs& ColumnDefs() noexcept { return FColumnDefs; }
  const TTdbColumnDefs& ColumnDefs() const noexcept { return FColumnDefs; }
  TTdbNamedDefList<TTdbCandidateKeyDef>& KeyDefs() noexcept { return FKeyDefs; }
  const TTdbNamedDefList<TTdbCandidateKeyDef>& KeyDefs() const noexcept { return FKeyDefs; }
  TTdbNamedDefList<TTdbCheckDef>& CheckDefs() noexcept { return FCheckDefs; }
  const TTdbNamedDefList<TTdbCheckDef>& CheckDefs() const noexcept { return FCheckDefs; }
  TTdbNamedDefList<TTdbForeignKeyDef>& ForeignKeyDefs() noexcept { return FForeignKeyDefs; }
  const TTdbNamedDefList<TTdbForeignKeyDef>& ForeignKeyDefs() const noexcept {
    return FForeignKeyDefs;
  }
  TTdbNamedDefList<TTdbTypeDef>& TypeDefs() noexcept { return FTypeDefs; }
  const TTdbNamedDefList<TTdbTypeDef>& TypeDefs() const noexcept { return FTypeDefs; }

  // 1-based number of the record-id column; 0 when the table has none.
  int16_t RecordIdFieldNo() const noexcept;

  // Appends a column of a new table. Size is the maximum length (String, WideString),
  // the scale (Float), the start value (RecordId) or the time precision (Time);
  // Specification the collation (text columns), the comma list of items (Enum), the
  // record-id index specification (RecordId) or the linked table (Link, Relation);
  // RangeOrFormula the calculation or default value, or with option NoCalculation a
  // value range. Answers 0, or records the error in the session and answers its
  // negated code with the definition unchanged.
  int16_t AddColumn(TTdbServices& services, TTdbExpressionFactory& factory,
                    std::u16string_view name, TdbColumnType columnType, int32_t size,
                    TdbColumnOptions options, std::u16string_view specification,
                    std::u16string_view rangeOrFormula);

private:
  // The checked definition of the new column; raises ETdbEngine.
  std::unique_ptr<TTdbColumnDef> MakeNewColumn(TTdbExpressionFactory& factory,
                                               std::u16string_view name,
                                               TdbColumnType columnType, int32_t size,
                                               TdbColumnOptions options,
                                               std::u16string_view specification,
                                               std::u16string_view rangeOrFormula) const;
  const TTdbDataType* NewColumnType(std::u16string_view name, TdbColumnType columnType,
                                    int32_t size, bool nullable,
                                    std::u16string_view specification) const;

  int16_t FLevel;
  std::u16string FCollationName;
  TTdbColumnDefs FColumnDefs;
  TTdbNamedDefList<TTdbCandidateKeyDef> FKeyDefs;
  TTdbNamedDefList<TTdbCheckDef> FCheckDefs;
  TTdbNamedDefList<TTdbForeignKeyDef> FForeignKeyDefs;
  TTdbNamedDefList<TTdbTypeDef> FTypeDefs;
};

}  // namespace lyravox
