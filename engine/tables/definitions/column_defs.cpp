/*
 * Owns an ordered list of column definitions and keeps their record positions packed back to back.
 * Add and Replace lay out from the changed column onward, while Delete leaves the positions stale
 * until ColumnDefChanged runs. Positions are written through friend access to each definition's
 * FPosition.
 */
#include "tables/definitions/column_defs.h"

#include <stdexcept>

#include "tables/definitions/named_def.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

TTdbColumnDefs TTdbColumnDefs::Clone() const {
  TTdbColumnDefs copy;
  copy.FColumns.reserve(FColumns.size());
  // Each definition is copied through its virtual Clone, so subclass data and the stored positions
  // survive the copy.
  for (const auto& column : FColumns) copy.FColumns.push_back(column->Clone());
  return copy;
}

int32_t TTdbColumnDefs::RecordSize() const noexcept {
  if (FColumns.empty()) return 0;
  const TTdbColumnDef& last = *FColumns.back();
  // Worked: columns of sizes 4, 257 and 8 sit at 0, 4 and 261, so the record size is 261+8 = 269;
  // an empty list gives 0.
  return last.Position() + last.Size();
}

void TTdbColumnDefs::Add(std::unique_ptr<TTdbColumnDef> columnDef) {
  if (!columnDef) throw std::invalid_argument("TTdbColumnDefs::Add: no definition");
  FColumns.push_back(std::move(columnDef));
  CalcPositions(FColumns.size() - 1);
}

TTdbColumnDef& TTdbColumnDefs::Add(std::u16string name, const TTdbDataType& dataType,
                                   TdbColumnOptions options) {
  std::unique_ptr<TTdbColumnDef> columnDef =
      TTdbColumnDef::CreateColumnDef(name, dataType, options);
  if (!columnDef) {
    throw ETdbEngine(kTdbErrorFeatureNotSupported,
                     {TdbFormatArg(std::move(name)), TdbFormatArg(u"Data type")});
  }
  // The reference is taken before the move; moving the unique_ptr keeps the object's address, so
  // the reference still points at the stored column.
  TTdbColumnDef& added = *columnDef;
  Add(std::move(columnDef));
  return added;
}

void TTdbColumnDefs::Replace(int32_t index, std::unique_ptr<TTdbColumnDef> columnDef) {
  CheckIndex(index);
  if (!columnDef) throw std::invalid_argument("TTdbColumnDefs::Replace: no definition");
  FColumns[static_cast<size_t>(index)] = std::move(columnDef);
  // Layout restarts at the replaced column because the new definition may have a different size.
  CalcPositions(static_cast<size_t>(index));
}

void TTdbColumnDefs::Delete(int32_t index) {
  CheckIndex(index);
  FColumns.erase(FColumns.begin() + index);
}

int32_t TTdbColumnDefs::Find(std::u16string_view name) const noexcept {
  for (size_t i = 0; i < FColumns.size(); ++i) {
    if (TdbSameName(FColumns[i]->Name(), name)) return static_cast<int32_t>(i);
  }
  return -1;
}

TTdbColumnDef* TTdbColumnDefs::FindFirst(TdbColumnType columnType) const noexcept {
  for (const auto& column : FColumns) {
    if (column->ColumnType() == columnType) return column.get();
  }
  return nullptr;
}

void TTdbColumnDefs::RaiseOutOfRange() {
  throw std::out_of_range("TTdbColumnDefs: column index out of range");
}

void TTdbColumnDefs::CalcPositions(size_t from) noexcept {
  for (size_t i = from; i < FColumns.size(); ++i) {
    // Each position depends on the one before it, so the loop runs in order and relies on the
    // columns before from being laid out already.
    FColumns[i]->FPosition =
        i == 0 ? 0 : FColumns[i - 1]->Position() + FColumns[i - 1]->Size();
  }
}

}  // namespace lyravox
