#pragma once

// TTdbCandidateKeyDef: a unique or primary key of a table, its columns by name and the
// definition of the index that enforces it.

#include <memory>
#include <string>
#include <string_view>

#include "tables/definitions/name_list.h"
#include "tables/definitions/named_def.h"
#include "tables/definitions/sort_def.h"

namespace lyravox {

// A key as the call interface hands it out: fixed-size texts.
struct TTdbKeySpec {
  static constexpr size_t kNameLength = 40;
  static constexpr size_t kFieldsLength = 255;

  bool IsPrimaryKey = false;
  std::u16string Name;
  // The column names as one comma text.
  std::u16string Fields;
};

class TTdbCandidateKeyDef : public TTdbNamedDef {
public:
  TTdbCandidateKeyDef(std::u16string name, bool isPrimary);
  // A deep copy (the index definition is copied).
  TTdbCandidateKeyDef(const TTdbCandidateKeyDef& other);

  std::unique_ptr<TTdbNamedDef> Clone() const override;

  bool IsPrimaryKey() const noexcept { return FIsPrimary; }
  const TTdbNameList& ColumnNames() const noexcept { return FColumnNames; }
  void AddColumnName(std::u16string name) { FColumnNames.push_back(std::move(name)); }
  // 0-based; std::out_of_range beyond the list.
  const std::u16string& GetColumnName(int32_t index) const;
  // The names joined by ",", each without a leading "$".
  std::u16string ColumnNamesStr() const;
  // Each name as "${name}", joined by ",".
  std::u16string ColumnNamesTdb() const;
  // Texts cut to the record's sizes (never inside a surrogate pair).
  void GetKeySpec(TTdbKeySpec& keySpec) const;

  // The index that enforces the key, or nullptr before it is known.
  const TTdbSortDef* IndexDef() const noexcept { return FIndexDef.get(); }
  void SetIndexDef(std::unique_ptr<TTdbSortDef> indexDef) noexcept {
    FIndexDef = std::move(indexDef);
  }

private:
  bool FIsPrimary;
  TTdbNameList FColumnNames;
  std::unique_ptr<TTdbSortDef> FIndexDef;
};

}  // namespace lyravox
