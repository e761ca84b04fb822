#pragma once

// TTdbColumnDefs: the columns of a table in record order. It owns the definitions and
// lays them out: the first column at 0, every further one directly after the previous
// one, with no alignment; the record size is where the last column ends.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "tables/definitions/column_def.h"

namespace lyravox {

class TTdbColumnDefs {
public:
  TTdbColumnDefs() = default;
  TTdbColumnDefs(TTdbColumnDefs&&) noexcept = default;
  TTdbColumnDefs& operator=(TTdbColumnDefs&&) noexcept = default;

  // Deep copies of every definition.
  TTdbColumnDefs Clone() const;

  int32_t Count() const noexcept { return static_cast<int32_t>(FColumns.size()); }
  int32_t RecordSize() const noexcept;

  // Appends and lays out the new column.
  void Add(std::unique_ptr<TTdbColumnDef> columnDef);
  // Through CreateColumnDef; error 117 ("Data type") for a code that is no column type.
  TTdbColumnDef& Add(std::u16string name, const TTdbDataType& dataType,
                     TdbColumnOptions options);
  void Replace(int32_t index, std::unique_ptr<TTdbColumnDef> columnDef);
  // Lays out every column again, after a definition changed its size.
  void ColumnDefChanged() noexcept { CalcPositions(0); }
  // Removes without laying out again: callers follow with ColumnDefChanged.
  void Delete(int32_t index);
  void Clear() noexcept { FColumns.clear(); }

  // 0-based index of the column of that name (matched like identifiers), or -1.
  int32_t Find(std::u16string_view name) const noexcept;
  // The first column of the code, or nullptr.
  TTdbColumnDef* FindFirst(TdbColumnType columnType) const noexcept;
  // 0-based; std::out_of_range beyond the list. Inline: every value read asks.
  TTdbColumnDef& GetColumnDef(int32_t index) const {
    CheckIndex(index);
    return *FColumns[static_cast<size_t>(index)];
  }

private:
  void CheckIndex(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= FColumns.size()) [[unlikely]] RaiseOutOfRange();
  }
  [[noreturn]] static void RaiseOutOfRange();
  void CalcPositions(size_t from) noexcept;

  std::vector<std::unique_ptr<TTdbColumnDef>> FColumns;
};

}  // namespace lyravox
