#pragma once

// The slotted pages of a B+ tree. Inner and leaf pages alike keep their items packed
// upwards from an item offset and a directory of 16-bit end offsets growing downwards
// from the page end:
//
//   page size - 2             item count n
//   page size - 2 - 2i        end of item i (1-based), which is where item i + 1 begins
//
// An inner page starts with its leftmost child (item offset 4); each of its items is a
// separator followed by the 32-bit child that leads to the items not below it. A leaf
// starts with the previous and next leaf (item offset 8); its items are the stored
// items themselves.
//
// A page object is a cursor: it owns one page site and shows one page at a time.
// Everything it reads from the page is checked before use (the count against the page,
// each end offset against its neighbour and the item area), so a damaged page raises
// ETdbTreeDamaged rather than reaching outside it. Item indexes are 0-based.
//
// Other clients of the same file share the cached page and may change it between two
// calls, so nothing read from it is kept from one call to the next: every call takes
// the page's bytes from the cache once and checks what it reads of them. Within a call
// the page cannot change, so one look at the count serves the whole call; within a run
// of inserts (TrustCheckedPages) a writer's check of the whole directory serves the
// whole run.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/text/message_format.h"
#include "storage/index/tree_base.h"

namespace lyravox {

class TTdbClientStorage;
class TTdbStoragePageSite;

// A message of the B+ tree from a template (see TdbFormat); the template itself should
// the arguments not fit it.
std::u16string TdbBPlusText(std::u16string_view pattern, std::initializer_list<TdbFormatArg> args);

class TTdbBPlusPage {
public:
  // Bytes of the count at the page end and of one directory slot.
  static constexpr int32_t kCountSize = 2;
  static constexpr int32_t kSlotSize = 2;

  virtual ~TTdbBPlusPage();
  TTdbBPlusPage(const TTdbBPlusPage&) = delete;
  TTdbBPlusPage& operator=(const TTdbBPlusPage&) = delete;

  virtual bool IsLeaf() const = 0;
  // Bytes of item keyIndex that take part in the order.
  virtual int32_t GetKeySize(int32_t keyIndex) = 0;
  // Moves items keyIndex..n-1 into the empty target page (of the same kind).
  virtual void MoveItemsTo(TTdbBPlusPage& target, int32_t keyIndex);
  // Appends all items of source behind this page's items.
  virtual void AppendItemsFrom(TTdbBPlusPage& source);
  // Whether an item with keySize key bytes fits now.
  virtual bool CanInsert(int32_t keySize) = 0;
  // Whether right (the next sibling) fits behind this page, together with the parent's
  // separator of parentKeySize bytes for inner pages.
  virtual bool CanMerge(int32_t parentKeySize, TTdbBPlusPage& right) = 0;
  // An empty page: no items, links or leftmost child 0.
  virtual void InitializePage();
  // Stores key at keyIndex; an inner page stores childPageNo behind it, a leaf ignores
  // it. The caller has made sure that it fits (CanInsert).
  virtual void InsertKey(int32_t keyIndex, std::span<const uint8_t> key, int32_t childPageNo) = 0;

  // Points at pageNo as a new page: zero bytes, then InitializePage.
  void CreatePage(int32_t pageNo);
  // Points at pageNo; costs nothing when the page is already shown.
  void LoadPage(int32_t pageNo);
  void UnloadPage();
  // -1 when no page is shown.
  int32_t PageNo() const;

  // Copies the whole stored item into item and answers its length; an item longer than
  // the buffer is refused as damage.
  int32_t GetItem(int32_t keyIndex, std::span<uint8_t> item);
  void DeleteKey(int32_t keyIndex);

  int32_t PageSize() const { return FPageSize; }
  int32_t ItemOffset() const { return FItemOffset; }
  int32_t Count();
  // Length of the stored item (separator and child for inner pages).
  int32_t ItemSize(int32_t keyIndex);
  // Where the items end: the end of the last item, or the item offset.
  int32_t ItemsEnd();
  // page size - 2 - 2n - end of the last item.
  int32_t FreeSpace();
  // (end of the last item + 2n + 2) × 100 div page size.
  int64_t FillPercent();
  // The stored item, and its first GetKeySize bytes.
  std::span<const uint8_t> Item(int32_t keyIndex);
  std::span<const uint8_t> Key(int32_t keyIndex);
  // Binary search: how many items are not after key (upper), or are before it (lower).
  int32_t SearchUpper(std::span<const uint8_t> key);
  int32_t SearchLower(std::span<const uint8_t> key);
  // Whether item keyIndex exists and holds exactly these bytes.
  bool HoldsAt(int32_t keyIndex, std::span<const uint8_t> item);
  // The first item from `from` on whose key sorts after key, and the last one up to
  // `from` whose key sorts before it; -1 when there is none: the way past items equal
  // to key.
  int32_t FirstAfter(int32_t from, std::span<const uint8_t> key);
  int32_t LastBefore(int32_t from, std::span<const uint8_t> key);
  // Whether x sorts strictly before y.
  bool IsLess(std::span<const uint8_t> x, std::span<const uint8_t> y) const;
  // Checks the whole slot directory: the count, and end offsets that rise from the item
  // offset without reaching into the directory.
  void CheckSlots();
  // While trusting, a page whose directory this object has checked counts as checked
  // for as long as the object shows it. The tree trusts during a run, when no one but
  // itself writes the file, and every writer of its keeps a directory in order.
  void TrustCheckedPages(bool trust) {
    FTrustChecked = trust;
    FCheckedPageNo = -1;
  }

protected:
  // tailSize: the bytes behind the key in every item, which is also the least an item
  // may hold (inner pages keep their child there).
  TTdbBPlusPage(TTdbClientStorage& storage, int32_t pageSize, int32_t itemOffset, int32_t tailSize,
                const TVglFun& onIsLess, const void* isLessParameter);

