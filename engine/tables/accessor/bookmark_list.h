#pragma once

// TTdbBookmarkList: a list of record numbers in an order of their own, the result of a
// search or a filter. A removed entry becomes a hole (0) that stays until the list is
// compressed, so that positions in the list stay put while it is walked; holes at the
// end go at once. The list doubles its room whenever it is full.

#include <cstdint>
#include <span>
#include <vector>

namespace lyravox {

class TTdbBookmarkList {
public:
  static constexpr int32_t kInitialCapacity = 1024;

  explicit TTdbBookmarkList(int32_t capacity = kInitialCapacity);

  // Live entries.
  int32_t Count() const noexcept { return FCount; }
  // Used slots, holes included.
  int32_t Size() const noexcept { return FSize; }
  int32_t Capacity() const noexcept { return FCapacity; }
  void SetCapacity(int32_t capacity);

  void Clear() noexcept;
  void Append(int32_t recordNo);
  // index is a slot from 0 to Size().
  void InsertAt(int32_t index, int32_t recordNo);
  // Whether the record was listed.
  bool Delete(int32_t recordNo);
  void DeleteAt(int32_t index);
  // Removes the record when listed, else appends it.
  void Flip(int32_t recordNo);
  // The slot of the record, or -1.
  int32_t Find(int32_t recordNo) const noexcept;
  // The 0-based position of the record among the live entries, or -1.
  int32_t FindSequence(int32_t recordNo) const noexcept;
  // Slots of live entries; -1 when there is none.
  int32_t FindFirst() const noexcept;
  int32_t FindLast() const noexcept;
  int32_t FindNext(int32_t index) const noexcept;
  int32_t FindPrev(int32_t index) const noexcept;
  int32_t GetItem(int32_t index) const;
  void SetItem(int32_t index, int32_t recordNo);
  // Removes the holes (and entries below 1), keeping the order.
  void Compress();
  // Compresses and gives back the room beyond the entries.
  void Shrink();
  // Compresses and orders the entries ascending.
  void Sort();
  void CopyFrom(const TTdbBookmarkList& other);
  // The records whose bit is set, ascending; and the entries whose bit is set.
  void CopyFromBitArray(const std::vector<bool>& bits);
  void IntersectWithBitArray(const std::vector<bool>& bits);
  // The live entries, packed.
  std::vector<int32_t> WriteTo() const;

private:
  void Grow();
  void TrimTail() noexcept;

  int32_t FCount = 0;
  int32_t FSize = 0;
  // The room is taken when the first entry arrives: most lists of an accessor stay
  // empty, and a table opened for every statement should not clear room it never uses.
  int32_t FCapacity;
  std::vector<int32_t> FData;
};

}  // namespace lyravox
