#pragma once

// TTdbBTree: the classic B-tree of index files at table levels 1 to 6. Every node holds
// fixed-size items (a child page number, then the key); the root is always page 1 and
// page 0 holds the tree header behind the owner's own bytes.
//
// Two on-disk families share the code: versions 4 to 6 (32-bit page numbers, a 24-byte
// header at Offset) and versions 1 to 3 (16-bit page numbers, a 14-byte header, the
// free-page head in the last word of page 0, kept by version 3 only).
//
// Nothing read from the file is trusted. Open checks the header against the file, and
// every node read on the way checks its item count and the child it leads to, so a
// damaged file raises ETdbTreeDamaged instead of reading out of bounds or looping.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/index/tree_base.h"

namespace lyravox {

class TTdbStoragePageSite;

// An item as the tree moves it around: the child page it leads to, then the key.
struct TTdbBTreeItem {
  int32_t p = 0;
  std::vector<uint8_t> Key;
};

class TTdbBTree : public TTdbTreeBase {
public:
  // Deepest tree a path can hold.
  static constexpr int32_t kMaxHeight = 30;

  // The storage stays the caller's and must outlive the tree. Offset is where the tree
  // header lies in page 0 (after the owner's tag). Versions outside 1..6 are refused
  // with ETdbTreeDamaged, as they can only come from a file.
  TTdbBTree(TTdbClientStorage& storage, uint16_t version, uint16_t offset, TVglFun compareFunc);
  ~TTdbBTree() override;

  // Same version, offset, comparison and key size on another storage; closed.
  static std::unique_ptr<TTdbBTree> CreateCopy(const TTdbBTree& bTree, TTdbClientStorage& storage);

  // The largest page a tree of this version may have.
  static int32_t GetMaxPageSize(uint16_t version);
  // The page-size rule for a new index file of this level, largest item and expected
  // item count (also used for B+ tree index files).
  static int32_t CalcPageSizeFor(uint16_t version, int32_t maxKeySize, int64_t capacity);
  // Items a tree of this version can address with pageCapacity items per node.
  static int64_t CalcCapacityFor(uint16_t version, int64_t pageCapacity);
  // The sequence number guessed from the root of a large tree: nodePageCount × 1.5 ×
  // order × rootAnswer ÷ rootCount, rounded half to even, plus one.
  static int32_t EstimateSequenceNo(int64_t nodePageCount, int32_t order, int32_t rootAnswer, int32_t rootCount);

  // --- TTdbTreeBase ------------------------------------------------------------------------
  uint16_t Version() const override { return FVersion; }
  int32_t Height() const override;
  // The upper bound MaxItemCount: the index file keeps the real count.
  int64_t ItemCount() const override { return MaxItemCount(); }
  uint16_t Offset() const override { return FOffset; }
  uint16_t HeaderSize() const override;
  int64_t Size() const override;
  int32_t PageSize() const override { return FPageSize; }

  int32_t CalcPageSize(uint16_t version, int32_t maxKeySize, int64_t capacity) const override;
  int64_t CalcCapacity() const override;
  std::unique_ptr<TTdbTreeBase> Clone(TTdbClientStorage& storage) const override;

  // An unusable page size or a key too large for two items per node sets TreeError 98
  // and leaves the tree closed.
  void New(int32_t pageSize, const void* compareParam) override;
  void Open(const void* compareParam) override;
  void Preload() override;
  void Flush() override;
  void Undo() override;
  void Update() override;
  void UpdateDir() override;
  void Close() override;

  void Check(int64_t& itemCount, int64_t& wrongSortCount) override;

  // A tree that never had a root (height 0) answers -1 to Find, FindNext and FindPrev.
  int16_t FindFirst(std::span<uint8_t> item, uint16_t* itemSize = nullptr) override;
  int16_t FindLast(std::span<uint8_t> item, uint16_t* itemSize = nullptr) override;
  int16_t FindNext(std::span<const uint8_t> item, std::span<uint8_t> succItem, uint16_t* succSize = nullptr) override;
  int16_t FindPrev(std::span<const uint8_t> item, std::span<uint8_t> prevItem, uint16_t* prevSize = nullptr) override;
  int16_t Find(std::span<const uint8_t> item, std::span<uint8_t> foundItem, uint16_t* foundSize = nullptr) override;
  // Up to 1000 node pages one more than the count of stored items before `item` (for an
  // absent item the place it would take); above, EstimateSequenceNo from the root.
  int32_t CalcItemSequenceNo(std::span<const uint8_t> item) override;
  // Stores the first KeySize bytes of item.
  bool Insert(std::span<const uint8_t> item) override;
  bool Delete(std::span<const uint8_t> item) override;
  void Clear() override;
  void BulkInsert() override {}

  // --- own operations ----------------------------------------------------------------------
  // The key size of the items, before New.
  void SetItemSize(uint16_t itemSize);
  // Bytes of page 0 just behind the tree header, for the owner's definition.
  void ReadUserData(int32_t offset, std::span<uint8_t> data);
  void WriteUserData(int32_t offset, std::span<const uint8_t> data);

