/*
 * Lays out B+ tree index pages inside one storage page: items are packed upward from FItemOffset,
 * the item count is kept as a 16-bit value in the last kCountSize bytes, and one 16-bit slot per
 * item records where that item ends, so item i runs from the end of item i-1 (or FItemOffset) to
 * its own end. Every read goes through Bytes, CountOf and EndOf, which check these bounds and
 * throw ETdbTreeDamaged through Damaged instead of returning bad offsets. Inner pages keep the
 * first child page number at offset 0 and append a child page number to each key; leaf pages store
 * bare keys and keep previous and next page links in their header. Editing methods first run
 * CheckSlots, then take writable bytes, which marks the page modified.
 */
#include "storage/bplus_page.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/memory.h"
#include "storage/client_storage.h"
#include "storage/storage_page_site.h"
#include "storage/tree_errors.h"

namespace lyravox {

std::u16string TdbBPlusText(std::u16string_view pattern, std::initializer_list<TdbFormatArg> args) {
  // If formatting fails, the raw pattern is still returned, so a damage report never itself fails
  // over its message.
  return TdbFormat(pattern, args).value_or(std::u16string(pattern));
}

namespace {

// Converts an int32 page offset to the size_t that span and memory calls take.
size_t At(int32_t offset) { return static_cast<size_t>(offset); }

}  // namespace

// --- TTdbBPlusPage ---------------------------------------------------------------------------

TTdbBPlusPage::TTdbBPlusPage(TTdbClientStorage& storage, int32_t pageSize, int32_t itemOffset,
                             const TVglFun& onIsLess, const void* isLessParameter)
    : FOnIsLess(onIsLess),
      FIsLessParameter(isLessParameter),
      FStoragePage(storage.CreatePageSite()),
      FPageSize(pageSize),
      FItemOffset(itemOffset) {}

TTdbBPlusPage::~TTdbBPlusPage() = default;

void TTdbBPlusPage::Damaged(const std::u16string& detail) const {
  // The storage may already have been destroyed; the message then carries an empty storage name.
  const TTdbClientStorage* storage = FStoragePage->ClientStorage();
  throw ETdbTreeDamaged(TdbBPlusText(u"The index tree of \"%s\" is damaged: page %d: %s",
                                     {storage != nullptr ? storage->Name() : std::u16string(),
                                      int64_t{FStoragePage->PageNo()}, detail}));
}

std::span<uint8_t> TTdbBPlusPage::Bytes() {
  const std::span<uint8_t> bytes = FStoragePage->Memory();
  // The tree sets the storage's page size to its own before it shows any page.
  if (bytes.size() != At(FPageSize))
    Damaged(TdbBPlusText(u"the page holds %d bytes, not %d", {static_cast<int64_t>(bytes.size()),
                                                              int64_t{FPageSize}}));
  return bytes;
}

std::span<uint8_t> TTdbBPlusPage::WritableBytes() {
  const std::span<uint8_t> bytes = Bytes();
  FStoragePage->Modify();
  return bytes;
}

int32_t TTdbBPlusPage::CountOf(std::span<const uint8_t> bytes) {
  // Whatever the stored count says, the header, the count field and that many slots must fit the
  // page, or the page is reported damaged.
  const int32_t count = TdwMemory::ReadUInt16(bytes, At(FPageSize - kCountSize));
  if (int64_t{FItemOffset} + kCountSize + int64_t{kSlotSize} * count > FPageSize)
    Damaged(TdbBPlusText(u"its item count %d does not fit the page", {int64_t{count}}));
  return count;
}

int32_t TTdbBPlusPage::EndOf(std::span<const uint8_t> bytes, int32_t keyIndex, int32_t count) {
  const int32_t end = TdwMemory::ReadUInt16(bytes, At(SlotOffset(keyIndex)));
  // The item area ends where the count field and the slots of all count items begin; an end
  // outside FItemOffset..limit means a broken slot.
  const int32_t limit = FPageSize - kCountSize - kSlotSize * count;
  if (end < FItemOffset || end > limit)
    Damaged(TdbBPlusText(u"item %d ends at %d, outside the item area %d to %d",
                         {int64_t{keyIndex + 1}, int64_t{end}, int64_t{FItemOffset}, int64_t{limit}}));
  return end;
}

int32_t TTdbBPlusPage::StartOf(std::span<const uint8_t> bytes, int32_t keyIndex, int32_t count) {
  // Item 0 has no slot before it, so it always starts at FItemOffset; e.g. with FItemOffset 12 and
  // ends 20, 30, 45, item 1 runs from 20 to 30.
  return keyIndex == 0 ? FItemOffset : EndOf(bytes, keyIndex - 1, count);
}

void TTdbBPlusPage::WriteCount(std::span<uint8_t> bytes, int32_t count) {
  TdwMemory::WriteUInt16(bytes, At(FPageSize - kCountSize), static_cast<uint16_t>(count));
}

void TTdbBPlusPage::WriteEnd(std::span<uint8_t> bytes, int32_t keyIndex, int32_t end) {
  TdwMemory::WriteUInt16(bytes, At(SlotOffset(keyIndex)), static_cast<uint16_t>(end));
}

int32_t TTdbBPlusPage::Count() { return CountOf(Bytes()); }

std::span<const uint8_t> TTdbBPlusPage::Item(int32_t keyIndex) {
  const std::span<const uint8_t> bytes = Bytes();
  const int32_t count = CountOf(bytes);
  if (keyIndex < 0 || keyIndex >= count)
    Damaged(TdbBPlusText(u"item %d asked for, the page holds %d", {int64_t{keyIndex + 1}, int64_t{count}}));
  const int32_t start = StartOf(bytes, keyIndex, count);
  const int32_t end = EndOf(bytes, keyIndex, count);
  // An item shorter than MinItemSize, including an end before its start, counts as damage.
  if (end - start < MinItemSize())
    Damaged(TdbBPlusText(u"item %d runs from %d to %d", {int64_t{keyIndex + 1}, int64_t{start}, int64_t{end}}));
  return bytes.subspan(At(start), At(end - start));
}

int32_t TTdbBPlusPage::ItemSize(int32_t keyIndex) { return static_cast<int32_t>(Item(keyIndex).size()); }

std::span<const uint8_t> TTdbBPlusPage::Key(int32_t keyIndex) {
  const std::span<const uint8_t> item = Item(keyIndex);
  // GetKeySize decides how much of the item is key: a leaf's whole item, an inner page's item
  // without its trailing child page number.
  return item.first(At(GetKeySize(keyIndex)));
}

int32_t TTdbBPlusPage::ItemsEnd() {
  const std::span<const uint8_t> bytes = Bytes();
  const int32_t count = CountOf(bytes);
  // With no items the used area ends at FItemOffset, the start of the item area.
  return count == 0 ? FItemOffset : EndOf(bytes, count - 1, count);
}

// Free bytes lie between the last item's end and the first slot.
int32_t TTdbBPlusPage::FreeSpace() { return FPageSize - kCountSize - kSlotSize * Count() - ItemsEnd(); }

int64_t TTdbBPlusPage::FillPercent() {
  // Counts items, slots and count field as used, in 64 bits, and rounds down; e.g. items ending at
  // 3000, 100 slots of 2 bytes and a 2-byte count on a 4096-byte page give 3202 * 100 / 4096 = 78.
  return (int64_t{ItemsEnd()} + int64_t{kSlotSize} * Count() + kCountSize) * 100 / FPageSize;
}

bool TTdbBPlusPage::IsLess(std::span<const uint8_t> x, std::span<const uint8_t> y) const {
  bool equal = false;
  // The comparator's equality output is ignored; only the less-than answer is used.
  return FOnIsLess(x, y, FIsLessParameter, equal);
}

int32_t TTdbBPlusPage::SearchUpper(std::span<const uint8_t> key) {
  // Binary search keeping lo below and hi at-or-above the answer; the result lies in 0..Count.
  int32_t lo = -1;
  int32_t hi = Count();
  while (lo + 1 < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (IsLess(key, Key(mid)))
      hi = mid;
    else
      lo = mid;
  }
  // Returns the first index whose key is greater than the given key; with keys 10, 20, 20, 30 and
  // key 20 that is 3.
  return hi;
}

int32_t TTdbBPlusPage::SearchLower(std::span<const uint8_t> key) {
  int32_t lo = -1;
  int32_t hi = Count();
  while (lo + 1 < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (IsLess(Key(mid), key))
      lo = mid;
    else
      hi = mid;
  }
  // Returns the first index whose key is not less than the given key; with keys 10, 20, 20, 30 and
  // key 20 that is 1.
  return hi;
}

void TTdbBPlusPage::CheckSlots() {
  const std::span<const uint8_t> bytes = Bytes();
  const int32_t count = CountOf(bytes);
  int32_t previous = FItemOffset;
  // Walks every slot in order, so ends must rise by at least MinItemSize from FItemOffset onward;
  // the edits below rely on that before they move bytes.
  for (int32_t index = 0; index < count; ++index) {
    const int32_t end = EndOf(bytes, index, count);
    if (end - previous < MinItemSize())
      Damaged(TdbBPlusText(u"item %d runs from %d to %d", {int64_t{index + 1}, int64_t{previous}, int64_t{end}}));
    previous = end;
  }
}

void TTdbBPlusPage::InitializePage() { WriteCount(WritableBytes(), 0); }

void TTdbBPlusPage::CreatePage(int32_t pageNo) {
  // The storage site takes the page number first, so WritableBytes below refers to the new page.
  FStoragePage->InitPage(pageNo);
  // The page may lie in a tile that still holds a page given back earlier; nothing of
  // that may live on in the new page.
  const std::span<uint8_t> bytes = WritableBytes();
  std::fill(bytes.begin(), bytes.end(), uint8_t{0});
  // Virtual, so inner and leaf pages also write their own header fields after the count is set to
  // zero.
  InitializePage();
}

void TTdbBPlusPage::LoadPage(int32_t pageNo) {
  // Skips reloading when the site already shows this page.
  if (FStoragePage->PageNo() != pageNo) FStoragePage->LoadPage(pageNo);
}

void TTdbBPlusPage::UnloadPage() { FStoragePage->UnloadPage(); }

int32_t TTdbBPlusPage::PageNo() const { return FStoragePage->PageNo(); }

int32_t TTdbBPlusPage::GetItem(int32_t keyIndex, std::span<uint8_t> item) {
  const std::span<const uint8_t> stored = Item(keyIndex);
  // The caller's buffer must hold the whole item; a larger stored item is treated as damage rather
  // than truncated.
  if (stored.size() > item.size())
    Damaged(TdbBPlusText(u"item %d holds %d bytes, more than the %d the caller expects",
                         {int64_t{keyIndex + 1}, static_cast<int64_t>(stored.size()),
                          static_cast<int64_t>(item.size())}));
  std::memmove(item.data(), stored.data(), stored.size());
  return static_cast<int32_t>(stored.size());
}

void TTdbBPlusPage::InsertItem(int32_t keyIndex, std::span<const uint8_t> head, std::span<const uint8_t> tail) {
  CheckSlots();
  const std::span<uint8_t> bytes = WritableBytes();
  const int32_t count = CountOf(bytes);
  const int64_t length = static_cast<int64_t>(head.size()) + static_cast<int64_t>(tail.size());
  // The new index may equal count, which appends; length plus one new slot must fit the free
  // space.
  if (keyIndex < 0 || keyIndex > count || length + kSlotSize > FreeSpace())
    Damaged(TdbBPlusText(u"item %d of %d bytes does not fit", {int64_t{keyIndex + 1}, length}));
  const int32_t end = ItemsEnd();
  // Appending starts at the current end of the items; otherwise the new item takes the place where
  // item keyIndex began.
  const int32_t start = keyIndex == count ? end : StartOf(bytes, keyIndex, count);
  const auto shift = static_cast<int32_t>(length);
  // Items from keyIndex onward move up by the new item's length; memmove because source and target
  // overlap.
  std::memmove(bytes.data() + start + shift, bytes.data() + start, At(end - start));
  if (!head.empty()) std::memcpy(bytes.data() + start, head.data(), head.size());
  if (!tail.empty()) std::memcpy(bytes.data() + start + head.size(), tail.data(), tail.size());
  // Runs downward so each old slot is read before the step that overwrites it; e.g. ends 20, 30,
  // 45, inserting 5 bytes at index 1 writes slot 3 = 50, slot 2 = 35, then slot 1 = 25.
  for (int32_t index = count - 1; index >= keyIndex; --index)
    WriteEnd(bytes, index + 1, EndOf(bytes, index, count) + shift);
  WriteEnd(bytes, keyIndex, start + shift);
  // The count is written last, after every slot is in place.
  WriteCount(bytes, count + 1);
}

void TTdbBPlusPage::DeleteKey(int32_t keyIndex) {
  CheckSlots();
  const std::span<uint8_t> bytes = WritableBytes();
  const int32_t count = CountOf(bytes);
  if (keyIndex < 0 || keyIndex >= count)
    Damaged(TdbBPlusText(u"item %d deleted, the page holds %d", {int64_t{keyIndex + 1}, int64_t{count}}));
  const int32_t start = StartOf(bytes, keyIndex, count);
  const int32_t itemEnd = EndOf(bytes, keyIndex, count);
  // The end of the last item, i.e. the end of all item bytes before the delete.
  const int32_t end = EndOf(bytes, count - 1, count);
  const int32_t length = itemEnd - start;
  // Items after the deleted one slide down over it; e.g. ends 20, 30, 45, deleting index 1 moves
  // bytes 30..45 to 20..35.
  std::memmove(bytes.data() + start, bytes.data() + itemEnd, At(end - itemEnd));
  for (int32_t index = keyIndex + 1; index < count; ++index)
    WriteEnd(bytes, index - 1, EndOf(bytes, index, count) - length);
  // What the item and its slot held does not stay behind in the file.
  std::fill_n(bytes.begin() + (end - length), length, uint8_t{0});
  // The last slot, now unused, is cleared as well; in the example slot 2 becomes 0 and the count
  // becomes 2.
  WriteEnd(bytes, count - 1, 0);
  WriteCount(bytes, count - 1);
}

void TTdbBPlusPage::MoveItemsTo(TTdbBPlusPage& target, int32_t keyIndex) {
  CheckSlots();
  target.CheckSlots();
  const std::span<uint8_t> bytes = WritableBytes();
  const std::span<uint8_t> targetBytes = target.WritableBytes();
  const int32_t count = CountOf(bytes);
  // Moves items keyIndex..count-1 only into an empty page of the same size and item offset, so
  // offsets can be rebased by one constant.
  if (keyIndex < 0 || keyIndex > count || target.CountOf(targetBytes) != 0 || target.FItemOffset != FItemOffset ||
      target.FPageSize != FPageSize)
    Damaged(TdbBPlusText(u"items from %d cannot move to page %d", {int64_t{keyIndex + 1}, int64_t{target.PageNo()}}));
  const int32_t start = StartOf(bytes, keyIndex, count);
  const int32_t end = count == 0 ? FItemOffset : EndOf(bytes, count - 1, count);
  const int32_t moved = count - keyIndex;
  // Ends are rebased to the target's item area; e.g. ends 20, 30, 45 with FItemOffset 12, moving
  // from index 1 copies bytes 20..45 to 12..37 and gives target ends 22 and 37.
  std::memcpy(targetBytes.data() + FItemOffset, bytes.data() + start, At(end - start));
  for (int32_t index = 0; index < moved; ++index)
    target.WriteEnd(targetBytes, index, EndOf(bytes, keyIndex + index, count) - start + FItemOffset);
  target.WriteCount(targetBytes, moved);
  // The source keeps items 0..keyIndex-1; the moved bytes and their slots are zeroed.
  std::fill_n(bytes.begin() + start, end - start, uint8_t{0});
  for (int32_t index = keyIndex; index < count; ++index) WriteEnd(bytes, index, 0);
  WriteCount(bytes, keyIndex);
}

void TTdbBPlusPage::AppendItemsFrom(TTdbBPlusPage& source) {
  CheckSlots();
  source.CheckSlots();
  const std::span<uint8_t> bytes = WritableBytes();
  // The source is only read; the caller deals with what is left in it.
  const std::span<const uint8_t> sourceBytes = source.Bytes();
  const int32_t count = CountOf(bytes);
  const int32_t sourceCount = source.CountOf(sourceBytes);
  const int32_t end = count == 0 ? FItemOffset : EndOf(bytes, count - 1, count);
  const int32_t sourceEnd = sourceCount == 0 ? source.FItemOffset : source.EndOf(sourceBytes, sourceCount - 1, sourceCount);
  const int32_t length = sourceEnd - source.FItemOffset;
  // Checked in 64 bits: own items, the source's item bytes, slots for both counts and the count
  // field must fit one page of matching geometry.
  if (source.FItemOffset != FItemOffset || source.FPageSize != FPageSize ||
      int64_t{end} + length + int64_t{kSlotSize} * (count + sourceCount) + kCountSize > FPageSize)
    Damaged(TdbBPlusText(u"the items of page %d do not fit behind its own", {int64_t{source.PageNo()}}));
  std::memcpy(bytes.data() + end, sourceBytes.data() + source.FItemOffset, At(length));
  for (int32_t index = 0; index < sourceCount; ++index)
    WriteEnd(bytes, count + index, source.EndOf(sourceBytes, index, sourceCount) - source.FItemOffset + end);
  WriteCount(bytes, count + sourceCount);
}

// --- TTdbBPlusInnerPage ----------------------------------------------------------------------

TTdbBPlusInnerPage::TTdbBPlusInnerPage(TTdbClientStorage& storage, int32_t pageSize, const TVglFun& onIsLess,
                                       const void* isLessParameter)
    : TTdbBPlusPage(storage, pageSize, kItemOffset, onIsLess, isLessParameter) {}

int32_t TTdbBPlusInnerPage::GetKeySize(int32_t keyIndex) {
  // An inner item is key bytes followed by kChildSize bytes of child page number.
  return static_cast<int32_t>(Item(keyIndex).size()) - kChildSize;
}

bool TTdbBPlusInnerPage::CanInsert(int32_t keySize) {
  return int64_t{FreeSpace()} >= int64_t{keySize} + kChildSize + kSlotSize;
}

bool TTdbBPlusInnerPage::CanMerge(int32_t parentKeySize, TTdbBPlusPage& right) {
  // Merging pulls the parent's separating key down between the two pages: both pages' item bytes,
  // the parent key with a child number, a slot for every item plus the parent's, and the count
  // must all fit.
  const int64_t total = int64_t{parentKeySize} + ItemsEnd() + right.ItemsEnd() - kItemOffset +
                        int64_t{kSlotSize} * (int64_t{Count()} + right.Count()) + kChildSize + kSlotSize + kCountSize;
  return total <= PageSize();
}

void TTdbBPlusInnerPage::InitializePage() {
  TTdbBPlusPage::InitializePage();
  // Child 0, the page left of the first key, starts as page 0.
  TdwMemory::WriteInt32(WritableBytes(), 0, 0);
}

void TTdbBPlusInnerPage::InsertKey(int32_t keyIndex, std::span<const uint8_t> key, int32_t childPageNo) {
  std::array<uint8_t, kChildSize> child{};
  TdwMemory::WriteInt32(child, 0, childPageNo);
  // The key and the child page number are stored as one item, key first.
  InsertItem(keyIndex, key, child);
}

int32_t TTdbBPlusInnerPage::GetChildPageNo(int32_t childIndex) {
  // Child 0 lives in the page header; child i for i > 0 is the number stored at the end of item
  // i-1, so there are Count() + 1 children.
  if (childIndex == 0) return TdwMemory::ReadInt32(Bytes(), 0);
  const std::span<const uint8_t> item = Item(childIndex - 1);
  return TdwMemory::ReadInt32(item, item.size() - kChildSize);
}

void TTdbBPlusInnerPage::SetChildPageNo(int32_t pageNo) { TdwMemory::WriteInt32(WritableBytes(), 0, pageNo); }

int32_t TTdbBPlusInnerPage::FindFollowUpPage(std::span<const uint8_t> key, bool lower) {
  // Either search gives a value in 0..Count, the same range as the child indexes GetChildPageNo
  // takes.
  return lower ? SearchLower(key) : SearchUpper(key);
}

int32_t TTdbBPlusInnerPage::ChildIndexOf(int32_t pageNo) {
  const int32_t count = Count();
  // Linear scan over all Count() + 1 children; -1 when the page number is not among them.
  for (int32_t childIndex = 0; childIndex <= count; ++childIndex)
    if (GetChildPageNo(childIndex) == pageNo) return childIndex;
  return -1;
}

// --- TTdbBPlusLeafPage -----------------------------------------------------------------------

TTdbBPlusLeafPage::TTdbBPlusLeafPage(TTdbClientStorage& storage, int32_t pageSize, const TVglFun& onIsLess,
                                     const void* isLessParameter)
    : TTdbBPlusPage(storage, pageSize, kItemOffset, onIsLess, isLessParameter),
      FWorkPageSite(storage.CreatePageSite()) {}

TTdbBPlusLeafPage::~TTdbBPlusLeafPage() = default;

int32_t TTdbBPlusLeafPage::GetKeySize(int32_t keyIndex) { return static_cast<int32_t>(Item(keyIndex).size()); }

bool TTdbBPlusLeafPage::CanInsert(int32_t keySize) { return int64_t{FreeSpace()} >= int64_t{keySize} + kSlotSize; }

bool TTdbBPlusLeafPage::CanMerge(int32_t, TTdbBPlusPage& right) {
  // Leaf merges take no parent key: both item areas, slots for all items and the count must fit.
  const int64_t total = int64_t{ItemsEnd()} + right.ItemsEnd() - kItemOffset +
                        int64_t{kSlotSize} * (int64_t{Count()} + right.Count()) + kCountSize;
  return total <= PageSize();
}

void TTdbBPlusLeafPage::InitializePage() {
  TTdbBPlusPage::InitializePage();
  // A new leaf starts with both page links at 0.
  SetPrevPage(0);
  SetNextPage(0);
}

void TTdbBPlusLeafPage::InsertKey(int32_t keyIndex, std::span<const uint8_t> key, int32_t) {
  // The child page number is ignored; a leaf item is the key alone.
  InsertItem(keyIndex, key, {});
}

int32_t TTdbBPlusLeafPage::PrevPage() { return TdwMemory::ReadInt32(Bytes(), kPrevOffset); }

int32_t TTdbBPlusLeafPage::NextPage() { return TdwMemory::ReadInt32(Bytes(), kNextOffset); }

void TTdbBPlusLeafPage::SetPrevPage(int32_t pageNo) { TdwMemory::WriteInt32(WritableBytes(), kPrevOffset, pageNo); }

void TTdbBPlusLeafPage::SetNextPage(int32_t pageNo) { TdwMemory::WriteInt32(WritableBytes(), kNextOffset, pageNo); }

void TTdbBPlusLeafPage::SetPrevPageOf(int32_t neighbourPageNo, int32_t prevPageNo) {
  // Loads the neighbour into the work site, writes its previous-page link, and unloads it again,
  // leaving this page's own site untouched.
  FWorkPageSite->LoadPage(neighbourPageNo);
  FWorkPageSite->WriteInt32(kPrevOffset, prevPageNo);
  FWorkPageSite->UnloadPage();
}

}  // namespace lyravox
