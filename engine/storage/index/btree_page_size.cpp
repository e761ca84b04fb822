// How large the pages of a new index file are, and what a B-tree of a page size can
// address. The rule is fixed by the files already written: it must give the same size
// for the same definition and expected item count every time.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "storage/index/btree.h"

namespace lyravox {

namespace {

constexpr int64_t kSmallTreeItemsPerSlot = 65535;
constexpr int64_t kLargeTreeCapacity = std::numeric_limits<int32_t>::max();

bool IsSmallVersion(uint16_t version) { return version < 4; }

}  // namespace

int32_t TTdbBTree::GetMaxPageSize(uint16_t version) { return IsSmallVersion(version) ? 16384 : 16777216; }

int64_t TTdbBTree::CalcCapacityFor(uint16_t version, int64_t pageCapacity) {
  if (pageCapacity <= 0) return 0;
  // Neither product can overflow: a page holds far fewer than 2^31 items.
  if (IsSmallVersion(version)) return pageCapacity * kSmallTreeItemsPerSlot;
  return std::min(pageCapacity * kLargeTreeCapacity, kLargeTreeCapacity);
}

int32_t TTdbBTree::CalcPageSizeFor(uint16_t version, int32_t maxKeySize, int64_t capacity) {
  const bool small = IsSmallVersion(version);
  // A negative size cannot come from a definition; taken as an empty key it still
  // gives a page that holds the child pointers.
  const int64_t itemSize = int64_t{std::max(maxKeySize, 0)} + (small ? 2 : 4);
  const int64_t maxPageSize = GetMaxPageSize(version);
  const int64_t itemsStart = small ? 4 : 6;
  int64_t size = 4096;
  // Every loop stops at the largest page: a key that does not fit even there is New's
  // to refuse, not a reason to double without end.
  while (size < itemSize + 8 && size * 2 <= maxPageSize) size *= 2;
  while (size / itemSize + 1 < 40 && size * 2 <= maxPageSize) size *= 2;
  // capacity(size) < 2 × capacity, halved on the left so that no huge capacity
  // overflows.
  const auto tooSmall = [&](int64_t pageSize) {
    const int64_t reach = CalcCapacityFor(version, std::max<int64_t>(pageSize - itemsStart, 0) / itemSize);
    return reach / 2 < capacity;
  };
  while (tooSmall(size) && size * 2 <= maxPageSize) size *= 2;
  return static_cast<int32_t>(size);
}

}  // namespace lyravox