  bool IsOpen() const;
  int32_t Order() const { return FOrder; }
  int32_t PageCapacity() const { return FPageCapacity; }
  uint16_t KeySize() const { return FKeySize; }
  // Storage page count × page capacity.
  int64_t MaxItemCount() const;
  // 0, or the last internal error: 1 node search, 2 page load or short file, 3 flush,
  // 98 unusable geometry at New.
  int16_t TreeError() const { return FTreeError; }
  // Node pages in use (freed ones included), without the header page.
  int64_t NodePageCount() const;

private:
  struct TPathEntry {
    int32_t PageNo = 0;
    std::unique_ptr<TTdbStoragePageSite> Site;
  };

  // Geometry of the version family; the header itself is read by LoadHeader.
  void SetLayout();
  void LoadHeader();
  void RequireOpen() const;
  [[noreturn]] void Damaged(std::u16string_view detail) const;
  std::u16string StorageName() const;

  // Header fields, read and checked at every use.
  int32_t ReadHeight() const;
  void WriteHeight(int32_t height);
  void WriteNodePageCount(int64_t count);
  int32_t FreeHead() const;
  void WriteFreeHead(int32_t pageNo);
  int64_t NodePageLimit() const;

  // Nodes.
  TTdbStoragePageSite& Site(int32_t level) { return *FPath[static_cast<size_t>(level)].Site; }
  void LoadNode(int32_t level, int32_t pageNo);
  int32_t ItemPos(int32_t index) const { return FDataOffset + (index - 1) * FItemSize; }
  int32_t Count(TTdbStoragePageSite& site) const;
  void SetCount(TTdbStoragePageSite& site, int32_t count);
  int32_t RawChild(TTdbStoragePageSite& site, int32_t index) const;
  void SetChild(TTdbStoragePageSite& site, int32_t index, int32_t pageNo);
  // The child at index (0 = leftmost), checked to be a node page.
  int32_t Child(TTdbStoragePageSite& site, int32_t index) const;
  std::span<const uint8_t> KeyAt(TTdbStoragePageSite& site, int32_t index) const;
  void ReadItem(TTdbStoragePageSite& site, int32_t index, TTdbBTreeItem& item) const;
  void WriteItem(TTdbStoragePageSite& site, int32_t index, const TTdbBTreeItem& item);
  void WriteKey(TTdbStoragePageSite& site, int32_t index, std::span<const uint8_t> key);
  void InsertItemAt(TTdbStoragePageSite& site, int32_t index, const TTdbBTreeItem& item);
  void RemoveItemAt(TTdbStoragePageSite& site, int32_t index);
  void CopyItems(TTdbStoragePageSite& from, int32_t fromIndex, TTdbStoragePageSite& to, int32_t toIndex, int32_t count);
  void InitNode(TTdbStoragePageSite& site, int32_t leftmostChild);

  bool IsLess(std::span<const uint8_t> x, std::span<const uint8_t> y);
  // Answers the position: found at m, or the count of items before key.
  int32_t SearchNode(TTdbStoragePageSite& site, std::span<const uint8_t> key, bool& found);
  // From the root towards key; FLevel and FPosition tell where it ended.
  bool Descend(std::span<const uint8_t> key);
  // From the child at index of the node at level down to a leaf along the leftmost or
  // rightmost children; answers the leaf's level.
  int32_t DescendToLeaf(int32_t level, int32_t index, bool leftmost);
  void RequireLeaf(TTdbStoragePageSite& site) const;
  int16_t CopyOut(TTdbStoragePageSite& site, int32_t index, std::span<uint8_t> out, uint16_t* size);

  // Free pages.
  int32_t AllocatePage();
  void FreePage(TTdbStoragePageSite& site);
  // Raises 171 unless count new pages can be had.
  void RequirePages(int32_t count);

  // Walks (bounded by the node page count: a page met twice is damage).
  void CheckNode(int32_t level, int32_t pageNo, int32_t height, int64_t& budget, bool& hasPrevious, int64_t& itemCount,
                 int64_t& wrongSortCount);
  int64_t SubtreeCount(int32_t level, int32_t pageNo, int32_t height, int64_t& budget);
  int64_t CountBefore(int32_t level, int32_t pageNo, int32_t height, std::span<const uint8_t> key, int64_t& budget);
  void Spend(int64_t& budget) const;

  TTdbClientStorage& FStorage;
  uint16_t FOffset;
  uint16_t FHeightOffset = 0;
  uint16_t FPageCountOffset = 0;
  uint16_t FNextPageOffset = 0;
  int32_t FPageSize = 0;
  uint16_t FKeySize = 0;
  uint16_t FItemSize = 0;
  int16_t FOrder = 0;
  uint16_t FPageCapacity = 0;
  uint16_t FVersion;
  int16_t FTreeError = 0;
  std::unique_ptr<TTdbStoragePageSite> FHeaderPage;
  int32_t FItemCountOffset = 0;
  int32_t FDataOffset = 0;
  // Bytes of a child page number in a node.
  int32_t FPointerSize = 0;
  bool FUnique = false;
  TTdbBTreeItem u, v, w;
  TVglFun Less;
  const void* FCompareParam = nullptr;
  std::array<TPathEntry, kMaxHeight + 1> FPath;
  // Where the last descent ended.
  int32_t FLevel = 0;
  int32_t FPosition = 0;
};

}  // namespace lyravox
