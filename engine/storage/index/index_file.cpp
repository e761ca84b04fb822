/*
 * Runs one index file as a storage plus one tree, a B-tree or, for level 6 variable-size keys, a
 * B+ tree, with page 0 kept loaded in FPageSite. In page 0 the tree's header comes first, then the
 * definition area with the item count, the unique byte and the sort definition. NewStorage or Open
 * must succeed before any index operation. Both build FTree through MakeTree, and on failure
 * ReleaseOpenState drops the tree, the page and the storage. The item count in page 0 is kept by
 * this class, changed only when Insert or Delete reports a change, and every failure becomes a
 * negative engine number through Fail.
 */
#include "storage/index/index_file.h"

#include <algorithm>
#include <cstring>

#include "storage/index/bplus_tree.h"
#include "storage/index/btree.h"
#include "platform/text/utf16.h"
#include "storage/index/tree_errors.h"

namespace lyravox {
namespace {

// The page size page 0 is first read with, before the tree tells its own.
constexpr int32_t kProbePageSize = 4096;
// Tagged files start with a 4-byte tag and a 2-byte version, so the tree header begins at byte 6.
constexpr uint16_t kTaggedHeaderOffset = 6;
constexpr size_t kMaxLevelsBelowVersion4 = 10;
constexpr size_t kMaxLevels = 256;
// Returned as it is by SetIndexDefinition, without going through Fail, so FOnError is not called.
constexpr int16_t kTooManyLevels = -61;

// Engine error numbers of index files.
constexpr int16_t kCannotCreate = 4;
constexpr int16_t kCannotClose = 10;
constexpr int16_t kNotAnIndex = 28;
constexpr int16_t kFileMissing = 37;
constexpr int16_t kCannotWrite = 90;
constexpr int16_t kCannotRead = 91;
constexpr int16_t kUnknown = 52;

// The size of TTdbIndexDefinition::VectorData, copied whole in both directions.
constexpr uint32_t kVectorDataSize = 50;

}  // namespace

TTdbIndexFile::TTdbIndexFile(uint16_t version, std::unique_ptr<TTdbClientStorage> storage)
    : FVersion(version), FFileName(storage->Name()), FStorage(std::move(storage)) {}

TTdbIndexFile::~TTdbIndexFile() {
  if (FIsOpen) Close();
}

// The copy gets the definition, the flags and the callbacks but no tree or page, so it stays
// closed until NewStorage or Open.
std::unique_ptr<TTdbIndexFile> TTdbIndexFile::CreateCopy(const TTdbIndexFile& indexFile,
                                                         std::unique_ptr<TTdbClientStorage> storage) {
  auto copy = std::make_unique<TTdbIndexFile>(indexFile.FVersion, std::move(storage));
  copy->FIndexDef = indexFile.FIndexDef;
  copy->FName = indexFile.FName;
  copy->FFileName = indexFile.FFileName;
  copy->FReadOnly = indexFile.FReadOnly;
  copy->FExclusive = indexFile.FExclusive;
  copy->FKind = indexFile.FKind;
  copy->FIsPrimary = indexFile.FIsPrimary;
  copy->FOnError = indexFile.FOnError;
  copy->FCompareFunction = indexFile.FCompareFunction;
  return copy;
}

// Reports the code with its single argument to FOnError, if set, and answers it negated;
// kCannotWrite 90 gives -90.
int16_t TTdbIndexFile::Fail(int16_t code, std::u16string argument) {
  const TdbFormatArg args[] = {TdbFormatArg(std::move(argument))};
  if (FOnError) FOnError(code, args);
  return static_cast<int16_t>(-code);
}

// Below version 4 at most 10 levels, otherwise 256. For example, 11 levels on version 3 answer -61
// and keep the old definition.
int16_t TTdbIndexFile::SetIndexDefinition(TTdbIndexDefinition indexDef) {
  const size_t limit = FVersion < 4 ? kMaxLevelsBelowVersion4 : kMaxLevels;
  if (indexDef.Levels.size() > limit) return kTooManyLevels;
  FIndexDef = std::move(indexDef);
  return 0;
}

// Setting primary forces Unique; clearing it leaves Unique as it was.
void TTdbIndexFile::SetPrimary(bool primary) {
  FIsPrimary = primary;
  if (primary) FIndexDef.Unique = true;
}

std::unique_ptr<TTdbTreeBase> TTdbIndexFile::MakeTree(bool bplus, uint16_t version,
                                                      uint16_t offset) {
  if (bplus) return std::make_unique<TTdbBPlusTree>(*FStorage, version, offset, FCompareFunction);
  return std::make_unique<TTdbBTree>(*FStorage, version, offset, FCompareFunction);
}

// The definition area follows the tree header: a version 4 to 6 B-tree at offset 6 with its
// 24-byte header puts it at 30.
uint32_t TTdbIndexFile::DefinitionOffset() const {
  return static_cast<uint32_t>(FTree->Offset()) + FTree->HeaderSize();
}

// For version 3 and below, the 50 opaque bytes sit at d, the unique byte at d+50, the count at
// d+51 and the size at d+55. From version 4 on, the count is at d, the unique byte at d+4, the
// flags at d+5 and d+6, the level count at d+7, then the levels or the computed key, then the item
// size. The count and unique byte start at zero.
void TTdbIndexFile::WriteDefinitionArea() {
  const uint32_t d = DefinitionOffset();
  TTdbStoragePageSite& page = *FPageSite;
  if (FVersion <= 3) {
    page.CopyFrom(FIndexDef.VectorData, 0, static_cast<int32_t>(d), kVectorDataSize);
    FIsUniqueOffset = d + 50;
    FItemCountOffset = d + 51;
    page.WriteInt8(static_cast<int32_t>(FIsUniqueOffset), 0);
    page.WriteInt32(static_cast<int32_t>(FItemCountOffset), 0);
    page.WriteInt32(static_cast<int32_t>(d + 55), FIndexDef.Size);
    return;
  }
  FItemCountOffset = d;
  FIsUniqueOffset = d + 4;
  page.WriteInt32(static_cast<int32_t>(d), 0);
  page.WriteInt8(static_cast<int32_t>(d + 4), 0);
  page.WriteInt8(static_cast<int32_t>(d + 5), FIndexDef.Computed ? 1 : 0);
  page.WriteInt8(static_cast<int32_t>(d + 6), FIndexDef.Unique ? 1 : 0);
  page.WriteInt16(static_cast<int32_t>(d + 7), static_cast<int16_t>(FIndexDef.Levels.size()));
  auto pos = static_cast<int32_t>(d + 9);
  // WriteWPWideString answers the position after the text, so the item size lands right behind the
  // source.
  if (FIndexDef.Computed) {
    page.WriteInt8(pos, static_cast<int8_t>(FIndexDef.ResultType));
    page.WriteInt16(pos + 1, static_cast<int16_t>(FIndexDef.ResultKeySize));
    pos = page.WriteWPWideString(pos + 3, FIndexDef.Source);
  } else {
    for (const TTdbIndexLevel& level : FIndexDef.Levels) {
      // The high bit of the column word holds the direction: column 3 descending is stored as
      // 0x8003.
      const auto column =
          static_cast<uint16_t>((level.ColumnNo & 0x7FFF) | (level.Descending ? 0x8000 : 0));
      page.WriteInt16(pos, static_cast<int16_t>(column));
      page.WriteInt16(pos + 2, static_cast<int16_t>(level.KeySize));
      page.WriteInt8(pos + 4, static_cast<int8_t>(level.ColumnType));
      pos += 5;
    }
  }
  page.WriteInt16(pos, static_cast<int16_t>(FIndexDef.Size));
}

// Mirrors WriteDefinitionArea and sets the same count and unique offsets. Each field's end is
// checked against the page size before it is read, so a damaged page 0 raises ETdbTreeDamaged
// instead of reading past the page.
TTdbIndexDefinition TTdbIndexFile::ReadDefinitionArea() {
  TTdbStoragePageSite& page = *FPageSite;
  const int64_t pageSize = page.PageSize();
  const uint32_t d = DefinitionOffset();
  const auto need = [pageSize](int64_t end, const char16_t* what) {
    if (end > pageSize) {
      throw ETdbTreeDamaged(std::u16string(u"The index definition runs past page 0: ") + what);
    }
  };
  TTdbIndexDefinition def;
  if (FVersion <= 3) {
    need(static_cast<int64_t>(d) + 59, u"fixed form");
    page.CopyTo(static_cast<int32_t>(d), def.VectorData, 0, kVectorDataSize);
    FIsUniqueOffset = d + 50;
    FItemCountOffset = d + 51;
    def.Size = static_cast<uint16_t>(page.ReadInt16(static_cast<int32_t>(d + 55)));
    // The fixed form is opaque here, so uniqueness is taken from the definition already held.
    def.Unique = FIndexDef.Unique;
    return def;
  }
  need(static_cast<int64_t>(d) + 9, u"counter and flags");
  FItemCountOffset = d;
  FIsUniqueOffset = d + 4;
  def.Computed = page.ReadInt8(static_cast<int32_t>(d + 5)) == 1;
  def.Unique = page.ReadInt8(static_cast<int32_t>(d + 6)) == 1;
  const auto levelCount = static_cast<uint16_t>(page.ReadInt16(static_cast<int32_t>(d + 7)));
  if (levelCount > kMaxLevels) throw ETdbTreeDamaged(u"The index definition has too many levels");
  int64_t pos = d + 9;
  if (def.Computed) {
    need(pos + 5, u"computed key");
    def.ResultType = static_cast<uint8_t>(page.ReadInt8(static_cast<int32_t>(pos)));
    def.ResultKeySize = static_cast<uint16_t>(page.ReadInt16(static_cast<int32_t>(pos + 1)));
    const auto length = static_cast<uint16_t>(page.ReadInt16(static_cast<int32_t>(pos + 3)));
    // The 16-bit length is followed by two bytes per character and then the 2-byte item size; a
    // length of 10 needs up to pos+27.
    need(pos + 5 + 2 * static_cast<int64_t>(length) + 2, u"source text");
    def.Source = page.ReadWPWideString(static_cast<int32_t>(pos + 3));
    pos += 5 + 2 * static_cast<int64_t>(length);
    // A computed index keeps only the level count; its levels stay default.
    def.Levels.resize(levelCount);
  } else {
    need(pos + 5 * static_cast<int64_t>(levelCount) + 2, u"levels");
    for (uint16_t i = 0; i < levelCount; ++i) {
      const auto column = static_cast<uint16_t>(page.ReadInt16(static_cast<int32_t>(pos)));
      def.Levels.push_back({static_cast<uint16_t>(column & 0x7FFF), (column & 0x8000) != 0,
                            static_cast<uint16_t>(page.ReadInt16(static_cast<int32_t>(pos + 2))),
                            static_cast<uint8_t>(page.ReadInt8(static_cast<int32_t>(pos + 4)))});
      pos += 5;
    }
  }
  need(pos + 2, u"item size");
  def.Size = static_cast<uint16_t>(page.ReadInt16(static_cast<int32_t>(pos)));
  return def;
}

// A page size of zero or less falls back to the size for capacity 0. A B+ tree is chosen only from
// version 6 on with variable-size keys. SetItemSize must precede New so the B-tree sizes its
// items. New signals an unusable geometry through TreeError rather than by throwing, hence the
// check after it. The definition area is written last because its offset depends on the tree
// header.
int16_t TTdbIndexFile::NewStorage(int32_t pageSize) {
  try {
    if (pageSize <= 0) pageSize = CalcPageSizeForCapacity(0);
    FStorage->SetPageSize(pageSize);
    FStorage->NewStorage();
    FPageSite = FStorage->NewPage(0);
    const bool bplus = FVersion > 5 && FIndexDef.VariableSize;
    const uint16_t offset = FVersion > 3 ? kTaggedHeaderOffset : 0;
    if (FVersion > 3) {
      FPageSite->WriteInt32(0, static_cast<int32_t>(bplus ? kTdbBPlusTreeTag : kTdbBTreeTag));
      FPageSite->WriteInt16(4, static_cast<int16_t>(FVersion));
    }
    FTree = MakeTree(bplus, FVersion, offset);
    if (!bplus) static_cast<TTdbBTree&>(*FTree).SetItemSize(FIndexDef.Size);
    FTree->New(pageSize, &FIndexDef);
    if (!bplus && static_cast<TTdbBTree&>(*FTree).TreeError() != 0) {
      throw ETdbTreeDamaged(u"The index page size cannot hold its items");
    }
    WriteDefinitionArea();
    FIsOpen = true;
    FIsLost = false;
    return 0;
  } catch (...) {
    ReleaseOpenState();
    return Fail(kCannotCreate, FName);
  }
}

// A missing file answers -37 and marks the index lost. Page 0 is first read at 4096 bytes. An
// untagged file is taken as version 1 with its header at 0, and a tagged one must name version 4
// to 6.
int16_t TTdbIndexFile::Open() {
  const std::u16string& fileName = FStorage->Name();
  if (!FStorage->FileSystem().FileExists(fileName)) {
    FIsLost = true;
    return Fail(kFileMissing, fileName);
  }
  try {
    FStorage->SetPageSize(kProbePageSize);
    FStorage->Open(FReadOnly, FExclusive);
    FPageSite = FStorage->ReadPage(0);
    const auto tag = static_cast<uint32_t>(FPageSite->ReadInt32(0));
    const bool tagged = tag == kTdbBTreeTag || tag == kTdbBPlusTreeTag;
    const uint16_t version = tagged ? static_cast<uint16_t>(FPageSite->ReadInt16(4)) : 1;
    if (tagged && (version < 4 || version > 6)) {
      throw ETdbTreeDamaged(u"The index file names an unknown table level");
    }
    // The page is unloaded before the tree opens, as the tree sets the storage's page size, and it
    // is reloaded at that size afterwards.
    FPageSite->UnloadPage();
    FVersion = version;
    FTree = MakeTree(tag == kTdbBPlusTreeTag, version, tagged ? kTaggedHeaderOffset : 0);
    FTree->Open(&FIndexDef);  // gives the storage the tree's page size
    FPageSite->LoadPage(0);
    TTdbIndexDefinition def = ReadDefinitionArea();
    // The area does not store VariableSize; the tag alone tells it.
    def.VariableSize = tag == kTdbBPlusTreeTag;
    FIndexDef = std::move(def);
    FIsOpen = true;
    FIsLost = false;
    return 0;
  } catch (...) {
    ReleaseOpenState();
    FIsLost = true;
    return Fail(kNotAnIndex, fileName);
  }
}

// Each step has its own try so that one failure does not stop the rest; the tree and page are
// dropped even when Close throws, and an open storage gets Undo before Close.
void TTdbIndexFile::ReleaseOpenState() noexcept {
  try {
    if (FTree) FTree->Close();
  } catch (...) {
    // Closing a tree that failed to open releases what it holds; nothing to report.
  }
  FTree.reset();
  FPageSite.reset();
  try {
    if (FStorage->IsOpen()) {
      FStorage->Undo();
      FStorage->Close();
    }
  } catch (...) {
    // The storage is left as it is; the failure that brought us here is reported.
  }
  FIsOpen = false;
}

// The work buffers are emptied first, so spans from GetWorkInfo do not outlive the open index. A
// failed close releases everything and answers -10.
int16_t TTdbIndexFile::Close() {
  if (!FIsOpen) return 0;
  for (std::vector<uint8_t>& buffer : FWorkInfos) buffer = {};
  try {
    FTree->Close();
    FTree.reset();
    FPageSite.reset();
    FStorage->Close();
    FIsOpen = false;
    return 0;
  } catch (...) {
    ReleaseOpenState();
    return Fail(kCannotClose, FName);
  }
}

// Read from page 0 at every call; a closed index answers 0.
int32_t TTdbIndexFile::ItemCount() {
  if (!FIsOpen) return 0;
  return FPageSite->ReadInt32(static_cast<int32_t>(FItemCountOffset));
}

// Writes only when the count differs, leaving page 0 untouched otherwise.
void TTdbIndexFile::SetItemCount(int32_t count) {
  if (ItemCount() != count) FPageSite->WriteInt32(static_cast<int32_t>(FItemCountOffset), count);
}

// Throwing here lets a closed index fall into each caller's catch and answer that caller's own
// error number.
TTdbTreeBase& TTdbIndexFile::OpenTree() const {
  if (!FIsOpen) throw ETdbTreeDamaged(u"The index is not open");
  return *FTree;
}

// The count grows only when Insert answers true.
int16_t TTdbIndexFile::Add_Index(std::span<const uint8_t> item) {
  try {
    if (OpenTree().Insert(item)) SetItemCount(ItemCount() + 1);
    return 0;
  } catch (...) {
    return Fail(kCannotWrite, FName);
  }
}

int16_t TTdbIndexFile::Loesche_Index(std::span<const uint8_t> key) {
  try {
    if (OpenTree().Delete(key)) SetItemCount(ItemCount() - 1);
    return 0;
  } catch (...) {
    return Fail(kCannotWrite, FName);
  }
}

int16_t TTdbIndexFile::Clear_Index() {
  try {
    OpenTree().Clear();
    SetItemCount(0);
    return 0;
  } catch (...) {
    return Fail(kCannotWrite, FName);
  }
}

// The search's answer passes through unchanged; any exception answers -91.
int16_t TTdbIndexFile::Navigate(const std::function<int16_t(std::span<uint8_t>)>& search,
                                std::span<uint8_t> key) {
  try {
    return search(key);
  } catch (...) {
    return Fail(kCannotRead, FName);
  }
}

int16_t TTdbIndexFile::Erster_Index(std::span<uint8_t> key) {
  return Navigate([this](std::span<uint8_t> k) { return OpenTree().FindFirst(k); }, key);
}

int16_t TTdbIndexFile::Letzter_Index(std::span<uint8_t> key) {
  return Navigate([this](std::span<uint8_t> k) { return OpenTree().FindLast(k); }, key);
}

int16_t TTdbIndexFile::Naechster_Index(std::span<uint8_t> key) {
  // The same span is key and result, so the key is overwritten by its successor.
  return Navigate([this](std::span<uint8_t> k) { return OpenTree().FindNext(k, k); }, key);
}

int16_t TTdbIndexFile::Vorheriger_Index(std::span<uint8_t> key) {
  return Navigate([this](std::span<uint8_t> k) { return OpenTree().FindPrev(k, k); }, key);
}

// The key stays as given; the neighbour is written into the separate buffer.
int16_t TTdbIndexFile::Naechster_Index(std::span<const uint8_t> key, std::span<uint8_t> next) {
  return Navigate([this, key](std::span<uint8_t> out) { return FTree->FindNext(key, out); }, next);
}

int16_t TTdbIndexFile::Vorheriger_Index(std::span<const uint8_t> key, std::span<uint8_t> previous) {
  return Navigate([this, key](std::span<uint8_t> out) { return FTree->FindPrev(key, out); }, previous);
}

int16_t TTdbIndexFile::Suche_Index(std::span<uint8_t> key) {
  return Navigate([this](std::span<uint8_t> k) { return OpenTree().Find(k, k); }, key);
}

// The TRun guard pairs BeginRun with EndRun even when an insert throws. Progress is reported at 0,
// after every 1000 items and at the end as (count, count), even when getItem delivered fewer items
// than count.
int16_t TTdbIndexFile::BulkInsert(int64_t count,
                                  const std::function<bool(std::vector<uint8_t>& item)>& getItem,
                                  const std::function<void(int64_t done, int64_t count)>& progress) {
  // Not an engine error of the tree's own: the index cannot be written.
  if (!FIsOpen) return Fail(kCannotWrite, FName);
  try {
    if (progress) progress(0, count);
    std::vector<uint8_t> item;
    int64_t done = 0;
    TTdbTreeBase& tree = OpenTree();
    // The caller holds the file for the whole batch.
    struct TRun {
      TTdbTreeBase& Tree;
      explicit TRun(TTdbTreeBase& tree) : Tree(tree) { Tree.BeginRun(); }
      ~TRun() { Tree.EndRun(); }
    } run(tree);
    while (getItem(item)) {
      if (tree.Insert(item)) SetItemCount(ItemCount() + 1);
      ++done;
      if (progress && done % 1000 == 0) progress(done, count);
    }
    if (progress) progress(count, count);
    return 0;
  } catch (const ETdbTreeError& error) {
    // An engine error keeps its own number.
    if (FOnError) FOnError(error.Code(), error.Args());
    return static_cast<int16_t>(-error.Code());
  } catch (const EdwException& error) {
    return Fail(kUnknown, error.Message());
  } catch (const std::exception& error) {
    return Fail(kUnknown, Utf8ToUtf16(error.what()));
  } catch (...) {
    return Fail(kUnknown, u"Bulk insertion failed");
  }
}

int16_t TTdbIndexFile::Flush() {
  // A read-only index has nothing to flush and answers 0.
  if (FReadOnly) return 0;
  try {
    OpenTree().Flush();
    return 0;
  } catch (...) {
    return Fail(kCannotWrite, FName);
  }
}

void TTdbIndexFile::Undo() {
  if (FTree) FTree->Undo();
}

void TTdbIndexFile::Update() {
  if (FTree) FTree->Update();
}

void TTdbIndexFile::UpdateDir() { FStorage->UpdateDir(); }

// Uses the B-tree rule for both tree kinds, then caps B+ tree pages at
// TTdbBPlusTree::kMaxPageSize.
int32_t TTdbIndexFile::CalcPageSizeForCapacity(int64_t capacity) const {
  const int32_t pageSize = TTdbBTree::CalcPageSizeFor(FVersion, FIndexDef.Size, capacity);
  // Slot offsets of a B+ tree page are 16 bits wide: its pages stop at 64 KiB.
  if (FVersion > 5 && FIndexDef.VariableSize) {
    return std::min(pageSize, TTdbBPlusTree::kMaxPageSize);
  }
  return pageSize;
}

// Widened to 64 bits so that a failure can answer -91 alongside real sequence numbers.
int64_t TTdbIndexFile::CalcItemSequenceNo(std::span<const uint8_t> item) {
  try {
    return OpenTree().CalcItemSequenceNo(item);
  } catch (...) {
    return Fail(kCannotRead, FName);
  }
}

int16_t TTdbIndexFile::Check(int64_t& itemCount, int64_t& wrongSortCount) {
  try {
    OpenTree().Check(itemCount, wrongSortCount);
    return 0;
  } catch (...) {
    return Fail(kCannotRead, FName);
  }
}

// A zeroed buffer of the largest item size, FIndexDef.Size bytes.
std::vector<uint8_t> TTdbIndexFile::CreateLongIndexInfo() const {
  return std::vector<uint8_t>(FIndexDef.Size);
}

// at() throws for an index outside FWorkInfos. A buffer is refilled with zeros only when its size
// differs from the item size, so its contents otherwise persist between calls.
std::span<uint8_t> TTdbIndexFile::GetWorkInfo(int index) {
  std::vector<uint8_t>& buffer = FWorkInfos.at(static_cast<size_t>(index));
  if (buffer.size() != FIndexDef.Size) buffer.assign(FIndexDef.Size, 0);
  return buffer;
}

}  // namespace lyravox
