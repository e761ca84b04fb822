/*
 * Keeps rows of a fixed number of record numbers in one flat vector, where row p fills entries
 * p*width to p*width+width-1. Append, Erase and Sort all work on whole slices of that width.
 */
#include "sql/results/row_list.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace lyravox {

TTdbRowList::TTdbRowList(int32_t width) { Reset(width); }

void TTdbRowList::Reset(int32_t width) {
  // Width stays at least 1, so every row slice has entries.
  if (width < 1) throw std::invalid_argument("A row holds at least one record number");
  FWidth = width;
  FItems.clear();
}

void TTdbRowList::Append(std::span<const int32_t> row) {
  if (row.size() != static_cast<size_t>(FWidth)) throw std::invalid_argument("A row of another width");
  FItems.insert(FItems.end(), row.begin(), row.end());
}

void TTdbRowList::Erase(int32_t position) {
  if (position < 0 || position >= Count()) throw std::out_of_range("No row at that position");
  // With width 3, erasing position 2 removes entries 6 to 8, and the rows after it move down one
  // position.
  const auto first = FItems.begin() + static_cast<ptrdiff_t>(position) * FWidth;
  FItems.erase(first, first + FWidth);
}

void TTdbRowList::Sort(const std::function<bool(std::span<const int32_t>, std::span<const int32_t>)>& less) {
  // Sorts row positions rather than rows, since rows are slices of one vector; stable_sort keeps
  // tied rows in their order.
  std::vector<int32_t> order(static_cast<size_t>(Count()));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) { return less(Row(x), Row(y)); });
  // Rows are copied into a new vector in sorted order, then swapped in, because Row still reads
  // the old vector during the copy.
  std::vector<int32_t> sorted;
  sorted.reserve(FItems.size());
  for (const int32_t position : order) {
    const std::span<const int32_t> row = Row(position);
    sorted.insert(sorted.end(), row.begin(), row.end());
  }
  FItems = std::move(sorted);
}

}  // namespace lyravox
