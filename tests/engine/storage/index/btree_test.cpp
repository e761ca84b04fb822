// B-trees of index files: the page-size rule, node layouts, splits and merges against a
// model, navigation results, sequence numbers, the node page limit, and damaged files.

#include "storage/index/btree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/storage/cache/page_cache_fixtures.h"
#include "platform/memory/memory.h"
#include "storage/cache/page_geometry.h"
#include "storage/index/tree_errors.h"

namespace lyravox {
namespace {

using Bytes = std::vector<uint8_t>;

// Byte-wise: the common length first, then the shorter one.
bool BytesLess(std::span<const uint8_t> x, std::span<const uint8_t> y, const void*, bool& equal) {
  equal = std::equal(x.begin(), x.end(), y.begin(), y.end());
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

// A key of `size` bytes that sorts by value: big-endian value, then filler bytes that
// differ from value to value.
Bytes Key(uint32_t value, size_t size) {
  // Because the first four bytes hold the value big-endian, byte order follows numeric order
  // whenever `size` is at least 4. For example, Key(1, 6) gives 00 00 00 01, then 31+28=59 and
  // 31+35=66.
  Bytes key(size, 0);
  for (size_t index = 0; index < size; ++index) {
    key[index] =
        index < 4 ? static_cast<uint8_t>(value >> (8 * (3 - index))) : static_cast<uint8_t>(value * 31 + index * 7);
  }
  return key;
}

// Reads back the big-endian value that Key put in the first four bytes, so the key must be at
// least four bytes long.
uint32_t ValueOf(const Bytes& key) {
  return uint32_t{key[0]} << 24 | uint32_t{key[1]} << 16 | uint32_t{key[2]} << 8 | key[3];
}

// Rounds a byte count up to the next multiple of kTdbTileSize. A multiple stays as it is, zero
// stays zero, and tile size plus one becomes two tiles.
int64_t RoundToTiles(int64_t bytes) { return (bytes + kTdbTileSize - 1) / kTdbTileSize * kTdbTileSize; }

// Where the fields of a node and a header lie, per version family.
struct Layout {
  bool Small;
  int32_t CountAt() const { return Small ? 2 : 4; }
  int32_t DataAt() const { return Small ? 4 : 6; }
  int32_t PointerSize() const { return Small ? 2 : 4; }
};

// Test fixture that holds one client storage and one tree over it. It has helpers that read node
// pages straight from storage, so layouts can be checked without the tree's own navigation.
class BTrees : public PageCacheTest {
protected:
  // Builds an empty tree in a new file and records version, offset and key size, so OpenTree can
  // later attach to the same file with the same settings.
  void NewTree(uint16_t version, uint16_t offset, uint16_t keySize, int32_t pageSize,
               const std::string& name = "t.ind") {
    // The old tree is dropped before FStorage is replaced, so no tree outlives the storage it was
    // built on.
    FTree.reset();
    FName = name;
    FVersion = version;
    FOffsetInPage = offset;
    FKeySize = keySize;
    FStorage = Client(name);
    FStorage->SetPageSize(pageSize);
    FStorage->NewStorage();
    FTree = std::make_unique<TTdbBTree>(*FStorage, version, offset, BytesLess);
    FTree->SetItemSize(keySize);
    FTree->New(pageSize, nullptr);
    ASSERT_EQ(FTree->TreeError(), 0);
    ASSERT_TRUE(FTree->IsOpen());
  }

  // The tree is closed before its storage.
  void CloseTree() {
    FTree->Close();
    FStorage->Close();
  }

  // A new client storage and tree object on the same file, as another session would.
  void OpenTree() {
    // The version and offset are those NewTree recorded; the tree is given them here, not found
    // out from the file.
    FStorage = Client(FName);
    FStorage->Open(false, false);
    FTree = std::make_unique<TTdbBTree>(*FStorage, FVersion, FOffsetInPage, BytesLess);
    FTree->Open(nullptr);
  }

  void Reopen() {
    // Flushing before the close lets the new session read everything this one changed.
    FTree->Flush();
    CloseTree();
    OpenTree();
  }

  bool Insert(uint32_t value) { return FTree->Insert(Key(value, FKeySize)); }
  bool Delete(uint32_t value) { return FTree->Delete(Key(value, FKeySize)); }

  // Versions up to 3 use the 16-bit node and header layout; later versions use the 32-bit one.
  Layout Nodes() const { return Layout{FVersion <= 3}; }

  // Reads the count word of the node page, bypassing the tree object.
  int32_t NodeCount(int32_t pageNo) { return FStorage->ReadPage(pageNo)->ReadInt16(Nodes().CountAt()); }
  int32_t NodeChild(int32_t pageNo, int32_t index) {
    auto site = FStorage->ReadPage(pageNo);
    // Child 0 lies at offset 0, and child i at the pointer of entry i-1. For version 6 with 8-byte
    // keys, child 2 lies at 6 + 1×12 = 18.
    const int32_t at = index == 0 ? 0 : Nodes().DataAt() + (index - 1) * (FKeySize + Nodes().PointerSize());
    // Old layouts store page numbers as unsigned 16-bit words, so the cast keeps pages above 32767
    // positive.
    return Nodes().Small ? static_cast<uint16_t>(site->ReadInt16(at)) : site->ReadInt32(at);
  }
  std::vector<uint32_t> NodeValues(int32_t pageNo) {
    auto site = FStorage->ReadPage(pageNo);
    std::vector<uint32_t> values;
    const int32_t count = site->ReadInt16(Nodes().CountAt());
    for (int32_t index = 0; index < count; ++index) {
      Bytes key(FKeySize);
      // Skips the entry's leading pointer. Key 0 of a version-6 page with 8-byte keys therefore
      // starts at 6 + 0 + 4 = 10.
      site->CopyTo(Nodes().DataAt() + index * (FKeySize + Nodes().PointerSize()) + Nodes().PointerSize(), key, 0,
                   FKeySize);
      values.push_back(ValueOf(key));
    }
    return values;
  }
  // Returns the first free page number, where 0 means the list is empty.
  int32_t FreeHeadWord() {
    auto header = FStorage->ReadPage(0);
    // Old versions keep the free head in the last 16-bit word of page 0. Newer ones keep it at
    // header offset 18, which is byte 24 when the header starts at 6.
    if (Nodes().Small) return static_cast<uint16_t>(header->ReadInt16(FTree->PageSize() - 2));
    return header->ReadInt32(FOffsetInPage + 18);
  }

  // Walks ascending by feeding each found item back as the probe for FindNext. It stops after
  // FLimit+1 items, so a cycle in the file cannot make the walk endless.
  std::vector<Bytes> WalkForward() {
    std::vector<Bytes> items;
    Bytes item(FKeySize);
    int16_t result = FTree->FindFirst(item);
    while (result == kTdbTreeFound && items.size() <= FLimit) {
      items.push_back(item);
      result = FTree->FindNext(item, item);
    }
    // A clean end of the walk is kTdbTreeNone, not a not-stored answer.
    EXPECT_EQ(result, kTdbTreeNone);
    return items;
  }
  // Walks descending from FindLast and reverses the result, so it can be compared with WalkForward
  // directly.
  std::vector<Bytes> WalkBackward() {
    std::vector<Bytes> items;
    Bytes item(FKeySize);
    int16_t result = FTree->FindLast(item);
    while (result == kTdbTreeFound && items.size() <= FLimit) {
      items.push_back(item);
      result = FTree->FindPrev(item, item);
    }
    EXPECT_EQ(result, kTdbTreeNone);
    std::reverse(items.begin(), items.end());
    return items;
  }

  void ExpectClean(size_t itemCount) {
    // Both outputs start at -1, so a Check that never writes them cannot pass.
    int64_t count = -1;
    int64_t wrong = -1;
    FTree->Check(count, wrong);
    EXPECT_EQ(count, static_cast<int64_t>(itemCount));
    EXPECT_EQ(wrong, 0);
  }

  // FName is kept so OpenTree can reattach to the file NewTree made.
  std::string FName;
  uint16_t FVersion = 6;
  uint16_t FOffsetInPage = 6;
  uint16_t FKeySize = 8;
  // Upper bound on the items a walk gathers before it gives up.
  size_t FLimit = 1000000;
  // FStorage is declared before FTree, so members are destroyed in reverse order and the tree goes
  // first.
  std::unique_ptr<TTdbClientStorage> FStorage;
  std::unique_ptr<TTdbBTree> FTree;
};

// --- geometry -----------------------------------------------------------------------------------

struct PageSizeCase {
  uint16_t Version;
  int32_t MaxKeySize;
  int64_t Capacity;
  int32_t PageSize;
};

// Item size is the key plus one child pointer: 4 bytes from version 4 on, 2 bytes before. So an
// 8-byte key is a 12-byte item at version 6 and a 10-byte item at version 3.
TEST(BTreePageSize, TheRuleDoublesForRoomForItemsAndForCapacity) {
  const std::vector<PageSizeCase> cases = {
      {6, 8, 0, 4096},       // item 12: 341 per page
      {6, 156, 0, 8192},     // item 160: 25 per 4096 is too few, 51 per 8192
      {3, 156, 0, 8192},     // item 158
      {6, 1000, 0, 65536},   // 65 items of 1004 bytes
      {6, 4090, 0, 262144},  // first doubled until one item fits, then to 39
      {3, 1000, 0, 16384},   // 16 items is all a 16-bit page can give
      {3, 20000, 0, 16384},  // no item fits at all: the loop still ends
      {6, std::numeric_limits<int32_t>::max(), 0, 16777216},
      {3, 8, 13401907, 4096},  // 409 items × 65535 = 26803815 ≥ 2 × 13401907
      {3, 8, 13401908, 8192},  // one more needs twice the page
      {3, 8, 20000000, 8192},  // 818 × 65535 = 53607630
      {3, 8, std::numeric_limits<int64_t>::max(), 16384},
      {6, 8, 1073741823, 4096},  // 2 × capacity = 2147483646 still within reach
      {6, 8, 1073741824, 16777216},
      {6, 8, std::numeric_limits<int64_t>::max(), 16777216},
      {6, -5, 0, 4096},
  };
  // Each case is checked on its own, and the trace names the inputs of a failing one.
  for (const PageSizeCase& test : cases) {
    SCOPED_TRACE(testing::Message() << "version " << test.Version << " key " << test.MaxKeySize << " capacity "
                                    << test.Capacity);
    // A negative key size still yields the smallest page.
    EXPECT_EQ(TTdbBTree::CalcPageSizeFor(test.Version, test.MaxKeySize, test.Capacity), test.PageSize);
  }
}

// From version 4 on, the maximum page size is 16777216. Version 3 capacity is items per page times
// 65535, version 6 capacity is capped at the int32 maximum, and zero items per page gives capacity
// 0.
TEST(BTreePageSize, CapacityAndMaximumPageSizeFollowTheVersion) {
  EXPECT_EQ(TTdbBTree::GetMaxPageSize(1), 16384);
  EXPECT_EQ(TTdbBTree::GetMaxPageSize(3), 16384);
  EXPECT_EQ(TTdbBTree::GetMaxPageSize(4), 16777216);
  EXPECT_EQ(TTdbBTree::CalcCapacityFor(3, 340), 340 * 65535);
  EXPECT_EQ(TTdbBTree::CalcCapacityFor(6, 340), 2147483647);
  EXPECT_EQ(TTdbBTree::CalcCapacityFor(6, 65534), 2147483647);
  EXPECT_EQ(TTdbBTree::CalcCapacityFor(6, 0), 0);
}

// (4096 − 6) / 12 rounds down to 340 items, and the order is half of that. These header offsets
// are the ones DamagedBTrees and the hand-built file below rely on.
TEST_F(BTrees, AFourByteKeyAtLevelSixGivesOrder170AndThisHeader) {
  NewTree(6, 6, 8, 4096);
  EXPECT_EQ(FTree->Order(), 170);
  EXPECT_EQ(FTree->PageCapacity(), 340);
  EXPECT_EQ(FTree->HeaderSize(), 24);
  EXPECT_EQ(FTree->Height(), 0);
  EXPECT_EQ(FTree->CalcCapacity(), 2147483647);
  EXPECT_EQ(FTree->CalcPageSize(6, 156, 0), 8192);
  // MaxItemCount grows with the storage's page count, 340 items for each page.
  EXPECT_EQ(FTree->ItemCount(), FTree->MaxItemCount());
  EXPECT_EQ(FTree->MaxItemCount(), FStorage->PageCount() * 340);
  FTree->Flush();
  const Bytes file = FileBytes("t.ind");
  ASSERT_EQ(file.size(), 8192u);
  EXPECT_EQ(TdwMemory::ReadInt32(file, 6), 4096);
  EXPECT_EQ(TdwMemory::ReadInt16(file, 10), 8);    // key size
  EXPECT_EQ(TdwMemory::ReadInt16(file, 12), 12);   // item size
  EXPECT_EQ(TdwMemory::ReadInt16(file, 14), 0);    // height
  EXPECT_EQ(TdwMemory::ReadInt32(file, 16), 0);    // node pages
  EXPECT_EQ(TdwMemory::ReadInt16(file, 20), 170);  // order
  EXPECT_EQ(TdwMemory::ReadInt16(file, 22), 340);  // capacity
  EXPECT_EQ(TdwMemory::ReadInt32(file, 24), 0);    // free-page head
}

// The version-3 order is (1024 − 4) / 10 / 2 = 51 with 10-byte items. Inserting 200 items and
// deleting 150 forces merges, so freed pages exist for the free-list checks below.
TEST_F(BTrees, OldVersionsKeepA14ByteHeaderAt0AndTheFreeHeadInTheLastWord) {
  NewTree(3, 0, 8, 1024);
  EXPECT_EQ(FTree->HeaderSize(), 14);
  EXPECT_EQ(FTree->Order(), (1024 - 4) / 10 / 2);
  for (uint32_t value = 0; value < 200; ++value) Insert(value);
  for (uint32_t value = 0; value < 150; ++value) Delete(value);
  FTree->Flush();
  const Bytes file = FileBytes("t.ind");
  // At version 3 the page size is an unsigned 16-bit word at offset 0, followed by key size, item
  // size, height, node page count, order and capacity.
  EXPECT_EQ(TdwMemory::ReadUInt16(file, 0), 1024);
  EXPECT_EQ(TdwMemory::ReadInt16(file, 2), 8);
  EXPECT_EQ(TdwMemory::ReadInt16(file, 4), 10);
  EXPECT_EQ(TdwMemory::ReadInt16(file, 6), FTree->Height());
  EXPECT_EQ(TdwMemory::ReadUInt16(file, 8), FTree->NodePageCount());
  EXPECT_EQ(TdwMemory::ReadInt16(file, 10), 51);
  EXPECT_EQ(TdwMemory::ReadInt16(file, 12), 102);
  // Merges freed pages: the head names one of them, and it links on by a negated number.
  const int32_t head = TdwMemory::ReadUInt16(file, 1022);
  ASSERT_GT(head, 0);
  // A freed page holds no items, and its first word is 0 (end of list) or the negated number of
  // the next free page.
  EXPECT_EQ(TdwMemory::ReadInt16(file, static_cast<size_t>(head) * 1024 + 2), 0);
  EXPECT_LE(TdwMemory::ReadInt16(file, static_cast<size_t>(head) * 1024), 0);
}

// User data offsets count from the end of the header, here 6 + 24 = 30, which leaves 226 bytes of
// the 256-byte page.
TEST_F(BTrees, UserDataLiesBehindTheHeaderAndStaysInItsPage) {
  NewTree(6, 6, 8, 256);
  const Bytes data = {1, 2, 3, 4};
  FTree->WriteUserData(2, data);
  Bytes back(4);
  FTree->ReadUserData(2, back);
  EXPECT_EQ(back, data);
  // Offset 2 of the user data is byte 6 + 24 + 2 of page 0.
  EXPECT_EQ(FStorage->ReadPage(0)->ReadInt32(6 + 24 + 2), TdwMemory::ReadInt32(data, 0));
  // Four bytes at user offset 223 would end at byte 257, one past the page, so the write is
  // refused and nothing spills into the next page.
  EXPECT_THROW(FTree->WriteUserData(256 - 30 - 3, data), EDwMemoryRange);
  EXPECT_THROW(FTree->ReadUserData(-1, back), EDwMemoryRange);

  // The last word of page 0 belongs to the free list at the old versions.
  NewTree(3, 0, 8, 256, "old.ind");
  // The old header is 14 bytes at 0, and the last 2 bytes hold the free head. Four bytes at 238
  // would overlap them, while four bytes at 236 end just before them.
  EXPECT_THROW(FTree->WriteUserData(256 - 14 - 4, data), EDwMemoryRange);
  FTree->WriteUserData(256 - 14 - 6, data);
}

struct NewCase {
  const char* Name;
  uint16_t Version;
  uint16_t KeySize;
  int32_t PageSize;
  int16_t TreeError;
};

// Each case gets its own file. TreeError 98 means New refused the size, and the tree then stays
// closed.
TEST_F(BTrees, NewRefusesPagesThatCannotHoldTwoItems) {
  const std::vector<NewCase> cases = {
      {"page 128", 6, 8, 128, 98},
      {"page the cache cannot hold", 6, 8, 3000, 98},
      {"16-bit page beyond 16384", 3, 8, 32768, 98},
      {"key too large for two items", 6, 200, 256, 98},
      {"empty key", 6, 0, 4096, 98},
      {"smallest page", 6, 8, 256, 0},
      {"largest 16-bit page", 3, 8, 16384, 0},
  };
  int fileNo = 0;
  for (const NewCase& test : cases) {
    SCOPED_TRACE(test.Name);
    auto storage = Client("new" + std::to_string(++fileNo) + ".ind");
    storage->NewStorage();
    // Versions above 3 put the header at offset 6, older ones at 0.
    TTdbBTree tree(*storage, test.Version, test.Version > 3 ? 6 : 0, BytesLess);
    tree.SetItemSize(test.KeySize);
    tree.New(test.PageSize, nullptr);
    EXPECT_EQ(tree.TreeError(), test.TreeError);
    EXPECT_EQ(tree.IsOpen(), test.TreeError == 0);
  }
}

// (1048576 − 6) / 12 would give 87381 items, but the order is held to 32767 and the capacity to
// twice that.
TEST_F(BTrees, LargePagesCapTheOrderAtWhatTheHeaderCanHold) {
  NewTree(6, 6, 8, 1048576);
  EXPECT_EQ(FTree->Order(), 32767);
  EXPECT_EQ(FTree->PageCapacity(), 65534);
  EXPECT_EQ(FTree->CalcCapacity(), 2147483647);
  EXPECT_EQ(FTree->MaxItemCount(), 65534);
  for (uint32_t value = 0; value < 100; ++value) Insert(value);
  // The capped capacity survives a reopen, so it is what the file holds too.
  Reopen();
  EXPECT_EQ(FTree->PageCapacity(), 65534);
  EXPECT_EQ(WalkForward().size(), 100u);
}

TEST_F(BTrees, VersionsOutsideOneToSixAreRefused) {
  auto storage = Client("v.ind");
  // Versions 0 and 7 are refused by the constructor itself, before any New or Open.
  EXPECT_THROW(TTdbBTree(*storage, 0, 0, BytesLess), ETdbTreeDamaged);
  EXPECT_THROW(TTdbBTree(*storage, 7, 6, BytesLess), ETdbTreeDamaged);
}

// --- splits and merges --------------------------------------------------------------------------

struct SplitCase {
  const char* Name;
  uint32_t Inserted;  // into a full leaf holding 2, 4, ..., 680
};

// 340 items fill the root leaf. The 341st makes a new root that holds only the middle item,
// all[170], with the first 170 items on its left and the last 170 on its right. Inserting 341 into
// 2..680, for example, leaves 341 itself in the root.
TEST_F(BTrees, The341stItemSplitsTheRootIntoTwoLeavesOf170) {
  for (const SplitCase& test :
       {SplitCase{"before all", 1}, SplitCase{"in the middle", 341}, SplitCase{"left of the middle", 339},
        SplitCase{"right of the middle", 343}, SplitCase{"after all", 681}}) {
    SCOPED_TRACE(test.Name);
    // Each case uses its own file, so no case sees pages of an earlier one.
    NewTree(6, 6, 8, 4096, std::string("split") + std::to_string(test.Inserted) + ".ind");
    std::vector<uint32_t> all;
    for (uint32_t value = 2; value <= 680; value += 2) {
      ASSERT_TRUE(Insert(value));
      all.push_back(value);
    }
    EXPECT_EQ(FTree->Height(), 1);
    // Page 1 is the root. After the split it still lies on page 1, and the two halves take two
    // more pages, three node pages in all.
    EXPECT_EQ(NodeCount(1), 340);
    ASSERT_TRUE(Insert(test.Inserted));
    all.push_back(test.Inserted);
    std::sort(all.begin(), all.end());

    EXPECT_EQ(FTree->Height(), 2);
    EXPECT_EQ(FTree->NodePageCount(), 3);
    EXPECT_EQ(NodeValues(1), std::vector<uint32_t>{all[170]});
    const int32_t left = NodeChild(1, 0);
    const int32_t right = NodeChild(1, 1);
    EXPECT_EQ(NodeValues(left), std::vector<uint32_t>(all.begin(), all.begin() + 170));
    EXPECT_EQ(NodeValues(right), std::vector<uint32_t>(all.begin() + 171, all.end()));
    // A zero child 0 marks a leaf.
    EXPECT_EQ(NodeChild(left, 0), 0);
    EXPECT_EQ(NodeChild(right, 0), 0);
    ExpectClean(341);
  }
}

// Page 0, the header, is included in the snapshot, so a duplicate must change neither the nodes
// nor the header.
TEST_F(BTrees, AnEqualItemLeavesTheTreeUnchanged) {
  NewTree(6, 6, 8, 256);
  for (uint32_t value = 0; value < 60; value += 3) Insert(value);
  std::vector<Bytes> pages;
  for (int32_t pageNo = 0; pageNo <= FTree->NodePageCount(); ++pageNo) {
    const std::span<uint8_t> memory = FStorage->ReadPage(pageNo)->Memory();
    pages.emplace_back(memory.begin(), memory.end());
  }
  // 27 is a multiple of 3 and is already stored.
  EXPECT_FALSE(Insert(27));
  for (int32_t pageNo = 0; pageNo <= FTree->NodePageCount(); ++pageNo) {
    const std::span<uint8_t> memory = FStorage->ReadPage(pageNo)->Memory();
    EXPECT_EQ(Bytes(memory.begin(), memory.end()), pages[static_cast<size_t>(pageNo)]) << "page " << pageNo;
  }
}

// Unlike Clear, deleting the last item keeps a root: the height stays 1 over an empty leaf.
TEST_F(BTrees, DeletingTheOnlyItemLeavesAnEmptyRoot) {
  NewTree(6, 6, 8, 4096);
  Insert(7);
  EXPECT_FALSE(Delete(8));
  EXPECT_TRUE(Delete(7));
  EXPECT_FALSE(Delete(7));
  EXPECT_EQ(FTree->Height(), 1);
  EXPECT_EQ(NodeCount(1), 0);
  Bytes item(8);
  EXPECT_EQ(FTree->FindFirst(item), kTdbTreeNone);
  EXPECT_EQ(FTree->FindLast(item), kTdbTreeNone);
  EXPECT_EQ(FTree->Find(Key(1, 8), item), kTdbTreeNone);
  // An empty tree answers 0 for every sequence number.
  EXPECT_EQ(FTree->CalcItemSequenceNo(Key(7, 8)), 0);
  ExpectClean(0);
}

// 21 items overflow the 20-item root and split into leaves of 10 and 10 under a 1-item root.
// Deleting 0 leaves 9, below the order, so the leaves merge with the root item into 20 items on
// page 1, and the height drops.
TEST_F(BTrees, TheLastMergeUnderTheRootLowersTheHeight) {
  NewTree(6, 6, 8, 256);  // order 10
  for (uint32_t value = 0; value < 21; ++value) Insert(value);
  ASSERT_EQ(FTree->Height(), 2);
  Delete(0);
  EXPECT_EQ(FTree->Height(), 1);
  EXPECT_EQ(NodeCount(1), 20);
  // Both former leaves went to the free list.
  EXPECT_NE(FreeHeadWord(), 0);
  ExpectClean(20);
}

// --- navigation ---------------------------------------------------------------------------------

TEST_F(BTrees, SearchesOnAnEmptyTree) {
  NewTree(6, 6, 8, 4096);
  Bytes item(8);
  EXPECT_EQ(FTree->Find(Key(1, 8), item), kTdbTreeNotStored);
  EXPECT_EQ(FTree->FindFirst(item), kTdbTreeNone);
  EXPECT_EQ(FTree->FindLast(item), kTdbTreeNone);
  EXPECT_EQ(FTree->FindNext(Key(1, 8), item), kTdbTreeNotStored);
  EXPECT_EQ(FTree->FindPrev(Key(1, 8), item), kTdbTreeNotStored);
  EXPECT_FALSE(Delete(1));
  EXPECT_EQ(FTree->CalcItemSequenceNo(Key(1, 8)), 0);
  ExpectClean(0);
}

struct NavigationCase {
  const char* Operation;
  uint32_t Probe;
  int16_t Result;
  uint32_t Found;
};

// Find returns the least stored item not below the probe, or 1 when there is none. FindNext and
// FindPrev need the probe itself to be stored, or they answer -1, as for 15.
TEST_F(BTrees, NavigationAnswersAcrossLeavesAndLevels) {
  NewTree(6, 6, 8, 256);  // order 10: three levels for 10, 20, ..., 3000
  for (uint32_t value = 10; value <= 3000; value += 10) Insert(value);
  ASSERT_EQ(FTree->Height(), 3);
  const std::vector<NavigationCase> cases = {
      {"Find", 5, 0, 10},      {"Find", 10, 0, 10},     {"Find", 1234, 0, 1240},     {"Find", 2995, 0, 3000},
      {"Find", 3001, 1, 0},    {"FindNext", 10, 0, 20}, {"FindNext", 2990, 0, 3000}, {"FindNext", 3000, 1, 0},
      {"FindNext", 15, -1, 0}, {"FindPrev", 20, 0, 10}, {"FindPrev", 10, 1, 0},      {"FindPrev", 3000, 0, 2990},
      {"FindPrev", 15, -1, 0},
  };
  for (const NavigationCase& test : cases) {
    SCOPED_TRACE(testing::Message() << test.Operation << " " << test.Probe);
    // The buffer is pre-filled with 0xEE so any copy shows, and `size` reports the bytes copied.
    Bytes out(8, 0xEE);
    uint16_t size = 0;
    const std::string operation = test.Operation;
    const int16_t result = operation == "Find"       ? FTree->Find(Key(test.Probe, 8), out, &size)
                           : operation == "FindNext" ? FTree->FindNext(Key(test.Probe, 8), out, &size)
                                                     : FTree->FindPrev(Key(test.Probe, 8), out, &size);
    EXPECT_EQ(result, test.Result);
    if (test.Result == kTdbTreeFound) {
      EXPECT_EQ(out, Key(test.Found, 8));
      EXPECT_EQ(size, 8);
    }
  }
  // Every inner item has neighbours in leaves on both sides.
  const std::vector<uint32_t> root = NodeValues(1);
  ASSERT_FALSE(root.empty());
  Bytes out(8);
  EXPECT_EQ(FTree->FindNext(Key(root[0], 8), out), kTdbTreeFound);
  EXPECT_EQ(out, Key(root[0] + 10, 8));
  EXPECT_EQ(FTree->FindPrev(Key(root[0], 8), out), kTdbTreeFound);
  EXPECT_EQ(out, Key(root[0] - 10, 8));
}

// A 7-byte buffer for 8-byte items is refused with a damage error, not written past. A 7-byte item
// is refused with error 90.
TEST_F(BTrees, CopiesNeverGoBeyondTheCallersBuffer) {
  NewTree(6, 6, 8, 4096);
  Insert(1);
  Bytes small(7);
  EXPECT_THROW(FTree->FindFirst(small), ETdbTreeDamaged);
  try {
    FTree->Insert(Bytes(7));
    FAIL() << "a short item was taken";
  } catch (const ETdbTreeError& error) {
    EXPECT_EQ(error.Code(), 90);
  }
}

// --- sequence numbers ---------------------------------------------------------------------------

struct EstimateCase {
  int64_t NodePages;
  int32_t Order;
  int32_t RootAnswer;
  int32_t RootCount;
  int32_t SequenceNo;
};

// Each expected value equals pages × order × 3/2 × answer ÷ count, rounded half to even, plus one.
// For example, 1003 × 10 × 1.5 × 10/20 = 7522.5 rounds to 7522 and gives 7523. A root count of 0
// gives 0, and results beyond int32 are capped.
TEST(BTreeSequenceNo, LargeTreesEstimateFromTheRootRoundingHalvesToEven) {
  const std::vector<EstimateCase> cases = {
      {1200, 170, 10, 20, 153001},                    // 153000 exactly
      {1001, 170, 10, 20, 127629},                    // 127627.5 → 127628
      {1003, 10, 10, 20, 7523},                       // 7522.5 → 7522
      {1001, 10, 10, 20, 7509},                       // 7507.5 → 7508
      {1001, 10, 1, 3, 5006},                         // 5005 exactly
      {1001, 10, 2, 3, 10011},                        // 10010 exactly
      {1073741822, 32767, 65534, 65534, 2147483647},  // beyond 32 bits: capped
      {1001, 10, 0, 20, 1},
      {1001, 10, 5, 0, 0},
  };
  for (const EstimateCase& test : cases) {
    SCOPED_TRACE(testing::Message() << test.NodePages << " pages, answer " << test.RootAnswer << " of "
                                    << test.RootCount);
    EXPECT_EQ(TTdbBTree::EstimateSequenceNo(test.NodePages, test.Order, test.RootAnswer, test.RootCount),
              test.SequenceNo);
  }
}

// At most 1000 node pages the number is counted exactly: key 10 is the 10th of 20. At 1001 pages
// the root answer 10 of 20 gives the estimate 7507.5 → 7508, plus one.
TEST_F(BTrees, TheSequenceNumberIsExactUpTo1000NodePagesAndEstimatedAbove) {
  NewTree(6, 6, 8, 256);  // order 10: the root leaf holds 20 items
  for (uint32_t value = 1; value <= 20; ++value) Insert(value);
  EXPECT_EQ(FTree->CalcItemSequenceNo(Key(10, 8)), 10);
  FTree->Flush();
  CloseTree();
  // The header claims more node pages; the file is made long enough to hold them.
  for (const auto& [nodePages, expected] : std::vector<std::pair<int32_t, int32_t>>{{1000, 10}, {1001, 7509}}) {
    SCOPED_TRACE(nodePages);
    Bytes file = FileBytes("t.ind");
    // The file must hold every page the header claims, or opening reports it as too short.
    file.resize(static_cast<size_t>(nodePages + 1) * 256);
    // Offset 16 is the node page count of a header that starts at 6.
    TdwMemory::WriteInt32(file, 16, nodePages);
    WriteFile("t.ind", file);
    OpenTree();
    EXPECT_EQ(FTree->CalcItemSequenceNo(Key(10, 8)), expected);
    CloseTree();
  }
}

// --- the node page limit and the free list ------------------------------------------------------

// A version-3 tree of 256-byte pages (order 12) whose header is made to claim
// `nodePages` node pages, with the file long enough for them.
class OldTreeAtItsLimit : public BTrees {
protected:
  // Even values 0, 2, 4, ... are stored, so odd values can be inserted later without collisions.
  void Build(uint32_t itemCount, int32_t nodePages) {
    NewTree(3, 0, 8, 256);
    for (uint32_t value = 0; value < itemCount; ++value) Insert(value * 2);
    FTree->Flush();
    CloseTree();
    // FScratch is joined with the name here only to get the path that resize_file needs.
    const std::string path = FScratch / "t.ind";
    Bytes header = FileBytes("t.ind");
    // The node page count of a version-3 header is the unsigned 16-bit word at 8.
    TdwMemory::WriteUInt16(header, 8, static_cast<uint16_t>(nodePages));
    WriteFile("t.ind", header);
    std::filesystem::resize_file(path, static_cast<uintmax_t>(nodePages + 1) * 256);
    OpenTree();
  }

  // Insert is expected to throw error 171, whose single argument is the file name.
  void ExpectCapacityError(uint32_t value) {
    try {
      Insert(value);
      FAIL() << "no page limit";
    } catch (const ETdbTreeError& error) {
      EXPECT_EQ(error.Code(), 171);
      ASSERT_EQ(error.Args().size(), 1u);
      EXPECT_EQ(std::get<std::u16string>(error.Args()[0]), u"t.ind");
    }
  }
};

// A root split needs two new pages. From 32764 it reaches 32766 and passes; from 32765 or 32766 it
// would pass 32766 and is refused.
TEST_F(OldTreeAtItsLimit, AFullRootNeedsTwoPagesOrGetsError171Unchanged) {
  for (const auto& [nodePages, refused] :
       std::vector<std::pair<int32_t, bool>>{{32766, true}, {32765, true}, {32764, false}}) {
    SCOPED_TRACE(nodePages);
    Build(24, nodePages);
    ASSERT_EQ(NodeCount(1), 24);
    if (refused) {
      // A refused split leaves the height, the page count and all 24 items as they were.
      ExpectCapacityError(101);
      EXPECT_EQ(FTree->Height(), 1);
      EXPECT_EQ(FTree->NodePageCount(), nodePages);
      ExpectClean(24);
    } else {
      EXPECT_TRUE(Insert(101));
      EXPECT_EQ(FTree->Height(), 2);
      EXPECT_EQ(FTree->NodePageCount(), 32766);
      ExpectClean(25);
    }
    CloseTree();
  }
}

// With 60 items the tree has two levels and already claims 32766 node pages, so any leaf split
// must use a freed page.
TEST_F(OldTreeAtItsLimit, ALeafSplitTakesAFreedPageWhenNoNewOneIsLeft) {
  Build(60, 32766);
  ASSERT_EQ(FTree->Height(), 2);
  // Fill the last leaf (odd values never collide with the stored even ones).
  uint32_t value = 1001;
  while (NodeCount(NodeChild(1, NodeCount(1))) < 24) ASSERT_TRUE(Insert(value += 2));
  const size_t stored = WalkForward().size();
  ExpectCapacityError(value + 2);
  ExpectClean(stored);

  // Emptying the first leaf merges it away; its page is then reused.
  for (uint32_t small = 0; FreeHeadWord() == 0; small += 2) ASSERT_TRUE(Delete(small));
  const int32_t freed = FreeHeadWord();
  const size_t left = WalkForward().size();
  // The split now takes the freed page: the page count stays at 32766 and the free head moves on.
  EXPECT_TRUE(Insert(value + 2));
  EXPECT_EQ(FTree->NodePageCount(), 32766);
  EXPECT_NE(FreeHeadWord(), freed);
  ExpectClean(left + 1);
}

struct FreeListCase {
  uint16_t Version;
  uint16_t Offset;
  bool KeepsFreePages;
};

// Versions 1 and 2 keep no free list, so after merges their next split adds a page. From version 3
// on, a freed page is taken instead.
TEST_F(BTrees, OnlyVersionThreeOnwardsReusesFreedPages) {
  for (const FreeListCase& test :
       {FreeListCase{1, 0, false}, FreeListCase{2, 0, false}, FreeListCase{3, 0, true}, FreeListCase{6, 6, true}}) {
    SCOPED_TRACE(test.Version);
    NewTree(test.Version, test.Offset, 8, 256, "v" + std::to_string(test.Version) + ".ind");
    for (uint32_t value = 0; value < 200; ++value) Insert(value);
    const int64_t pages = FTree->NodePageCount();
    for (uint32_t value = 0; value < 150; ++value) Delete(value);
    // Merges never lower the node page count; freed pages stay counted.
    EXPECT_EQ(FTree->NodePageCount(), pages);
    const int32_t head = FreeHeadWord();
    EXPECT_EQ(head != 0, test.KeepsFreePages);
    // The first split after the merges either takes the freed page or a new one.
    uint32_t value = 0;
    while (value < 150 && FreeHeadWord() == head && FTree->NodePageCount() == pages) Insert(value++);
    EXPECT_EQ(FTree->NodePageCount() == pages, test.KeepsFreePages);
    EXPECT_EQ(FreeHeadWord() != head, test.KeepsFreePages);
    // 50 items survived the deletes, and `value` of the deleted ones came back.
    ExpectClean(50 + value);
  }
}

// --- lifecycle ----------------------------------------------------------------------------------

TEST_F(BTrees, FlushCutsTheFileBehindTheNodePagesAndClearEmptiesIt) {
  NewTree(6, 6, 8, 8192);
  for (uint32_t value = 0; value < 3000; ++value) Insert(value);
  FTree->Flush();
  const int64_t pages = FTree->NodePageCount();
  EXPECT_GT(pages, 3);
  EXPECT_EQ(static_cast<int64_t>(FileBytes("t.ind").size()), (pages + 1) * 8192);
  EXPECT_EQ(FTree->Size(), (pages + 1) * 8192);
  FTree->Clear();
  EXPECT_EQ(FTree->Height(), 0);
  EXPECT_EQ(FTree->NodePageCount(), 0);
  FTree->Flush();
  EXPECT_EQ(FileBytes("t.ind").size(), 8192u);
  EXPECT_TRUE(Insert(5));
  Reopen();
  EXPECT_EQ(WalkForward(), std::vector<Bytes>{Key(5, 8)});
}

// Undo drops what was inserted since the last Flush. Update rereads a file that was changed from
// outside, and damage found there is thrown.
TEST_F(BTrees, UndoDropsAndUpdateRereadsWhatTheFileHolds) {
  NewTree(6, 6, 8, 256);
  for (uint32_t value = 0; value < 50; ++value) Insert(value);
  FTree->Flush();
  const Bytes fifty = FileBytes("t.ind");
  for (uint32_t value = 50; value < 100; ++value) Insert(value);
  FTree->Undo();
  EXPECT_EQ(WalkForward().size(), 50u);
  ExpectClean(50);

  for (uint32_t value = 50; value < 100; ++value) Insert(value);
  FTree->Flush();
  // Another process writes the file back to its former state.
  WriteFile("t.ind", fifty);
  FTree->Update();
  EXPECT_EQ(WalkForward().size(), 50u);
  ExpectClean(50);

  Bytes damaged = fifty;
  // Offset 14 is the height of a header that starts at 6, and 31 is refused.
  TdwMemory::WriteInt16(damaged, 14, 31);
  WriteFile("t.ind", damaged);
  EXPECT_THROW(FTree->Update(), ETdbTreeDamaged);
}

// Preload reads each node page once. After it, Check finds all pages in the cache and causes no
// further reads.
TEST_F(BTrees, PreloadBringsEveryNodePageIntoTheCache) {
  NewTree(6, 6, 8, 8192);
  for (uint32_t value = 0; value < 3000; ++value) Insert(value);
  Reopen();
  const int64_t before = FStorage->ReadCount();
  FTree->Preload();
  EXPECT_EQ(FStorage->ReadCount() - before, FTree->NodePageCount());
  const int64_t loaded = FStorage->ReadCount();
  ExpectClean(3000);
  EXPECT_EQ(FStorage->ReadCount(), loaded);
}

// The clone sits on another storage and is not opened. It keeps version, offset and key size, so
// New with the same page size gives the same order.
TEST_F(BTrees, ACloneIsAClosedTreeOfTheSameKind) {
  NewTree(3, 0, 12, 1024);
  auto other = Client("clone.ind");
  other->NewStorage();
  std::unique_ptr<TTdbTreeBase> clone = FTree->Clone(*other);
  auto& tree = dynamic_cast<TTdbBTree&>(*clone);
  EXPECT_FALSE(tree.IsOpen());
  EXPECT_EQ(tree.Version(), 3);
  EXPECT_EQ(tree.Offset(), 0);
  EXPECT_EQ(tree.KeySize(), 12);
  tree.New(1024, nullptr);
  EXPECT_TRUE(tree.Insert(Key(1, 12)));
  EXPECT_EQ(tree.Order(), FTree->Order());
}

// --- the model ----------------------------------------------------------------------------------

struct ModelCase {
  const char* Name;
  uint16_t Version;
  uint16_t KeySize;
  int32_t PageSize;
  int Steps;
  // Lets gtest print a case by its name.
  friend void PrintTo(const ModelCase& value, std::ostream* out) { *out << value.Name; }
};

class BTreeModel : public BTrees, public testing::WithParamInterface<ModelCase> {
protected:
  // Compares the tree with the set: Check, both walks, and 20 random probes. Probes are drawn up
  // to range + 2, so some of them lie above every stored value.
  void ExpectModel(const std::set<Bytes>& model, std::mt19937& random, uint32_t range) {
    ExpectClean(model.size());
    const std::vector<Bytes> expected(model.begin(), model.end());
    EXPECT_EQ(WalkForward(), expected);
    EXPECT_EQ(WalkBackward(), expected);
    std::uniform_int_distribution<uint32_t> values(0, range + 2);
    for (int probe = 0; probe < 20; ++probe) {
      const Bytes key = Key(values(random), FKeySize);
      Bytes found(FKeySize);
      // lower_bound is the item Find should return: the least item not below the probe.
      const auto lower = model.lower_bound(key);
      const int16_t result = FTree->Find(key, found);
      if (lower == model.end()) {
        // An empty tree that never had a root answers -1, one with an empty root 1.
        EXPECT_EQ(result, FTree->Height() == 0 ? kTdbTreeNotStored : kTdbTreeNone);
      } else {
        EXPECT_EQ(result, kTdbTreeFound);
        EXPECT_EQ(found, *lower);
      }
      if (FTree->NodePageCount() <= 1000 && !model.empty()) {
        // The exact sequence number is the probe's position in the set plus one. Past the end it
        // is size + 1. It is only checked where no estimate is used.
        EXPECT_EQ(FTree->CalcItemSequenceNo(key), std::distance(model.begin(), lower) + 1);
      }
      // FindNext needs the probe to be stored; any other probe gets -1.
      if (lower == model.end() || *lower != key) {
        EXPECT_EQ(FTree->FindNext(key, found), kTdbTreeNotStored);
      }
    }
  }
};

// The seed depends only on key and page size, so each case repeats the same steps.
TEST_P(BTreeModel, RandomInsertsAndDeletesMatchASortedSet) {
  const ModelCase& param = GetParam();
  NewTree(param.Version, param.Version > 3 ? 6 : 0, param.KeySize, param.PageSize);
  std::mt19937 random(param.KeySize * 7919u + static_cast<uint32_t>(param.PageSize));
  // Values are drawn from half as many as there are steps, so inserts meet existing values and
  // deletes mostly find something.
  const uint32_t range = static_cast<uint32_t>(param.Steps) / 2;
  std::uniform_int_distribution<uint32_t> values(0, range);
  std::uniform_int_distribution<int> percent(0, 99);
  std::set<Bytes> model;
  for (int step = 0; step < param.Steps; ++step) {
    // Growing first, then shrinking, so that splits and merges both get their turn.
    const int insertShare = step < param.Steps * 3 / 5 ? 70 : 30;
    const Bytes key = Key(values(random), param.KeySize);
    if (percent(random) < insertShare) {
      // Insert must return true exactly when the value was new to the set.
      ASSERT_EQ(FTree->Insert(key), model.insert(key).second) << "step " << step;
    } else {
      // Delete must return true exactly when the value was in the set.
      ASSERT_EQ(FTree->Delete(key), model.erase(key) == 1) << "step " << step;
    }
    if (step % 10 == 0) ExpectClean(model.size());
    if (step % 500 == 0) ExpectModel(model, random, range);
    // Stops at the first failure, so one wrong step does not flood the output.
    if (HasFailure()) return;
  }
  ExpectModel(model, random, range);

  Reopen();
  EXPECT_EQ(WalkForward(), std::vector<Bytes>(model.begin(), model.end()));
  for (const Bytes& key : model) {
    Bytes found(param.KeySize);
    ASSERT_EQ(FTree->Find(key, found), kTdbTreeFound);
    EXPECT_EQ(found, key);
  }

  // Deleting everything in shuffled order drives merges from every position down to an empty root.
  std::vector<Bytes> order(model.begin(), model.end());
  std::shuffle(order.begin(), order.end(), random);
  for (size_t index = 0; index < order.size(); ++index) {
    ASSERT_TRUE(FTree->Delete(order[index]));
    model.erase(order[index]);
    if (index % 50 == 0) ExpectClean(model.size());
  }
  ExpectModel(model, random, range);
  EXPECT_EQ(FTree->Height(), 1);
  Bytes item(param.KeySize);
  EXPECT_EQ(FTree->FindFirst(item), kTdbTreeNone);
  FTree->Flush();
  // The node page count never shrinks, so the file stays at those pages plus the header, rounded
  // up to whole tiles.
  EXPECT_EQ(static_cast<int64_t>(FileBytes("t.ind").size()),
            RoundToTiles((FTree->NodePageCount() + 1) * param.PageSize));
}

// Versions 3, 4, 5 and 6 all take part, and the 256-byte page gives order 10 with 40-byte keys.
INSTANTIATE_TEST_SUITE_P(
    KeyAndPageSizes, BTreeModel,
    testing::Values(ModelCase{"key6_page4096", 6, 6, 4096, 4000}, ModelCase{"key12_page8192", 6, 12, 8192, 4000},
                    ModelCase{"key40_page4096", 6, 40, 4096, 3000}, ModelCase{"key156_page4096", 6, 156, 4096, 3000},
                    ModelCase{"key156_page8192", 5, 156, 8192, 3000}, ModelCase{"key40_page256", 4, 40, 256, 2000},
                    ModelCase{"version3_key12_page512", 3, 12, 512, 3000}),
    [](const testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.Name); });

// --- damaged files ------------------------------------------------------------------------------

struct DamageCase {
  const char* Name;
  // Alters the bytes of an intact file in place.
  std::function<void(Bytes& file)> Damage;
  // True when Open itself must throw; otherwise Open succeeds and the damage has to show in later
  // operations.
  bool AtOpen;
  // What the report says, so that it is this damage that was seen.
  std::u16string Says;
};

// A tree of 8192-byte pages with 156-byte keys (order 25) over three levels; offsets
// below are those of its header at 6 and of its node pages.
class DamagedBTrees : public BTrees {
protected:
  static constexpr int32_t kPage = 8192;