  // What one call sees of the page: its bytes, the count checked against the page, and
  // where the item area ends.
  struct TView {
    uint8_t* Data = nullptr;
    int32_t Count = 0;
    int32_t Limit = 0;
  };
  // The page's bytes for reading, and for writing (marks the page dirty).
  std::span<uint8_t> Bytes();
  std::span<uint8_t> WritableBytes();
  TView View();
  // A view whose whole slot directory has been checked, so that the end offsets may be
  // read unchecked; writable marks the page dirty once the check passed.
  TView CheckedView(bool writable);
  bool SlotsInOrder(const TView& view) const;
  // Item keyIndex of the view and its key, checked.
  std::span<const uint8_t> ItemAt(const TView& view, int32_t keyIndex);
  std::span<const uint8_t> KeyAt(const TView& view, int32_t keyIndex);
  // Inserts an item made of two parts at keyIndex.
  void InsertItem(int32_t keyIndex, std::span<const uint8_t> head, std::span<const uint8_t> tail);
  // Raises ETdbTreeDamaged naming the storage and the page.
  [[noreturn]] void Damaged(const std::u16string& detail) const;

private:
  int32_t SlotOffset(int32_t keyIndex) const { return FPageSize - kCountSize - kSlotSize * (keyIndex + 1); }
  // End offset of item keyIndex (which the caller has checked against the count), checked
  // against the item area.
  int32_t EndAt(const TView& view, int32_t keyIndex);
  // An end offset of a view from CheckedView.
  int32_t RawEnd(const TView& view, int32_t keyIndex) const;
  int32_t ItemsEndOf(const TView& view);
  void WriteCount(const TView& view, int32_t count);
  void WriteEnd(const TView& view, int32_t keyIndex, int32_t end);
  // The reports of damage, kept out of the paths that check.
  [[noreturn]] void BadCount(int32_t count) const;
  [[noreturn]] void BadEnd(const TView& view, int32_t keyIndex, int32_t end) const;
  [[noreturn]] void BadItem(int32_t keyIndex, int32_t start, int32_t end) const;
  [[noreturn]] void BadIndex(const TView& view, int32_t keyIndex) const;

  const TVglFun& FOnIsLess;
  const void* FIsLessParameter;
  std::unique_ptr<TTdbStoragePageSite> FStoragePage;
  int32_t FPageSize;
  int32_t FItemOffset;
  int32_t FTailSize;
  bool FTrustChecked = false;
  int32_t FCheckedPageNo = -1;
};

class TTdbBPlusInnerPage : public TTdbBPlusPage {
public:
  static constexpr int32_t kItemOffset = 4;
  static constexpr int32_t kChildSize = 4;

  TTdbBPlusInnerPage(TTdbClientStorage& storage, int32_t pageSize, const TVglFun& onIsLess,
                     const void* isLessParameter);

  bool IsLeaf() const override { return false; }
  int32_t GetKeySize(int32_t keyIndex) override;
  bool CanInsert(int32_t keySize) override;
  bool CanMerge(int32_t parentKeySize, TTdbBPlusPage& right) override;
  void InitializePage() override;
  void InsertKey(int32_t keyIndex, std::span<const uint8_t> key, int32_t childPageNo) override;

  // Child childIndex: 0 is the leftmost child, i > 0 the child stored with item i - 1.
  // The number as stored; the tree checks it against the file.
  int32_t GetChildPageNo(int32_t childIndex);
  // The leftmost child.
  void SetChildPageNo(int32_t pageNo);
  // The child index the descent follows for key: past the items not after it (upper),
  // or only past those before it (lower).
  int32_t FindFollowUpPage(std::span<const uint8_t> key, bool lower = false);
  // GetChildPageNo for a child index that need not exist: -1 when it does not.
  int32_t ChildPageNoIfAny(int32_t childIndex);
  // Where pageNo hangs among the children, -1 when nowhere.
  int32_t ChildIndexOf(int32_t pageNo);
  // Whether the upper descent for key follows child childIndex: the separator before
  // it is not after key and the one behind it is.
  bool LeadsTo(int32_t childIndex, std::span<const uint8_t> key);
};

class TTdbBPlusLeafPage : public TTdbBPlusPage {
public:
  static constexpr int32_t kItemOffset = 8;
  static constexpr int32_t kPrevOffset = 0;
  static constexpr int32_t kNextOffset = 4;

  TTdbBPlusLeafPage(TTdbClientStorage& storage, int32_t pageSize, const TVglFun& onIsLess,
                    const void* isLessParameter);
  ~TTdbBPlusLeafPage() override;

  bool IsLeaf() const override { return true; }
  int32_t GetKeySize(int32_t keyIndex) override;
  bool CanInsert(int32_t keySize) override;
  bool CanMerge(int32_t parentKeySize, TTdbBPlusPage& right) override;
  void InitializePage() override;
  void InsertKey(int32_t keyIndex, std::span<const uint8_t> key, int32_t childPageNo) override;

  std::span<const uint8_t> GetKey(int32_t keyIndex) { return Key(keyIndex); }
  // Links to the neighbour leaves as stored (0 = none).
  int32_t PrevPage();
  int32_t NextPage();
  void SetPrevPage(int32_t pageNo);
  void SetNextPage(int32_t pageNo);
  // Writes the previous link of another leaf through this page's neighbour cursor,
  // which lets go of that page at once.
  void SetPrevPageOf(int32_t neighbourPageNo, int32_t prevPageNo);

private:
  std::unique_ptr<TTdbStoragePageSite> FWorkPageSite;
};

}  // namespace lyravox
