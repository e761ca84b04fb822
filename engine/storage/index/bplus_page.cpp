/*
 * Slotted B+ tree pages held in storage page sites. Items are packed upwards from a fixed item
 * offset. A little-endian 16-bit item count sits in the page's last bytes, and a directory of
 * 16-bit item end offsets grows downwards below it. Each item is a key followed by a fixed-size
 * tail: a child page number on inner pages and nothing on leaf pages. An inner page also keeps its
 * leftmost child's number at the page start, and a leaf keeps links to its neighbours. Readers
 * take a TView and range-check each offset; writers first validate the whole directory through
 * CheckedView, then move bytes using unchecked ends, and any inconsistency throws ETdbTreeDamaged
 * through Damaged.
 */
#include "storage/index/bplus_page.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "storage/cache/client_storage.h"
#include "storage/cache/storage_page_site.h"
#include "storage/index/tree_errors.h"

namespace lyravox {

// Formats a damage message. When TdbFormat yields no value, the bare pattern is used, so a bad
// argument list still produces some message rather than hiding the damage.
std::u16string TdbBPlusText(std::u16string_view pattern, std::initializer_list<TdbFormatArg> args) {
  return TdbFormat(pattern, args).value_or(std::u16string(pattern));
}

namespace {

// Turns an offset already known to be non-negative into a size for pointer and span arithmetic.
size_t At(int32_t offset) { return static_cast<size_t>(offset); }

// Little-endian fields at offsets the caller has already checked against the page.
int32_t Load16(const uint8_t* at) { return static_cast<int32_t>(at[0]) | static_cast<int32_t>(at[1]) << 8; }

void Store16(uint8_t* at, int32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// Builds the value in unsigned arithmetic, so shifting the top byte into bit 31 is defined, then
// reinterprets it as signed.
int32_t Load32(const uint8_t* at) {
  return static_cast<int32_t>(uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24);
}

void Store32(uint8_t* at, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int index = 0; index < 4; ++index) at[index] = static_cast<uint8_t>(bits >> (8 * index));
}

}  // namespace

// --- TTdbBPlusPage ---------------------------------------------------------------------------

TTdbBPlusPage::TTdbBPlusPage(TTdbClientStorage& storage, int32_t pageSize, int32_t itemOffset, int32_t tailSize,
                             const TVglFun& onIsLess, const void* isLessParameter)
    : FOnIsLess(onIsLess),
      FIsLessParameter(isLessParameter),
      FStoragePage(storage.CreatePageSite()),
      FPageSize(pageSize),
      FItemOffset(itemOffset),
      FTailSize(tailSize) {}

TTdbBPlusPage::~TTdbBPlusPage() = default;

// Throws and never returns. The storage name is empty when the site has no client storage. Item
// numbers in all messages below are keyIndex + 1, so the first item reads as item 1.
void TTdbBPlusPage::Damaged(const std::u16string& detail) const {
  const TTdbClientStorage* storage = FStoragePage->ClientStorage();
  throw ETdbTreeDamaged(TdbBPlusText(u"The index tree of \"%s\" is damaged: page %d: %s",
                                     {storage != nullptr ? storage->Name() : std::u16string(),
                                      int64_t{FStoragePage->PageNo()}, detail}));
}

void TTdbBPlusPage::BadCount(int32_t count) const {
  Damaged(TdbBPlusText(u"its item count %d does not fit the page", {int64_t{count}}));
}

void TTdbBPlusPage::BadEnd(const TView& view, int32_t keyIndex, int32_t end) const {
  Damaged(TdbBPlusText(u"item %d ends at %d, outside the item area %d to %d",
                       {int64_t{keyIndex + 1}, int64_t{end}, int64_t{FItemOffset}, int64_t{view.Limit}}));
}

void TTdbBPlusPage::BadItem(int32_t keyIndex, int32_t start, int32_t end) const {
  Damaged(TdbBPlusText(u"item %d runs from %d to %d", {int64_t{keyIndex + 1}, int64_t{start}, int64_t{end}}));
}

void TTdbBPlusPage::BadIndex(const TView& view, int32_t keyIndex) const {
  Damaged(TdbBPlusText(u"item %d asked for, the page holds %d", {int64_t{keyIndex + 1}, int64_t{view.Count}}));
}

// Every fixed offset used later (count, slots, links, child 0) relies on this size check, which is
// why all page access goes through here.
std::span<uint8_t> TTdbBPlusPage::Bytes() {
  const std::span<uint8_t> bytes = FStoragePage->Memory();
  // The tree sets the storage's page size to its own before it shows any page.
  if (bytes.size() != At(FPageSize))
    Damaged(TdbBPlusText(u"the page holds %d bytes, not %d", {static_cast<int64_t>(bytes.size()),
                                                              int64_t{FPageSize}}));
  return bytes;
}

// The page is marked modified only after the size check has passed, so a page of the wrong size is
// never flagged for writing.
std::span<uint8_t> TTdbBPlusPage::WritableBytes() {
  const std::span<uint8_t> bytes = Bytes();
  FStoragePage->Modify();
  return bytes;
}

// Limit is the first byte of the slot directory and the upper bound of the item area. It starts at
// FPageSize - kCountSize with no items and drops by one slot per item. A count whose directory
// would reach below FItemOffset is reported as a bad count.
TTdbBPlusPage::TView TTdbBPlusPage::View() {
  TView view;
  view.Data = Bytes().data();
  view.Count = Load16(view.Data + FPageSize - kCountSize);
  view.Limit = FPageSize - kCountSize - kSlotSize * view.Count;
  if (view.Limit < FItemOffset) [[unlikely]]
    BadCount(view.Count);
  return view;
}

// The slot of an item below the count lies between the item area's end and the count,
// inside the page.
inline int32_t TTdbBPlusPage::EndAt(const TView& view, int32_t keyIndex) {
  // An end below FItemOffset or above Limit throws before any caller can use it as an offset.
  const int32_t end = Load16(view.Data + SlotOffset(keyIndex));
  if (end < FItemOffset || end > view.Limit) [[unlikely]]
    BadEnd(view, keyIndex, end);
  return end;
}

// The unchecked counterpart of EndAt. Only the writers use it, after CheckedView has validated
// every slot of the page.
inline int32_t TTdbBPlusPage::RawEnd(const TView& view, int32_t keyIndex) const {
  return Load16(view.Data + SlotOffset(keyIndex));
}

// An item starts where its predecessor ends; the first starts at FItemOffset. Example: with
// FItemOffset 4 and ends 10 and 13, item 0 spans bytes 4 to 10 and item 1 spans 10 to 13. An item
// shorter than the tail is damage.
inline std::span<const uint8_t> TTdbBPlusPage::ItemAt(const TView& view, int32_t keyIndex) {
  if (keyIndex < 0 || keyIndex >= view.Count) [[unlikely]]
    BadIndex(view, keyIndex);
  const int32_t start = keyIndex == 0 ? FItemOffset : EndAt(view, keyIndex - 1);
  const int32_t end = EndAt(view, keyIndex);
  if (end - start < FTailSize) [[unlikely]]
    BadItem(keyIndex, start, end);
  return {view.Data + start, At(end - start)};
}

inline std::span<const uint8_t> TTdbBPlusPage::KeyAt(const TView& view, int32_t keyIndex) {
  const std::span<const uint8_t> item = ItemAt(view, keyIndex);
  // The key is the item without its tail. On leaf pages FTailSize is 0, so key and item are the
  // same bytes.
  return item.first(item.size() - At(FTailSize));
}

int32_t TTdbBPlusPage::ItemsEndOf(const TView& view) {
  // An empty page's items end at FItemOffset, so its free space is the whole gap up to Limit.
  return view.Count == 0 ? FItemOffset : EndAt(view, view.Count - 1);
}

// Whether the end offsets rise from the item offset by at least the tail size each and
// stay below the limit. One pass without branches over the directory, which lies in
// memory from the last item's slot upwards, so that a full page costs little; the
// caller looks for the damage only when there is some.
bool TTdbBPlusPage::SlotsInOrder(const TView& view) const {
  if (view.Count == 0) return true;
  const uint8_t* const lowest = view.Data + SlotOffset(view.Count - 1);
  const int32_t first = Load16(view.Data + SlotOffset(0));
  const int32_t last = Load16(lowest);
  // Checks item 0's own length and the last end against Limit. Together with the pairwise rise
  // checked below, these two bounds cover every end in between.
  bool bad = first - FItemOffset < FTailSize || last > view.Limit;
  // Each slot and the one above it: an item's end and its predecessor's. Eight pairs at
  // a time in vector lanes; a pair out of order gives a negative difference, whose sign
  // bit survives the OR.
  using TSlotLanes = uint16_t __attribute__((vector_size(16)));
  using TDiffLanes = int32_t __attribute__((vector_size(32)));
  // The slots are little-endian, as the processor's own 16-bit numbers.
  static_assert(std::endian::native == std::endian::little);
  constexpr int32_t kLanes = 8;
  // Count items give Count - 1 neighbouring pairs. The lowest slot is item Count - 1's, so the
  // slot at lowest + kSlotSize * index belongs to a later item than the slot one place above it.
  const int32_t pairs = view.Count - 1;
  TDiffLanes signs = {};
  int32_t index = 0;
  for (; index + kLanes <= pairs; index += kLanes) {
    TSlotLanes later;
    TSlotLanes earlier;
    std::memcpy(&later, lowest + kSlotSize * index, sizeof later);
    std::memcpy(&earlier, lowest + kSlotSize * (index + 1), sizeof earlier);
    // Widening to 32 bits before subtracting keeps a falling pair negative instead of letting it
    // wrap in 16-bit lanes. Example: later end 30, earlier end 40 and tail 4 give 30 - 40 - 4 =
    // -14.
    signs |= __builtin_convertvector(later, TDiffLanes) - __builtin_convertvector(earlier, TDiffLanes) - FTailSize;
  }
  // Folds the lane signs into bad. The scalar loop then covers the fewer than eight pairs left
  // over.
  for (int32_t lane = 0; lane < kLanes; ++lane) bad |= signs[lane] < 0;
  for (; index < pairs; ++index) {
    const uint8_t* const at = lowest + kSlotSize * index;
    bad |= Load16(at) - Load16(at + kSlotSize) < FTailSize;
  }
  return !bad;
}

// Validates the whole directory before a caller moves bytes. With FTrustChecked set, a page found
// in order is remembered by number and not walked again while it stays the checked page. Without
// it, every call walks the directory.
TTdbBPlusPage::TView TTdbBPlusPage::CheckedView(bool writable) {
  const TView view = View();
  const bool checked = FTrustChecked && FCheckedPageNo == PageNo();
  if (checked || SlotsInOrder(view)) [[likely]] {
    if (FTrustChecked) FCheckedPageNo = PageNo();
    if (writable) FStoragePage->Modify();
    return view;
  }
  // Slow path. Walks the items one by one with range-checked EndAt, so the exception names the
  // first bad item and its bounds.
  int32_t previous = FItemOffset;
  for (int32_t index = 0; index < view.Count; ++index) {
    const int32_t end = EndAt(view, index);
    if (end - previous < FTailSize) BadItem(index, previous, end);
    previous = end;
  }
  // The page is pinned and was just read, so marking it leaves its bytes where they are.
  if (writable) FStoragePage->Modify();
  return view;
}

void TTdbBPlusPage::WriteCount(const TView& view, int32_t count) { Store16(view.Data + FPageSize - kCountSize, count); }

void TTdbBPlusPage::WriteEnd(const TView& view, int32_t keyIndex, int32_t end) {
  Store16(view.Data + SlotOffset(keyIndex), end);
}

int32_t TTdbBPlusPage::Count() { return View().Count; }

std::span<const uint8_t> TTdbBPlusPage::Item(int32_t keyIndex) { return ItemAt(View(), keyIndex); }

int32_t TTdbBPlusPage::ItemSize(int32_t keyIndex) { return static_cast<int32_t>(Item(keyIndex).size()); }

std::span<const uint8_t> TTdbBPlusPage::Key(int32_t keyIndex) { return KeyAt(View(), keyIndex); }

int32_t TTdbBPlusPage::ItemsEnd() { return ItemsEndOf(View()); }

// The gap between the last item's end and the slot directory. An insert needs its item bytes plus
// one more slot out of this gap.
int32_t TTdbBPlusPage::FreeSpace() {
  const TView view = View();
  return view.Limit - ItemsEndOf(view);
}

// Counts the item area (including the header below FItemOffset), the directory and the count
// against the page size. The sum is 64-bit so multiplying by 100 cannot overflow, and the result
// is truncated.
int64_t TTdbBPlusPage::FillPercent() {
  const TView view = View();
  return (int64_t{ItemsEndOf(view)} + int64_t{kSlotSize} * view.Count + kCountSize) * 100 / FPageSize;
}

// The comparator's equality output is discarded; only strict order is used.
bool TTdbBPlusPage::IsLess(std::span<const uint8_t> x, std::span<const uint8_t> y) const {
  bool equal = false;
  return FOnIsLess(x, y, FIsLessParameter, equal);
}

// Upper bound: the first index whose key is greater than key, or Count when there is none. lo = -1
// and hi = Count bracket the answer: keys up to lo are not greater, and keys from hi on are.
// Example: keys 10, 20, 20, 30 with key 20 give 3, and key 5 gives 0.
int32_t TTdbBPlusPage::SearchUpper(std::span<const uint8_t> key) {
  const TView view = View();
  // Keys that come in order (an index built from sorted keys) go after the last one:
  // one comparison instead of a search.
  if (view.Count > 0 && !IsLess(key, KeyAt(view, view.Count - 1))) return view.Count;
  int32_t lo = -1;
  int32_t hi = view.Count;
  while (lo + 1 < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (IsLess(key, KeyAt(view, mid)))
      hi = mid;
    else
      lo = mid;
  }
  return hi;
}

// Lower bound: the first index whose key is not less than key. With keys 10, 20, 20, 30 and key 20
// it gives 1, where SearchUpper gives 3.
int32_t TTdbBPlusPage::SearchLower(std::span<const uint8_t> key) {
  const TView view = View();
  int32_t lo = -1;
  int32_t hi = view.Count;
  while (lo + 1 < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (IsLess(KeyAt(view, mid), key))
      lo = mid;
    else
      hi = mid;
  }
  return hi;
}

// Unlike Item, an index out of range answers false instead of throwing. A match needs the same
// length and every byte equal.
bool TTdbBPlusPage::HoldsAt(int32_t keyIndex, std::span<const uint8_t> item) {
  const TView view = View();
  if (keyIndex < 0 || keyIndex >= view.Count) return false;
  const std::span<const uint8_t> stored = ItemAt(view, keyIndex);
  return stored.size() == item.size() && (item.empty() || std::memcmp(stored.data(), item.data(), item.size()) == 0);
}

// Linear scan from from, clamped to 0, for the first key greater than key; returns -1 when none
// follows.
int32_t TTdbBPlusPage::FirstAfter(int32_t from, std::span<const uint8_t> key) {
  const TView view = View();
  for (int32_t index = std::max(from, 0); index < view.Count; ++index)
    if (IsLess(key, KeyAt(view, index))) return index;
  return -1;
}

// Scans downwards from from, clamped to the last index, for the nearest key less than key. Returns
// -1 when there is none, and at once on an empty page.
int32_t TTdbBPlusPage::LastBefore(int32_t from, std::span<const uint8_t> key) {
  const TView view = View();
  for (int32_t index = std::min(from, view.Count - 1); index >= 0; --index)
    if (IsLess(KeyAt(view, index), key)) return index;
  return -1;
}

// Validates the directory only for its exceptions; nothing is marked modified.
void TTdbBPlusPage::CheckSlots() { CheckedView(false); }

// A zero count turns every byte of the item area and directory into dead space.
void TTdbBPlusPage::InitializePage() { Store16(WritableBytes().data() + FPageSize - kCountSize, 0); }

void TTdbBPlusPage::CreatePage(int32_t pageNo) {
  FStoragePage->InitPage(pageNo);
  // The page may lie in a tile that still holds a page given back earlier; nothing of
  // that may live on in the new page.
  const std::span<uint8_t> bytes = WritableBytes();
  std::fill(bytes.begin(), bytes.end(), uint8_t{0});
  InitializePage();
}

void TTdbBPlusPage::LoadPage(int32_t pageNo) {
  // Loads only when the site shows a different page, so repeated calls for the current page leave
  // the site as it is.
  if (FStoragePage->PageNo() != pageNo) FStoragePage->LoadPage(pageNo);
}

void TTdbBPlusPage::UnloadPage() { FStoragePage->UnloadPage(); }

int32_t TTdbBPlusPage::PageNo() const { return FStoragePage->PageNo(); }

// Copies the whole item, tail included, into the caller's buffer and answers its length. A buffer
// too small for the item is reported as damage rather than truncated.
int32_t TTdbBPlusPage::GetItem(int32_t keyIndex, std::span<uint8_t> item) {
  const std::span<const uint8_t> stored = Item(keyIndex);
  if (stored.size() > item.size())
    Damaged(TdbBPlusText(u"item %d holds %d bytes, more than the %d the caller expects",
                         {int64_t{keyIndex + 1}, static_cast<int64_t>(stored.size()),
                          static_cast<int64_t>(item.size())}));
  if (!stored.empty()) std::memmove(item.data(), stored.data(), stored.size());
  return static_cast<int32_t>(stored.size());
}

// The writers below check the whole slot directory first, so that a damaged page is
// refused before any byte of it moves; after that its end offsets are read as they are.

void TTdbBPlusPage::InsertItem(int32_t keyIndex, std::span<const uint8_t> head, std::span<const uint8_t> tail) {
  const TView view = CheckedView(false);
  const int32_t count = view.Count;
  const int32_t end = count == 0 ? FItemOffset : RawEnd(view, count - 1);
  const int64_t length = static_cast<int64_t>(head.size()) + static_cast<int64_t>(tail.size());
  // The item needs its own bytes plus one new slot, which is taken just below Limit. A keyIndex
  // equal to count appends the item.
  if (keyIndex < 0 || keyIndex > count || length + kSlotSize > view.Limit - end)
    Damaged(TdbBPlusText(u"item %d of %d bytes does not fit", {int64_t{keyIndex + 1}, length}));
  FStoragePage->Modify();
  uint8_t* const data = view.Data;
  // Example: FItemOffset 4, ends 10 and 13, inserting 5 bytes at index 1. Start is 10; bytes 10 to
  // 13 move to 15 to 18; the new item fills 10 to 15. Slot 2 becomes 18, slot 1 becomes 15, and
  // the count becomes 3.
  const int32_t start = keyIndex == 0 ? FItemOffset : RawEnd(view, keyIndex - 1);
  const auto shift = static_cast<int32_t>(length);
  std::memmove(data + start + shift, data + start, At(end - start));
  if (!head.empty()) std::memcpy(data + start, head.data(), head.size());
  if (!tail.empty()) std::memcpy(data + start + head.size(), tail.data(), tail.size());
  // Runs from the highest index down because slot index + 1 is overwritten with slot index's
  // shifted end. Going upwards would read a slot already shifted.
  for (int32_t index = count - 1; index >= keyIndex; --index)
    WriteEnd(view, index + 1, RawEnd(view, index) + shift);
  WriteEnd(view, keyIndex, start + shift);
  WriteCount(view, count + 1);
}

void TTdbBPlusPage::DeleteKey(int32_t keyIndex) {
  const TView view = CheckedView(false);
  const int32_t count = view.Count;
  if (keyIndex < 0 || keyIndex >= count)
    Damaged(TdbBPlusText(u"item %d deleted, the page holds %d", {int64_t{keyIndex + 1}, int64_t{count}}));
  FStoragePage->Modify();
  uint8_t* const data = view.Data;
  // Example: FItemOffset 4, ends 10, 15 and 18, deleting index 1. Length is 5; bytes 15 to 18 move
  // to 10 to 13; slot 1 becomes 13. Bytes 13 to 18 are zeroed, slot 2 is cleared, and the count
  // becomes 2.
  const int32_t start = keyIndex == 0 ? FItemOffset : RawEnd(view, keyIndex - 1);
  const int32_t itemEnd = RawEnd(view, keyIndex);
  const int32_t end = RawEnd(view, count - 1);
  const int32_t length = itemEnd - start;
  std::memmove(data + start, data + itemEnd, At(end - itemEnd));
  for (int32_t index = keyIndex + 1; index < count; ++index)
    WriteEnd(view, index - 1, RawEnd(view, index) - length);
  // What the item and its slot held does not stay behind in the file.
  std::fill_n(data + (end - length), length, uint8_t{0});
  // The vacated slot was the lowest of the old directory and now lies in free space, so it is
  // cleared as well.
  WriteEnd(view, count - 1, 0);
  WriteCount(view, count - 1);
}

void TTdbBPlusPage::MoveItemsTo(TTdbBPlusPage& target, int32_t keyIndex) {
  const TView view = CheckedView(false);
  const TView targetView = target.CheckedView(false);
  const int32_t count = view.Count;
  // The target must be empty, a different page and of the same geometry. It then has room, because
  // the moved items fitted on this page alongside at least as many slots.
  if (keyIndex < 0 || keyIndex > count || targetView.Count != 0 || target.FItemOffset != FItemOffset ||
      target.FPageSize != FPageSize || target.FTailSize != FTailSize || target.PageNo() == PageNo())
    Damaged(TdbBPlusText(u"items from %d cannot move to page %d", {int64_t{keyIndex + 1}, int64_t{target.PageNo()}}));
  FStoragePage->Modify();
  target.FStoragePage->Modify();
  const int32_t start = keyIndex == 0 ? FItemOffset : RawEnd(view, keyIndex - 1);
  const int32_t end = count == 0 ? FItemOffset : RawEnd(view, count - 1);
  const int32_t moved = count - keyIndex;
  std::memcpy(targetView.Data + FItemOffset, view.Data + start, At(end - start));
  for (int32_t index = 0; index < moved; ++index)
    target.WriteEnd(targetView, index, RawEnd(view, keyIndex + index) - start + FItemOffset);
  target.WriteCount(targetView, moved);
  // Zeroing the moved bytes and their slots leaves this page as if those items had been deleted
  // from the end.
  std::fill_n(view.Data + start, end - start, uint8_t{0});
  for (int32_t index = keyIndex; index < count; ++index) WriteEnd(view, index, 0);
  WriteCount(view, keyIndex);
}

// Appends the source's items behind this page's own, rebasing each end by end -
// source.FItemOffset. The source page is only read and keeps its items.
void TTdbBPlusPage::AppendItemsFrom(TTdbBPlusPage& source) {
  const TView view = CheckedView(false);
  const TView sourceView = source.CheckedView(false);
  const int32_t count = view.Count;
  const int32_t sourceCount = sourceView.Count;
  const int32_t end = count == 0 ? FItemOffset : RawEnd(view, count - 1);
  const int32_t sourceEnd = sourceCount == 0 ? source.FItemOffset : source.RawEnd(sourceView, sourceCount - 1);
  const int32_t length = sourceEnd - source.FItemOffset;
  if (source.FItemOffset != FItemOffset || source.FPageSize != FPageSize || source.FTailSize != FTailSize ||
      source.PageNo() == PageNo() ||
      int64_t{end} + length + int64_t{kSlotSize} * (count + sourceCount) + kCountSize > FPageSize)
    Damaged(TdbBPlusText(u"the items of page %d do not fit behind its own", {int64_t{source.PageNo()}}));
  FStoragePage->Modify();
  std::memcpy(view.Data + end, sourceView.Data + source.FItemOffset, At(length));
  for (int32_t index = 0; index < sourceCount; ++index)
    WriteEnd(view, count + index, source.RawEnd(sourceView, index) - source.FItemOffset + end);
  WriteCount(view, count + sourceCount);
}

// --- TTdbBPlusInnerPage ----------------------------------------------------------------------

TTdbBPlusInnerPage::TTdbBPlusInnerPage(TTdbClientStorage& storage, int32_t pageSize, const TVglFun& onIsLess,
                                       const void* isLessParameter)
    : TTdbBPlusPage(storage, pageSize, kItemOffset, kChildSize, onIsLess, isLessParameter) {}

int32_t TTdbBPlusInnerPage::GetKeySize(int32_t keyIndex) { return static_cast<int32_t>(Key(keyIndex).size()); }

// An inner item needs its key, a child page number and one slot.
bool TTdbBPlusInnerPage::CanInsert(int32_t keySize) {
  return int64_t{FreeSpace()} >= int64_t{keySize} + kChildSize + kSlotSize;
}

// The merged page holds both item areas, less the right page's header (counted once), all slots,
// the count, and the parent's separator key with its own child number and slot.
bool TTdbBPlusInnerPage::CanMerge(int32_t parentKeySize, TTdbBPlusPage& right) {
  const int64_t total = int64_t{parentKeySize} + ItemsEnd() + right.ItemsEnd() - kItemOffset +
                        int64_t{kSlotSize} * (int64_t{Count()} + right.Count()) + kChildSize + kSlotSize + kCountSize;
  return total <= PageSize();
}

void TTdbBPlusInnerPage::InitializePage() {
  TTdbBPlusPage::InitializePage();
  // Child 0 lives in the first bytes of the page, ahead of the items. A fresh page stores 0 there.
  Store32(WritableBytes().data(), 0);
}

void TTdbBPlusInnerPage::InsertKey(int32_t keyIndex, std::span<const uint8_t> key, int32_t childPageNo) {
  uint8_t child[kChildSize];
  Store32(child, childPageNo);
  InsertItem(keyIndex, key, child);
}

// Child 0 is the leftmost child. Child i above 0 is the tail of item i - 1, the child whose keys
// are not less than key i - 1.
int32_t TTdbBPlusInnerPage::GetChildPageNo(int32_t childIndex) {
  const TView view = View();
  if (childIndex == 0) return Load32(view.Data);
  const std::span<const uint8_t> item = ItemAt(view, childIndex - 1);
  return Load32(item.data() + item.size() - kChildSize);
}

void TTdbBPlusInnerPage::SetChildPageNo(int32_t pageNo) { Store32(WritableBytes().data(), pageNo); }

// With lower false, the result is the child index whose range holds key: with keys 10 and 20, key
// 15 gives 1 and key 20 gives 2. With lower true, an equal key leads left, so key 20 gives 1.
int32_t TTdbBPlusInnerPage::FindFollowUpPage(std::span<const uint8_t> key, bool lower) {
  return lower ? SearchLower(key) : SearchUpper(key);
}

// Like GetChildPageNo, but answers -1 for an index outside the items instead of throwing.
int32_t TTdbBPlusInnerPage::ChildPageNoIfAny(int32_t childIndex) {
  const TView view = View();
  if (childIndex == 0) return Load32(view.Data);
  if (childIndex < 0 || childIndex > view.Count) return -1;
  const std::span<const uint8_t> item = ItemAt(view, childIndex - 1);
  return Load32(item.data() + item.size() - kChildSize);
}

// Linear search through child 0 and every item's tail. The answer is a child index, so item i's
// child is i + 1; -1 means no child has pageNo.
int32_t TTdbBPlusInnerPage::ChildIndexOf(int32_t pageNo) {
  const TView view = View();
  if (Load32(view.Data) == pageNo) return 0;
  for (int32_t index = 0; index < view.Count; ++index) {
    const std::span<const uint8_t> item = ItemAt(view, index);
    if (Load32(item.data() + item.size() - kChildSize) == pageNo) return index + 1;
  }
  return -1;
}

// True when key lies in child childIndex's range: not less than the key before it and less than
// the key at it. The first child has no lower bound and the last has no upper bound.
bool TTdbBPlusInnerPage::LeadsTo(int32_t childIndex, std::span<const uint8_t> key) {
  const TView view = View();
  if (childIndex < 0 || childIndex > view.Count) return false;
  if (childIndex < view.Count && !IsLess(key, KeyAt(view, childIndex))) return false;
  return childIndex == 0 || !IsLess(key, KeyAt(view, childIndex - 1));
}

// --- TTdbBPlusLeafPage -----------------------------------------------------------------------

TTdbBPlusLeafPage::TTdbBPlusLeafPage(TTdbClientStorage& storage, int32_t pageSize, const TVglFun& onIsLess,
                                     const void* isLessParameter)
    : TTdbBPlusPage(storage, pageSize, kItemOffset, 0, onIsLess, isLessParameter),
      FWorkPageSite(storage.CreatePageSite()) {}

TTdbBPlusLeafPage::~TTdbBPlusLeafPage() = default;

// A leaf's item is its whole key, since FTailSize is 0.
int32_t TTdbBPlusLeafPage::GetKeySize(int32_t keyIndex) { return static_cast<int32_t>(Item(keyIndex).size()); }

bool TTdbBPlusLeafPage::CanInsert(int32_t keySize) { return int64_t{FreeSpace()} >= int64_t{keySize} + kSlotSize; }

// No separator comes down from the parent here. The total is the two item areas (less the right
// page's header, counted once), all slots and one count.
bool TTdbBPlusLeafPage::CanMerge(int32_t, TTdbBPlusPage& right) {
  const int64_t total = int64_t{ItemsEnd()} + right.ItemsEnd() - kItemOffset +
                        int64_t{kSlotSize} * (int64_t{Count()} + right.Count()) + kCountSize;
  return total <= PageSize();
}

// A new leaf has no neighbours, so both links are set to 0.
void TTdbBPlusLeafPage::InitializePage() {
  TTdbBPlusPage::InitializePage();
  SetPrevPage(0);
  SetNextPage(0);
}

// Leaf items carry no child number, so the page number argument is ignored.
void TTdbBPlusLeafPage::InsertKey(int32_t keyIndex, std::span<const uint8_t> key, int32_t) {
  InsertItem(keyIndex, key, {});
}

// Bytes() has checked that the page is a whole page, far larger than its links.
int32_t TTdbBPlusLeafPage::PrevPage() { return Load32(Bytes().data() + kPrevOffset); }

int32_t TTdbBPlusLeafPage::NextPage() { return Load32(Bytes().data() + kNextOffset); }

void TTdbBPlusLeafPage::SetPrevPage(int32_t pageNo) { Store32(WritableBytes().data() + kPrevOffset, pageNo); }

void TTdbBPlusLeafPage::SetNextPage(int32_t pageNo) { Store32(WritableBytes().data() + kNextOffset, pageNo); }

// Goes through the separate work site, so the page this object shows stays loaded while the
// neighbour's previous link is written and the neighbour is released again.
void TTdbBPlusLeafPage::SetPrevPageOf(int32_t neighbourPageNo, int32_t prevPageNo) {
  FWorkPageSite->LoadPage(neighbourPageNo);
  FWorkPageSite->WriteInt32(kPrevOffset, prevPageNo);
  FWorkPageSite->UnloadPage();
}

}  // namespace lyravox
