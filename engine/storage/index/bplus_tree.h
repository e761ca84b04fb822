#pragma once

// TTdbBPlusTree: a B+ tree on slotted pages. Leaves hold the items, of any length up to
// page size - 12, in order; inner pages hold copies of separator items. Two owners use
// it: level-6 index files with variable-size keys, and the B+ tree table file, whose
// records are the items.
//
// Page 0 (and, for an owner with a larger header, the pages after it) belongs to the
// owner; the tree keeps its 22-byte header at Offset in page 0:
//
//   +0  page count: pages in the file, the owner's header pages included
//   +4  height (16 bits), 0 = empty
//   +6  root page; not read while the height is 0
//   +10 head of the list of given-back pages, 0 = none
//   +14 page size
//   +18 item count (signed)
//
// Items equal to stored ones are kept, after them. A separator may therefore equal
// items on both sides of it; every search that must find the first of equal items
// descends to the left of such separators, so equal items split over leaves are all
// reachable.
//
// Nothing read from the file is trusted: the header is checked against the file when
// the tree is opened, every page number before it is followed, and every count and end
// offset before it is used; walks stop after as many pages as the file holds. A damaged
// file raises ETdbTreeDamaged.
//
// A walk goes on from where the last answer came from: given the item the tree answered
// last, FindNext and FindPrev step on from its place in the leaf instead of searching
// for it again, and Insert stores into the leaf the path already shows when the path's
// separators lead there. Other clients of the file may change its pages between two
// calls, so the path is trusted only after it is seen to hold again: the root is still
// the header's, each page of it still holds the next one as the child it was reached
// through, and for a walk the leaf still holds exactly the given bytes at that place.
// Anything else, and any change made through this tree, sends the call to the full
// search.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/index/tree_base.h"

namespace lyravox {

class TTdbBPlusPage;
class TTdbBPlusInnerPage;
class TTdbBPlusLeafPage;
class TTdbStoragePageSite;

class TTdbBPlusTree : public TTdbTreeBase {
public:
  static constexpr uint16_t kHeaderSize = 22;
  static constexpr int32_t kMaxHeight = 30;
  // Page sizes the tree accepts: end offsets are 16 bits wide.
  static constexpr int32_t kMinPageSize = 256;
  static constexpr int32_t kMaxPageSize = 65536;
  // An empty leaf takes an item this much smaller than the page (links, count, slot);
  // an inner page takes a separator of that size next to its child.
  static constexpr int32_t kPageOverhead = 12;

  // The storage stays the caller's and must outlive the tree. Version is not used.
  // headerPages is how many pages at the start of the file hold the owner's header: the
  // tree neither allocates nor writes them, apart from its own header at Offset in
  // page 0, and an empty tree's file is that many pages long.
  TTdbBPlusTree(TTdbClientStorage& storage, uint16_t version, uint16_t offset, TVglFun compareFunction,
                int32_t headerPages = 1);
  // Offset, comparison and header pages of source, on another storage; closed.
  TTdbBPlusTree(TTdbClientStorage& storage, const TTdbBPlusTree& source);
  ~TTdbBPlusTree() override;

  // Page 0 is pinned.
  bool IsOpen() const;
  bool IsEmpty() const { return Height() == 0; }
  // The header's page count (0 while closed).
  int32_t PageCount() const;
  int32_t HeaderPages() const { return FHeaderPages; }
  // The longest item Insert takes at the tree's page size.
  int32_t MaxItemSize() const;

  // --- TTdbTreeBase ------------------------------------------------------------------------
  uint16_t Version() const override { return 6; }
  int32_t Height() const override;
  int64_t ItemCount() const override;
  uint16_t Offset() const override { return FOffset; }
  uint16_t HeaderSize() const override { return kHeaderSize; }
  int64_t Size() const override { return 0; }
  int32_t PageSize() const override;

  int32_t CalcPageSize(uint16_t version, int32_t maxKeySize, int64_t capacity) const override;
  int64_t CalcCapacity() const override;
  std::unique_ptr<TTdbTreeBase> Clone(TTdbClientStorage& storage) const override;

  // Writes an empty tree's header (the owner's bytes in the header pages stay), flushes
  // and opens. Page sizes outside 256..65536 that the page cache cannot hold, or too
  // small for the header at Offset, are refused.
  void New(int32_t pageSize, const void* compareParam) override;
  void Open(const void* compareParam) override;
  void Preload() override;
  void Flush() override;
  void Undo() override;
  void Update() override;
  void UpdateDir() override;
  void Close() override;

  void Check(int64_t& itemCount, int64_t& wrongSortCount) override;

  int16_t FindFirst(std::span<uint8_t> item, uint16_t* itemSize = nullptr) override;
  int16_t FindLast(std::span<uint8_t> item, uint16_t* itemSize = nullptr) override;
  // The next larger / smaller item: equal items are passed over.
  int16_t FindNext(std::span<const uint8_t> item, std::span<uint8_t> succItem, uint16_t* succSize = nullptr) override;
  int16_t FindPrev(std::span<const uint8_t> item, std::span<uint8_t> prevItem, uint16_t* prevSize = nullptr) override;
  int16_t Find(std::span<const uint8_t> item, std::span<uint8_t> foundItem, uint16_t* foundSize = nullptr) override;
  // Position of the first item equal to item; 0 when none is stored.
  int32_t CalcItemSequenceNo(std::span<const uint8_t> item) override;
  // Always stores the item (after equal ones) and answers true. An item longer than
  // MaxItemSize is refused with ETdbTreeError 90, a tree that cannot grow any more with
  // 171, both before anything changes.
  bool Insert(std::span<const uint8_t> item) override;
  bool Delete(std::span<const uint8_t> item) override;
  void Clear() override;
  void BulkInsert() override {}
  // Within a run each page's directory is checked once, not on every insert.
  void BeginRun() override;
  void EndRun() override;

private:
  // A position in the leaf the path shows; Found false when there is none.
  struct TLeafPosition {
    bool Found = false;
    int32_t Index = 0;
  };
  // How a full page is divided. K counts in the page's entries with the pending one
  // placed: a leaf's right half starts with entry K (its separator), an inner page
  // sends entry K up. With Progress, K divides the page's own items and the pending
  // one is placed again afterwards.
  struct TSplitPlan {
    int32_t K = 0;
    bool Progress = false;
  };

