/*
 * Keeps a B+ tree of byte items in a paged storage file. A header at FOffset in page 0 holds the
 * page count, height, root, the head of a chain of given-back pages, the page size and the item
 * count; page objects from bplus_page.h read and write the tree pages. Searches load root to leaf
 * into FPages, one page object per level, and record in FPathChildren the child taken at each
 * inner level; NextLeaf and PrevLeaf move along this path through the parents. Find calls leave a
 * hint (leaf page and index) that FindNext and FindPrev reuse while PathHolds confirms the path
 * still matches the tree, since other clients may change the shared pages between calls. Insert
 * divides full pages bottom-up through InsertAtLevel and ChooseSplit and grows a new root when the
 * root divides; Delete merges underfilled pages or removes empty leaves, and CollapseRoot lowers
 * the tree.
 */
#include "storage/index/bplus_tree.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/errors/exception.h"
#include "storage/cache/client_storage.h"
#include "storage/cache/page_geometry.h"
#include "storage/cache/storage_page_site.h"
#include "storage/index/bplus_page.h"
#include "storage/index/tree_errors.h"

namespace lyravox {
namespace {

// Header fields, from Offset.
constexpr int32_t kPageCountField = 0;
// The height field is 16 bits wide, so the fields after it sit at 6, 10, 14 and 18.
constexpr int32_t kHeightField = 4;
constexpr int32_t kRootField = 6;
constexpr int32_t kFreedField = 10;
constexpr int32_t kPageSizeField = 14;
constexpr int32_t kItemCountField = 18;

// Codes that Refuse hands to ETdbTreeError: one for an item that cannot be inserted, one for a
// tree that can hold no more.
constexpr int16_t kInsertFailed = 90;
constexpr int16_t kCapacityReached = 171;

// Page numbers, the page count and the item count are signed 32-bit header fields, so this bounds
// each of them.
constexpr int32_t kMaxInt32 = std::numeric_limits<int32_t>::max();
// Pages one insertion may add at most: two splits of the leaf and one of every level
// above, each with its new page, and a new root.
constexpr int32_t kPagesPerInsert = 2 * (TTdbBPlusTree::kMaxHeight + 2);

// Fill below which a page looks for a neighbour to merge with.
constexpr int64_t kLeafMinFill = 30;
// FillPercent counts the links, the directory and the count too, so an empty leaf of 4096 bytes
// shows (8 + 0 + 2) × 100 div 4096 = 0 and an inner page is rebalanced far sooner than a leaf.
constexpr int64_t kInnerMinFill = 50;

// TdbIsValidPageSize applies the storage's own rules; the tree adds its bounds kMinPageSize to
// kMaxPageSize.
bool IsUsablePageSize(int64_t pageSize) {
  return TdbIsValidPageSize(pageSize) && pageSize >= TTdbBPlusTree::kMinPageSize &&
         pageSize <= TTdbBPlusTree::kMaxPageSize;
}

// Separators are copied out before items move or pages change, because the spans point into cached
// page bytes that a move, delete or unload can rewrite.
std::vector<uint8_t> Copy(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

// The unnamed second parameter is not used here. The compare function is kept by value in
// FOnIsLess, and each page object holds only a reference to it, so pages rely on the tree's copy
// staying where it is.
TTdbBPlusTree::TTdbBPlusTree(TTdbClientStorage& storage, uint16_t, uint16_t offset, TVglFun compareFunction,
                             int32_t headerPages)
    : FStorage(storage),
      FOffset(offset),
      FHeaderPages(headerPages),
      FOnIsLess(std::move(compareFunction)),
      FHeaderPageSite(storage.CreatePageSite()),
      FWorkPageSite(storage.CreatePageSite()) {
  // Page 0 must be one of the header pages because the tree's own header lives there; tree pages
  // start at FHeaderPages.
  if (headerPages < 1)
    throw EdwException(TdbBPlusText(u"An index tree needs at least page 0 for its header, not %d pages",
                                    {int64_t{headerPages}}));
  if (!FOnIsLess) throw EdwException(u"An index tree needs a comparison function");
}

// Describes the same tree over another storage; nothing is opened, so the clone needs Open before
// use.
TTdbBPlusTree::TTdbBPlusTree(TTdbClientStorage& storage, const TTdbBPlusTree& source)
    : TTdbBPlusTree(storage, source.Version(), source.FOffset, source.FOnIsLess, source.FHeaderPages) {}

TTdbBPlusTree::~TTdbBPlusTree() { Close(); }

// --- properties ------------------------------------------------------------------------------

bool TTdbBPlusTree::IsOpen() const { return FHeaderPageSite->PageNo() == 0 && FPageSize != 0; }

// Read as unsigned 16 bits so a damaged field cannot turn negative; the limit is left to
// CheckedHeight.
int32_t TTdbBPlusTree::Height() const {
  return IsOpen() ? static_cast<uint16_t>(FHeaderPageSite->ReadInt16(FOffset + kHeightField)) : 0;
}

int64_t TTdbBPlusTree::ItemCount() const { return IsOpen() ? ReadHeader32(kItemCountField) : 0; }

int32_t TTdbBPlusTree::PageSize() const { return IsOpen() ? ReadHeader32(kPageSizeField) : 0; }

int32_t TTdbBPlusTree::PageCount() const { return IsOpen() ? ReadHeader32(kPageCountField) : 0; }

int32_t TTdbBPlusTree::MaxItemSize() const { return IsOpen() ? FPageSize - kPageOverhead : 0; }

// Answers 4096 whatever version, size or count it is asked about.
int32_t TTdbBPlusTree::CalcPageSize(uint16_t, int32_t, int64_t) const { return 4096; }

int64_t TTdbBPlusTree::CalcCapacity() const { return kMaxInt32; }

std::unique_ptr<TTdbTreeBase> TTdbBPlusTree::Clone(TTdbClientStorage& storage) const {
  return std::make_unique<TTdbBPlusTree>(storage, *this);
}

// --- failures --------------------------------------------------------------------------------

void TTdbBPlusTree::RequireOpen(std::u16string_view operation) const {
  if (!IsOpen())
    throw EdwException(TdbBPlusText(u"%s: the index tree of \"%s\" is not open",
                                    {std::u16string(operation), FStorage.Name()}));
}

// ETdbTreeDamaged carries the storage name, so the report names the damaged file.
void TTdbBPlusTree::Damaged(const std::u16string& detail) const {
  throw ETdbTreeDamaged(TdbBPlusText(u"The index tree of \"%s\" is damaged: %s", {FStorage.Name(), detail}));
}

// A refusal is an ETdbTreeError with a code and the storage name as its argument, distinct from
// the damage report.
void TTdbBPlusTree::Refuse(int16_t code, const std::u16string& message) const {
  throw ETdbTreeError(code, {TdbFormatArg(FStorage.Name())}, message);
}

// --- the header ------------------------------------------------------------------------------

int32_t TTdbBPlusTree::ReadHeader32(int32_t field) const { return FHeaderPageSite->ReadInt32(FOffset + field); }

void TTdbBPlusTree::WriteHeader32(int32_t field, int32_t value) { FHeaderPageSite->WriteInt32(FOffset + field, value); }

void TTdbBPlusTree::SetHeight(int32_t height) {
  FHeaderPageSite->WriteInt16(FOffset + kHeightField, static_cast<int16_t>(height));
}

// Every path through the tree sizes FPages by this value, so a damaged height above kMaxHeight is
// refused before any vector grows to it.
int32_t TTdbBPlusTree::CheckedHeight() {
  const int32_t height = static_cast<uint16_t>(FHeaderPageSite->ReadInt16(FOffset + kHeightField));
  if (height > kMaxHeight)
    Damaged(TdbBPlusText(u"its height %d is above %d", {int64_t{height}, int64_t{kMaxHeight}}));
  return height;
}

// The count is also where the next new page goes (AllocatePage), so it may never lie below the
// header pages.
int32_t TTdbBPlusTree::CheckedPageCount() {
  const int32_t pageCount = ReadHeader32(kPageCountField);
  if (pageCount < FHeaderPages)
    Damaged(TdbBPlusText(u"its page count %d is below the %d header pages",
                         {int64_t{pageCount}, int64_t{FHeaderPages}}));
  return pageCount;
}

int32_t TTdbBPlusTree::CheckedPageNo(int32_t pageNo, std::u16string_view what) {
  return CheckedPageNo(pageNo, what, CheckedPageCount());
}

// Takes the count from the caller so that a descent reads the header once rather than per level;
// tree pages run from FHeaderPages to pageCount - 1, e.g. with 1 header page and count 10, pages 1
// to 9.
int32_t TTdbBPlusTree::CheckedPageNo(int32_t pageNo, std::u16string_view what, int32_t pageCount) {
  if (pageNo < FHeaderPages || pageNo >= pageCount) [[unlikely]]
    Damaged(TdbBPlusText(u"%s page %d lies outside its pages %d to %d",
                         {std::u16string(what), int64_t{pageNo}, int64_t{FHeaderPages}, int64_t{pageCount - 1}}));
  return pageNo;
}

int32_t TTdbBPlusTree::CheckedRoot() { return CheckedPageNo(ReadHeader32(kRootField), u"the root"); }

// Compares the header with what this object and the file know: the page size the page objects were
// built for, a count the file can back, and a root and given-back head that lie among the tree
// pages.
void TTdbBPlusTree::CheckHeader() {
  const int32_t pageSize = ReadHeader32(kPageSizeField);
  if (pageSize != FPageSize)
    Damaged(TdbBPlusText(u"its page size changed from %d to %d", {int64_t{FPageSize}, int64_t{pageSize}}));
  const int32_t pageCount = CheckedPageCount();
  const int64_t filePages = FStorage.PageCount();
  if (pageCount > filePages)
    Damaged(TdbBPlusText(u"it counts %d pages, the file holds %d", {int64_t{pageCount}, filePages}));
  // An empty tree (height 0) has no root to check.
  if (CheckedHeight() > 0) CheckedRoot();
  const int32_t freed = ReadHeader32(kFreedField);
  // 0 means the chain of given-back pages is empty.
  if (freed != 0) CheckedPageNo(freed, u"the first given-back");
  const int32_t itemCount = ReadHeader32(kItemCountField);
  if (itemCount < 0) Damaged(TdbBPlusText(u"its item count %d is negative", {int64_t{itemCount}}));
}

// --- lifecycle -------------------------------------------------------------------------------

void TTdbBPlusTree::New(int32_t pageSize, const void* compareParam) {
  // Closing first means no page object built for an earlier page size survives.
  Close();
  if (!IsUsablePageSize(pageSize))
    throw EdwException(TdbBPlusText(u"An index tree cannot have pages of %d bytes", {int64_t{pageSize}}));
  if (FOffset + kHeaderSize > pageSize)
    throw EdwException(TdbBPlusText(u"An index tree header at offset %d does not fit a page of %d bytes",
                                    {int64_t{FOffset}, int64_t{pageSize}}));
  if (FStorage.PageSize() != pageSize) FStorage.SetPageSize(pageSize);
  // The owner's header pages exist (as zeros, if the owner has not written them yet),
  // so that the page count below never claims pages the file lacks.
  if (FStorage.PageCount() < FHeaderPages) FStorage.SetPageCount(FHeaderPages);
  FHeaderPageSite->LoadPage(0);
  // A fresh header: only the header pages counted, height 0, no root, no given-back pages, no
  // items.
  WriteHeader32(kPageCountField, FHeaderPages);
  SetHeight(0);
  WriteHeader32(kRootField, 0);
  WriteHeader32(kFreedField, 0);
  WriteHeader32(kPageSizeField, pageSize);
  WriteHeader32(kItemCountField, 0);
  FHeaderPageSite->UnloadPage();
  // The new header is written out before Open reads and checks it.
  FStorage.Flush();
  Open(compareParam);
}

void TTdbBPlusTree::Open(const void* compareParam) {
  Close();
  // Any failure below closes again, so a failed Open leaves IsOpen false rather than a half-built
  // tree.
  try {
    if (FStorage.IsOpen() && FStorage.PageCount() < 1) Damaged(u"the file has no header page");
    FHeaderPageSite->LoadPage(0);
    if (FOffset + kHeaderSize > FHeaderPageSite->PageSize())
      Damaged(TdbBPlusText(u"its header at offset %d does not fit page 0 of %d bytes",
                           {int64_t{FOffset}, int64_t{FHeaderPageSite->PageSize()}}));
    const int32_t pageSize = ReadHeader32(kPageSizeField);
    if (!IsUsablePageSize(pageSize) || FOffset + kHeaderSize > pageSize)
      Damaged(TdbBPlusText(u"its page size %d is not usable", {int64_t{pageSize}}));
    // The stored page size wins over the storage's current one; the header site lets go of page 0
    // while the size changes and then loads it again.
    if (FStorage.PageSize() != pageSize) {
      FHeaderPageSite->UnloadPage();
      FStorage.SetPageSize(pageSize);
      FHeaderPageSite->LoadPage(0);
    }
    // FPageSize and FIsLessParam must be set before MakePage, which builds the page objects with
    // them.
    FPageSize = pageSize;
    FIsLessParam = compareParam;
    FWorkInner = MakePage(false);
    FWorkLeaf = MakePage(true);
    FPages.reserve(10);
    CheckHeader();
  } catch (...) {
    Close();
    throw;
  }
}

// Unloading the header site and zeroing FPageSize is what makes IsOpen false; the page objects are
// destroyed, so Open must rebuild them.
void TTdbBPlusTree::Close() {
  UnloadAll();
  FPages.clear();
  FPathChildren.clear();
  FWorkInner.reset();
  FWorkLeaf.reset();
  FHeaderPageSite->UnloadPage();
  FWorkPageSite->UnloadPage();
  FPageSize = 0;
}

// Loads each tree page once through the work site and lets go of it again; the tree itself keeps
// none of them.
void TTdbBPlusTree::Preload() {
  RequireOpen(u"Preload");
  const int32_t pageCount = CheckedPageCount();
  for (int32_t pageNo = FHeaderPages; pageNo < pageCount; ++pageNo) FWorkPageSite->LoadPage(pageNo);
  FWorkPageSite->UnloadPage();
}

// When the file holds a different number of pages than the header counts, the file is set to the
// header's count and flushed again only if that changed its size.
void TTdbBPlusTree::Flush() {
  RequireOpen(u"Flush");
  FStorage.Flush();
  const int32_t pageCount = CheckedPageCount();
  if (FStorage.PageCount() != pageCount) {
    const int64_t size = FStorage.Size();
    FStorage.SetPageCount(pageCount);
    if (FStorage.Size() != size) FStorage.Flush();
  }
}

// Every page object lets go before the storage's undo and the header is checked after it; the
// header site stays loaded across it.
void TTdbBPlusTree::Undo() {
  RequireOpen(u"Undo");
  UnloadAll();
  FStorage.Undo();
  CheckHeader();
}

// Unlike Undo, the header site lets go too, so that page 0 is loaded anew after Invalidate.
void TTdbBPlusTree::Update() {
  RequireOpen(u"Update");
  UnloadAll();
  FHeaderPageSite->UnloadPage();
  FStorage.Invalidate();
  FHeaderPageSite->LoadPage(0);
  CheckHeader();
}

void TTdbBPlusTree::UpdateDir() {
  RequireOpen(u"UpdateDir");
  FStorage.UpdateDir();
}

// The item count is reset here because BecomeEmpty leaves it to its caller.
void TTdbBPlusTree::Clear() {
  RequireOpen(u"Clear");
  BecomeEmpty();
  WriteHeader32(kRootField, FHeaderPages);
  WriteHeader32(kItemCountField, 0);
}

// Drops every tree page: only the header pages stay counted and in the file, height and root
// become 0 and the given-back chain is emptied.
void TTdbBPlusTree::BecomeEmpty() {
  UnloadAll();
  FPages.clear();
  FPathChildren.clear();
  // Pages that share the last header page's tile stay in the file; they keep nothing
  // of the tree.
  const int32_t pageCount = ReadHeader32(kPageCountField);
  // E.g. with four pages to a tile and 3 header pages, perTile is 4 and tileEnd is (3 + 3) / 4 × 4
  // = 4, so only page 3 is zeroed.
  if (FPageSize < kTdbTileSize) {
    const int32_t perTile = kTdbTileSize / FPageSize;
    const int64_t tileEnd = (int64_t{FHeaderPages} + perTile - 1) / perTile * perTile;
    // Capped by both counts so that no page beyond the tree or the file is loaded.
    for (int64_t pageNo = FHeaderPages; pageNo < std::min({tileEnd, int64_t{pageCount}, FStorage.PageCount()}); ++pageNo) {
      FWorkPageSite->LoadPage(static_cast<int32_t>(pageNo));
      FWorkPageSite->Modify();
      const std::span<uint8_t> bytes = FWorkPageSite->Memory();
      std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    }
    FWorkPageSite->UnloadPage();
  }
  SetHeight(0);
  WriteHeader32(kRootField, 0);
  WriteHeader32(kFreedField, 0);
  WriteHeader32(kPageCountField, FHeaderPages);
  FStorage.SetPageCount(FHeaderPages);
}

// --- page objects ----------------------------------------------------------------------------

std::unique_ptr<TTdbBPlusPage> TTdbBPlusTree::MakePage(bool leaf) {
  std::unique_ptr<TTdbBPlusPage> page;
  if (leaf) {
    page = std::make_unique<TTdbBPlusLeafPage>(FStorage, FPageSize, FOnIsLess, FIsLessParam);
  } else {
    page = std::make_unique<TTdbBPlusInnerPage>(FStorage, FPageSize, FOnIsLess, FIsLessParam);
  }
  // An object made during a run trusts from the start, like those BeginRun switched over.
  page->TrustCheckedPages(FInRun);
  return page;
}

void TTdbBPlusTree::TrustCheckedPages(bool trust) {
  for (std::unique_ptr<TTdbBPlusPage>& page : FPages)
    if (page) page->TrustCheckedPages(trust);
  if (FWorkInner) FWorkInner->TrustCheckedPages(trust);
  if (FWorkLeaf) FWorkLeaf->TrustCheckedPages(trust);
}

// Between BeginRun and EndRun page objects skip rechecking a directory they have already checked;
// FInRun also governs the objects MakePage builds later.
void TTdbBPlusTree::BeginRun() {
  FInRun = true;
  TrustCheckedPages(true);
}

// Trust ends for every object, and each forgets which page it had checked.
void TTdbBPlusTree::EndRun() {
  FInRun = false;
  TrustCheckedPages(false);
}

// One object per level, root at 0 and leaf at height - 1; objects of the right kind are reused, so
// they keep showing their pages until the next LoadPage.
void TTdbBPlusTree::SyncPath(int32_t height) {
  FPages.resize(static_cast<size_t>(height));
  // New levels start at child index 0; existing entries keep their values until a descent
  // overwrites them.
  FPathChildren.resize(static_cast<size_t>(height), 0);
  for (int32_t level = 0; level < height; ++level) {
    const bool leaf = level == height - 1;
    std::unique_ptr<TTdbBPlusPage>& page = FPages[static_cast<size_t>(level)];
    if (!page || page->IsLeaf() != leaf) page = MakePage(leaf);
  }
}

// The kind of the object is checked before the cast, since GrowRoot and CollapseRoot reshape
// FPages and a mismatch means the path no longer fits the tree.
TTdbBPlusInnerPage& TTdbBPlusTree::Inner(int32_t level) {
  TTdbBPlusPage& page = *FPages[static_cast<size_t>(level)];
  if (page.IsLeaf()) Damaged(TdbBPlusText(u"level %d of its path is not an inner page", {int64_t{level}}));
  return static_cast<TTdbBPlusInnerPage&>(page);
}

TTdbBPlusLeafPage& TTdbBPlusTree::Leaf() {
  if (FPages.empty() || !FPages.back()->IsLeaf()) Damaged(u"its path does not end in a leaf");
  return static_cast<TTdbBPlusLeafPage&>(*FPages.back());
}

// Lets go of every page this tree shows except the header page, and drops the hint.
void TTdbBPlusTree::UnloadAll() {
  ForgetHint();
  for (std::unique_ptr<TTdbBPlusPage>& page : FPages)
    if (page) page->UnloadPage();
  if (FWorkInner) FWorkInner->UnloadPage();
  if (FWorkLeaf) FWorkLeaf->UnloadPage();
  FWorkPageSite->UnloadPage();
}

// --- descent and navigation ------------------------------------------------------------------

void TTdbBPlusTree::Descend(std::span<const uint8_t> key, bool upper, bool* equalSeparator) {
  // Loads root to leaf into FPages; an upper descent passes separators equal to key and ends where
  // key goes after its equals, a lower one stops before them.
  const int32_t height = CheckedHeight();
  SyncPath(height);
  const int32_t pageCount = CheckedPageCount();
  int32_t pageNo = CheckedRoot();
  if (equalSeparator != nullptr) *equalSeparator = false;
  for (int32_t level = 0; level < height; ++level) {
    FPages[static_cast<size_t>(level)]->LoadPage(pageNo);
    // The leaf level has no child to choose.
    if (level == height - 1) break;
    TTdbBPlusInnerPage& inner = Inner(level);
    const int32_t childIndex = inner.FindFollowUpPage(key, !upper);
    // The upper descent passes only separators not after key, so the one before the chosen child
    // is at most key; not less means equal, and equal items may then lie in leaves to the left.
    if (equalSeparator != nullptr && upper && childIndex > 0 && !inner.IsLess(inner.Key(childIndex - 1), key))
      *equalSeparator = true;
    // Recorded so that PathHolds and PathLeadsTo can later confirm the path without descending.
    FPathChildren[static_cast<size_t>(level)] = childIndex;
    pageNo = CheckedPageNo(inner.GetChildPageNo(childIndex), u"a child", pageCount);
  }
}

// From level down to the leaf, takes each inner page's first child or its last, child index
// Count(), which is the child of its last item.
void TTdbBPlusTree::DescendEdge(int32_t level, bool leftmost) {
  const auto height = static_cast<int32_t>(FPages.size());
  const int32_t pageCount = CheckedPageCount();
  for (; level < height - 1; ++level) {
    TTdbBPlusInnerPage& inner = Inner(level);
    const int32_t childIndex = leftmost ? 0 : inner.Count();
    FPathChildren[static_cast<size_t>(level)] = childIndex;
    FPages[static_cast<size_t>(level + 1)]->LoadPage(
        CheckedPageNo(inner.GetChildPageNo(childIndex), u"a child", pageCount));
  }
}

// Moves the path to the next leaf in key order: climbs until a page is not its parent's last
// child, steps to its right sibling and takes first children down; false, with the path unmoved,
// at the last leaf.
bool TTdbBPlusTree::NextLeaf(int64_t& budget) {
  for (auto level = static_cast<int32_t>(FPages.size()) - 1; level > 0; --level) {
    TTdbBPlusInnerPage& parent = Inner(level - 1);
    const int32_t pageNo = FPages[static_cast<size_t>(level)]->PageNo();
    // Looked up in the parent itself, so the walk does not depend on the recorded child indexes.
    const int32_t childIndex = parent.ChildIndexOf(pageNo);
    if (childIndex < 0)
      Damaged(TdbBPlusText(u"page %d is not a child of page %d", {int64_t{pageNo}, int64_t{parent.PageNo()}}));
    if (childIndex < parent.Count()) {
      // Each step costs one from the budget, which callers set to the page count, so a cycle in
      // damaged pages ends in ETdbTreeDamaged rather than looping.
      if (--budget < 0) Damaged(u"a walk through its leaves passes more pages than the file holds");
      FPathChildren[static_cast<size_t>(level - 1)] = childIndex + 1;
      FPages[static_cast<size_t>(level)]->LoadPage(
          CheckedPageNo(parent.GetChildPageNo(childIndex + 1), u"a child"));
      DescendEdge(level, true);
      return true;
    }
  }
  return false;
}

// The mirror of NextLeaf: steps to the left sibling and takes last children down.
bool TTdbBPlusTree::PrevLeaf(int64_t& budget) {
  for (auto level = static_cast<int32_t>(FPages.size()) - 1; level > 0; --level) {
    TTdbBPlusInnerPage& parent = Inner(level - 1);
    const int32_t pageNo = FPages[static_cast<size_t>(level)]->PageNo();
    const int32_t childIndex = parent.ChildIndexOf(pageNo);
    if (childIndex < 0)
      Damaged(TdbBPlusText(u"page %d is not a child of page %d", {int64_t{pageNo}, int64_t{parent.PageNo()}}));
    if (childIndex > 0) {
      if (--budget < 0) Damaged(u"a walk through its leaves passes more pages than the file holds");
      FPathChildren[static_cast<size_t>(level - 1)] = childIndex - 1;
      FPages[static_cast<size_t>(level)]->LoadPage(
          CheckedPageNo(parent.GetChildPageNo(childIndex - 1), u"a child"));
      DescendEdge(level, false);
      return true;
    }
  }
  return false;
}

// Finds the first item whose key is not before key, across leaves; Found is false when every item
// sorts before key.
TTdbBPlusTree::TLeafPosition TTdbBPlusTree::LocateLower(std::span<const uint8_t> key) {
  Descend(key, false);
  int32_t index = Leaf().SearchLower(key);
  int64_t budget = CheckedPageCount();
  // A leaf holding only smaller items (or none) is followed by the first larger item.
  while (index == Leaf().Count()) {
    if (!NextLeaf(budget)) return {};
    index = 0;
  }
  return {true, index};
}

// Finds an item equal to key: the last equal one in the leaf an upper descent reaches, or else,
// when a passed separator equals key, the first equal one a lower search finds.
TTdbBPlusTree::TLeafPosition TTdbBPlusTree::LocateEqual(std::span<const uint8_t> key) {
  bool equalSeparator = false;
  Descend(key, true, &equalSeparator);
  TTdbBPlusLeafPage& leaf = Leaf();
  const int32_t index = leaf.SearchUpper(key);
  if (index > 0 && !leaf.IsLess(leaf.Key(index - 1), key)) return {true, index - 1};
  // Only a separator equal to key can hide equal items in leaves to the left; without
  // one, all of them would be in this leaf.
  if (!equalSeparator) return {};
  const TLeafPosition lower = LocateLower(key);
  if (lower.Found && !Leaf().IsLess(key, Leaf().Key(lower.Index))) return lower;
  return {};
}

// Copies the item out and remembers its place as the hint for FindNext and FindPrev; the size is
// answered in 16 bits.
int16_t TTdbBPlusTree::Answer(int32_t index, std::span<uint8_t> item, uint16_t* itemSize) {
  TTdbBPlusLeafPage& leaf = Leaf();
  const int32_t size = leaf.GetItem(index, item);
  if (itemSize != nullptr) *itemSize = static_cast<uint16_t>(size);
  FHintValid = true;
  FHintPage = leaf.PageNo();
  FHintIndex = index;
  return kTdbTreeFound;
}

// A byte-for-byte match at the same index rather than an equal key: equal keys may repeat, and the
// hint must name this very item.
bool TTdbBPlusTree::HintHolds(std::span<const uint8_t> item) {
  return FHintValid && PathHolds() && FPages.back()->PageNo() == FHintPage && FPages.back()->HoldsAt(FHintIndex, item);
}

// Whether Insert may use the current path for key without descending: it must match the tree, and
// each recorded child must be the one an upper descent would take.
bool TTdbBPlusTree::PathLeadsTo(std::span<const uint8_t> key) {
  if (!PathHolds()) return false;
  // From the bottom up: a key far from the path fails near the leaf.
  for (auto level = static_cast<int32_t>(FPages.size()) - 2; level >= 0; --level)
    if (!static_cast<TTdbBPlusInnerPage&>(*FPages[static_cast<size_t>(level)])
             .LeadsTo(FPathChildren[static_cast<size_t>(level)], key))
      return false;
  return true;
}

// Whether FPages and FPathChildren still describe a path of the tree as it is now: same height,
// the header's root at level 0, each recorded child being the page shown one level down, and a
// leaf at the bottom.
bool TTdbBPlusTree::PathHolds() {
  const int32_t height = CheckedHeight();
  if (height == 0 || FPages.size() != static_cast<size_t>(height) || FPathChildren.size() != FPages.size())
    return false;
  const int32_t root = ReadHeader32(kRootField);
  if (root < FHeaderPages || root != FPages.front()->PageNo()) return false;
  // From the root down, so that no page is looked at before it is known to be part of
  // the tree now.
  for (int32_t level = 0; level < height - 1; ++level) {
    TTdbBPlusPage& page = *FPages[static_cast<size_t>(level)];
    if (page.IsLeaf()) return false;
    const int32_t child =
        static_cast<TTdbBPlusInnerPage&>(page).ChildPageNoIfAny(FPathChildren[static_cast<size_t>(level)]);
    // An unloaded page shows -1, which no child has.
    if (child < 0 || child != FPages[static_cast<size_t>(level + 1)]->PageNo()) return false;
  }
  return FPages.back()->IsLeaf();
}

// The first item: the leftmost leaf, or the nearest leaf after it that has items; None on an empty
// tree.
int16_t TTdbBPlusTree::FindFirst(std::span<uint8_t> item, uint16_t* itemSize) {
  RequireOpen(u"FindFirst");
  const int32_t height = CheckedHeight();
  if (height == 0) return kTdbTreeNone;
  SyncPath(height);
  FPages.front()->LoadPage(CheckedRoot());
  DescendEdge(0, true);
  int64_t budget = CheckedPageCount();
  while (Leaf().Count() == 0)
    if (!NextLeaf(budget)) return kTdbTreeNone;
  return Answer(0, item, itemSize);
}

// The last item: the rightmost leaf, or the nearest leaf before it that has items.
int16_t TTdbBPlusTree::FindLast(std::span<uint8_t> item, uint16_t* itemSize) {
  RequireOpen(u"FindLast");
  const int32_t height = CheckedHeight();
  if (height == 0) return kTdbTreeNone;
  SyncPath(height);
  FPages.front()->LoadPage(CheckedRoot());
  DescendEdge(0, false);
  int64_t budget = CheckedPageCount();
  while (Leaf().Count() == 0)
    if (!PrevLeaf(budget)) return kTdbTreeNone;
  return Answer(Leaf().Count() - 1, item, itemSize);
}

// Answers the item after item in key order, passing every item equal to it; NotStored when item
// itself is not found, None when nothing follows.
int16_t TTdbBPlusTree::FindNext(std::span<const uint8_t> item, std::span<uint8_t> succItem, uint16_t* succSize) {
  RequireOpen(u"FindNext");
  if (HintHolds(item)) {
    // The path is the one a search would take, so the walk goes on from the hint,
    // past the items equal to this one, across leaves when they end.
    int32_t index = Leaf().FirstAfter(FHintIndex + 1, item);
    // The page count is read only if the walk has to leave the hinted leaf.
    int64_t budget = -1;
    while (index < 0) {
      if (budget < 0) budget = CheckedPageCount();
      if (!NextLeaf(budget)) {
        ForgetHint();
        return kTdbTreeNone;
      }
      index = Leaf().FirstAfter(0, item);
    }
    return Answer(index, succItem, succSize);
  }
  ForgetHint();
  if (CheckedHeight() == 0) return kTdbTreeNone;
  bool equalSeparator = false;
  Descend(item, true, &equalSeparator);
  int32_t index = Leaf().SearchUpper(item);
  // item is not in this leaf; it can be elsewhere only when a separator equal to it was passed.
  if (index == 0 || Leaf().IsLess(Leaf().Key(index - 1), item)) {
    if (!equalSeparator) return kTdbTreeNotStored;
    const TLeafPosition lower = LocateLower(item);
    if (!lower.Found || Leaf().IsLess(item, Leaf().Key(lower.Index))) return kTdbTreeNotStored;
    // LocateLower moved the path to the first equal item; a fresh upper descent returns to the
    // leaf where SearchUpper finds the first item after item, or the leaf's end.
    Descend(item, true);
    index = Leaf().SearchUpper(item);
  }
  int64_t budget = CheckedPageCount();
  // An index at the leaf's end means the answer, if any, starts the next leaf that has items.
  while (index == Leaf().Count()) {
    if (!NextLeaf(budget)) return kTdbTreeNone;
    index = 0;
  }
  return Answer(index, succItem, succSize);
}

// Answers the item before item, passing every item equal to it; the hint walk starts just before
// the hinted index and moves left across leaves.
int16_t TTdbBPlusTree::FindPrev(std::span<const uint8_t> item, std::span<uint8_t> prevItem, uint16_t* prevSize) {
  RequireOpen(u"FindPrev");
  if (HintHolds(item)) {
    int32_t index = Leaf().LastBefore(FHintIndex - 1, item);
    int64_t budget = -1;
    while (index < 0) {
      if (budget < 0) budget = CheckedPageCount();
      if (!PrevLeaf(budget)) {
        ForgetHint();
        return kTdbTreeNone;
      }
      // An index beyond any leaf lets LastBefore consider the whole of each earlier leaf.
      index = Leaf().LastBefore(std::numeric_limits<int32_t>::max(), item);
    }
    return Answer(index, prevItem, prevSize);
  }
  ForgetHint();
  if (CheckedHeight() == 0) return kTdbTreeNone;
  // The first item not before item must equal it; its predecessor is the answer, in this leaf or
  // as the last item of the nearest earlier leaf with items.
  const TLeafPosition first = LocateLower(item);
  if (!first.Found || Leaf().IsLess(item, Leaf().Key(first.Index))) return kTdbTreeNotStored;
  if (first.Index > 0) return Answer(first.Index - 1, prevItem, prevSize);
  int64_t budget = CheckedPageCount();
  do {
    if (!PrevLeaf(budget)) return kTdbTreeNone;
  } while (Leaf().Count() == 0);
  return Answer(Leaf().Count() - 1, prevItem, prevSize);
}

// Answers the first item whose key is not before item, equal or greater; None when every item
// sorts before it.
int16_t TTdbBPlusTree::Find(std::span<const uint8_t> item, std::span<uint8_t> foundItem, uint16_t* foundSize) {
  RequireOpen(u"Find");
  if (CheckedHeight() == 0) return kTdbTreeNone;
  const TLeafPosition found = LocateLower(item);
  if (!found.Found) return kTdbTreeNone;
  return Answer(found.Index, foundItem, foundSize);
}

// The 1-based position of the first item equal to item in key order, 0 when none is. It walks with
// the work page objects, so path and hint stay as they are, and the guard lets go of both on
// return or exception.
int32_t TTdbBPlusTree::CalcItemSequenceNo(std::span<const uint8_t> item) {
  RequireOpen(u"CalcItemSequenceNo");
  const int32_t height = CheckedHeight();
  if (height == 0) return 0;
  struct TRelease {
    TTdbBPlusTree& Tree;
    ~TRelease() {
      Tree.FWorkInner->UnloadPage();
      Tree.FWorkLeaf->UnloadPage();
    }
  } release{*this};
  auto& inner = static_cast<TTdbBPlusInnerPage&>(*FWorkInner);
  auto& leaf = static_cast<TTdbBPlusLeafPage&>(*FWorkLeaf);
  int32_t pageNo = CheckedRoot();
  // Down the first children to the leftmost leaf.
  for (int32_t level = 0; level < height - 1; ++level) {
    inner.LoadPage(pageNo);
    pageNo = CheckedPageNo(inner.GetChildPageNo(0), u"a child");
  }
  // The leaves in order through their next links; a damaged chain that runs in a
  // circle stops after as many leaves as the file has pages.
  int64_t before = 0;
  // E.g. leaves [a b] and [b c] with item c: a, b and b count as before, c matches and 4 is
  // answered; an item sorting between b and c meets c first and gets 0.
  int64_t budget = CheckedPageCount();
  for (;;) {
    leaf.LoadPage(pageNo);
    const int32_t count = leaf.Count();
    for (int32_t index = 0; index < count; ++index) {
      const std::span<const uint8_t> stored = leaf.Key(index);
      if (leaf.IsLess(stored, item)) {
        ++before;
        continue;
      }
      if (leaf.IsLess(item, stored)) return 0;
      return static_cast<int32_t>(std::min<int64_t>(before + 1, kMaxInt32));
    }
    const int32_t next = leaf.NextPage();
    // The last leaf links to 0: every item sorted before item.
    if (next == 0) return 0;
    if (--budget < 0) Damaged(u"its chain of leaves passes more pages than the file holds");
    pageNo = CheckedPageNo(next, u"a next leaf");
  }
}

// Walks all leaves left to right, checks each directory and counts items, and counts each
// neighbouring pair whose earlier key is not strictly before the later, so equal neighbours count
// too.
void TTdbBPlusTree::Check(int64_t& itemCount, int64_t& wrongSortCount) {
  itemCount = 0;
  wrongSortCount = 0;
  RequireOpen(u"Check");
  const int32_t height = CheckedHeight();
  if (height == 0) return;
  SyncPath(height);
  FPages.front()->LoadPage(CheckedRoot());
  DescendEdge(0, true);
  int64_t budget = CheckedPageCount();
  std::vector<uint8_t> previous;
  bool hasPrevious = false;
  do {
    TTdbBPlusLeafPage& leaf = Leaf();
    // A bad directory raises ETdbTreeDamaged rather than being counted.
    leaf.CheckSlots();
    const int32_t count = leaf.Count();
    for (int32_t index = 0; index < count; ++index) {
      const std::span<const uint8_t> item = leaf.Key(index);
      if (hasPrevious && !leaf.IsLess(previous, item)) ++wrongSortCount;
      previous.assign(item.begin(), item.end());
      hasPrevious = true;
      ++itemCount;
    }
  } while (NextLeaf(budget));
}

// --- pages in and out ------------------------------------------------------------------------

int32_t TTdbBPlusTree::AllocatePage() {
  // A new page always comes from the end of the page range; the header count rises before anything
  // is written to the page.
  const int32_t pageCount = CheckedPageCount();
  if (pageCount >= kMaxInt32)
    Refuse(kCapacityReached, TdbBPlusText(u"The maximimum capacity for \"%s\" is reached", {FStorage.Name()}));
  WriteHeader32(kPageCountField, pageCount + 1);
  return pageCount;
}

// Every page object showing pageNo lets go first, so none keeps showing bytes about to be zeroed.
void TTdbBPlusTree::FreePage(int32_t pageNo) {
  for (std::unique_ptr<TTdbBPlusPage>& page : FPages)
    if (page && page->PageNo() == pageNo) page->UnloadPage();
  if (FWorkInner->PageNo() == pageNo) FWorkInner->UnloadPage();
  if (FWorkLeaf->PageNo() == pageNo) FWorkLeaf->UnloadPage();
  const int32_t pageCount = CheckedPageCount();
  // A page given back keeps nothing of what it held: the last one may live on in the
  // file as the rest of a shared tile, the others stay in the file for good.
  FWorkPageSite->LoadPage(pageNo);
  FWorkPageSite->Modify();
  const std::span<uint8_t> bytes = FWorkPageSite->Memory();
  std::fill(bytes.begin(), bytes.end(), uint8_t{0});
  // The last page shrinks the tree and the file by one: with count 10, freeing page 9 sets both to
  // 9.
  if (pageNo == pageCount - 1) {
    FWorkPageSite->UnloadPage();
    WriteHeader32(kPageCountField, pageNo);
    FStorage.SetPageCount(pageNo);
    return;
  }
  // Any other page joins the given-back chain: its first 4 bytes take the old head and it becomes
  // the head, e.g. freeing page 5 with head 7 stores 7 in page 5 and makes 5 the head.
  FWorkPageSite->WriteInt32(0, ReadHeader32(kFreedField));
  FWorkPageSite->UnloadPage();
  WriteHeader32(kFreedField, pageNo);
}

// Adds a level above the root: an empty inner page whose leftmost child is the old root, put at
// path level 0 with child index 0, which moves every existing level down by one.
void TTdbBPlusTree::GrowRoot() {
  const int32_t height = CheckedHeight();
  if (height >= kMaxHeight) Refuse(kCapacityReached, TdbBPlusText(u"The index tree of \"%s\" cannot grow higher", {FStorage.Name()}));
  const int32_t oldRoot = FPages.front()->PageNo();
  const int32_t newRoot = AllocatePage();
  std::unique_ptr<TTdbBPlusPage> root = MakePage(false);
  root->CreatePage(newRoot);
  static_cast<TTdbBPlusInnerPage&>(*root).SetChildPageNo(oldRoot);
  FPages.insert(FPages.begin(), std::move(root));
  FPathChildren.insert(FPathChildren.begin(), 0);
  SetHeight(height + 1);
  WriteHeader32(kRootField, newRoot);
}

// --- insertion -------------------------------------------------------------------------------

bool TTdbBPlusTree::Insert(std::span<const uint8_t> item) {
  RequireOpen(u"Insert");
  ForgetHint();
  const auto size = static_cast<int64_t>(item.size());
  if (size > MaxItemSize())
    Refuse(kInsertFailed, TdbBPlusText(u"An item of %d bytes does not fit a page of \"%s\", which takes at most %d",
                                       {size, FStorage.Name(), int64_t{MaxItemSize()}}));
  const int32_t itemCount = ReadHeader32(kItemCountField);
  const int32_t pageCount = CheckedPageCount();
  // kPagesPerInsert leaves room for every page one insertion may allocate, so AllocatePage cannot
  // run out halfway through a division.
  if (itemCount >= kMaxInt32 || pageCount > kMaxInt32 - kPagesPerInsert)
    Refuse(kCapacityReached, TdbBPlusText(u"The maximimum capacity for \"%s\" is reached", {FStorage.Name()}));
  const int32_t height = CheckedHeight();
  // An empty tree gets a single leaf as its root, holding the item.
  if (height == 0) {
    const int32_t pageNo = AllocatePage();
    SyncPath(1);
    FPages.front()->CreatePage(pageNo);
    SetHeight(1);
    WriteHeader32(kRootField, pageNo);
    FPages.front()->InsertKey(0, item, 0);
  } else {
    // Items that come in order, or close together, land in the leaf the path shows.
    if (!PathLeadsTo(item)) Descend(item, true);
    // SearchUpper places the item after any equal items, so equal keys keep the order they came
    // in.
    const int32_t position = Leaf().SearchUpper(item);
    // A full leaf at the greatest height might have to grow the root; refused before
    // anything changes rather than halfway through.
    if (height == kMaxHeight && !Leaf().CanInsert(static_cast<int32_t>(size)))
      Refuse(kCapacityReached, TdbBPlusText(u"The index tree of \"%s\" cannot grow higher", {FStorage.Name()}));
    InsertAtLevel(height - 1, position, item, 0, false);
  }
  WriteHeader32(kItemCountField, itemCount + 1);
  return true;
}

// Chooses where a full page divides when an entry of pendingSize bytes joins it at position; K
// counts entries with the pending one included.
TTdbBPlusTree::TSplitPlan TTdbBPlusTree::ChooseSplit(TTdbBPlusPage& page, int32_t position, int64_t pendingSize) {
  const bool leaf = page.IsLeaf();
  const int32_t count = page.Count();
  constexpr int64_t kSlot = TTdbBPlusPage::kSlotSize;
  // Bytes the items and their slots may take: the page less its links or leftmost child and the
  // count.
  const int64_t capacity = int64_t{FPageSize} - page.ItemOffset() - TTdbBPlusPage::kCountSize;
  // The page's entries with the pending one placed at position, each with its slot.
  std::vector<int64_t> sizes;
  sizes.reserve(static_cast<size_t>(count) + 1);
  int64_t itemBytes = 0;
  for (int32_t index = 0; index < count; ++index) {
    if (index == position) sizes.push_back(pendingSize + kSlot);
    sizes.push_back(page.ItemSize(index) + kSlot);
    itemBytes += page.ItemSize(index);
  }
  if (position == count) sizes.push_back(pendingSize + kSlot);
  // prefix[k] is the bytes of entries 0 to k - 1 with their slots, so each candidate's halves cost
  // two lookups.
  std::vector<int64_t> prefix(sizes.size() + 1, 0);
  for (size_t index = 0; index < sizes.size(); ++index) prefix[index + 1] = prefix[index] + sizes[index];
  const int64_t total = prefix.back();

  // The usual place: the first item reaching the byte middle of the item area, moved
  // past the pending item when that would come right behind it.
  const int64_t middle = (page.ItemOffset() + page.ItemOffset() + itemBytes) / 2;
  // E.g. item offset 8 and four items of 100 bytes give middle (8 + 8 + 400) / 2 = 208; item 1
  // ends at 208 and becomes split.
  int32_t split = count - 1;
  int64_t end = page.ItemOffset();
  for (int32_t index = 0; index < count; ++index) {
    end += page.ItemSize(index);
    if (end >= middle) {
      split = index;
      break;
    }
  }
  if (split == position - 1) split = position;
  // From an item index to an entry index: items at or after position sit one entry further on.
  const int32_t usual = split < position ? split : split + 1;

  // Every division whose halves both fit; the one nearest the usual place wins, on
  // inner pages one that leaves both halves with items first. A leaf divides at k
  // (entry k starts the right half and is the separator); an inner page sends entry k
  // up.
  const auto entries = static_cast<int32_t>(sizes.size());
  bool found = false;
  TSplitPlan best;
  int64_t bestScore = 0;
  // Leaves start at k = 1 so the left half is never empty; an inner page may send entry 0 up, at
  // the cost the score adds.
  for (int32_t k = leaf ? 1 : 0; k < entries; ++k) {
    const int64_t left = prefix[static_cast<size_t>(k)];
    // On an inner page entry k goes up to the parent, so neither half pays for it.
    const int64_t right = leaf ? total - left : total - left - sizes[static_cast<size_t>(k)];
    if (left > capacity || right > capacity) continue;
    const bool halfEmpty = !leaf && (k == 0 || k == entries - 1);
    // The 2^32 penalty outweighs any distance, so a division leaving an inner half without items
    // wins only when nothing else fits.
    const int64_t score = (halfEmpty ? int64_t{1} << 32 : 0) + std::abs(int64_t{k} - usual);
    if (!found || score < bestScore) {
      found = true;
      best.K = k;
      bestScore = score;
    }
  }
  if (found) return best;
  // Three large items that fit no two pages: the page's own items are divided around
  // the pending one first, and the half that takes it is divided again.
  if (count < 2) Damaged(TdbBPlusText(u"page %d cannot be divided", {int64_t{page.PageNo()}}));
  best.Progress = true;
  // Divides only the page's own items, at a position clamped to 1 … count - 1; the pending entry
  // goes into its half in the next round, which may divide again.
  best.K = std::clamp(position, 1, count - 1);
  return best;
}

// Inserts key (with child on inner pages) at position in the page at level, dividing it and,
// bottom-up, its parents when it does not fit; keepLeft names which half the path shows when this
// level's entry goes up.
void TTdbBPlusTree::InsertAtLevel(int32_t level, int32_t position, std::span<const uint8_t> key, int32_t child,
                                  bool keepLeft) {
  // The child number adds 4 bytes to an inner page's entry.
  const int64_t pendingSize = static_cast<int64_t>(key.size()) +
                              (FPages[static_cast<size_t>(level)]->IsLeaf() ? 0 : TTdbBPlusInnerPage::kChildSize);
  for (int32_t round = 0;; ++round) {
    // Fetched anew each round because a division may swap or shift the object at this level.
    TTdbBPlusPage& page = *FPages[static_cast<size_t>(level)];
    if (page.CanInsert(static_cast<int32_t>(key.size()))) {
      page.InsertKey(position, key, child);
      return;
    }
    // A valid page takes its item after two divisions at most.
    if (round > 2) Damaged(TdbBPlusText(u"page %d takes no item after dividing it", {int64_t{page.PageNo()}}));
    const TSplitPlan plan = ChooseSplit(page, position, pendingSize);
    // Dividing the root needs a parent, so the root grows first and this page moves to level 1.
    if (level == 0) {
      GrowRoot();
      level = 1;
    }
    TTdbBPlusPage& left = *FPages[static_cast<size_t>(level)];
    const int32_t leftNo = left.PageNo();
    TTdbBPlusInnerPage& parent = Inner(level - 1);
    const int32_t parentIndex = parent.ChildIndexOf(leftNo);
    if (parentIndex < 0)
      Damaged(TdbBPlusText(u"page %d is not a child of page %d", {int64_t{leftNo}, int64_t{parent.PageNo()}}));
    const bool leaf = left.IsLeaf();
    const int32_t rightNo = AllocatePage();
    std::unique_ptr<TTdbBPlusPage>& work = Work(leaf);
    // The right half starts as a fresh page in the work object Work returns for this kind.
    work->CreatePage(rightNo);
    TTdbBPlusPage& right = *work;

    enum class TTarget { Left, Right, Up } target;
    int32_t newPosition = position;
    std::vector<uint8_t> separator;
    const int32_t k = plan.K;
    if (leaf) {
      int32_t moveFrom = 0;
      // Items from k move right; the pending item waits for the next round in the half its
      // position falls in.
      if (plan.Progress) {
        moveFrom = k;
        target = position <= k ? TTarget::Left : TTarget::Right;
        newPosition = position <= k ? position : position - k;
        separator = Copy(left.Item(k));
      } else if (k == position) {
        moveFrom = position;
        target = TTarget::Right;
        newPosition = 0;
        separator = Copy(key);
      } else if (k < position) {
        moveFrom = k;
        target = TTarget::Right;
        newPosition = position - k;
        separator = Copy(left.Item(k));
      } else {
        moveFrom = k - 1;
        target = TTarget::Left;
        separator = Copy(left.Item(k - 1));
      }
      left.MoveItemsTo(right, moveFrom);
      auto& leftLeaf = static_cast<TTdbBPlusLeafPage&>(left);
      auto& rightLeaf = static_cast<TTdbBPlusLeafPage&>(right);
      // The right leaf goes between the left and its old next, whose previous link is written
      // through the neighbour cursor so the path's objects keep their pages.
      const int32_t next = leftLeaf.NextPage();
      rightLeaf.SetPrevPage(leftNo);
      rightLeaf.SetNextPage(next);
      if (next != 0) leftLeaf.SetPrevPageOf(CheckedPageNo(next, u"a next leaf"), rightNo);
      leftLeaf.SetNextPage(rightNo);
    } else {
      auto& leftInner = static_cast<TTdbBPlusInnerPage&>(left);
      auto& rightInner = static_cast<TTdbBPlusInnerPage&>(right);
      // The pending key itself goes up with its child as the right page's leftmost child; nothing
      // is left to insert at this level.
      if (k == position) {
        separator = Copy(key);
        rightInner.SetChildPageNo(child);
        leftInner.MoveItemsTo(rightInner, position);
        target = TTarget::Up;
      } else {
        // Entry k is item k - 1 when the pending entry comes before it.
        const int32_t up = k < position ? k : k - 1;
        separator = Copy(leftInner.Key(up));
        // The child stored with item up leads the right page and item up leaves for the parent;
        // e.g. five items, position 1, k 3: up is 2, items 3 and 4 move, item 2 goes up, the
        // pending entry stays left at 1.
        rightInner.SetChildPageNo(leftInner.GetChildPageNo(up + 1));
        leftInner.MoveItemsTo(rightInner, up + 1);
        leftInner.DeleteKey(up);
        target = k < position ? TTarget::Right : TTarget::Left;
        if (target == TTarget::Right) newPosition = position - up - 1;
      }
    }
    // The path at this level shows the half that takes the pending entry, or with Up the half
    // keepLeft names; the other half is let go of through the work object.
    const bool showLeft = target == TTarget::Left || (target == TTarget::Up && keepLeft);
    if (!showLeft) std::swap(FPages[static_cast<size_t>(level)], work);
    work->UnloadPage();
    const size_t levels = FPages.size();
    // The separator goes in at the left page's own position in the parent, so the right page
    // becomes the very next child.
    InsertAtLevel(level - 1, parentIndex, separator, rightNo, showLeft);
    // A root grown by the parent's division moves this page one level down.
    level += static_cast<int32_t>(FPages.size() - levels);
    if (target == TTarget::Up) return;
    position = newPosition;
  }
}

// --- deletion --------------------------------------------------------------------------------

bool TTdbBPlusTree::Delete(std::span<const uint8_t> item) {
  // Removes one item that LocateEqual finds equal to item in the tree's order; false when none is.
  RequireOpen(u"Delete");
  ForgetHint();
  const int32_t height = CheckedHeight();
  if (height == 0) return false;
  const TLeafPosition found = LocateEqual(item);
  if (!found.Found) return false;
  Leaf().DeleteKey(found.Index);
  // Floored at 0 so the count cannot turn negative.
  WriteHeader32(kItemCountField, std::max(ReadHeader32(kItemCountField) - 1, 0));
  if (Leaf().FillPercent() < kLeafMinFill) Rebalance(height - 1);
  return true;
}

// Merges the page at level into its left sibling or its right sibling into it, as CanMerge allows;
// the parent then holds one separator fewer and is rebalanced under 50 %. The root is handled by
// CollapseRoot instead.
void TTdbBPlusTree::Rebalance(int32_t level) {
  if (level == 0) {
    CollapseRoot();
    return;
  }
  TTdbBPlusPage& page = *FPages[static_cast<size_t>(level)];
  TTdbBPlusInnerPage& parent = Inner(level - 1);
  const int32_t pageNo = page.PageNo();
  const int32_t childIndex = parent.ChildIndexOf(pageNo);
  if (childIndex < 0)
    Damaged(TdbBPlusText(u"page %d is not a child of page %d", {int64_t{pageNo}, int64_t{parent.PageNo()}}));
  const bool leaf = page.IsLeaf();
  std::unique_ptr<TTdbBPlusPage>& work = Work(leaf);
  bool merged = false;
  // A right sibling exists unless the page is its parent's last child.
  if (childIndex < parent.Count()) {
    work->LoadPage(CheckedPageNo(parent.GetChildPageNo(childIndex + 1), u"a child"));
    // GetKeySize gives the bytes of the separator that an inner merge brings down.
    if (page.CanMerge(parent.GetKeySize(childIndex), *work)) {
      MergePages(level, page, *work, childIndex);
      merged = true;
    }
  }
  if (!merged && childIndex > 0) {
    work->LoadPage(CheckedPageNo(parent.GetChildPageNo(childIndex - 1), u"a child"));
    if (work->CanMerge(parent.GetKeySize(childIndex - 1), page)) {
      MergePages(level, *work, page, childIndex - 1);
      // The path goes on through the left page, which now holds everything.
      std::swap(FPages[static_cast<size_t>(level)], work);
      merged = true;
    }
  }
  // Lets go of the sibling when no merge took place; after a merge FreePage has already let go of
  // the freed page.
  work->UnloadPage();
  if (merged) {
    if (parent.FillPercent() < kInnerMinFill) Rebalance(level - 1);
    return;
  }
  // An empty leaf with no sibling to merge with is its parent's only child; it goes,
  // so that no walk meets a leaf without items it cannot pass over.
  if (leaf && FPages[static_cast<size_t>(level)]->Count() == 0) RemoveEmptyLeaf(level);
}

// Moves all of right into left and drops right: leaves append items and take right's next link;
// inner pages take the parent's separator down with right's leftmost child before right's items,
// so each child keeps a separator before it.
void TTdbBPlusTree::MergePages(int32_t level, TTdbBPlusPage& left, TTdbBPlusPage& right, int32_t separatorIndex) {
  TTdbBPlusInnerPage& parent = Inner(level - 1);
  if (left.IsLeaf()) {
    left.AppendItemsFrom(right);
    static_cast<TTdbBPlusLeafPage&>(left).SetNextPage(static_cast<TTdbBPlusLeafPage&>(right).NextPage());
  } else {
    const std::vector<uint8_t> separator = Copy(parent.Key(separatorIndex));
    const int32_t rightChild = CheckedPageNo(static_cast<TTdbBPlusInnerPage&>(right).GetChildPageNo(0), u"a child");
    static_cast<TTdbBPlusInnerPage&>(left).InsertKey(left.Count(), separator, rightChild);
    left.AppendItemsFrom(right);
  }
  const int32_t rightNo = right.PageNo();
  // The separator at separatorIndex stores right as its child, so deleting it detaches right.
  parent.DeleteKey(separatorIndex);
  FreePage(rightNo);
}

// Takes an empty leaf out: the leaf before it, reached by walking the path back, takes its next
// link, and the walk forward must land on the same leaf so RemoveSubtree finds the path at it.
void TTdbBPlusTree::RemoveEmptyLeaf(int32_t level) {
  const int32_t pageNo = FPages[static_cast<size_t>(level)]->PageNo();
  const int32_t next = Leaf().NextPage();
  int64_t budget = CheckedPageCount();
  // The leaf before it now links past it.
  if (PrevLeaf(budget)) {
    Leaf().SetNextPage(next);
    if (!NextLeaf(budget) || FPages[static_cast<size_t>(level)]->PageNo() != pageNo)
      Damaged(TdbBPlusText(u"leaf %d does not follow the leaf before it", {int64_t{pageNo}}));
  }
  RemoveSubtree(level);
}

// Detaches the page at level from its parent and frees it; a parent with no other child goes too,
// up to the root, where the whole tree becomes empty.
void TTdbBPlusTree::RemoveSubtree(int32_t level) {
  const int32_t pageNo = FPages[static_cast<size_t>(level)]->PageNo();
  if (level == 0) {
    BecomeEmpty();
    return;
  }
  TTdbBPlusInnerPage& parent = Inner(level - 1);
  const int32_t childIndex = parent.ChildIndexOf(pageNo);
  if (childIndex < 0)
    Damaged(TdbBPlusText(u"page %d is not a child of page %d", {int64_t{pageNo}, int64_t{parent.PageNo()}}));
  if (parent.Count() == 0) {
    FreePage(pageNo);
    RemoveSubtree(level - 1);
    return;
  }
  // Removing the leftmost child: item 0's child becomes leftmost and item 0 goes.
  if (childIndex == 0) {
    parent.SetChildPageNo(CheckedPageNo(parent.GetChildPageNo(1), u"a child"));
    parent.DeleteKey(0);
  } else {
    // Any other child is stored with item childIndex - 1, which goes with it.
    parent.DeleteKey(childIndex - 1);
  }
  FreePage(pageNo);
  if (parent.FillPercent() < kInnerMinFill) Rebalance(level - 1);
}

// Lowers the tree while the root has no items: an inner root's only child takes its place, and an
// empty leaf root empties the tree.
void TTdbBPlusTree::CollapseRoot() {
  for (;;) {
    const int32_t height = CheckedHeight();
    if (height == 0) return;
    TTdbBPlusPage& root = *FPages.front();
    root.LoadPage(CheckedRoot());
    if (root.Count() > 0) return;
    if (root.IsLeaf()) {
      BecomeEmpty();
      return;
    }
    const int32_t newRoot = CheckedPageNo(static_cast<TTdbBPlusInnerPage&>(root).GetChildPageNo(0), u"a child");
    FreePage(root.PageNo());
    // The path loses its top level, so the object for the old level 1 becomes level 0.
    FPages.erase(FPages.begin());
    FPathChildren.erase(FPathChildren.begin());
    SetHeight(height - 1);
    WriteHeader32(kRootField, newRoot);
    FPages.front()->LoadPage(newRoot);
  }
}

}  // namespace lyravox
