#pragma once

// TTdbRowList: the rows of a query result, in result order. A row is the record numbers
// of its source records, one per relation of the query (0 or less: no record there, the
// empty side of an outer join). Rows are numbered from 0 here; a result numbers its
// records from 1.
//
// The rows lie one after the other in one block, so reading a row at any position costs
// the same and a row costs four bytes per relation.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace lyravox {

class TTdbRowList {
public:
  // Rows of `width` record numbers each.
  explicit TTdbRowList(int32_t width = 1);

  int32_t Width() const noexcept { return FWidth; }
  // Empties the list and gives rows another width.
  void Reset(int32_t width);
  int32_t Count() const noexcept { return FWidth == 0 ? 0 : static_cast<int32_t>(FItems.size() / FWidth); }
  bool Empty() const noexcept { return FItems.empty(); }

  std::span<int32_t> Row(int32_t position) noexcept {
    return {FItems.data() + static_cast<size_t>(position) * FWidth, static_cast<size_t>(FWidth)};
  }
  std::span<const int32_t> Row(int32_t position) const noexcept {
    return {FItems.data() + static_cast<size_t>(position) * FWidth, static_cast<size_t>(FWidth)};
  }
  // The record number the row holds for the relation at column (0-based).
  int32_t RecordNo(int32_t position, int32_t column) const noexcept {
    return FItems[static_cast<size_t>(position) * FWidth + column];
  }

  // Appends a copy of the row (Width() record numbers).
  void Append(std::span<const int32_t> row);
  void Erase(int32_t position);
  void Clear() noexcept { FItems.clear(); }
  void Reserve(int32_t rows) { FItems.reserve(static_cast<size_t>(rows) * FWidth); }
  // Orders the rows by `less`; rows it cannot tell apart keep their order.
  void Sort(const std::function<bool(std::span<const int32_t>, std::span<const int32_t>)>& less);

private:
  int32_t FWidth;
  std::vector<int32_t> FItems;
};

}  // namespace lyravox