  void RequireOpen(std::u16string_view operation) const;
  [[noreturn]] void Damaged(const std::u16string& detail) const;
  [[noreturn]] void Refuse(int16_t code, const std::u16string& message) const;

  // Header fields. The checked readers raise ETdbTreeDamaged for values out of range.
  int32_t ReadHeader32(int32_t field) const;
  void WriteHeader32(int32_t field, int32_t value);
  int32_t CheckedHeight();
  int32_t CheckedPageCount();
  int32_t CheckedRoot();
  void SetHeight(int32_t height);
  // Checks the header against the file.
  void CheckHeader();
  // A page number read from the file, before it is followed.
  int32_t CheckedPageNo(int32_t pageNo, std::u16string_view what);
  // The same against a page count already read.
  int32_t CheckedPageNo(int32_t pageNo, std::u16string_view what, int32_t pageCount);

  // Page objects: FPages[level] for the levels of the path (inner above the leaf), and
  // one work object of each kind for new and sibling pages.
  std::unique_ptr<TTdbBPlusPage> MakePage(bool leaf);
  // Every page object, trusting pages checked in a run or not.
  void TrustCheckedPages(bool trust);
  void SyncPath(int32_t height);
  TTdbBPlusInnerPage& Inner(int32_t level);
  TTdbBPlusLeafPage& Leaf();
  std::unique_ptr<TTdbBPlusPage>& Work(bool leaf) { return leaf ? FWorkLeaf : FWorkInner; }
  void UnloadAll();

  // Fills the path from the root down. upper: past the items equal to key (where a new
  // item goes); else to the left of them (where the first equal one is). With
  // equalSeparator, tells whether a separator equal to key was passed going upper.
  void Descend(std::span<const uint8_t> key, bool upper, bool* equalSeparator = nullptr);
  // The path from the root to its leftmost / rightmost leaf.
  void DescendEdge(int32_t level, bool leftmost);
  // The path moves to the next / previous leaf through the parents; false at the end.
  // Each move spends one of budget, which starts at the page count: a damaged file
  // cannot make a walk go on for ever.
  bool NextLeaf(int64_t& budget);
  bool PrevLeaf(int64_t& budget);
  // The first item not below key.
  TLeafPosition LocateLower(std::span<const uint8_t> key);
  // An item equal to key.
  TLeafPosition LocateEqual(std::span<const uint8_t> key);
  // Copies item index of the path's leaf and remembers where it came from.
  int16_t Answer(int32_t index, std::span<uint8_t> item, uint16_t* itemSize);
  // Whether the path still leads from the header's root through the remembered child
  // indexes to its leaf.
  bool PathHolds();
  // Whether the remembered place still holds item at the end of such a path.
  bool HintHolds(std::span<const uint8_t> item);
  // Whether the path holds and is the one Descend(key, true) would take.
  bool PathLeadsTo(std::span<const uint8_t> key);
  void ForgetHint() { FHintValid = false; }

  int32_t AllocatePage();
  void FreePage(int32_t pageNo);
  // No page is in use any more: the file shrinks to the owner's header pages.
  void BecomeEmpty();
  void GrowRoot();
  // Stores key (followed by child on inner levels) at position in the page the path
  // shows at level, splitting as needed. Afterwards the path shows the page holding
  // the new entry's child, or with keepLeft the page holding the child just before it.
  void InsertAtLevel(int32_t level, int32_t position, std::span<const uint8_t> key, int32_t child, bool keepLeft);
  TSplitPlan ChooseSplit(TTdbBPlusPage& page, int32_t position, int64_t pendingSize);
  void Rebalance(int32_t level);
  void MergePages(int32_t level, TTdbBPlusPage& left, TTdbBPlusPage& right, int32_t separatorIndex);
  void RemoveEmptyLeaf(int32_t level);
  void RemoveSubtree(int32_t level);
  void CollapseRoot();

  TTdbClientStorage& FStorage;
  uint16_t FOffset;
  int32_t FHeaderPages;
  TVglFun FOnIsLess;
  const void* FIsLessParam = nullptr;
  int32_t FPageSize = 0;
  std::unique_ptr<TTdbStoragePageSite> FHeaderPageSite;
  std::unique_ptr<TTdbStoragePageSite> FWorkPageSite;
  std::vector<std::unique_ptr<TTdbBPlusPage>> FPages;
  // FPathChildren[level]: the child index through which FPages[level + 1] was reached
  // from FPages[level]; kept by the descents and the moves between leaves.
  std::vector<int32_t> FPathChildren;
  // The place of the last answer: leaf page and item index.
  bool FHintValid = false;
  int32_t FHintPage = -1;
  int32_t FHintIndex = 0;
  std::unique_ptr<TTdbBPlusPage> FWorkInner;
  std::unique_ptr<TTdbBPlusPage> FWorkLeaf;
  bool FInRun = false;
};

}  // namespace lyravox
