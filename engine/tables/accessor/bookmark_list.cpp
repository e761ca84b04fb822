/*
 * Holds record numbers in a vector in which a removed entry becomes 0 instead of shifting later
 * entries. FSize counts the used slots, holes included, FCount the live entries, and TrimTail
 * lowers FSize past holes at the end after each removal. Grow doubles FCapacity when every slot is
 * used and allocates storage only when the first entry is added. Compress, Shrink and Sort pack
 * out the holes and renumber the slots, so slot indexes from Find or FindNext hold only until one
 * of those runs.
 */
#include "tables/accessor/bookmark_list.h"

#include <algorithm>
#include <stdexcept>

namespace lyravox {

// At least 1, so the doubling in Grow never stays at 0.
TTdbBookmarkList::TTdbBookmarkList(int32_t capacity) : FCapacity(std::max(capacity, 1)) {}

void TTdbBookmarkList::SetCapacity(int32_t capacity) {
  // Never below the used slots. Storage is resized only when it already exists; otherwise the new
  // capacity takes effect at the next Grow.
  FCapacity = std::max({capacity, FSize, 1});
  if (!FData.empty()) FData.resize(static_cast<size_t>(FCapacity), 0);
}

void TTdbBookmarkList::Clear() noexcept {
  FCount = 0;
  FSize = 0;
  std::fill(FData.begin(), FData.end(), 0);
}

// Runs before every add. It doubles the capacity when full (1024 becomes 2048) and brings storage
// up to the capacity.
void TTdbBookmarkList::Grow() {
  if (FSize == FCapacity) FCapacity *= 2;
  if (FData.size() < static_cast<size_t>(FCapacity)) FData.resize(static_cast<size_t>(FCapacity), 0);
}

// Dropping trailing holes from the size lets Append reuse those slots.
void TTdbBookmarkList::TrimTail() noexcept {
  while (FSize > 0 && FData[static_cast<size_t>(FSize - 1)] == 0) --FSize;
}

void TTdbBookmarkList::Append(int32_t recordNo) {
  // Record numbers start at 1, because 0 marks a hole.
  if (recordNo < 1) throw std::invalid_argument("bookmark");
  Grow();
  FData[static_cast<size_t>(FSize++)] = recordNo;
  ++FCount;
}

void TTdbBookmarkList::InsertAt(int32_t index, int32_t recordNo) {
  if (recordNo < 1 || index < 0 || index > FSize) throw std::invalid_argument("bookmark");
  Grow();
  // Shifts slots index to FSize-1 one place right, holes included.
  std::copy_backward(FData.begin() + index, FData.begin() + FSize, FData.begin() + FSize + 1);
  FData[static_cast<size_t>(index)] = recordNo;
  ++FSize;
  ++FCount;
}

bool TTdbBookmarkList::Delete(int32_t recordNo) {
  const int32_t index = Find(recordNo);
  if (index < 0) return false;
  DeleteAt(index);
  return true;
}

void TTdbBookmarkList::DeleteAt(int32_t index) {
  if (index < 0 || index >= FSize) throw std::out_of_range("bookmark");
  // Deleting a hole changes nothing, so FCount stays right.
  if (FData[static_cast<size_t>(index)] == 0) return;
  FData[static_cast<size_t>(index)] = 0;
  --FCount;
  TrimTail();
}

void TTdbBookmarkList::Flip(int32_t recordNo) {
  if (!Delete(recordNo)) Append(recordNo);
}

// Linear scan of the used slots; with duplicates, the first slot is returned.
int32_t TTdbBookmarkList::Find(int32_t recordNo) const noexcept {
  if (recordNo < 1) return -1;
  const auto end = FData.begin() + FSize;
  const auto found = std::find(FData.begin(), end, recordNo);
  return found == end ? -1 : static_cast<int32_t>(found - FData.begin());
}

// Counts the live entries before the slot: in slots [5, 0, 9], record 9 gives 1.
int32_t TTdbBookmarkList::FindSequence(int32_t recordNo) const noexcept {
  const int32_t index = Find(recordNo);
  if (index < 0) return -1;
  return static_cast<int32_t>(std::count_if(FData.begin(), FData.begin() + index, [](int32_t entry) { return entry != 0; }));
}

int32_t TTdbBookmarkList::FindFirst() const noexcept { return FindNext(-1); }

int32_t TTdbBookmarkList::FindLast() const noexcept { return FindPrev(FSize); }

int32_t TTdbBookmarkList::FindNext(int32_t index) const noexcept {
  // An index of -1 starts at slot 0, which is how FindFirst begins; FindLast passes FSize to
  // FindPrev.
  for (int32_t i = std::max(index + 1, 0); i < FSize; ++i) {
    if (FData[static_cast<size_t>(i)] != 0) return i;
  }
  return -1;
}

int32_t TTdbBookmarkList::FindPrev(int32_t index) const noexcept {
  for (int32_t i = std::min(index, FSize) - 1; i >= 0; --i) {
    if (FData[static_cast<size_t>(i)] != 0) return i;
  }
  return -1;
}

int32_t TTdbBookmarkList::GetItem(int32_t index) const {
  if (index < 0 || index >= FSize) throw std::out_of_range("bookmark");
  return FData[static_cast<size_t>(index)];
}

void TTdbBookmarkList::SetItem(int32_t index, int32_t recordNo) {
  if (index < 0 || index >= FSize || recordNo < 0) throw std::out_of_range("bookmark");
  int32_t& entry = FData[static_cast<size_t>(index)];
  // 0 makes a hole. The count moves by the change in liveness: filling a hole adds 1, clearing a
  // live entry subtracts 1.
  FCount += (recordNo != 0) - (entry != 0);
  entry = recordNo;
  TrimTail();
}

void TTdbBookmarkList::Compress() {
  // remove_if keeps the order, and the vacated tail is zeroed so slots beyond FSize stay holes for
  // later use.
  const auto end = std::remove_if(FData.begin(), FData.begin() + FSize, [](int32_t entry) { return entry < 1; });
  std::fill(end, FData.begin() + FSize, 0);
  FSize = static_cast<int32_t>(end - FData.begin());
  FCount = FSize;
}

void TTdbBookmarkList::Shrink() {
  Compress();
  FCapacity = std::max(FSize, 1);
  FData.resize(static_cast<size_t>(FCapacity));
  FData.shrink_to_fit();
}

void TTdbBookmarkList::Sort() {
  Compress();
  // Only the packed live entries are sorted.
  std::sort(FData.begin(), FData.begin() + FSize);
}

void TTdbBookmarkList::CopyFrom(const TTdbBookmarkList& other) {
  FData = other.FData;
  FCapacity = other.FCapacity;
  FSize = other.FSize;
  FCount = other.FCount;
}

void TTdbBookmarkList::CopyFromBitArray(const std::vector<bool>& bits) {
  Clear();
  // Bit 0 is skipped because record numbers start at 1.
  for (size_t recordNo = 1; recordNo < bits.size(); ++recordNo) {
    if (bits[recordNo]) Append(static_cast<int32_t>(recordNo));
  }
}

void TTdbBookmarkList::IntersectWithBitArray(const std::vector<bool>& bits) {
  for (int32_t index = 0; index < FSize; ++index) {
    const int32_t entry = FData[static_cast<size_t>(index)];
    // An entry beyond the end of the array counts as unset and becomes a hole.
    if (entry != 0 && (static_cast<size_t>(entry) >= bits.size() || !bits[static_cast<size_t>(entry)])) {
      FData[static_cast<size_t>(index)] = 0;
      --FCount;
    }
  }
  TrimTail();
}

std::vector<int32_t> TTdbBookmarkList::WriteTo() const {
  std::vector<int32_t> entries;
  entries.reserve(static_cast<size_t>(FCount));
  for (int32_t index = 0; index < FSize; ++index) {
    if (FData[static_cast<size_t>(index)] != 0) entries.push_back(FData[static_cast<size_t>(index)]);
  }
  return entries;
}

}  // namespace lyravox
