#pragma once

// TTdbTreeBase: the search tree behind an index file, over opaque byte items ordered by
// the owner's comparison. Two organisations implement it: TTdbBTree (fixed-size items
// in every node, table levels 1 to 6) and TTdbBPlusTree (variable-size items on slotted
// pages, level 6).
//
// Pages are read and written only through a TTdbClientStorage of the page cache, so an
// index file may be a member of a single-file container and may be enciphered.
//
// Search results: 0 = an item was found and copied to the output buffer; 1 = there is
// no such item; -1 = the item given to FindNext or FindPrev is not stored (and, for the
// B-tree, Find on an empty tree). A copy never goes beyond the output buffer: a stored
// item larger than the buffer raises ETdbTreeDamaged. Input and output may be the same
// buffer.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace lyravox {

class TTdbClientStorage;

// Whether item x sorts strictly before item y. `param` is the comparison parameter
// given to New or Open; the function may set `equal` (the B-tree keeps it). Two items
// are equal when neither is before the other. It must answer the same for the same
// pair every time.
using TVglFun = std::function<bool(std::span<const uint8_t> x, std::span<const uint8_t> y,
                                   const void* param, bool& equal)>;

inline constexpr int16_t kTdbTreeFound = 0;
inline constexpr int16_t kTdbTreeNone = 1;
inline constexpr int16_t kTdbTreeNotStored = -1;

class TTdbTreeBase {
public:
  virtual ~TTdbTreeBase() = default;
  TTdbTreeBase(const TTdbTreeBase&) = delete;
  TTdbTreeBase& operator=(const TTdbTreeBase&) = delete;

  virtual uint16_t Version() const = 0;
  // Levels; 0 = empty.
  virtual int32_t Height() const = 0;
  virtual int64_t ItemCount() const = 0;
  // Where the tree header lies in page 0, and its size.
  virtual uint16_t Offset() const = 0;
  virtual uint16_t HeaderSize() const = 0;
  // File size in bytes.
  virtual int64_t Size() const = 0;
  virtual int32_t PageSize() const = 0;

  // Page size for a new tree of this kind.
  virtual int32_t CalcPageSize(uint16_t version, int32_t maxKeySize, int64_t capacity) const = 0;
  // Largest item count the tree can hold.
  virtual int64_t CalcCapacity() const = 0;
  // A tree object of the same kind on another storage (closed, no state).
  virtual std::unique_ptr<TTdbTreeBase> Clone(TTdbClientStorage& storage) const = 0;

  // Initialises an empty tree in an empty storage, and attaches to an existing one.
  virtual void New(int32_t pageSize, const void* compareParam) = 0;
  virtual void Open(const void* compareParam) = 0;
  // Reads every page into the cache; changes nothing.
  virtual void Preload() = 0;
  // Writes the dirty pages and fixes the file length.
  virtual void Flush() = 0;
  // Throws unflushed changes away.
  virtual void Undo() = 0;
  // Forgets cached pages after another process changed the file.
  virtual void Update() = 0;
  virtual void UpdateDir() = 0;
  virtual void Close() = 0;

  // Counts the items, and the neighbouring pairs that are not strictly ascending.
  virtual void Check(int64_t& itemCount, int64_t& wrongSortCount) = 0;

  virtual int16_t FindFirst(std::span<uint8_t> item, uint16_t* itemSize = nullptr) = 0;
  virtual int16_t FindLast(std::span<uint8_t> item, uint16_t* itemSize = nullptr) = 0;
  // The successor / predecessor of a stored item.
  virtual int16_t FindNext(std::span<const uint8_t> item, std::span<uint8_t> succItem,
                           uint16_t* succSize = nullptr) = 0;
  virtual int16_t FindPrev(std::span<const uint8_t> item, std::span<uint8_t> prevItem,
                           uint16_t* prevSize = nullptr) = 0;
  // The first stored item that is not below `item`.
  virtual int16_t Find(std::span<const uint8_t> item, std::span<uint8_t> foundItem,
                       uint16_t* foundSize = nullptr) = 0;
  // 1-based position of the item in sort order; 0 for an empty tree.
  virtual int32_t CalcItemSequenceNo(std::span<const uint8_t> item) = 0;
  // Answers whether the tree changed: the B-tree ignores an item equal to a stored one.
  virtual bool Insert(std::span<const uint8_t> item) = 0;
  // Removes the stored item equal to `item`; false when there is none.
  virtual bool Delete(std::span<const uint8_t> item) = 0;
  virtual void Clear() = 0;
  // Does nothing in both trees; the index file inserts item by item.
  virtual void BulkInsert() = 0;
  // The items inserted between BeginRun and EndRun come from one writer that holds the
  // file for the whole run, so the tree may trust what it checked once in the run.
  virtual void BeginRun() {}
  virtual void EndRun() {}

protected:
  TTdbTreeBase() = default;
};

}  // namespace lyravox