  // Deleting every third value after 1400 inserts causes merges, so the free list is not empty
  // when damage is put in.
  void BuildAndClose() {
    NewTree(6, 6, 156, kPage);
    for (uint32_t value = 0; value < 1400; ++value) Insert(value);
    ASSERT_EQ(FTree->Height(), 3);
    for (uint32_t value = 0; value < 1400; value += 3) Delete(value);  // some pages freed
    ASSERT_NE(FreeHeadWord(), 0);
    FTree->Flush();
    CloseTree();
  }

  // Every operation either works or reports the damage; none reads out of bounds.
  void ExerciseAll() {
    Bytes item(156);
    const auto attempt = [&](const std::function<void()>& operation) {
      try {
        operation();
      } catch (const ETdbTreeDamaged& error) {
        FReports.push_back(error.Message());
      }
    };
    int64_t count = 0;
    int64_t wrong = 0;
    attempt([&] { FTree->Check(count, wrong); });
    attempt([&] { FTree->FindFirst(item); });
    attempt([&] { FTree->FindLast(item); });
    attempt([&] {
      // `count` carries on from the value Check left, and 5000 bounds the walk even if the links
      // loop.
      for (int16_t result = FTree->FindFirst(item); result == kTdbTreeFound && count < 5000; ++count)
        result = FTree->FindNext(item, item);
    });
    for (uint32_t value = 0; value < 1400; value += 97) {
      attempt([&] { FTree->Find(Key(value, 156), item); });
      attempt([&] { FTree->CalcItemSequenceNo(Key(value, 156)); });
      // Deletes value + 1, so the probes and the deletes do not hit the same keys.
      attempt([&] { FTree->Delete(Key(value + 1, 156)); });
    }
    // Enough behind the last item to split its leaf, which takes a free page.
    attempt([&] {
      for (uint32_t value = 100000; value < 100060; ++value) FTree->Insert(Key(value, 156));
    });
  }

