#pragma once

// TTdbForeignKeyDef: a foreign key, columns of this table that refer to columns of a
// parent table, and what happens to the children when a parent changes or goes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tables/definitions/name_list.h"
#include "tables/definitions/named_def.h"
#include "tables/expressions/rltn_idx.h"

namespace lyravox {

enum class TTdbReferentialAction : uint8_t { traNone, traSetNull, traSetDefault, traCascade };

inline constexpr uint8_t kTdbLastReferentialAction =
    static_cast<uint8_t>(TTdbReferentialAction::traCascade);

class TTdbForeignKeyDef : public TTdbNamedDef {
public:
  explicit TTdbForeignKeyDef(std::u16string name);
  // From comma lists of column names (blanks around names dropped; "${name}" and
  // "$name" give the name).
  static std::unique_ptr<TTdbForeignKeyDef> CreateStr(std::u16string name,
                                                      std::u16string_view columnNames,
                                                      std::u16string parentTableName,
                                                      std::u16string_view parentColumnNames,
                                                      TTdbReferentialAction updateAction,
                                                      TTdbReferentialAction deleteAction);
  TTdbForeignKeyDef(const TTdbForeignKeyDef&) = default;

  std::unique_ptr<TTdbNamedDef> Clone() const override;

  const TTdbNameList& ColumnNames() const noexcept { return FColumnNames; }
  const TTdbNameList& ParentColumnNames() const noexcept { return FParentColumnNames; }
  const std::u16string& ParentTableName() const noexcept { return FParentTableName; }
  TTdbReferentialAction UpdateAction() const noexcept { return FUpdateAction; }
  TTdbReferentialAction DeleteAction() const noexcept { return FDeleteAction; }

  void AddColumnName(std::u16string name) { FColumnNames.push_back(std::move(name)); }
  void AddParentColumnName(std::u16string name) {
    FParentColumnNames.push_back(std::move(name));
  }
  // Each name as "${name}", joined by ",".
  std::u16string ColumnNamesTdb() const { return TdbBracedNames(FColumnNames); }
  std::u16string ParentColumnNamesTdb() const { return TdbBracedNames(FParentColumnNames); }
  // Replace the names by those of a comma list as CreateStr reads it.
  void SetColumnNamesTdb(std::u16string_view text);
  void SetParentColumnNamesTdb(std::u16string_view text);
  void SetParentTableName(std::u16string name) { FParentTableName = std::move(name); }
  void SetUpdateAction(TTdbReferentialAction action) noexcept { FUpdateAction = action; }
  void SetDeleteAction(TTdbReferentialAction action) noexcept { FDeleteAction = action; }
  // 0-based; std::out_of_range beyond the list.
  const std::u16string& GetColumnName(int32_t index) const;
  const std::u16string& GetParentColumnName(int32_t index) const;

  // Resolved by the table's Setup: its index over the key's columns (-1 for none), the
  // parent table's slot in the session's catalog and the parent's index over the
  // parent columns.
  int16_t ChildIndexNo() const noexcept { return FChildIndexNo; }
  TTdbRltnIdx ParentRltnIdx() const noexcept { return FParentRltnIdx; }
  int16_t ParentIndexNo() const noexcept { return FParentIndexNo; }
  void SetResolved(int16_t childIndexNo, TTdbRltnIdx parentRltnIdx,
                   int16_t parentIndexNo) noexcept {
    FChildIndexNo = childIndexNo;
    FParentRltnIdx = parentRltnIdx;
    FParentIndexNo = parentIndexNo;
  }

private:
  static TTdbNameList ReadNames(std::u16string_view text);

  TTdbNameList FColumnNames;
  std::u16string FParentTableName;
  TTdbNameList FParentColumnNames;
  TTdbReferentialAction FUpdateAction = TTdbReferentialAction::traNone;
  TTdbReferentialAction FDeleteAction = TTdbReferentialAction::traNone;
  int16_t FChildIndexNo = -1;
  TTdbRltnIdx FParentRltnIdx = 0;
  int16_t FParentIndexNo = -1;
};

}  // namespace lyravox
