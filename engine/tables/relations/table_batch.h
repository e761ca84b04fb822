#pragma once

// TTdbTableBatch: a batch of changes of a base table (TTdbBaseTable::BeginBatch) that
// ends with its scope. Unless committed, everything the batch did is thrown away.

#include <cstdint>

#include "tables/relations/base_table.h"

namespace lyravox {

class TTdbTableBatch {
public:
  // Begins the batch; Began() tells whether it did (the error is recorded).
  explicit TTdbTableBatch(TTdbBaseTable& table) : FTable(table), FBegun(table.BeginBatch()) {}
  ~TTdbTableBatch() {
    if (FBegun == 0 && !FEnded) FTable.EndBatch(false);
  }
  TTdbTableBatch(const TTdbTableBatch&) = delete;
  TTdbTableBatch& operator=(const TTdbTableBatch&) = delete;

  // 0, or the negated error of BeginBatch.
  int16_t Began() const noexcept { return FBegun; }
  // Writes the batch's changes out: 0, or the negated error (and nothing of it stays).
  int16_t Commit() {
    if (FBegun < 0 || FEnded) return FBegun;
    FEnded = true;
    return FTable.EndBatch(true);
  }

private:
  TTdbBaseTable& FTable;
  int16_t FBegun;
  bool FEnded = false;
};

}  // namespace lyravox