  std::vector<std::u16string> FReports;
};

// True when any report contains `part` as a substring.
bool Mentions(const std::vector<std::u16string>& reports, const std::u16string& part) {
  return std::any_of(reports.begin(), reports.end(),
                     [&](const std::u16string& report) { return report.find(part) != std::u16string::npos; });
}

// The header starts at byte 6. The root is page 1, so it starts at byte 8192.
constexpr size_t kHeader = 6;
constexpr size_t kRootAt = 8192;

TEST_F(DamagedBTrees, DamageIsReportedNeverFollowed) {
  // Header fields from kHeader: page size at +0, item size +6, height +8, node pages +10, order
  // +14, capacity +16, free head +18. Root fields: child 0 at +0, count at +4, child 1 at +6.
  const std::vector<DamageCase> cases = {
      {"file shorter than its node pages", [](Bytes& file) { file.resize(3 * 8192); }, true, u"the file holds 3 pages"},
      {"height 31", [](Bytes& file) { TdwMemory::WriteInt16(file, kHeader + 8, 31); }, true, u"height 31 is not"},
      {"negative height", [](Bytes& file) { TdwMemory::WriteInt16(file, kHeader + 8, -1); }, true, u"height -1 is not"},
      {"height above the node page count", [](Bytes& file) { TdwMemory::WriteInt32(file, kHeader + 10, 1); }, true,
       u"exceeds the 1 node pages"},
      {"page size 100", [](Bytes& file) { TdwMemory::WriteInt32(file, kHeader, 100); }, true, u"page size 100 "},
      {"page size the cache cannot hold", [](Bytes& file) { TdwMemory::WriteInt32(file, kHeader, 5000); }, true,
       u"page size 5000 "},
      {"page size beyond the maximum", [](Bytes& file) { TdwMemory::WriteInt32(file, kHeader, 1 << 25); }, true,
       u"page size 33554432 "},
      {"item size not key size + 4", [](Bytes& file) { TdwMemory::WriteInt16(file, kHeader + 6, 158); }, true,
       u"item size 158 "},
      {"capacity not twice the order", [](Bytes& file) { TdwMemory::WriteInt16(file, kHeader + 16, 49); }, true,
       u"order 25 and capacity 49 "},
      {"order too large for the page",
       [](Bytes& file) {
         TdwMemory::WriteInt16(file, kHeader + 14, 30);
         TdwMemory::WriteInt16(file, kHeader + 16, 60);
       },
       true, u"order 30 and capacity 60 "},
      {"negative node page count", [](Bytes& file) { TdwMemory::WriteInt32(file, kHeader + 10, -2); }, true,
       u"node page count -2 "},
      {"free-page head beyond the node pages", [](Bytes& file) { TdwMemory::WriteInt32(file, kHeader + 18, 100000); },
       true, u"free-page head 100000 "},
      {"item count above the capacity", [](Bytes& file) { TdwMemory::WriteInt16(file, kRootAt + 4, 51); }, false,
       u"holds 51 items"},
      {"negative item count", [](Bytes& file) { TdwMemory::WriteInt16(file, kRootAt + 4, -3); }, false,
       u"holds -3 items"},
      {"child page beyond the page count", [](Bytes& file) { TdwMemory::WriteInt32(file, kRootAt, 999); }, false,
       u"leads to page 999,"},
      {"child page 0 in an inner node", [](Bytes& file) { TdwMemory::WriteInt32(file, kRootAt + 6, 0); }, false,
       u"leads to page 0,"},
      {"leaf leading back to the root",
       [](Bytes& file) {
         // Points child 0 of the root's first child back at page 1, the root.
         const auto child = static_cast<size_t>(TdwMemory::ReadInt32(file, kRootAt));
         TdwMemory::WriteInt32(file, child * 8192, 1);
       },
       false, u"has children"},
      {"free page linking forwards",
       [](Bytes& file) {
         const auto head = static_cast<size_t>(TdwMemory::ReadInt32(file, kHeader + 18));
         // Free links must be 0 or negated page numbers, so a positive 3 is wrong.
         TdwMemory::WriteInt32(file, head * 8192, 3);
       },
       false, u"links to -3"},
      {"free page linking to itself",
       [](Bytes& file) {
         const int32_t head = TdwMemory::ReadInt32(file, kHeader + 18);
         // The head's link is its own number negated, which makes the list a cycle of one page.
         TdwMemory::WriteInt32(file, static_cast<size_t>(head) * 8192, -head);
       },
       false, u"links to"},
  };
  BuildAndClose();
  const Bytes intact = FileBytes("t.ind");
  for (const DamageCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // Each case starts from the intact bytes, so earlier damage never carries over.
    Bytes file = intact;
    test.Damage(file);
    WriteFile("t.ind", file);
    FStorage = Client("t.ind");
    FStorage->Open(false, false);
    FTree = std::make_unique<TTdbBTree>(*FStorage, 6, 6, BytesLess);
    FReports.clear();
    if (test.AtOpen) {
      try {
        FTree->Open(nullptr);
        ADD_FAILURE() << "opened";
      } catch (const ETdbTreeDamaged& error) {
        FReports.push_back(error.Message());
      }
      EXPECT_FALSE(FTree->IsOpen());
    } else {
      FTree->Open(nullptr);
      ExerciseAll();
    }
    // On failure it prints the first report, so a different complaint can be seen.
    EXPECT_TRUE(Mentions(FReports, test.Says)) << Utf16ToUtf8(FReports.empty() ? u"" : FReports[0]);
    // The tree is dropped before its storage is undone and closed.
    FTree.reset();
    FStorage->Undo();
    FStorage->Close();
  }
}

TEST_F(BTrees, PagesSharingTheirChildrenAreNotWalkedWithoutEnd) {
  // Thirty levels by hand, each inner page leading twice to the page below it: walked
  // as a tree that is 2^29 leaves, though the file holds thirty pages.
  constexpr size_t kSize = 256;
  // 31 pages of 256 bytes: the header page and thirty node pages.
  Bytes file(31 * kSize, 0);
  TdwMemory::WriteInt32(file, 6, kSize);
  TdwMemory::WriteInt16(file, 10, 8);   // key size
  TdwMemory::WriteInt16(file, 12, 12);  // item size
  TdwMemory::WriteInt16(file, 14, 30);  // height
  TdwMemory::WriteInt32(file, 16, 30);  // node pages
  // Order 10 and capacity 20, as computed for a 256-byte page.
  TdwMemory::WriteInt16(file, 20, 10);
  TdwMemory::WriteInt16(file, 22, 20);
  for (int32_t pageNo = 1; pageNo <= 30; ++pageNo) {
    const size_t at = static_cast<size_t>(pageNo) * kSize;
    // Each page leads to the one below it, and page 30 has no children, so it is the leaf.
    const int32_t below = pageNo < 30 ? pageNo + 1 : 0;
    TdwMemory::WriteInt32(file, at, below);
    TdwMemory::WriteInt16(file, at + 4, 1);
    TdwMemory::WriteInt32(file, at + 6, below);
    // The items' keys follow the page numbers, so FindFirst's answer shows which page it reached.
    TdwMemory::WriteBytes(file, at + 10, Key(static_cast<uint32_t>(pageNo), 8));
  }
  WriteFile("t.ind", file);
  FName = "t.ind";
  OpenTree();
  int64_t count = 0;
  int64_t wrong = 0;
  // A full walk and a sequence number both visit every child and would follow both links at each
  // level. They report damage instead.
  EXPECT_THROW(FTree->Check(count, wrong), ETdbTreeDamaged);
  EXPECT_THROW(FTree->CalcItemSequenceNo(Key(100, 8)), ETdbTreeDamaged);
  // A single descent meets every level once and is fine.
  Bytes item(8);
  // FindFirst follows only child 0 at each level and reaches page 30.
  EXPECT_EQ(FTree->FindFirst(item), kTdbTreeFound);
  EXPECT_EQ(item, Key(30, 8));
}

// 40 items give two levels. Pointing the first leaf's child 0 at the second leaf turns the first
// leaf into a node with children at leaf level.
TEST_F(BTrees, ALeafWithChildrenIsReportedByEveryDescent) {
  NewTree(6, 6, 8, 256);
  for (uint32_t value = 10; value < 50; ++value) Insert(value);
  ASSERT_EQ(FTree->Height(), 2);
  FStorage->ReadPage(NodeChild(1, 0))->WriteInt32(0, NodeChild(1, 1));
  Bytes item(8);
  EXPECT_THROW(FTree->FindFirst(item), ETdbTreeDamaged);
  EXPECT_THROW(FTree->Find(Key(0, 8), item), ETdbTreeDamaged);
  EXPECT_THROW(FTree->FindNext(Key(11, 8), item), ETdbTreeDamaged);
  EXPECT_THROW(Delete(11), ETdbTreeDamaged);
  EXPECT_THROW(Insert(5), ETdbTreeDamaged);
}

// Two pages cannot hold the node pages of a three-level tree. Open throws, and TreeError reads 2
// afterwards.
TEST_F(DamagedBTrees, AShortFileAlsoSetsTreeError2) {
  BuildAndClose();
  Bytes file = FileBytes("t.ind");
  file.resize(2 * 8192);
  WriteFile("t.ind", file);
  FStorage = Client("t.ind");
  FStorage->Open(false, false);
  FTree = std::make_unique<TTdbBTree>(*FStorage, 6, 6, BytesLess);
  EXPECT_THROW(FTree->Open(nullptr), ETdbTreeDamaged);
  EXPECT_EQ(FTree->TreeError(), 2);
}

}  // namespace
}  // namespace lyravox
