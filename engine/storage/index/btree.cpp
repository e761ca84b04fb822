/*
 * Keeps a disk-paged B-tree of fixed-size keys inside a client storage. Page 0 holds a header at
 * FOffset with the page size, key and item sizes, order, capacity, height, node page count and
 * free-list head; pages 1 to N are nodes, and page 1 is always the root. Each node stores a
 * leftmost child pointer, an item count and up to 2×order items, each a child pointer followed by
 * a key; leaves have zero pointers. New or Open must run first: they create a header site and one
 * site per path level, searches then fill FPath level by level, and Insert and Delete walk back up
 * that loaded path, with site 0 as scratch for new, sibling and free pages. The scratch items u, v
 * and w and the flag FTreeError are shared between methods, so each call leaves them in the state
 * of its last step.
 */
#include "storage/index/btree.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <utility>

#include "platform/errors/exception.h"
#include "platform/memory/memory.h"
#include "platform/text/message_format.h"
#include "storage/cache/client_storage.h"
#include "storage/cache/page_geometry.h"
#include "storage/cache/page_manager_errors.h"
#include "storage/cache/storage_page_site.h"
#include "storage/index/tree_errors.h"

namespace lyravox {

namespace {

// Smallest page size that LoadHeader accepts from a file and New accepts for a new tree.
constexpr int32_t kMinPageSize = 256;
// Highest node page counts for versions up to 3, which store 16-bit page numbers, and for later
// versions. NodePageCount treats a larger count as damage, and AllocatePage and RequirePages
// refuse to grow past it.
constexpr int64_t kSmallNodePageLimit = 32766;
constexpr int64_t kLargeNodePageLimit = 1073741822;
// The header keeps the capacity in 16 bits; larger pages leave the rest unused.
constexpr int32_t kMaxOrder = 32767;
// Caps the binary search in SearchNode. Running out leaves kTreeErrorSearch in FTreeError and
// makes the search report position 0.
constexpr int kMaxHalvings = 100;
// Beyond this many node pages the sequence number is guessed from the root.
constexpr int64_t kExactSequencePages = 1000;

// Codes handed to ETdbTreeError when deletion, insertion or growth fails.
constexpr int16_t kErrorDelete = 5;
constexpr int16_t kErrorInsert = 90;
constexpr int16_t kErrorCapacity = 171;

// Values left in FTreeError to record which step failed; Close and each LoadNode reset it to 0.
constexpr int16_t kTreeErrorSearch = 1;
constexpr int16_t kTreeErrorLoad = 2;
constexpr int16_t kTreeErrorFlush = 3;
constexpr int16_t kTreeErrorGeometry = 98;

// Falls back to the raw pattern when formatting fails, so an exception still carries readable
// text.
std::u16string Text(std::u16string_view pattern, std::initializer_list<TdbFormatArg> args) {
  return TdbFormat(pattern, args).value_or(std::u16string(pattern));
}

// Wraps any integer as a format argument, so counts of mixed widths all go through one conversion.
TdbFormatArg Num(int64_t value) { return value; }

}  // namespace

// --- construction ------------------------------------------------------------------------------

TTdbBTree::TTdbBTree(TTdbClientStorage& storage, uint16_t version, uint16_t offset, TVglFun compareFunc)
    : FStorage(storage), FOffset(offset), FVersion(version), Less(std::move(compareFunc)) {
  // Only versions 1 to 6 have a known layout: 1 to 3 use 16-bit pointers and counts, 4 to 6 use
  // 32-bit ones.
  if (version < 1 || version > 6)
    throw ETdbTreeDamaged(
        Text(u"Index \"%s\" is damaged: B-tree version %d is not known", {storage.Name(), Num(version)}));
  // Every search compares keys through Less, so a tree without it could not work.
  if (!Less) throw EdwException(u"A B-tree needs a comparison function");
}

TTdbBTree::~TTdbBTree() = default;

// Carries over the version, header offset, comparator and key size, but no open state. The copy
// must itself be created or opened, and the key size lets New lay out items the same way.
std::unique_ptr<TTdbBTree> TTdbBTree::CreateCopy(const TTdbBTree& bTree, TTdbClientStorage& storage) {
  auto copy = std::make_unique<TTdbBTree>(storage, bTree.FVersion, bTree.FOffset, bTree.Less);
  copy->FKeySize = bTree.FKeySize;
  return copy;
}

std::unique_ptr<TTdbTreeBase> TTdbBTree::Clone(TTdbClientStorage& storage) const { return CreateCopy(*this, storage); }

int32_t TTdbBTree::CalcPageSize(uint16_t version, int32_t maxKeySize, int64_t capacity) const {
  return CalcPageSizeFor(version, maxKeySize, capacity);
}

// Uses the capacity of the tree as last created or loaded, so it is meaningful only after New or
// Open.
int64_t TTdbBTree::CalcCapacity() const { return CalcCapacityFor(FVersion, FPageCapacity); }

void TTdbBTree::SetItemSize(uint16_t itemSize) {
  // The item layout of an open tree follows from its key size.
  if (IsOpen()) throw EdwException(Text(u"The key size of the open index \"%s\" cannot change", {StorageName()}));
  // New reads this key size to work out the item size and order.
  FKeySize = itemSize;
}

// --- properties --------------------------------------------------------------------------------

uint16_t TTdbBTree::HeaderSize() const { return FVersion <= 3 ? 14 : 24; }

// Open means a header site exists, which only New and Open create and Close releases, and the
// storage itself is open.
bool TTdbBTree::IsOpen() const { return FHeaderPage != nullptr && FStorage.IsOpen(); }

int64_t TTdbBTree::Size() const { return IsOpen() ? FStorage.Size() : 0; }

int64_t TTdbBTree::MaxItemCount() const { return IsOpen() ? FStorage.PageCount() * int64_t{FPageCapacity} : 0; }

int32_t TTdbBTree::Height() const { return IsOpen() ? ReadHeight() : 0; }

std::u16string TTdbBTree::StorageName() const { return FStorage.Name(); }

// Always throws, so callers may go on as if their check passed.
void TTdbBTree::Damaged(std::u16string_view detail) const {
  throw ETdbTreeDamaged(Text(u"Index \"%s\" is damaged: %s", {StorageName(), std::u16string(detail)}));
}

void TTdbBTree::RequireOpen() const {
  if (!IsOpen()) throw EdwException(Text(u"The B-tree of \"%s\" is not open", {StorageName()}));
}

// --- header ------------------------------------------------------------------------------------

void TTdbBTree::SetLayout() {
  // Small layout: the leftmost child pointer takes bytes 0 to 1 of a node, the count bytes 2 to 3,
  // and items start at byte 4. The free-list head sits in the last two bytes of page 0, which is
  // why header and user-data limits subtract 2 for these versions.
  if (FVersion <= 3) {
    FItemCountOffset = 2;
    FDataOffset = 4;
    FPointerSize = 2;
    FHeightOffset = static_cast<uint16_t>(FOffset + 6);
    FPageCountOffset = static_cast<uint16_t>(FOffset + 8);
    // Only version 3 keeps its list there; older files leave the word alone.
    FNextPageOffset = static_cast<uint16_t>(FPageSize - 2);
  } else {
    // Wide layout: the leftmost pointer takes bytes 0 to 3, the count bytes 4 to 5, and items
    // start at byte 6. The header itself holds the free-list head.
    FItemCountOffset = 4;
    FDataOffset = 6;
    FPointerSize = 4;
    FHeightOffset = static_cast<uint16_t>(FOffset + 8);
    FPageCountOffset = static_cast<uint16_t>(FOffset + 10);
    FNextPageOffset = static_cast<uint16_t>(FOffset + 18);
  }
}

int64_t TTdbBTree::NodePageLimit() const { return FVersion <= 3 ? kSmallNodePageLimit : kLargeNodePageLimit; }

// The stored height is signed 16-bit. Zero means an empty tree, and each level from 1 to height
// maps to FPath[level] during a descent.
int32_t TTdbBTree::ReadHeight() const {
  const int32_t height = FHeaderPage->ReadInt16(FHeightOffset);
  if (height < 0 || height > kMaxHeight) Damaged(Text(u"the height %d is not 0 to 30", {Num(height)}));
  // Every level needs a page of its own.
  if (height > NodePageCount())
    Damaged(Text(u"the height %d exceeds the %d node pages", {Num(height), Num(NodePageCount())}));
  return height;
}

void TTdbBTree::WriteHeight(int32_t height) { FHeaderPage->WriteInt16(FHeightOffset, static_cast<int16_t>(height)); }

// Returns 0 on a closed tree. Small versions read the count as unsigned, so a stored 0xFFFF reads
// as 65535 and fails the limit check instead of turning negative.
int64_t TTdbBTree::NodePageCount() const {
  if (!IsOpen()) return 0;
  const int64_t count = FVersion <= 3 ? int64_t{static_cast<uint16_t>(FHeaderPage->ReadInt16(FPageCountOffset))}
                                      : int64_t{FHeaderPage->ReadInt32(FPageCountOffset)};
  if (count < 0 || count > NodePageLimit())
    Damaged(Text(u"the node page count %d is not 0 to %d", {Num(count), Num(NodePageLimit())}));
  return count;
}

// Counts stay within NodePageLimit, so the narrowing casts keep their value.
void TTdbBTree::WriteNodePageCount(int64_t count) {
  if (FVersion <= 3)
    FHeaderPage->WriteInt16(FPageCountOffset, static_cast<int16_t>(static_cast<uint16_t>(count)));
  else
    FHeaderPage->WriteInt32(FPageCountOffset, static_cast<int32_t>(count));
}

// Versions 1 and 2 keep no list and report it empty. Zero means an empty list, since page 0 is the
// header and never a node.
int32_t TTdbBTree::FreeHead() const {
  if (FVersion <= 2) return 0;
  const int64_t head = FVersion == 3 ? int64_t{static_cast<uint16_t>(FHeaderPage->ReadInt16(FNextPageOffset))}
                                     : int64_t{FHeaderPage->ReadInt32(FNextPageOffset)};
  if (head < 0 || head > NodePageCount()) Damaged(Text(u"the free-page head %d is not a node page", {Num(head)}));
  return static_cast<int32_t>(head);
}

// No-op for versions 1 and 2, which have no head field.
void TTdbBTree::WriteFreeHead(int32_t pageNo) {
  if (FVersion <= 2) return;
  if (FVersion == 3)
    FHeaderPage->WriteInt16(FNextPageOffset, static_cast<int16_t>(static_cast<uint16_t>(pageNo)));
  else
    FHeaderPage->WriteInt32(FNextPageOffset, pageNo);
}

// Checks every header field before storing any of them, so a damaged file throws without
// overwriting the page size, key size or order of the tree. Page 0 is first loaded at the
// storage's current page size and reloaded if the file uses another.
void TTdbBTree::LoadHeader() {
  if (FStorage.IsOpen() && FStorage.PageCount() < 1) Damaged(u"the file holds no header page");
  FHeaderPage->LoadPage(0);
  const bool small = FVersion <= 3;
  // Checks that the header fits the page as currently loaded before any field is read from it.
  if (FOffset + HeaderSize() > FHeaderPage->PageSize()) Damaged(u"the header lies beyond page 0");
  const int32_t pageSize =
      small ? int32_t{static_cast<uint16_t>(FHeaderPage->ReadInt16(FOffset))} : FHeaderPage->ReadInt32(FOffset);
  const int32_t keySize = static_cast<uint16_t>(FHeaderPage->ReadInt16(FOffset + (small ? 2 : 4)));
  const int32_t itemSize = static_cast<uint16_t>(FHeaderPage->ReadInt16(FOffset + (small ? 4 : 6)));
  const int32_t order = FHeaderPage->ReadInt16(FOffset + (small ? 10 : 14));
  const int32_t capacity = static_cast<uint16_t>(FHeaderPage->ReadInt16(FOffset + (small ? 12 : 16)));

  // TdbIsValidPageSize and GetMaxPageSize come from the page geometry, so a size the cache cannot
  // handle counts as damage.
  if (pageSize < kMinPageSize || pageSize > GetMaxPageSize(FVersion) || !TdbIsValidPageSize(pageSize))
    Damaged(Text(u"the page size %d is not valid", {Num(pageSize)}));
  if (FOffset + HeaderSize() > pageSize - (small ? 2 : 0)) Damaged(u"the header does not fit its page");
  const int32_t pointerSize = small ? 2 : 4;
  const int32_t dataOffset = small ? 4 : 6;
  // An item is a child pointer plus a key; for example, key size 10 in a small version gives item
  // size 12.
  if (keySize < 1 || itemSize != keySize + pointerSize)
    Damaged(Text(u"the item size %d does not fit the key size %d", {Num(itemSize), Num(keySize)}));
  // Capacity must be exactly twice the order, and that many items must fit behind the node header.
  // For example, with page size 256 and item size 12, a small version needs 4 + capacity × 12 ≤
  // 256, so capacity is at most 21.
  if (order < 1 || capacity != 2 * order || dataOffset + int64_t{capacity} * itemSize > pageSize)
    Damaged(Text(u"order %d and capacity %d do not fit the page size %d", {Num(order), Num(capacity), Num(pageSize)}));

  FPageSize = pageSize;
  FKeySize = static_cast<uint16_t>(keySize);
  FItemSize = static_cast<uint16_t>(itemSize);
  FOrder = static_cast<int16_t>(order);
  FPageCapacity = static_cast<uint16_t>(capacity);
  SetLayout();
  // The site was loaded at the old page size, so it is dropped and page 0 is read again at the
  // file's own size.
  if (FStorage.PageSize() != pageSize) {
    FHeaderPage->UnloadPage();
    FStorage.SetPageSize(pageSize);
    FHeaderPage->LoadPage(0);
  }
  // Called only for their checks; the results are read again whenever they are needed.
  ReadHeight();
  const int64_t nodePages = NodePageCount();
  // The file must hold the header page and every node page. FTreeError is set so that Open can
  // keep it after its cleanup.
  if (FStorage.PageCount() < nodePages + 1) {
    FTreeError = kTreeErrorLoad;
    Damaged(Text(u"the file holds %d pages, but the header names %d node pages",
                 {Num(FStorage.PageCount()), Num(nodePages)}));
  }
  // Checks that the free-list head names a node page; the value itself is not kept.
  FreeHead();
}

// --- lifecycle ---------------------------------------------------------------------------------

void TTdbBTree::New(int32_t pageSize, const void* compareParam) {
  // Runs Close first, so any open state is dropped even when the geometry turns out unusable.
  Close();
  const bool small = FVersion <= 3;
  const int32_t pointerSize = small ? 2 : 4;
  const int32_t dataOffset = small ? 4 : 6;
  const int32_t itemSize = int32_t{FKeySize} + pointerSize;
  const bool usable = pageSize >= kMinPageSize && pageSize <= GetMaxPageSize(FVersion) &&
                      TdbIsValidPageSize(pageSize) && FOffset + HeaderSize() <= pageSize - (small ? 2 : 0) &&
                      FKeySize > 0 && itemSize <= std::numeric_limits<uint16_t>::max();
  // The largest order whose 2×order items fit behind the node header, capped by the 16-bit
  // capacity. For example, page size 1024, version 4 and key size 10 give item size 14, (1024 − 6)
  // / 14 = 72 items, so order 36 and capacity 72.
  const int32_t order = usable ? std::min((pageSize - dataOffset) / itemSize / 2, kMaxOrder) : 0;
  // Unusable geometry does not throw: the tree stays closed with kTreeErrorGeometry left in
  // FTreeError for the caller to see.
  if (order <= 0) {
    FTreeError = kTreeErrorGeometry;
    return;
  }
  FPageSize = pageSize;
  FItemSize = static_cast<uint16_t>(itemSize);
  FOrder = static_cast<int16_t>(order);
  FPageCapacity = static_cast<uint16_t>(2 * order);
  SetLayout();

  try {
    if (FStorage.PageSize() != pageSize) FStorage.SetPageSize(pageSize);
    // The file is cut back to the header page alone; the new tree has height 0, no node pages and
    // an empty free list.
    FStorage.SetPageCount(1);
    FHeaderPage = FStorage.CreatePageSite();
    // One site per FPath level, so a descent keeps every page on its path loaded at once.
    for (TPathEntry& entry : FPath) entry.Site = FStorage.CreatePageSite();
    FHeaderPage->InitPage(0);
    TTdbStoragePageSite& header = *FHeaderPage;
    if (small) {
      header.WriteInt16(FOffset, static_cast<int16_t>(pageSize));
      header.WriteInt16(FOffset + 2, static_cast<int16_t>(FKeySize));
      header.WriteInt16(FOffset + 4, static_cast<int16_t>(FItemSize));
      header.WriteInt16(FOffset + 10, FOrder);
      header.WriteInt16(FOffset + 12, static_cast<int16_t>(FPageCapacity));
    } else {
      header.WriteInt32(FOffset, pageSize);
      header.WriteInt16(FOffset + 4, static_cast<int16_t>(FKeySize));
      header.WriteInt16(FOffset + 6, static_cast<int16_t>(FItemSize));
      header.WriteInt16(FOffset + 14, FOrder);
      header.WriteInt16(FOffset + 16, static_cast<int16_t>(FPageCapacity));
      header.WriteInt16(FOffset + 22, 0);
    }
    WriteHeight(0);
    WriteNodePageCount(0);
    WriteFreeHead(0);
  } catch (...) {
    Close();
    throw;
  }
  FCompareParam = compareParam;
  // The scratch items hold keys of exactly FKeySize bytes, which ReadItem and the comparisons rely
  // on.
  for (TTdbBTreeItem* item : {&u, &v, &w}) item->Key.assign(FKeySize, 0);
}

// LoadHeader sets the key size, so the scratch keys are sized only after it succeeds.
void TTdbBTree::Open(const void* compareParam) {
  Close();
  try {
    FHeaderPage = FStorage.CreatePageSite();
    for (TPathEntry& entry : FPath) entry.Site = FStorage.CreatePageSite();
    LoadHeader();
  } catch (...) {
    // Close resets FTreeError, so the error from LoadHeader is saved and restored for the caller
    // to inspect.
    const int16_t treeError = FTreeError;
    Close();
    FTreeError = treeError;
    throw;
  }
  FCompareParam = compareParam;
  for (TTdbBTreeItem* item : {&u, &v, &w}) item->Key.assign(FKeySize, 0);
}

// Works on a closed tree too, since resetting empty pointers and clearing empty keys changes
// nothing.
void TTdbBTree::Close() {
  FTreeError = 0;
  for (TPathEntry& entry : FPath) {
    entry.Site.reset();
    entry.PageNo = 0;
  }
  FHeaderPage.reset();
  for (TTdbBTreeItem* item : {&u, &v, &w}) {
    item->p = 0;
    item->Key.clear();
  }
  FLevel = 0;
  FPosition = 0;
}

// Loads each node page in turn through the scratch site 0, one page at a time. A page-manager
// failure is marked as a load error and passed on.
void TTdbBTree::Preload() {
  RequireOpen();
  const int64_t nodePages = NodePageCount();
  for (int64_t pageNo = 1; pageNo <= nodePages; ++pageNo) {
    FTreeError = 0;
    try {
      Site(0).LoadPage(static_cast<int32_t>(pageNo));
    } catch (const ETdbPageManager&) {
      FTreeError = kTreeErrorLoad;
      throw;
    }
  }
  Site(0).UnloadPage();
}

// Does nothing on a closed or read-only tree. After a plain flush, the file length is set to the
// header page plus the node pages. Free-list pages lie inside that count and are kept, and pages
// past it, for example after Clear, are cut off.
void TTdbBTree::Flush() {
  if (!IsOpen() || FStorage.ReadOnly()) return;
  try {
    FStorage.Flush();
    // With an error recorded, the node page count may be unreliable, so the file length is left
    // alone.
    if (FTreeError != 0) return;
    // The file holds page 0 and the node pages, nothing behind them.
    const int64_t pageCount = NodePageCount() + 1;
    if (FStorage.PageCount() != pageCount) {
      FStorage.SetPageCount(pageCount);
      FStorage.Flush();
    }
  } catch (...) {
    FTreeError = kTreeErrorFlush;
    throw;
  }
}

void TTdbBTree::Undo() {
  if (!IsOpen()) return;
  // Path sites drop their pages before the storage rolls back, so none of them still holds
  // contents from before the undo.
  for (TPathEntry& entry : FPath) entry.Site->UnloadPage();
  FStorage.Undo();
}

// Every site drops its page and the storage cache is invalidated before the header is read again,
// so no stale copy survives a write by another process.
void TTdbBTree::Update() {
  RequireOpen();
  for (TPathEntry& entry : FPath) entry.Site->UnloadPage();
  FHeaderPage->UnloadPage();
  FStorage.Invalidate();
  // Another process wrote the file: its header is checked again like at Open.
  LoadHeader();
}

void TTdbBTree::UpdateDir() { FStorage.UpdateDir(); }

// Only the header changes: the old node pages are unreachable, and the next Flush trims the file
// to page 0.
void TTdbBTree::Clear() {
  RequireOpen();
  for (TPathEntry& entry : FPath) entry.Site->UnloadPage();
  WriteNodePageCount(0);
  WriteHeight(0);
  WriteFreeHead(0);
}

void TTdbBTree::ReadUserData(int32_t offset, std::span<uint8_t> data) {
  RequireOpen();
  // The user area starts right after the header inside page 0. For example, FOffset 0, version 4
  // and offset 10 give start 24 + 10 = 34.
  const int64_t start = int64_t{FOffset} + HeaderSize() + offset;
  // Small versions reserve the last two bytes of page 0 for the free-list head, so user data must
  // end before them.
  const int64_t limit = FPageSize - (FVersion <= 3 ? 2 : 0);
  TdwMemory::CheckRange(static_cast<size_t>(limit), offset < 0 ? TdwMemory::NoLimit : static_cast<size_t>(start),
                        data.size());
  FHeaderPage->CopyTo(static_cast<int32_t>(start), data, 0, static_cast<int32_t>(data.size()));
}

void TTdbBTree::WriteUserData(int32_t offset, std::span<const uint8_t> data) {
  RequireOpen();
  // Same bounds as ReadUserData, so writes cannot reach the free-list head of small versions.
  const int64_t start = int64_t{FOffset} + HeaderSize() + offset;
  const int64_t limit = FPageSize - (FVersion <= 3 ? 2 : 0);
  TdwMemory::CheckRange(static_cast<size_t>(limit), offset < 0 ? TdwMemory::NoLimit : static_cast<size_t>(start),
                        data.size());
  FHeaderPage->CopyFrom(data, 0, static_cast<int32_t>(start), static_cast<int32_t>(data.size()));
}

// --- nodes -------------------------------------------------------------------------------------

void TTdbBTree::LoadNode(int32_t level, int32_t pageNo) {
  FTreeError = 0;
  TPathEntry& entry = FPath[static_cast<size_t>(level)];
  try {
    entry.Site->LoadPage(pageNo);
  } catch (const ETdbPageManager&) {
    FTreeError = kTreeErrorLoad;
    throw;
  }
  entry.PageNo = pageNo;
  Count(*entry.Site);
}

int32_t TTdbBTree::Count(TTdbStoragePageSite& site) const {
  const int32_t count = site.ReadInt16(FItemCountOffset);
  if (count < 0 || count > FPageCapacity)
    Damaged(Text(u"page %d holds %d items, its capacity is %d", {Num(site.PageNo()), Num(count), Num(FPageCapacity)}));
  return count;
}

void TTdbBTree::SetCount(TTdbStoragePageSite& site, int32_t count) {
  site.WriteInt16(FItemCountOffset, static_cast<int16_t>(count));
}

// Index 0 is the leftmost pointer at byte 0, and index i the pointer stored in item i, which leads
// to keys above key i. The raw value is not checked, because leaves hold 0 and free pages hold a
// negated link.
int32_t TTdbBTree::RawChild(TTdbStoragePageSite& site, int32_t index) const {
  const int32_t position = index == 0 ? 0 : ItemPos(index);
  return FVersion <= 3 ? int32_t{static_cast<uint16_t>(site.ReadInt16(position))} : site.ReadInt32(position);
}

void TTdbBTree::SetChild(TTdbStoragePageSite& site, int32_t index, int32_t pageNo) {
  const int32_t position = index == 0 ? 0 : ItemPos(index);
  if (FVersion <= 3)
    site.WriteInt16(position, static_cast<int16_t>(pageNo));
  else
    site.WriteInt32(position, pageNo);
}

// Used for every step down: a pointer outside 1 to NodePageCount is reported as damage instead of
// being followed.
int32_t TTdbBTree::Child(TTdbStoragePageSite& site, int32_t index) const {
  const int32_t child = RawChild(site, index);
  const int64_t nodePages = NodePageCount();
  if (child < 1 || child > nodePages)
    Damaged(
        Text(u"page %d leads to page %d, outside the %d node pages", {Num(site.PageNo()), Num(child), Num(nodePages)}));
  return child;
}

// A view into the site's page memory, valid only until that site loads another page or the page is
// changed.
std::span<const uint8_t> TTdbBTree::KeyAt(TTdbStoragePageSite& site, int32_t index) const {
  return site.Memory().subspan(static_cast<size_t>(ItemPos(index) + FPointerSize), FKeySize);
}

void TTdbBTree::ReadItem(TTdbStoragePageSite& site, int32_t index, TTdbBTreeItem& item) const {
  item.p = RawChild(site, index);
  const std::span<const uint8_t> key = KeyAt(site, index);
  item.Key.assign(key.begin(), key.end());
}

void TTdbBTree::WriteKey(TTdbStoragePageSite& site, int32_t index, std::span<const uint8_t> key) {
  site.CopyFrom(key, 0, ItemPos(index) + FPointerSize, FKeySize);
}

void TTdbBTree::WriteItem(TTdbStoragePageSite& site, int32_t index, const TTdbBTreeItem& item) {
  SetChild(site, index, item.p);
  WriteKey(site, index, item.Key);
}

// Index runs from 1 to count + 1; items from index on shift right by one item. For example, count
// 3 and index 2 move items 2 and 3 to slots 3 and 4.
void TTdbBTree::InsertItemAt(TTdbStoragePageSite& site, int32_t index, const TTdbBTreeItem& item) {
  const int32_t count = Count(site);
  if (count >= FPageCapacity || index < 1 || index > count + 1) {
    FTreeError = kTreeErrorSearch;
    Damaged(Text(u"item %d of page %d lies beyond its capacity", {Num(index), Num(site.PageNo())}));
  }
  if (index <= count) site.Copy(ItemPos(index), ItemPos(index + 1), (count - index + 1) * FItemSize);
  WriteItem(site, index, item);
  SetCount(site, count + 1);
}

// Items after index shift left by one; removing the last item only lowers the count.
void TTdbBTree::RemoveItemAt(TTdbStoragePageSite& site, int32_t index) {
  const int32_t count = Count(site);
  if (index < count) site.Copy(ItemPos(index + 1), ItemPos(index), (count - index) * FItemSize);
  SetCount(site, count - 1);
}

void TTdbBTree::CopyItems(TTdbStoragePageSite& from, int32_t fromIndex, TTdbStoragePageSite& to, int32_t toIndex,
                          int32_t count) {
  if (count > 0) to.CopyFrom(from, ItemPos(fromIndex), ItemPos(toIndex), count * FItemSize);
}

// A leftmost child of 0 makes the node a leaf.
void TTdbBTree::InitNode(TTdbStoragePageSite& site, int32_t leftmostChild) {
  SetChild(site, 0, leftmostChild);
  SetCount(site, 0);
}

// --- search ------------------------------------------------------------------------------------

bool TTdbBTree::IsLess(std::span<const uint8_t> x, std::span<const uint8_t> y) {
  bool equal = false;
  const bool less = Less(x, y, FCompareParam, equal);
  FUnique = equal;
  return less;
}

// Returns the index of the last key not greater than key, or 0 when all keys are greater, and sets
// found on an exact match. That index is also the child to follow. With keys 10, 20 and 30: 5
// gives 0, 20 gives 2 and found, 25 gives 2, and 35 gives 3.
int32_t TTdbBTree::SearchNode(TTdbStoragePageSite& site, std::span<const uint8_t> key, bool& found) {
  FTreeError = 0;
  found = false;
  const int32_t count = Count(site);
  if (count == 0) return 0;
  int32_t lo = 1;
  int32_t hi = count;
  int halvings = 0;
  // Lower-bound search: it ends on the first key not less than key, or on the last key when all
  // are less.
  do {
    const int32_t mid = (lo + hi) / 2;
    if (IsLess(KeyAt(site, mid), key))
      lo = mid + 1;
    else
      hi = mid;
    if (++halvings > kMaxHalvings) {
      FTreeError = kTreeErrorSearch;
      return 0;
    }
  } while (hi > lo);
  const int32_t m = hi;
  if (IsLess(key, KeyAt(site, m))) return m - 1;
  found = !IsLess(KeyAt(site, m), key);
  return m;
}

// Walks from the root on page 1, loading each level into its own path slot. It stops at the node
// holding key, or at the leaf where key would go, and records that level and index in FLevel and
// FPosition for the caller.
bool TTdbBTree::Descend(std::span<const uint8_t> key) {
  const int32_t height = ReadHeight();
  int32_t pageNo = 1;
  // At most one page per level: a child that leads deeper than the height is never
  // followed.
  for (int32_t level = 1;; ++level) {
    LoadNode(level, pageNo);
    bool found = false;
    const int32_t position = SearchNode(Site(level), key, found);
    // A failed node search leaves FTreeError set and is reported as not found; callers check the
    // flag.
    if (FTreeError != 0) return false;
    FLevel = level;
    FPosition = position;
    if (level >= height) RequireLeaf(Site(level));
    if (found) return true;
    if (level >= height) return false;
    pageNo = Child(Site(level), position);
  }
}

// Follows child index of the node at level, then always the leftmost or always the rightmost
// pointer down to a leaf, loading each page into its path slot. Returns the leaf level, which
// equals the height.
int32_t TTdbBTree::DescendToLeaf(int32_t level, int32_t index, bool leftmost) {
  const int32_t height = ReadHeight();
  int32_t pageNo = Child(Site(level), index);
  for (int32_t next = level + 1;; ++next) {
    LoadNode(next, pageNo);
    if (next >= height) {
      RequireLeaf(Site(next));
      // Only the root may be empty.
      if (Count(Site(next)) == 0) Damaged(Text(u"the leaf page %d holds no items", {Num(pageNo)}));
      return next;
    }
    pageNo = Child(Site(next), leftmost ? 0 : Count(Site(next)));
  }
}

void TTdbBTree::RequireLeaf(TTdbStoragePageSite& site) const {
  // An inner page met where the height says leaves are: the children are crossed.
  if (RawChild(site, 0) != 0) Damaged(Text(u"the leaf page %d has children", {Num(site.PageNo())}));
}

// Copies only the key bytes into out; the child pointer stays behind, and the caller's buffer must
// hold at least one key.
int16_t TTdbBTree::CopyOut(TTdbStoragePageSite& site, int32_t index, std::span<uint8_t> out, uint16_t* size) {
  if (out.size() < FKeySize)
    throw ETdbTreeDamaged(Text(u"An item of index \"%s\" has %d bytes, the buffer only %d",
                               {StorageName(), Num(FKeySize), Num(static_cast<int64_t>(out.size()))}));
  site.CopyTo(ItemPos(index) + FPointerSize, out, 0, FKeySize);
  if (size != nullptr) *size = FKeySize;
  return kTdbTreeFound;
}

int16_t TTdbBTree::FindFirst(std::span<uint8_t> item, uint16_t* itemSize) {
  RequireOpen();
  const int32_t height = ReadHeight();
  if (height == 0) return kTdbTreeNone;
  LoadNode(1, 1);
  // In a one-level tree the root is the leaf.
  const int32_t level = height > 1 ? DescendToLeaf(1, 0, true) : 1;
  if (Count(Site(level)) == 0) return kTdbTreeNone;
  return CopyOut(Site(level), 1, item, itemSize);
}

int16_t TTdbBTree::FindLast(std::span<uint8_t> item, uint16_t* itemSize) {
  RequireOpen();
  const int32_t height = ReadHeight();
  if (height == 0) return kTdbTreeNone;
  LoadNode(1, 1);
  // The rightmost child of a node is pointer index count.
  const int32_t level = height > 1 ? DescendToLeaf(1, Count(Site(1)), false) : 1;
  const int32_t count = Count(Site(level));
  if (count == 0) return kTdbTreeNone;
  return CopyOut(Site(level), count, item, itemSize);
}

// Returns the smallest item greater than item, which must be stored. For an inner match it is the
// leftmost key of the subtree right of it, found through child pointer position.
int16_t TTdbBTree::FindNext(std::span<const uint8_t> item, std::span<uint8_t> succItem, uint16_t* succSize) {
  RequireOpen();
  const int32_t height = ReadHeight();
  if (height == 0 || !Descend(item)) return kTdbTreeNotStored;
  const int32_t level = FLevel;
  const int32_t position = FPosition;
  if (level < height) {
    const int32_t leaf = DescendToLeaf(level, position, true);
    return CopyOut(Site(leaf), 1, succItem, succSize);
  }
  if (position < Count(Site(level))) return CopyOut(Site(level), position + 1, succItem, succSize);
  // The leaf is used up, so the answer is the first ancestor key above item. The ancestors are
  // still loaded from Descend, and SearchNode + 1 gives the first key there greater than item.
  for (int32_t up = level - 1; up >= 1; --up) {
    bool found = false;
    const int32_t next = SearchNode(Site(up), item, found) + 1;
    if (FTreeError != 0) return kTdbTreeNotStored;
    if (next <= Count(Site(up))) return CopyOut(Site(up), next, succItem, succSize);
  }
  return kTdbTreeNone;
}

// Mirror of FindNext: an inner match takes the rightmost key of the subtree left of it, through
// child position − 1.
int16_t TTdbBTree::FindPrev(std::span<const uint8_t> item, std::span<uint8_t> prevItem, uint16_t* prevSize) {
  RequireOpen();
  const int32_t height = ReadHeight();
  if (height == 0 || !Descend(item)) return kTdbTreeNotStored;
  const int32_t level = FLevel;
  const int32_t position = FPosition;
  if (level < height) {
    const int32_t leaf = DescendToLeaf(level, position - 1, false);
    return CopyOut(Site(leaf), Count(Site(leaf)), prevItem, prevSize);
  }
  if (position > 1) return CopyOut(Site(level), position - 1, prevItem, prevSize);
  // In an ancestor that does not hold item, SearchNode gives the last key below it, and 0 means
  // none on this level.
  for (int32_t up = level - 1; up >= 1; --up) {
    bool found = false;
    const int32_t previous = SearchNode(Site(up), item, found);
    if (FTreeError != 0) return kTdbTreeNotStored;
    if (previous >= 1) return CopyOut(Site(up), previous, prevItem, prevSize);
  }
  return kTdbTreeNone;
}

// Returns item itself when stored, and otherwise the smallest greater item. A miss always ends in
// a leaf, where position is the last smaller key.
int16_t TTdbBTree::Find(std::span<const uint8_t> item, std::span<uint8_t> foundItem, uint16_t* foundSize) {
  RequireOpen();
  const int32_t height = ReadHeight();
  if (height == 0) return kTdbTreeNotStored;
  const bool found = Descend(item);
  if (FTreeError != 0) return kTdbTreeNotStored;
  const int32_t level = FLevel;
  const int32_t position = FPosition;
  if (found) return CopyOut(Site(level), position, foundItem, foundSize);
  const int32_t count = Count(Site(level));
  if (position < count) return CopyOut(Site(level), position + 1, foundItem, foundSize);
  // Only the empty root can hold no items.
  if (count == 0) return kTdbTreeNone;
  // Only smaller items in the leaf: the answer is the successor of its last one.
  ReadItem(Site(level), count, w);
  for (int32_t up = level - 1; up >= 1; --up) {
    bool stored = false;
    const int32_t next = SearchNode(Site(up), w.Key, stored) + 1;
    if (FTreeError != 0) return kTdbTreeNotStored;
    if (next <= Count(Site(up))) return CopyOut(Site(up), next, foundItem, foundSize);
  }
  return kTdbTreeNone;
}

// --- free pages --------------------------------------------------------------------------------

int32_t TTdbBTree::AllocatePage() {
  const int32_t head = FreeHead();
  if (head != 0) {
    LoadNode(0, head);
    const int64_t link = FVersion <= 3 ? int64_t{Site(0).ReadInt16(0)} : int64_t{Site(0).ReadInt32(0)};
    const int64_t next = -link;
    if (next < 0 || next > NodePageCount() || next == head)
      Damaged(Text(u"the free page %d links to %d", {Num(head), Num(next)}));
    WriteFreeHead(static_cast<int32_t>(next));
    return head;
  }
  const int64_t nodePages = NodePageCount();
  // Growing past the limit throws before the header count changes.
  if (nodePages >= NodePageLimit())
    throw ETdbTreeError(kErrorCapacity, {StorageName()},
                        Text(u"The maximum capacity for \"%s\" is reached", {StorageName()}));
  WriteNodePageCount(nodePages + 1);
  return static_cast<int32_t>(nodePages + 1);
}

void TTdbBTree::RequirePages(int32_t count) {
  // Walks as far into the free list as the pages needed, so that a refusal comes before
  // the first change and a cycle in the list is never handed out twice.
  std::vector<int32_t> seen;
  int32_t pageNo = FreeHead();
  while (pageNo != 0 && static_cast<int32_t>(seen.size()) < count) {
    if (std::find(seen.begin(), seen.end(), pageNo) != seen.end())
      Damaged(Text(u"the free-page list runs in a circle at page %d", {Num(pageNo)}));
    seen.push_back(pageNo);
    LoadNode(0, pageNo);
    const int64_t next = -(FVersion <= 3 ? int64_t{Site(0).ReadInt16(0)} : int64_t{Site(0).ReadInt32(0)});
    if (next < 0 || next > NodePageCount()) Damaged(Text(u"the free page %d links to %d", {Num(pageNo), Num(next)}));
    pageNo = static_cast<int32_t>(next);
  }
  // Pages still needed after the free list must come from growing the file.
  const int64_t fresh = count - static_cast<int64_t>(seen.size());
  if (fresh > 0 && NodePageCount() + fresh > NodePageLimit())
    throw ETdbTreeError(kErrorCapacity, {StorageName()},
                        Text(u"The maximum capacity for \"%s\" is reached", {StorageName()}));
}

// Pushes the page onto the front of the list. For example, with head 3, freeing page 7 stores −3
// in page 7 and makes 7 the head. A count of 0 marks the page as empty.
void TTdbBTree::FreePage(TTdbStoragePageSite& site) {
  SetCount(site, 0);
  // The oldest files keep no list: their freed pages stay where they are, unused.
  if (FVersion <= 2) return;
  const int32_t head = FreeHead();
  SetChild(site, 0, -head);
  WriteFreeHead(site.PageNo());
}

// --- insertion ---------------------------------------------------------------------------------

bool TTdbBTree::Insert(std::span<const uint8_t> item) {
  RequireOpen();
  if (item.size() < FKeySize)
    throw ETdbTreeError(kErrorInsert, {StorageName()},
                        Text(u"An item of %d bytes is shorter than the key size %d of \"%s\"",
                             {Num(static_cast<int64_t>(item.size())), Num(FKeySize), StorageName()}));
  // A pointer of 0 makes the new item a leaf item; splits later set v.p to the new right page.
  u.p = 0;
  u.Key.assign(item.begin(), item.begin() + FKeySize);
  const int32_t height = ReadHeight();
  // An empty tree gets its root on page 1 directly, with height 1.
  if (height == 0) {
    WriteNodePageCount(1);
    WriteFreeHead(0);
    FTreeError = 0;
    Site(1).InitPage(1);
    FPath[1].PageNo = 1;
    InitNode(Site(1), 0);
    InsertItemAt(Site(1), 1, u);
    WriteHeight(1);
    return true;
  }
  const bool found = Descend(u.Key);
  if (FTreeError != 0)
    throw ETdbTreeError(kErrorInsert, {StorageName()}, u"BTree error while searching start node for insertion");
  if (found) return false;

  int32_t level = FLevel;
  int32_t position = FPosition;
  // Every full node from the leaf up splits; a full root needs one page more. Asked
  // for before the first change, so that a refusal leaves the tree as it was.
  int32_t fullNodes = 0;
  while (fullNodes < level && Count(Site(level - fullNodes)) >= FPageCapacity) ++fullNodes;
  if (fullNodes > 0) {
    const bool rootSplits = fullNodes == level;
    if (rootSplits && height >= kMaxHeight)
      throw ETdbTreeError(kErrorCapacity, {StorageName()},
                          Text(u"The maximum capacity for \"%s\" is reached", {StorageName()}));
    RequirePages(fullNodes + (rootSplits ? 1 : 0));
  }

  // Each pass either places u in a node with room or splits a full node and carries the median v
  // one level up.
  const int32_t order = FOrder;
  for (;;) {
    TTdbStoragePageSite& node = Site(level);
    if (Count(node) < FPageCapacity) {
      InsertItemAt(node, position + 1, u);
      return true;
    }
    // The 2N items with u after item `position`: N stay, N move to the new page, and
    // the middle one (v) goes up with the new page as its child.
    const int32_t newPage = AllocatePage();
    TTdbStoragePageSite& right = Site(0);
    right.InitPage(newPage);
    FPath[0].PageNo = newPage;
    // Worked for order 2 with keys 10, 20, 30 and 40. Inserting 25 gives position 2, so u is the
    // median, the right page gets 30 and 40, and 10 and 20 stay.
    if (position == order) {
      v = u;
      InitNode(right, v.p);
      CopyItems(node, order + 1, right, 1, order);
    } else if (position > order) {
      ReadItem(node, order + 1, v);
      InitNode(right, v.p);
      CopyItems(node, order + 2, right, 1, position - order - 1);
      WriteItem(right, position - order, u);
      CopyItems(node, position + 1, right, position - order + 1, 2 * order - position);
    } else {
      ReadItem(node, order, v);
      InitNode(right, v.p);
      CopyItems(node, order + 1, right, 1, order);
      if (order - 1 > position)
        node.Copy(ItemPos(position + 1), ItemPos(position + 2), (order - 1 - position) * FItemSize);
      WriteItem(node, position + 1, u);
    }
    SetCount(right, order);
    SetCount(node, order);
    v.p = newPage;

    // The root must stay on page 1 because every descent starts there. So its whole page, already
    // split, is copied to a new left page, and the root is rebuilt with one item whose children
    // are the two halves.
    if (level == 1) {
      // The root stays page 1: its left half moves to a page of its own.
      const int32_t leftPage = AllocatePage();
      TTdbStoragePageSite& left = Site(0);
      left.InitPage(leftPage);
      FPath[0].PageNo = leftPage;
      left.CopyFrom(Site(1), 0, 0, FPageSize);
      InitNode(Site(1), leftPage);
      WriteItem(Site(1), 1, v);
      SetCount(Site(1), 1);
      WriteHeight(height + 1);
      return true;
    }
    u = v;
    --level;
    bool stored = false;
    // The parent is still loaded from Descend; searching the median's key there gives the slot
    // after which it goes.
    position = SearchNode(Site(level), u.Key, stored);
    if (FTreeError != 0) throw ETdbTreeError(kErrorInsert, {StorageName()}, u"BTree error while inserting item");
  }
}

// --- deletion ----------------------------------------------------------------------------------

bool TTdbBTree::Delete(std::span<const uint8_t> item) {
  RequireOpen();
  const int32_t height = ReadHeight();
  if (height == 0) return false;
  const bool found = Descend(item);
  if (FTreeError != 0)
    throw ETdbTreeError(kErrorDelete, {StorageName()}, u"BTree error while searching item for deletion");
  if (!found) return false;

  int32_t level = FLevel;
  int32_t position = FPosition;
  if (level < height) {
    // An inner item takes the key of its successor, which is then removed from its leaf.
    const int32_t leaf = DescendToLeaf(level, position, true);
    ReadItem(Site(leaf), 1, w);
    // After this write the inner key equals w.Key, so searching w.Key in each ancestor leads down
    // the same path that DescendToLeaf took.
    WriteKey(Site(level), position, w.Key);
    level = leaf;
    position = 1;
  } else {
    ReadItem(Site(level), position, w);
  }
  RemoveItemAt(Site(level), position);

  // Only the root may hold fewer than order items.
  while (level > 1 && Count(Site(level)) < FOrder) {
    TTdbStoragePageSite& node = Site(level);
    TTdbStoragePageSite& parent = Site(level - 1);
    bool stored = false;
    // The removed key w.Key steers the search from the parent to this node, and position q is this
    // node's pointer index there.
    const int32_t q = SearchNode(parent, w.Key, stored);
    if (FTreeError != 0) throw ETdbTreeError(kErrorDelete, {StorageName()}, u"BTree error while deleting item");
    const int32_t parentCount = Count(parent);
    if (parentCount == 0 || Child(parent, q) != node.PageNo())
      Damaged(Text(u"page %d does not lead to its child page %d", {Num(parent.PageNo()), Num(node.PageNo())}));
    // The sibling is the right neighbour when the node is the leftmost child, and the left
    // neighbour otherwise. separator is the parent item between the two.
    const bool nodeIsLeft = q == 0;
    const int32_t separator = nodeIsLeft ? 1 : q;
    const int32_t siblingPage = Child(parent, nodeIsLeft ? 1 : q - 1);
    if (siblingPage == node.PageNo()) Damaged(Text(u"page %d is its own sibling", {Num(siblingPage)}));
    LoadNode(0, siblingPage);
    TTdbStoragePageSite& sibling = Site(0);
    const int32_t nodeCount = Count(node);
    const int32_t siblingCount = Count(sibling);

    // A merge is chosen when the merged page will fit: left + 1 + right ≤ capacity. For example,
    // order 2 with 1 and 2 items gives 4 items on one page.
    if (nodeCount + siblingCount < FPageCapacity) {
      // Merge: the separator comes down between the two halves, the right page goes.
      TTdbStoragePageSite& left = nodeIsLeft ? node : sibling;
      TTdbStoragePageSite& right = nodeIsLeft ? sibling : node;
      const int32_t leftCount = Count(left);
      const int32_t rightCount = Count(right);
      ReadItem(parent, separator, v);
      v.p = RawChild(right, 0);
      WriteItem(left, leftCount + 1, v);
      CopyItems(right, 1, left, leftCount + 2, rightCount);
      SetCount(left, leftCount + 1 + rightCount);
      FreePage(right);
      RemoveItemAt(parent, separator);
      // The root may shrink only to empty, and only when its single item came down in the merge.
      if (level - 1 == 1 && Count(parent) == 0) {
        // The root lost its last item: its only child becomes page 1.
        Site(1).CopyFrom(left, 0, 0, FPageSize);
        FreePage(left);
        WriteHeight(height - 1);
        return true;
      }
      // The parent lost one item; if it is still at order or above, the rebalancing ends.
      if (Count(parent) >= FOrder) return true;
      --level;
      continue;
    }

    // Rotation through the parent; the node then has enough items.
    ReadItem(parent, separator, v);
    const int32_t separatorChild = v.p;
    if (nodeIsLeft) {
      // The separator moves to the end of the node with the sibling's leftmost child. The
      // sibling's first key goes up, keeping the old separator's child pointer, and its child
      // becomes the sibling's new leftmost.
      v.p = RawChild(sibling, 0);
      WriteItem(node, nodeCount + 1, v);
      SetCount(node, nodeCount + 1);
      ReadItem(sibling, 1, u);
      SetChild(sibling, 0, u.p);
      u.p = separatorChild;
      WriteItem(parent, separator, u);
      RemoveItemAt(sibling, 1);
    } else {
      // The separator moves to the front of the node over its old leftmost child. The sibling's
      // last key goes up, and its child becomes the node's leftmost.
      v.p = RawChild(node, 0);
      InsertItemAt(node, 1, v);
      ReadItem(sibling, siblingCount, u);
      SetChild(node, 0, u.p);
      u.p = separatorChild;
      WriteItem(parent, separator, u);
      SetCount(sibling, siblingCount - 1);
    }
    return true;
  }
  return true;
}

// --- walks -------------------------------------------------------------------------------------

void TTdbBTree::Spend(int64_t& budget) const {
  if (--budget < 0) Damaged(u"a node page is reached twice");
}

// In-order walk: each child subtree is checked before the key to its right. Each key is compared
// with the one before it, held in w, and each key not greater than its predecessor counts as
// wrongly sorted.
void TTdbBTree::CheckNode(int32_t level, int32_t pageNo, int32_t height, int64_t& budget, bool& hasPrevious,
                          int64_t& itemCount, int64_t& wrongSortCount) {
  Spend(budget);
  LoadNode(level, pageNo);
  TTdbStoragePageSite& site = Site(level);
  const int32_t count = Count(site);
  // Only the root of a one-level tree may be empty: deletion merges every other node.
  if (count == 0 && height > 1) Damaged(Text(u"the page %d holds no items", {Num(pageNo)}));
  if (level >= height) {
    for (int32_t index = 0; index <= count; ++index)
      if (RawChild(site, index) != 0) Damaged(Text(u"the leaf page %d has children", {Num(pageNo)}));
  }
  for (int32_t index = 0; index <= count; ++index) {
    if (level < height)
      CheckNode(level + 1, Child(site, index), height, budget, hasPrevious, itemCount, wrongSortCount);
    if (index == count) break;
    const std::span<const uint8_t> key = KeyAt(site, index + 1);
    if (hasPrevious && !IsLess(w.Key, key)) ++wrongSortCount;
    w.Key.assign(key.begin(), key.end());
    hasPrevious = true;
    ++itemCount;
  }
}

// Fills in the item count and the count of keys out of order; both stay 0 for an empty tree.
void TTdbBTree::Check(int64_t& itemCount, int64_t& wrongSortCount) {
  RequireOpen();
  itemCount = 0;
  wrongSortCount = 0;
  const int32_t height = ReadHeight();
  if (height == 0) return;
  int64_t budget = NodePageCount();
  bool hasPrevious = false;
  CheckNode(1, 1, height, budget, hasPrevious, itemCount, wrongSortCount);
}

// Counts the items of the whole subtree, with every visited page charged against the same budget.
int64_t TTdbBTree::SubtreeCount(int32_t level, int32_t pageNo, int32_t height, int64_t& budget) {
  Spend(budget);
  LoadNode(level, pageNo);
  TTdbStoragePageSite& site = Site(level);
  const int32_t count = Count(site);
  int64_t total = count;
  if (level < height)
    for (int32_t index = 0; index <= count; ++index)
      total += SubtreeCount(level + 1, Child(site, index), height, budget);
  return total;
}

// Counts the items less than key. For example, a one-level root with keys 10, 20 and 30 and key 25
// gives position 2, not found, so 2 items come before it.
int64_t TTdbBTree::CountBefore(int32_t level, int32_t pageNo, int32_t height, std::span<const uint8_t> key,
                               int64_t& budget) {
  Spend(budget);
  LoadNode(level, pageNo);
  TTdbStoragePageSite& site = Site(level);
  bool found = false;
  const int32_t position = SearchNode(site, key, found);
  int64_t before = found ? position - 1 : position;
  if (level < height) {
    // Children left of the position lie wholly before the key; the one at it only
    // partly, unless the key itself is here.
    for (int32_t index = 0; index < position; ++index)
      before += SubtreeCount(level + 1, Child(site, index), height, budget);
    if (!found) before += CountBefore(level + 1, Child(site, position), height, key, budget);
  }
  return before;
}

// Rounds half to even and caps at the int32 maximum. For example, 2000 node pages, order 10, root
// answer 1 and root count 2 give 60000 / 4 = 15000, so 15001 is returned.
int32_t TTdbBTree::EstimateSequenceNo(int64_t nodePageCount, int32_t order, int32_t rootAnswer, int32_t rootCount) {
  if (rootCount <= 0) return 0;
  // Nothing before the item (or nonsense counts): the first position.
  if (nodePageCount <= 0 || order <= 0 || rootAnswer <= 0) return 1;
  // nodePageCount × 1.5 × order × rootAnswer ÷ rootCount exactly, as a fraction.
  const __int128 numerator = static_cast<__int128>(nodePageCount) * 3 * order * rootAnswer;
  const __int128 denominator = static_cast<__int128>(2) * rootCount;
  __int128 quotient = numerator / denominator;
  const __int128 twiceRemainder = 2 * (numerator % denominator);
  if (twiceRemainder > denominator || (twiceRemainder == denominator && quotient % 2 != 0)) ++quotient;
  const __int128 limit = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::min(quotient + 1, limit));
}

// Returns the one-based position that item has or would have, and 0 for an empty tree. It counts
// exactly up to kExactSequencePages node pages, and estimates from the root alone above that.
int32_t TTdbBTree::CalcItemSequenceNo(std::span<const uint8_t> item) {
  RequireOpen();
  const int64_t nodePages = NodePageCount();
  const int32_t height = ReadHeight();
  if (nodePages <= 0 || height == 0) return 0;
  LoadNode(1, 1);
  const int32_t rootCount = Count(Site(1));
  if (rootCount == 0) return 0;
  if (nodePages > kExactSequencePages) {
    bool found = false;
    const int32_t answer = SearchNode(Site(1), item, found);
    return EstimateSequenceNo(nodePages, FOrder, answer, rootCount);
  }
  int64_t budget = nodePages;
  const int64_t before = CountBefore(1, 1, height, item, budget);
  return static_cast<int32_t>(std::min<int64_t>(before + 1, std::numeric_limits<int32_t>::max()));
}

}  // namespace lyravox
