// The B+ tree: against a model under random inserts and deletes, the page layout of its
// worked examples, merges and root collapse, equal items, items as large as a page
// takes, owners whose header spans several pages, and damaged files.

#include "storage/index/bplus_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/cache/page_cache_fixtures.h"
#include "platform/errors/exception.h"
#include "storage/cache/page_geometry.h"
#include "storage/index/tree_errors.h"

namespace lyravox {
namespace {

using Bytes = std::vector<uint8_t>;

// Byte-wise: the common length first, then the shorter item.
bool BytesLess(std::span<const uint8_t> x, std::span<const uint8_t> y, const void*, bool&) {
  // Compares the shared prefix first; when it is equal, the shorter item sorts first, so "ab"
  // comes before "abc". memcmp is skipped when either side is empty.
  const size_t common = std::min(x.size(), y.size());
  const int order = common == 0 ? 0 : std::memcmp(x.data(), y.data(), common);
  if (order != 0) return order < 0;
  return x.size() < y.size();
}

// Copies at most 4 bytes into a zeroed int, so an item shorter than 4 bytes leaves the remaining
// bytes of the id at zero.
int32_t RecordId(std::span<const uint8_t> item) {
  int32_t id = 0;
  std::memcpy(&id, item.data(), std::min<size_t>(4, item.size()));
  return id;
}

// The table file's order: the first 32-bit signed integer alone, so items with the same
// id and different bytes are equal.
bool RecordIdLess(std::span<const uint8_t> x, std::span<const uint8_t> y, const void*, bool&) {
  return RecordId(x) < RecordId(y);
}

Bytes Filled(size_t size, uint8_t value) { return Bytes(size, value); }

// Puts the id in bytes 0 to 3 and the sequence in bytes 4 to 7, and fills the rest with 0x5A up to
// size. Sizes below 8 are raised to 8 so both fields fit.
Bytes Record(int32_t id, uint32_t sequence, size_t size) {
  Bytes item(std::max<size_t>(size, 8), uint8_t{0x5A});
  std::memcpy(item.data(), &id, 4);
  std::memcpy(item.data() + 4, &sequence, 4);
  return item;
}

int64_t FileLengthFor(int64_t pageCount, int32_t pageSize) {
  // The page cache moves whole 8192-byte tiles, so a file ends on a tile boundary.
  const int64_t bytes = pageCount * pageSize;
  // Rounds up to whole tiles: 3 pages of 4096 make 12288 bytes, which becomes 16384.
  return (bytes + kTdbTileSize - 1) / kTdbTileSize * kTdbTileSize;
}

// --- a flushed file read back as pages ---------------------------------------------------------

uint16_t U16(const Bytes& bytes, size_t at) { return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8); }

// Little-endian, the same byte order PutI32 writes. Using .at() makes an offset past the image
// throw instead of reading beyond it.
int32_t I32(const Bytes& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t index = 0; index < 4; ++index) value |= uint32_t{bytes.at(at + index)} << (8 * index);
  return static_cast<int32_t>(value);
}

void PutU16(Bytes& bytes, size_t at, uint32_t value) {
  bytes.at(at) = static_cast<uint8_t>(value);
  bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
}

void PutI32(Bytes& bytes, size_t at, int32_t value) {
  for (size_t index = 0; index < 4; ++index) bytes.at(at + index) = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * index));
}

// A view of a file image as pages. Each page ends with a 16-bit item count, preceded by 16-bit end
// offsets that grow downwards, item 1's just below the count. Items follow one another from
// itemOffset: 8 in leaves, after the previous and next links, and 4 in inner pages, after the
// leftmost child.
struct PageImage {
  const Bytes& File;
  int32_t PageSize;

  size_t Base(int32_t pageNo) const { return static_cast<size_t>(pageNo) * static_cast<size_t>(PageSize); }
  // On a 512-byte page the count sits at bytes 510 and 511, item 1's end at 508 and item 2's at
  // 506.
  int32_t Count(int32_t pageNo) const { return U16(File, Base(pageNo) + PageSize - 2); }
  // End offsets of the slot directory, item 1 first.
  std::vector<int32_t> Ends(int32_t pageNo) const {
    std::vector<int32_t> ends;
    for (int32_t index = 1; index <= Count(pageNo); ++index)
      ends.push_back(U16(File, Base(pageNo) + PageSize - 2 - 2 * index));
    return ends;
  }
  // Each item runs from the previous item's end (itemOffset for the first) to its own end. With
  // 100-byte items in a leaf, the ends are 108, 208, and so on.
  std::vector<Bytes> Items(int32_t pageNo, int32_t itemOffset) const {
    std::vector<Bytes> items;
    int32_t start = itemOffset;
    for (int32_t end : Ends(pageNo)) {
      items.emplace_back(File.begin() + static_cast<std::ptrdiff_t>(Base(pageNo) + start),
                         File.begin() + static_cast<std::ptrdiff_t>(Base(pageNo) + end));
      start = end;
    }
    return items;
  }
  int32_t Word(int32_t pageNo, int32_t offset) const { return I32(File, Base(pageNo) + offset); }
};

// The header fields at offset in page 0.
struct Header {
  // 22 bytes in file order: page count (4 bytes), height (2), root (4), head of the freed-page
  // chain (4), page size (4) and item count (4).
  int32_t PageCount, Height, Root, Freed, PageSize, ItemCount;
};

Header ReadHeader(const Bytes& file, size_t offset) {
  return {I32(file, offset), U16(file, offset + 4), I32(file, offset + 6),
          I32(file, offset + 10), I32(file, offset + 14), I32(file, offset + 18)};
}

// The leaves in order through their next links: page number and items.
struct LeafImage {
  int32_t PageNo;
  std::vector<Bytes> Items;
};

// Goes down from the root through each inner page's leftmost child (word 0) to the first leaf,
// then follows the next links (word 4) until one is 0. The cap stops a looping chain after
// PageCount + 1 leaves.
std::vector<LeafImage> LeafChain(const Bytes& file, size_t offset) {
  const Header header = ReadHeader(file, offset);
  const PageImage image{file, header.PageSize};
  std::vector<LeafImage> leaves;
  if (header.Height == 0) return leaves;
  int32_t pageNo = header.Root;
  for (int32_t level = 1; level < header.Height; ++level) pageNo = image.Word(pageNo, 0);
  while (pageNo != 0 && leaves.size() <= static_cast<size_t>(header.PageCount)) {
    leaves.push_back({pageNo, image.Items(pageNo, 8)});
    pageNo = image.Word(pageNo, 4);
  }
  return leaves;
}

// --- files made by hand --------------------------------------------------------------------------

void PutItems(Bytes& file, size_t base, int32_t pageSize, int32_t itemOffset, const std::vector<Bytes>& items) {
  // Writes the count, then places each item right after the previous one and puts its end offset
  // into the next slot down. This is the layout PageImage reads back.
  size_t end = static_cast<size_t>(itemOffset);
  PutU16(file, base + pageSize - 2, static_cast<uint32_t>(items.size()));
  for (size_t index = 0; index < items.size(); ++index) {
    std::copy(items[index].begin(), items[index].end(), file.begin() + static_cast<std::ptrdiff_t>(base + end));
    end += items[index].size();
    PutU16(file, base + pageSize - 2 - 2 * (index + 1), static_cast<uint32_t>(end));
  }
}

// A valid tree of the given leaves (pages 1..n, linked both ways) under one inner root
// (page n + 1) whose separators are the first items of leaves 2..n; a single leaf is
// the root itself. Header at offset 6 of page 0.
Bytes BuildTree(int32_t pageSize, const std::vector<std::vector<Bytes>>& leaves) {
  const auto leafCount = static_cast<int32_t>(leaves.size());
  // Page 0 holds the header, each leaf gets a page, and a root page is added only when there are
  // two or more leaves: 3 leaves give 5 pages.
  const int32_t pageCount = 1 + leafCount + (leafCount > 1 ? 1 : 0);
  Bytes file(static_cast<size_t>(pageCount) * static_cast<size_t>(pageSize), 0);
  int32_t itemCount = 0;
  for (int32_t index = 0; index < leafCount; ++index) {
    const size_t base = static_cast<size_t>(index + 1) * static_cast<size_t>(pageSize);
    // Leaf index i sits on page i + 1. Its previous leaf is page i (0 for the first), and its next
    // is page i + 2 (0 for the last).
    PutI32(file, base, index == 0 ? 0 : index);
    PutI32(file, base + 4, index + 1 < leafCount ? index + 2 : 0);
    PutItems(file, base, pageSize, 8, leaves[static_cast<size_t>(index)]);
    itemCount += static_cast<int32_t>(leaves[static_cast<size_t>(index)].size());
  }
  if (leafCount > 1) {
    const size_t base = static_cast<size_t>(leafCount + 1) * static_cast<size_t>(pageSize);
    PutI32(file, base, 1);
    std::vector<Bytes> separators;
    for (int32_t index = 1; index < leafCount; ++index) {
      // A separator is the first item of leaf index i, followed by that leaf's page number, i + 1,
      // as a little-endian 32-bit value.
      Bytes separator = leaves[static_cast<size_t>(index)].front();
      separator.resize(separator.size() + 4);
      PutI32(separator, separator.size() - 4, index + 1);
      separators.push_back(separator);
    }
    PutItems(file, base, pageSize, 4, separators);
  }
  // Header fields at offset 6, matching ReadHeader(file, 6): page count at 6, height at 10, root
  // at 12, freed head at 16, page size at 20, item count at 24.
  PutI32(file, 6, pageCount);
  PutU16(file, 10, leafCount > 1 ? 2 : 1);
  PutI32(file, 12, leafCount > 1 ? leafCount + 1 : 1);
  PutI32(file, 16, 0);
  PutI32(file, 20, pageSize);
  PutI32(file, 24, itemCount);
  return file;
}

// --- the fixture -------------------------------------------------------------------------------

struct TreeFile {
  std::unique_ptr<TTdbClientStorage> Storage;
  std::unique_ptr<TTdbBPlusTree> Tree;
  // Storage is declared before Tree, so Tree is destroyed first, while the storage it was built on
  // still exists.
  TTdbBPlusTree* operator->() const { return Tree.get(); }
};

class BPlusTreeTest : public PageCacheTest {
protected:
  TreeFile NewTree(const std::string& name, int32_t pageSize, uint16_t offset = 6, int32_t headerPages = 1,
                   TVglFun less = BytesLess) {
    // The storage is made new before the tree's New writes its header. The first 6 is passed on as
    // it stands.
    TreeFile file{Client(name), nullptr};
    file.Storage->SetPageSize(pageSize);
    file.Storage->NewStorage();
    file.Tree = std::make_unique<TTdbBPlusTree>(*file.Storage, 6, offset, std::move(less), headerPages);
    file.Tree->New(pageSize, nullptr);
    return file;
  }

  // Opens the storage; the tree is made but not opened.
  TreeFile Attach(const std::string& name, uint16_t offset = 6, int32_t headerPages = 1, TVglFun less = BytesLess) {
    TreeFile file{Client(name), nullptr};
    file.Storage->Open(false, false);
    file.Tree = std::make_unique<TTdbBPlusTree>(*file.Storage, 6, offset, std::move(less), headerPages);
    return file;
  }

  TreeFile OpenTree(const std::string& name, uint16_t offset = 6, int32_t headerPages = 1, TVglFun less = BytesLess) {
    TreeFile file = Attach(name, offset, headerPages, std::move(less));
    file.Tree->Open(nullptr);
    return file;
  }

  // Flushes first, so the bytes read from disk include every change still held in the cache.
  Bytes Flushed(TreeFile& file, const std::string& name) {
    file->Flush();
    return FileBytes(name);
  }
};

// --- the model -----------------------------------------------------------------------------------

// The tree against a multiset: counts, both walks (which pass over equal items), and
// searches for probes that are stored and that are not.
void ExpectMatchesModel(TTdbBPlusTree& tree, const std::multiset<Bytes>& model, const std::vector<Bytes>& probes) {
  // distinct keeps one copy of each value. It is what both walks should produce, since they pass
  // over equal items.
  std::vector<Bytes> distinct;
  for (auto it = model.begin(); it != model.end(); it = model.upper_bound(*it)) distinct.push_back(*it);
  int64_t itemCount = -1;
  int64_t wrongSortCount = -1;
  // Both outputs start at -1, so a value Check never writes fails the assertions.
  tree.Check(itemCount, wrongSortCount);
  ASSERT_EQ(itemCount, static_cast<int64_t>(model.size()));
  // Equal neighbours count as out of order, and only they occur.
  ASSERT_EQ(wrongSortCount, static_cast<int64_t>(model.size() - distinct.size()));
  ASSERT_EQ(tree.ItemCount(), static_cast<int64_t>(model.size()));

  Bytes buffer(65536);
  uint16_t size = 0;
  std::vector<Bytes> forwards;
  // Each FindNext starts from the previous answer. The size assertion stops a walk that would
  // never end.
  for (int16_t result = tree.FindFirst(buffer, &size); result == kTdbTreeFound;
       result = tree.FindNext(Bytes(buffer.begin(), buffer.begin() + size), buffer, &size)) {
    forwards.emplace_back(buffer.begin(), buffer.begin() + size);
    ASSERT_LE(forwards.size(), distinct.size());
  }
  ASSERT_EQ(forwards, distinct);
  std::vector<Bytes> backwards;
  for (int16_t result = tree.FindLast(buffer, &size); result == kTdbTreeFound;
       result = tree.FindPrev(Bytes(buffer.begin(), buffer.begin() + size), buffer, &size)) {
    backwards.emplace_back(buffer.begin(), buffer.begin() + size);
    ASSERT_LE(backwards.size(), distinct.size());
  }
  std::reverse(backwards.begin(), backwards.end());
  ASSERT_EQ(backwards, distinct);

  // For each probe, Find should give the first stored item not below it, or none.
  // CalcItemSequenceNo should give the 1-based position of the first equal item when the probe is
  // stored, and 0 otherwise. For example, with the model {a, b, b, d}, probe b gives 2.
  for (const Bytes& probe : probes) {
    const auto lower = model.lower_bound(probe);
    const int16_t found = tree.Find(probe, buffer, &size);
    if (lower == model.end()) {
      ASSERT_EQ(found, kTdbTreeNone);
    } else {
      ASSERT_EQ(found, kTdbTreeFound);
      ASSERT_EQ(Bytes(buffer.begin(), buffer.begin() + size), *lower);
    }
    const bool stored = lower != model.end() && *lower == probe;
    const auto position = static_cast<int32_t>(std::distance(model.begin(), lower)) + 1;
    ASSERT_EQ(tree.CalcItemSequenceNo(probe), stored ? position : 0);
    // Both neighbour searches report an absent probe as not stored, or as none when the tree is
    // empty.
    if (!stored) {
      ASSERT_EQ(tree.FindNext(probe, buffer), model.empty() ? kTdbTreeNone : kTdbTreeNotStored);
      ASSERT_EQ(tree.FindPrev(probe, buffer), model.empty() ? kTdbTreeNone : kTdbTreeNotStored);
    }
  }
}

// Items of 6 to 156 bytes over a small alphabet, so that prefixes are shared and
// equal items come up.
Bytes RandomItem(std::mt19937& random, size_t minSize, size_t maxSize) {
  // The first 3 bytes come from 'a' to 'c', so about one pair of items in 27 shares a 3-byte
  // prefix.
  Bytes item(std::uniform_int_distribution<size_t>(minSize, maxSize)(random));
  for (size_t index = 0; index < item.size(); ++index)
    item[index] = static_cast<uint8_t>(index < 3 ? 'a' + random() % 3 : random() % 256);
  return item;
}

const Bytes& AnyOf(const std::multiset<Bytes>& model, std::mt19937& random) {
  // Picks uniformly by position in the multiset, so values stored several times are picked more
  // often.
  return *std::next(model.begin(), static_cast<std::ptrdiff_t>(random() % model.size()));
}

// One random step: an insert (sometimes of a stored item) or a delete (sometimes of an
// absent one), on the tree and the model alike.
void RandomStep(TTdbBPlusTree& tree, std::multiset<Bytes>& model, std::mt19937& random, int insertPercent,
                size_t minSize, size_t maxSize) {
  // An empty model always inserts. About one insert in eight stores an item that is already there,
  // to make duplicates, and one delete in ten tries a fresh random item that is most likely
  // absent.
  if (static_cast<int>(random() % 100) < insertPercent || model.empty()) {
    const Bytes item = !model.empty() && random() % 8 == 0 ? AnyOf(model, random) : RandomItem(random, minSize, maxSize);
    ASSERT_TRUE(tree.Insert(item));
    model.insert(item);
  } else {
    const Bytes item = random() % 10 == 0 ? RandomItem(random, minSize, maxSize) : AnyOf(model, random);
    const auto stored = model.find(item);
    // Delete must answer true exactly when the model holds the item, and only one copy is removed
    // from the model.
    ASSERT_EQ(tree.Delete(item), stored != model.end());
    if (stored != model.end()) model.erase(stored);
  }
}

std::vector<Bytes> Probes(const std::multiset<Bytes>& model, std::mt19937& random, size_t minSize, size_t maxSize) {
  std::vector<Bytes> probes;
  // 12 random probes, most likely absent, plus up to 12 stored ones.
  for (int index = 0; index < 12; ++index) probes.push_back(RandomItem(random, minSize, maxSize));
  for (int index = 0; index < 12 && !model.empty(); ++index) probes.push_back(AnyOf(model, random));
  return probes;
}

class BPlusTreeModel : public BPlusTreeTest, public testing::WithParamInterface<int32_t> {};

TEST_P(BPlusTreeModel, RandomInsertsAndDeletesMatchAMultiset) {
  const int32_t pageSize = GetParam();
  // Seeded from the page size, so each instance replays the same sequence.
  std::mt19937 random(static_cast<uint32_t>(pageSize));
  std::multiset<Bytes> model;
  TreeFile file = NewTree("model.tdbi", pageSize);
  int32_t tallest = 0;
  for (int step = 1; step <= 3000; ++step) {
    // With 85 percent inserts over 3000 steps the tree grows, and it is checked against the model
    // every 150 steps.
    ASSERT_NO_FATAL_FAILURE(RandomStep(*file.Tree, model, random, 85, 6, 156));
    tallest = std::max(tallest, file->Height());
    if (step % 150 == 0) {
      ASSERT_NO_FATAL_FAILURE(ExpectMatchesModel(*file.Tree, model, Probes(model, random, 6, 156)));
    }
  }
  // Inner pages split too (at 4096 bytes the root does twice).
  EXPECT_GE(tallest, pageSize == 4096 ? 3 : 2);

  // What was flushed is what another storage reads.
  file->Flush();
  const int32_t pageCount = file->PageCount();
  // The flushed file holds the page count rounded up to whole tiles.
  EXPECT_EQ(static_cast<int64_t>(FileBytes("model.tdbi").size()), FileLengthFor(pageCount, pageSize));
  file.Tree.reset();
  file.Storage->Close();
  auto storage = Client("model.tdbi");
  storage->Open(false, false);
  file.Tree = std::make_unique<TTdbBPlusTree>(*storage, 6, 6, BytesLess);
  // Clone builds a tree object on the freshly opened storage. Putting the clone in the original's
  // place checks that it opens the same file and finds every item.
  std::unique_ptr<TTdbTreeBase> clone = file.Tree->Clone(*storage);
  file.Tree.reset();
  file.Storage = std::move(storage);
  file.Tree.reset(static_cast<TTdbBPlusTree*>(clone.release()));
  file->Open(nullptr);
  EXPECT_EQ(file->PageCount(), pageCount);
  Bytes buffer(256);
  for (const Bytes& item : model) {
    ASSERT_EQ(file->Find(item, buffer), kTdbTreeFound);
    // Only the first item.size() bytes of the 256-byte buffer are compared, since the largest item
    // is 156 bytes.
    ASSERT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(item.size())), item);
  }

  for (int step = 1; step <= 1500; ++step) {
    // 30 percent inserts shrink the tree, and then every item is deleted.
    ASSERT_NO_FATAL_FAILURE(RandomStep(*file.Tree, model, random, 30, 6, 156));
    if (step % 150 == 0) {
      ASSERT_NO_FATAL_FAILURE(ExpectMatchesModel(*file.Tree, model, Probes(model, random, 6, 156)));
    }
  }
  for (int step = 1; !model.empty(); ++step) {
    const Bytes item = AnyOf(model, random);
    ASSERT_TRUE(file->Delete(item));
    model.erase(model.find(item));
    if (step % 250 == 0) {
      ASSERT_NO_FATAL_FAILURE(ExpectMatchesModel(*file.Tree, model, Probes(model, random, 6, 156)));
    }
  }
  ASSERT_NO_FATAL_FAILURE(ExpectMatchesModel(*file.Tree, model, Probes(model, random, 6, 156)));
  // An empty tree has height 0 and only the header page, and its file shrinks back to one tile.
  EXPECT_EQ(file->Height(), 0);
  EXPECT_EQ(file->PageCount(), 1);
  file->Flush();
  EXPECT_EQ(static_cast<int64_t>(FileBytes("model.tdbi").size()), FileLengthFor(1, pageSize));
}

INSTANTIATE_TEST_SUITE_P(PageSizes, BPlusTreeModel, testing::Values(4096, 8192));

// Items up to the largest a page takes, on small pages: splits where two or three items
// fill a page, separators that crowd inner pages, leaves that cannot merge.
class BPlusTreeLargeItems : public BPlusTreeTest, public testing::WithParamInterface<int32_t> {};

TEST_P(BPlusTreeLargeItems, RandomInsertsAndDeletesMatchAMultiset) {
  const int32_t pageSize = GetParam();
  // For 512-byte pages, largest is 500 bytes, which matches MaxItemSize in the oversized-item
  // test.
  const auto largest = static_cast<size_t>(pageSize - TTdbBPlusTree::kPageOverhead);
  std::mt19937 random(static_cast<uint32_t>(pageSize) + 1);
  std::multiset<Bytes> model;
  TreeFile file = NewTree("large.tdbi", pageSize);
  for (int step = 1; step <= 900; ++step) {
    const bool large = random() % 2 == 0;
    // Half of the steps use items from a quarter of a page up to a full one; the rest use 1 to 24
    // bytes.
    const size_t minSize = large ? largest / 4 : 1;
    const size_t maxSize = large ? largest : 24;
    // Inserts dominate for the first 600 steps, then deletes do.
    ASSERT_NO_FATAL_FAILURE(RandomStep(*file.Tree, model, random, step < 600 ? 70 : 35, minSize, maxSize));
    if (step % 15 == 0) {
      ASSERT_NO_FATAL_FAILURE(ExpectMatchesModel(*file.Tree, model, Probes(model, random, 1, largest)));
    }
  }
  while (!model.empty()) {
    const Bytes item = AnyOf(model, random);
    ASSERT_TRUE(file->Delete(item));
    model.erase(model.find(item));
  }
  ASSERT_NO_FATAL_FAILURE(ExpectMatchesModel(*file.Tree, model, {}));
  EXPECT_EQ(file->Height(), 0);
  EXPECT_EQ(file->PageCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(PageSizes, BPlusTreeLargeItems, testing::Values(256, 512, 1024));

// --- layouts -------------------------------------------------------------------------------------

TEST_F(BPlusTreeTest, FirstItemMakesPageOneTheRootLeafAndTheLastGivesItBack) {
  TreeFile file = NewTree("t.tdbi", 8192);
  EXPECT_EQ(file->PageCount(), 1);
  EXPECT_TRUE(file->IsEmpty());
  // A new tree is only its header page: 8192 bytes with root 0.
  Bytes file0 = Flushed(file, "t.tdbi");
  EXPECT_EQ(file0.size(), 8192u);
  Header header = ReadHeader(file0, 6);
  EXPECT_EQ(header.PageCount, 1);
  EXPECT_EQ(header.Root, 0);
  EXPECT_EQ(header.PageSize, 8192);

  // The first item takes page 1 as a root leaf, so the height becomes 1.
  ASSERT_TRUE(file->Insert(AsBytes("only")));
  header = ReadHeader(Flushed(file, "t.tdbi"), 6);
  EXPECT_EQ(header.Height, 1);
  EXPECT_EQ(header.Root, 1);
  EXPECT_EQ(header.PageCount, 2);
  EXPECT_EQ(header.ItemCount, 1);

  // Deleting the last item gives page 1 back, so height, root and item count return to 0 and the
  // file to one page.
  ASSERT_TRUE(file->Delete(AsBytes("only")));
  const Bytes emptied = Flushed(file, "t.tdbi");
  header = ReadHeader(emptied, 6);
  EXPECT_EQ(header.Height, 0);
  EXPECT_EQ(header.Root, 0);
  EXPECT_EQ(header.PageCount, 1);
  EXPECT_EQ(header.ItemCount, 0);
  EXPECT_EQ(emptied.size(), 8192u);
}

TEST_F(BPlusTreeTest, ASplitSendsTheThirdItemUpWhenTheNewOneGoesBetweenTheSecondAndThird) {
  TreeFile file = NewTree("split.tdbi", 512);
  std::vector<Bytes> items;
  // Four 100-byte items end at 108 to 408. With the count and four slots taking 10 bytes, 512 -
  // 408 - 10 = 94 bytes are left, too few for a fifth item and its slot.
  for (uint8_t value : {'a', 'c', 'e', 'g'}) items.push_back(Filled(100, value));
  for (const Bytes& item : items) ASSERT_TRUE(file->Insert(item));
  Bytes bytes = Flushed(file, "split.tdbi");
  const PageImage full{bytes, 512};
  EXPECT_EQ(full.Ends(1), std::vector<int32_t>({108, 208, 308, 408}));

  // 'd' sorts between the second and third items, 'c' and 'e'.
  const Bytes pending = Filled(100, 'd');
  ASSERT_TRUE(file->Insert(pending));
  bytes = Flushed(file, "split.tdbi");
  const PageImage image{bytes, 512};
  const Header header = ReadHeader(bytes, 6);
  // The root is appended first (page 2), then the new leaf (page 3).
  EXPECT_EQ(header.Height, 2);
  EXPECT_EQ(header.Root, 2);
  EXPECT_EQ(header.PageCount, 4);
  EXPECT_EQ(header.ItemCount, 5);
  // The old page keeps the first two and takes the new item third.
  EXPECT_EQ(image.Ends(1), std::vector<int32_t>({108, 208, 308}));
  EXPECT_EQ(image.Items(1, 8), std::vector<Bytes>({items[0], items[1], pending}));
  // Page 1 keeps 0 as its previous link and now points to the new leaf, page 3, which points back
  // to page 1.
  EXPECT_EQ(image.Word(1, 0), 0);
  EXPECT_EQ(image.Word(1, 4), 3);
  // The third and fourth moved to the new page.
  EXPECT_EQ(image.Ends(3), std::vector<int32_t>({108, 208}));
  EXPECT_EQ(image.Items(3, 8), std::vector<Bytes>({items[2], items[3]}));
  EXPECT_EQ(image.Word(3, 0), 1);
  EXPECT_EQ(image.Word(3, 4), 0);
  // The root: leftmost child 1, then the third item with child 3.
  Bytes separator = items[2];
  // The separator is 'e' repeated 100 times, followed by child page 3 as the bytes 3, 0, 0, 0. It
  // starts at inner offset 4, so it ends at 4 + 104 = 108.
  separator.insert(separator.end(), {3, 0, 0, 0});
  EXPECT_EQ(image.Word(2, 0), 1);
  EXPECT_EQ(image.Ends(2), std::vector<int32_t>({108}));
  EXPECT_EQ(image.Items(2, 4), std::vector<Bytes>({separator}));
}

// --- merges ------------------------------------------------------------------------------------

struct MergeCase {
  const char* Name;
  std::vector<int> LeafSizes;  // items of 40 bytes per leaf, on 512-byte pages
  int DeleteFrom;              // the leaf that loses its first item
  // The pages and item counts expected through the leaf chain after the delete, followed by the
  // expected header fields.
  std::vector<int32_t> ChainPages;
  std::vector<size_t> ChainSizes;
  int32_t Height, Root, PageCount, Freed;
  friend void PrintTo(const MergeCase& value, std::ostream* out) { *out << value.Name; }
};

class BPlusTreeMerge : public BPlusTreeTest, public testing::WithParamInterface<MergeCase> {};

TEST_P(BPlusTreeMerge, AnUnderfilledLeafMergesWhereTheResultFits) {
  const MergeCase& param = GetParam();
  std::vector<std::vector<Bytes>> leaves;
  std::multiset<Bytes> model;
  for (size_t leaf = 0; leaf < param.LeafSizes.size(); ++leaf) {
    leaves.emplace_back();
    for (int index = 0; index < param.LeafSizes[leaf]; ++index) {
      // The first bytes of each leaf start 12 apart ('A', 'M', 'Y'), and a leaf holds at most 11
      // items. So values never overlap between leaves, and leaves sort in order.
      leaves.back().push_back(Filled(40, static_cast<uint8_t>('A' + 12 * leaf + static_cast<size_t>(index))));
      model.insert(leaves.back().back());
    }
  }
  WriteFile("merge.tdbi", BuildTree(512, leaves));
  TreeFile file = OpenTree("merge.tdbi");
  // For every leaf after the first, the deleted item is also the parent's separator, so after the
  // delete the separator names a value that is no longer stored.
  const Bytes victim = leaves[static_cast<size_t>(param.DeleteFrom)].front();
  ASSERT_TRUE(file->Delete(victim));
  model.erase(victim);

  const Bytes bytes = Flushed(file, "merge.tdbi");
  const Header header = ReadHeader(bytes, 6);
  EXPECT_EQ(header.Height, param.Height);
  EXPECT_EQ(header.Root, param.Root);
  EXPECT_EQ(header.PageCount, param.PageCount);
  EXPECT_EQ(header.Freed, param.Freed);
  std::vector<int32_t> pages;
  std::vector<size_t> sizes;
  for (const LeafImage& leaf : LeafChain(bytes, 6)) {
    pages.push_back(leaf.PageNo);
    sizes.push_back(leaf.Items.size());
  }
  EXPECT_EQ(pages, param.ChainPages);
  EXPECT_EQ(sizes, param.ChainSizes);
  // Probes the deleted value and 'B', the second item of the first leaf.
  ASSERT_NO_FATAL_FAILURE(ExpectMatchesModel(*file.Tree, model, {victim, Filled(40, 'B')}));
}

// A 512-byte leaf takes at most 11 items of 40 bytes: 8 + 440 + 2 + 22 = 472 bytes, while 12 items
// would need 514. So a leaf of 3 merges with a neighbour of 5 into 8 items, but not with one of
// 11. In the two-leaf case, 3 + 4 = 7 items fit on page 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, BPlusTreeMerge,
    testing::Values(MergeCase{"RightNeighbourIntoIt", {5, 4, 5}, 1, {1, 2}, {5, 8}, 2, 4, 5, 3},
                    MergeCase{"IntoLeftNeighbour", {5, 4, 11}, 1, {1, 3}, {8, 11}, 2, 4, 5, 2},
                    MergeCase{"NeitherFits", {11, 4, 11}, 1, {1, 2, 3}, {11, 3, 11}, 2, 4, 5, 0},
                    // The root loses its only separator and its one child takes its
                    // place; the root was the last page and goes back, the other is
                    // chained.
                    MergeCase{"RootCollapses", {4, 4}, 0, {1}, {7}, 1, 1, 3, 2}),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.Name); });

// --- searches ----------------------------------------------------------------------------------

TEST_F(BPlusTreeTest, SearchesOnAnEmptyTreeFindNothing) {
  // Every search answers none, CalcItemSequenceNo answers 0, Delete answers false, and Check
  // counts nothing.
  TreeFile file = NewTree("empty.tdbi", 4096);
  Bytes buffer(16);
  const Bytes item = AsBytes("x");
  EXPECT_EQ(file->Find(item, buffer), kTdbTreeNone);
  EXPECT_EQ(file->FindFirst(buffer), kTdbTreeNone);
  EXPECT_EQ(file->FindLast(buffer), kTdbTreeNone);
  EXPECT_EQ(file->FindNext(item, buffer), kTdbTreeNone);
  EXPECT_EQ(file->FindPrev(item, buffer), kTdbTreeNone);
  EXPECT_EQ(file->CalcItemSequenceNo(item), 0);
  EXPECT_FALSE(file->Delete(item));
  int64_t count = -1;
  int64_t wrong = -1;
  file->Check(count, wrong);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(wrong, 0);
}

TEST_F(BPlusTreeTest, TwoLeavesGiveSequenceNumbersAndNeighbours) {
  // The first leaf holds a and b, the second d.
  WriteFile("seq.tdbi", BuildTree(512, {{AsBytes("a"), AsBytes("b")}, {AsBytes("d")}}));
  TreeFile file = OpenTree("seq.tdbi");
  struct Probe {
    const char* Item;
    int32_t SequenceNo;
    int16_t Next;
    const char* NextItem;
    int16_t Found;
    const char* FoundItem;
  };
  // Sequence numbers are 1-based positions across both leaves. FindNext from the last item answers
  // none, while for an absent item it answers not stored wherever the item would sit.
  const Probe probes[] = {
      {"a", 1, kTdbTreeFound, "b", kTdbTreeFound, "a"},
      {"b", 2, kTdbTreeFound, "d", kTdbTreeFound, "b"},
      // Absent between the leaves: Find goes on into the next leaf.
      {"c", 0, kTdbTreeNotStored, "", kTdbTreeFound, "d"},
      {"d", 3, kTdbTreeNone, "", kTdbTreeFound, "d"},
      {"0", 0, kTdbTreeNotStored, "", kTdbTreeFound, "a"},
      {"z", 0, kTdbTreeNotStored, "", kTdbTreeNone, ""},
  };
  for (const Probe& probe : probes) {
    SCOPED_TRACE(probe.Item);
    const Bytes item = AsBytes(probe.Item);
    Bytes buffer(8);
    uint16_t size = 0;
    EXPECT_EQ(file->CalcItemSequenceNo(item), probe.SequenceNo);
    EXPECT_EQ(file->FindNext(item, buffer, &size), probe.Next);
    if (probe.Next == kTdbTreeFound) {
      EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size), AsBytes(probe.NextItem));
    }
    EXPECT_EQ(file->Find(item, buffer, &size), probe.Found);
    if (probe.Found == kTdbTreeFound) {
      EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size), AsBytes(probe.FoundItem));
    }
  }
  Bytes buffer(8);
  uint16_t size = 0;
  // FindPrev crosses back from the second leaf into the first. From the first item it answers
  // none, and from an absent item it answers not stored.
  EXPECT_EQ(file->FindPrev(AsBytes("d"), buffer, &size), kTdbTreeFound);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size), AsBytes("b"));
  EXPECT_EQ(file->FindPrev(AsBytes("a"), buffer), kTdbTreeNone);
  EXPECT_EQ(file->FindPrev(AsBytes("c"), buffer), kTdbTreeNotStored);
}

// --- equal items ---------------------------------------------------------------------------------

TEST_F(BPlusTreeTest, EqualItemsStayInTheOrderTheyCameAcrossLeaves) {
  // RecordIdLess makes records with the same id equal, whatever their sequence and size.
  TreeFile file = NewTree("equal.tdbi", 1024, 6, 1, RecordIdLess);
  std::mt19937 random(7);
  std::vector<std::vector<uint32_t>> sequences(5);
  for (uint32_t sequence = 0; sequence < 400; ++sequence) {
    const auto id = static_cast<int32_t>(random() % 5);
    // 400 records of 40 to 119 bytes over 5 ids on 1024-byte pages spread over many leaves, so
    // runs of equal ids cross leaf boundaries.
    ASSERT_TRUE(file->Insert(Record(id, sequence, 40 + random() % 80)));
    sequences[static_cast<size_t>(id)].push_back(sequence);
  }
  std::vector<std::vector<uint32_t>> stored(5);
  int32_t previousId = -1;
  for (const LeafImage& leaf : LeafChain(Flushed(file, "equal.tdbi"), 6))
    for (const Bytes& item : leaf.Items) {
      // In chain order the ids never decrease, and each id's sequences come out in the order they
      // were inserted.
      ASSERT_GE(RecordId(item), previousId);
      previousId = RecordId(item);
      uint32_t sequence = 0;
      std::memcpy(&sequence, item.data() + 4, 4);
      stored[static_cast<size_t>(previousId)].push_back(sequence);
    }
  EXPECT_EQ(stored, sequences);

  // Searches land on the first of equal items, FindNext passes over all of them.
  Bytes buffer(256);
  for (int32_t id = 0; id < 5; ++id) {
    SCOPED_TRACE(id);
    // Record(id, 0, 8) equals every record of that id, and Find must answer the one inserted
    // first.
    ASSERT_EQ(file->Find(Record(id, 0, 8), buffer), kTdbTreeFound);
    EXPECT_EQ(Record(id, sequences[static_cast<size_t>(id)].front(), 8), Bytes(buffer.begin(), buffer.begin() + 8));
    // The first of a run of equal items is at position 1 plus the number of records with smaller
    // ids.
    EXPECT_EQ(file->CalcItemSequenceNo(Record(id, 0, 8)),
              1 + [&] {
                int32_t before = 0;
                for (int32_t lower = 0; lower < id; ++lower) before += static_cast<int32_t>(sequences[static_cast<size_t>(lower)].size());
                return before;
              }());
    // FindNext from an id passes over all its equal records and lands on the first record of the
    // next id.
    const int16_t next = file->FindNext(Record(id, 0, 8), buffer);
    if (id < 4) {
      ASSERT_EQ(next, kTdbTreeFound);
      EXPECT_EQ(Record(id + 1, sequences[static_cast<size_t>(id) + 1].front(), 8), Bytes(buffer.begin(), buffer.begin() + 8));
    } else {
      EXPECT_EQ(next, kTdbTreeNone);
    }
  }
  int64_t count = 0;
  int64_t wrong = 0;
  file->Check(count, wrong);
  EXPECT_EQ(count, 400);
  // Each neighbouring pair with equal ids counts as out of order: 400 items in 5 runs give 400 - 5
  // such pairs.
  EXPECT_EQ(wrong, 400 - 5);
}

// Deleting equal items one by one must reach every one of them, also those left of a
// separator whose own copy in the leaf is already gone.
TEST_F(BPlusTreeTest, EveryEqualItemCanBeDeletedAndFound) {
  // 512-byte pages and records of 20 to 79 bytes give many small leaves, so equal ids spread
  // across separators.
  TreeFile file = NewTree("equaldel.tdbi", 512, 6, 1, RecordIdLess);
  std::mt19937 random(11);
  std::vector<int> counts(3, 0);
  for (uint32_t sequence = 0; sequence < 300; ++sequence) {
    const auto id = static_cast<int32_t>(random() % 3);
    ASSERT_TRUE(file->Insert(Record(id, sequence, 20 + random() % 60)));
    ++counts[static_cast<size_t>(id)];
  }
  Bytes buffer(128);
  for (int step = 0; step < 320; ++step) {
    const auto id = static_cast<int32_t>(random() % 3);
    const Bytes key = Record(id, 0, 8);
    // A delete with an id probe removes one record of that id while any remain, and answers false
    // once none are left.
    ASSERT_EQ(file->Delete(key), counts[static_cast<size_t>(id)] > 0) << "step " << step;
    if (counts[static_cast<size_t>(id)] > 0) --counts[static_cast<size_t>(id)];
    for (int32_t probe = 0; probe < 3; ++probe) {
      // After every delete, Find for each id must land on a record of that id exactly when some
      // remain.
      const int16_t found = file->Find(Record(probe, 0, 8), buffer);
      const bool stored = found == kTdbTreeFound && RecordId(buffer) == probe;
      ASSERT_EQ(stored, counts[static_cast<size_t>(probe)] > 0) << "step " << step << " id " << probe;
    }
  }
  // Drains whatever is left; afterwards the tree must be back to its header page alone.
  while (counts[0] + counts[1] + counts[2] > 0)
    for (int32_t id = 0; id < 3; ++id)
      if (counts[static_cast<size_t>(id)] > 0) {
        ASSERT_TRUE(file->Delete(Record(id, 0, 8)));
        --counts[static_cast<size_t>(id)];
      }
  EXPECT_EQ(file->Height(), 0);
  EXPECT_EQ(file->PageCount(), 1);
}

TEST_F(BPlusTreeTest, ReplacingKeepsTheCountAndClearEmpties) {
  // The header sits at offset 11 here instead of the usual 6.
  TreeFile file = NewTree("replace.tdbi", 4096, 11, 1, RecordIdLess);
  for (int32_t id = 0; id < 300; ++id) ASSERT_TRUE(file->Insert(Record(id, 0, 100)));
  ASSERT_TRUE(file->Delete(Record(150, 0, 8)));
  // Replacing a record by a delete and an insert leaves the count at 300, and Find returns the new
  // 120-byte version.
  ASSERT_TRUE(file->Insert(Record(150, 1, 120)));
  EXPECT_EQ(file->ItemCount(), 300);
  Bytes buffer(256);
  uint16_t size = 0;
  ASSERT_EQ(file->Find(Record(150, 0, 8), buffer, &size), kTdbTreeFound);
  EXPECT_EQ(size, 120);

  // Clear empties the tree and drops it to one page; its file is one 8192-byte tile holding pages
  // 0 and 1.
  file->Clear();
  EXPECT_EQ(file->ItemCount(), 0);
  EXPECT_EQ(file->Height(), 0);
  EXPECT_EQ(file->PageCount(), 1);
  EXPECT_EQ(file->FindFirst(buffer), kTdbTreeNone);
  const Bytes bytes = Flushed(file, "replace.tdbi");
  EXPECT_EQ(bytes.size(), 8192u);
  EXPECT_EQ(ReadHeader(bytes, 11).Root, 1);
  // Page 1 shares the file's only tile with page 0; no record stays behind in it.
  EXPECT_TRUE(std::all_of(bytes.begin() + 4096, bytes.end(), [](uint8_t byte) { return byte == 0; }));
  // The cleared tree accepts new items and counts from 1 again.
  ASSERT_TRUE(file->Insert(Record(1, 0, 10)));
  EXPECT_EQ(file->ItemCount(), 1);
}

TEST_F(BPlusTreeTest, UndoReturnsToTheFlushedTree) {
  TreeFile file = NewTree("undo.tdbi", 4096);
  std::multiset<Bytes> model;
  std::mt19937 random(3);
  for (int index = 0; index < 300; ++index) {
    const Bytes item = RandomItem(random, 6, 156);
    ASSERT_TRUE(file->Insert(item));
    model.insert(item);
  }
  // The flush fixes the first 300 items, and the model holds only those.
  file->Flush();
  for (int index = 0; index < 300; ++index) ASSERT_TRUE(file->Insert(RandomItem(random, 6, 156)));
  // Delete results are not checked, because Undo discards these changes anyway.
  for (int index = 0; index < 100; ++index) file->Delete(AnyOf(model, random));
  // Undo drops every change made since the Flush, so the tree must match the 300 flushed items
  // again.
  file->Undo();
  ASSERT_NO_FATAL_FAILURE(ExpectMatchesModel(*file.Tree, model, Probes(model, random, 6, 156)));
  // Update and Preload must not change any answer the tree gives.
  file->Update();
  file->Preload();
  ASSERT_NO_FATAL_FAILURE(ExpectMatchesModel(*file.Tree, model, Probes(model, random, 6, 156)));
}

TEST_F(BPlusTreeTest, AStoredItemLongerThanTheCallersBufferIsRefused) {
  TreeFile file = NewTree("buffer.tdbi", 4096);
  ASSERT_TRUE(file->Insert(Filled(30, 'a')));
  Bytes small(29);
  // A buffer one byte too short makes FindFirst throw ETdbTreeDamaged instead of cutting the item;
  // a buffer that fits exactly works.
  EXPECT_THROW(file->FindFirst(small), ETdbTreeDamaged);
  Bytes exact(30);
  EXPECT_EQ(file->FindFirst(exact), kTdbTreeFound);
  EXPECT_EQ(exact, Filled(30, 'a'));
}

// --- walks that go on from their last answer -----------------------------------------------------

// Who changes the tree between two steps of a walk: the walking tree alone; or it and a
// second tree on the same file, whose changes reach the walker's cached pages
// unannounced and which now and then throws all unflushed changes away; or the two
// with the second flushing, after which the walker is told to read the file again.
enum class Changer { Walker, OtherClient, OtherThenUpdate };

struct WalkCase {
  const char* Name;
  Changer By;
  bool ById;  // the table file's order, in which items with different bytes are equal
  friend void PrintTo(const WalkCase& value, std::ostream* out) { *out << value.Name; }
};

class BPlusTreeWalk : public BPlusTreeTest, public testing::WithParamInterface<WalkCase> {};

struct WalkOrder {
  bool ById;
  // Uses the same comparison as the tree, so the model multiset orders items the same way. With
  // ById, records with equal ids compare equal.
  bool operator()(const Bytes& x, const Bytes& y) const {
    bool equal = false;
    return ById ? RecordIdLess(x, y, nullptr, equal) : BytesLess(x, y, nullptr, equal);
  }
};

// Each step first changes the neighbourhood of the item the walk stands on (equal
// copies of it, items right before and after it, bursts that split or merge its leaf,
// the item itself), then steps forwards or backwards from it.
TEST_P(BPlusTreeWalk, StepsMatchAModelWhileTheirNeighbourhoodChanges) {
  const WalkCase& param = GetParam();
  const TVglFun less = param.ById ? TVglFun(RecordIdLess) : TVglFun(BytesLess);
  const WalkOrder modelLess{param.ById};
  std::multiset<Bytes, WalkOrder> model(modelLess);
  // In id order an answer is compared by its id alone.
  const auto same = [&](const Bytes& x, const Bytes& y) { return param.ById ? RecordId(x) == RecordId(y) : x == y; };
  std::mt19937 random(17 + 2 * static_cast<uint32_t>(param.By) + (param.ById ? 1 : 0));
  uint32_t sequence = 0;
  // An item sorting right after (or right before) near, or a fresh one.
  const auto itemNear = [&](const Bytes& near, bool after) {
    if (param.ById) {
      // In id order, the new record's id is near's id or one apart from it. In byte order,
      // appending a byte sorts the item right after near, and lowering its last byte sorts it
      // before near. Once items would grow past 48 bytes, a fresh item is used instead.
      const int32_t id = RecordId(near) + (after ? 0 : -1) + static_cast<int32_t>(random() % 2);
      return Record(id, sequence++, 8 + random() % 40);
    }
    Bytes item = near;
    if (after || item.empty() || item.back() == 0)
      item.push_back(static_cast<uint8_t>(random()));
    else
      --item.back();
    return item.size() > 48 ? RandomItem(random, 4, 40) : item;
  };

  TreeFile walker = NewTree("walk.tdbi", 512, 6, 1, less);
  // With another client, a second tree object opens the same file through its own storage.
  TreeFile other = param.By == Changer::Walker ? TreeFile{} : OpenTree("walk.tdbi", 6, 1, less);
  // Each step's changes come from one of the two trees.
  TTdbBPlusTree* changing = other.Tree ? other.Tree.get() : walker.Tree.get();
  const auto insert = [&](const Bytes& item) {
    ASSERT_TRUE(changing->Insert(item));
    model.insert(item);
  };
  for (int index = 0; index < 400; ++index)
    ASSERT_NO_FATAL_FAILURE(insert(param.ById ? Record(static_cast<int32_t>(random() % 150), sequence++, 8 + random() % 40)
                                              : RandomItem(random, 4, 40)));
  // Undo on the other tree returns to the flushed copy of the model.
  changing->Flush();
  auto flushed = model;

  Bytes buffer(64);
  uint16_t size = 0;
  const auto answer = [&] { return Bytes(buffer.begin(), buffer.begin() + size); };
  Bytes current;
  const auto restart = [&](bool fromFirst) {
    ASSERT_FALSE(model.empty());
    // Puts the walk on the first or last item, which must match the matching end of the model.
    ASSERT_EQ(fromFirst ? walker->FindFirst(buffer, &size) : walker->FindLast(buffer, &size), kTdbTreeFound);
    current = answer();
    ASSERT_TRUE(same(current, fromFirst ? *model.begin() : *model.rbegin()));
  };
  ASSERT_NO_FATAL_FAILURE(restart(true));
  int steps = 0;
  int notStored = 0;
  int32_t tallest = 0;
  for (int step = 1; step <= 1500; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    if (other.Tree) changing = random() % 2 == 0 ? walker.Tree.get() : other.Tree.get();
    const auto burst = static_cast<int>(1 + random() % 12);
    // Inserts and deletes keep the tree between about 250 and 700 items.
    const uint32_t change = random() % 8;
    const bool deleting = change >= 2 && change <= 4;
    // Below 250 items a delete becomes an insert burst (case 1), and above 700 an insert becomes a
    // no-op (case 7). Values 5 to 7 change nothing.
    switch (model.size() < 250 && deleting ? 1 : model.size() > 700 && !deleting ? 7 : change) {
      case 0: ASSERT_NO_FATAL_FAILURE(insert(current)); break;
      case 1:
        for (int index = 0; index < burst; ++index) ASSERT_NO_FATAL_FAILURE(insert(itemNear(current, random() % 2 == 0)));
        break;
      case 2:
        // Deletes up to a burst of items just after current. Case 3 deletes items just before it,
        // and case 4 deletes one copy of current itself.
        for (int index = 0; index < burst && model.upper_bound(current) != model.end(); ++index) {
          const auto next = model.upper_bound(current);
          ASSERT_TRUE(changing->Delete(*next));
          model.erase(next);
        }
        break;
      case 3:
        for (int index = 0; index < burst && model.lower_bound(current) != model.begin(); ++index) {
          const auto previous = std::prev(model.lower_bound(current));
          ASSERT_TRUE(changing->Delete(*previous));
          model.erase(previous);
        }
        break;
      case 4:
        if (model.find(current) != model.end()) {
          ASSERT_TRUE(changing->Delete(current));
          model.erase(model.find(current));
        }
        break;
      default: break;
    }
    // The other client flushes at every multiple of 40 and undoes 25 steps past each one, so the
    // model returns to the last flushed state.
    if (param.By == Changer::OtherClient && step % 40 == 0) {
      other->Flush();
      flushed = model;
    }
    if (param.By == Changer::OtherClient && step % 40 == 25) {
      other->Undo();
      model = flushed;
    }
    // Every third step the other client flushes and the walker rereads the file.
    if (param.By == Changer::OtherThenUpdate && step % 3 == 0) {
      other->Flush();
      walker->Update();
    }

    const bool forwards = random() % 3 != 0;
    const int16_t result = forwards ? walker->FindNext(current, buffer, &size) : walker->FindPrev(current, buffer, &size);
    const auto lower = model.lower_bound(current);
    // When current is no longer stored, both directions must answer not stored. The walk then
    // resumes through Find at the first item not below current, or from the last item when there
    // is none.
    if (lower == model.end() || modelLess(current, *lower)) {
      ASSERT_EQ(result, kTdbTreeNotStored);
      ++notStored;
      // Back into the walk at the first item not below the lost one.
      if (lower == model.end()) {
        ASSERT_EQ(walker->Find(current, buffer, &size), kTdbTreeNone);
        ASSERT_NO_FATAL_FAILURE(restart(false));
      } else {
        ASSERT_EQ(walker->Find(current, buffer, &size), kTdbTreeFound);
        ASSERT_TRUE(same(answer(), *lower));
        current = answer();
      }
      continue;
    }
    // Otherwise, going forwards the expected answer is the first item above current's run of
    // equals; going backwards it is the last item below that run.
    const auto expected = forwards ? model.upper_bound(current) : lower == model.begin() ? model.end() : std::prev(lower);
    if (expected == model.end()) {
      ASSERT_EQ(result, kTdbTreeNone);
      ASSERT_NO_FATAL_FAILURE(restart(!forwards));
      continue;
    }
    ASSERT_EQ(result, kTdbTreeFound);
    ASSERT_TRUE(same(answer(), *expected));
    current = answer();
    ++steps;
    tallest = std::max(tallest, walker->Height());
  }
  // The walk went through a tree of several levels, mostly step by step.
  EXPECT_GE(tallest, 3);
  EXPECT_GT(steps, 1000);
  EXPECT_GT(notStored, 20);
  int64_t itemCount = 0;
  int64_t wrongSortCount = 0;
  walker->Check(itemCount, wrongSortCount);
  EXPECT_EQ(itemCount, static_cast<int64_t>(model.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BPlusTreeWalk,
    testing::Values(WalkCase{"ChangedByTheWalker", Changer::Walker, false},
                    WalkCase{"ChangedByAnotherClient", Changer::OtherClient, false},
                    WalkCase{"ChangedByAnotherClientInIdOrder", Changer::OtherClient, true},
                    WalkCase{"FlushedByAnotherClientThenUpdated", Changer::OtherThenUpdate, false}),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.Name); });

// --- items as large as a page takes --------------------------------------------------------------

TEST_F(BPlusTreeTest, AnItemLargerThanAnEmptyLeafTakesIsRefusedBeforeAnythingChanges) {
  TreeFile file = NewTree("big.tdbi", 512);
  ASSERT_TRUE(file->Insert(Filled(30, 'm')));
  const Bytes before = Flushed(file, "big.tdbi");
  try {
    // 501 bytes is more than the 500 a 512-byte leaf takes. It must be refused with code 90 and
    // the size in the message, leaving the tree and its file unchanged.
    file->Insert(Filled(501, 'z'));
    FAIL() << "an item of 501 bytes was taken";
  } catch (const ETdbTreeError& error) {
    EXPECT_EQ(error.Code(), 90);
    EXPECT_NE(error.Message().find(u"501"), std::u16string::npos);
  }
  EXPECT_EQ(file->ItemCount(), 1);
  EXPECT_EQ(Flushed(file, "big.tdbi"), before);
  EXPECT_EQ(file->MaxItemSize(), 500);
  ASSERT_TRUE(file->Insert(Filled(500, 'z')));
  ASSERT_NO_FATAL_FAILURE(ExpectMatchesModel(*file.Tree, {Filled(30, 'm'), Filled(500, 'z')}, {}));
}

struct SplitCase {
  const char* Name;
  std::vector<std::pair<size_t, uint8_t>> Items;  // size and fill byte, in insertion order
  size_t Leaves;
  friend void PrintTo(const SplitCase& value, std::ostream* out) { *out << value.Name; }
};

class BPlusTreeSplit : public BPlusTreeTest, public testing::WithParamInterface<SplitCase> {};

// On 512-byte pages a leaf takes 502 bytes of items and slots.
TEST_P(BPlusTreeSplit, FullPagesOfLargeItemsDivideIntoValidHalves) {
  const SplitCase& param = GetParam();
  TreeFile file = NewTree("split.tdbi", 512);
  std::multiset<Bytes> model;
  // The whole tree is checked after every insert, so each intermediate split is checked too.
  for (const auto& [size, fill] : param.Items) {
    ASSERT_TRUE(file->Insert(Filled(size, fill)));
    model.insert(Filled(size, fill));
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesModel(*file.Tree, model, {}));
  }
  const std::vector<LeafImage> leaves = LeafChain(Flushed(file, "split.tdbi"), 6);
  EXPECT_EQ(leaves.size(), param.Leaves);
  // A split must never leave a leaf empty.
  for (const LeafImage& leaf : leaves) EXPECT_FALSE(leaf.Items.empty()) << "leaf " << leaf.PageNo;
}

// ThreeWay: two 240-byte items fill the page (8 + 480 + 6 = 494 bytes), and a 300-byte item does
// not fit into either half alongside a neighbour.
INSTANTIATE_TEST_SUITE_P(
    Cases, BPlusTreeSplit,
    testing::Values(
        // One full-size item, then one after it: the new item alone starts the right page.
        SplitCase{"OneLargeThenAfter", {{500, 'b'}, {500, 'c'}}, 2},
        SplitCase{"OneLargeThenBefore", {{500, 'b'}, {500, 'a'}}, 2},
        // A small item with a large one, the new large one behind both.
        SplitCase{"SmallLargeThenLarge", {{10, 'a'}, {480, 'b'}, {480, 'c'}}, 2},
        // Two items that fill the page and a third between them that fits neither half
        // with a neighbour: three pages.
        SplitCase{"ThreeWay", {{240, 'a'}, {240, 'c'}, {300, 'b'}}, 3},
        // Full-size items in ascending and descending order: one per leaf, separators
        // of full size in the inner pages.
        SplitCase{"AscendingFullSize", {{500, 'a'}, {500, 'b'}, {500, 'c'}, {500, 'd'}, {500, 'e'}, {500, 'f'}}, 6},
        SplitCase{"DescendingFullSize", {{500, 'f'}, {500, 'e'}, {500, 'd'}, {500, 'c'}, {500, 'b'}, {500, 'a'}}, 6}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.Name); });

TEST_F(BPlusTreeTest, TheLargestPageTakesItemsUpToItsSixteenBitOffsets) {
  // kMaxPageSize is the largest page size the tree accepts, and one byte more than the largest
  // item is refused.
  const int32_t pageSize = TTdbBPlusTree::kMaxPageSize;
  TreeFile file = NewTree("huge.tdbi", pageSize);
  const size_t largest = static_cast<size_t>(pageSize - TTdbBPlusTree::kPageOverhead);
  EXPECT_THROW(file->Insert(Filled(largest + 1, 'x')), ETdbTreeError);
  std::multiset<Bytes> model;
  for (uint8_t fill : {'m', 'c', 'x', 'a', 'q'}) {
    ASSERT_TRUE(file->Insert(Filled(largest, fill)));
    ASSERT_TRUE(file->Insert(Filled(7, fill)));
    model.insert(Filled(largest, fill));
    model.insert(Filled(7, fill));
  }
  ASSERT_NO_FATAL_FAILURE(ExpectMatchesModel(*file.Tree, model, {Filled(largest, 'b')}));
  for (const Bytes& item : model) ASSERT_TRUE(file->Delete(item));
  EXPECT_EQ(file->PageCount(), 1);

  auto storage = Client("toolarge.tdbi");
  storage->SetPageSize(2 * pageSize);
  storage->NewStorage();
  TTdbBPlusTree tree(*storage, 6, 6, BytesLess);
  // A page twice the maximum is refused when the tree is created, and the tree stays closed.
  EXPECT_THROW(tree.New(2 * pageSize, nullptr), EdwException);
  EXPECT_FALSE(tree.IsOpen());
}

TEST_F(BPlusTreeTest, AFullItemCountRefusesTheNextInsert) {
  Bytes bytes = BuildTree(512, {{AsBytes("a")}});
  // Writes the largest int32 directly into the item count at offset 24.
  PutI32(bytes, 24, std::numeric_limits<int32_t>::max());
  WriteFile("count.tdbi", bytes);
  TreeFile file = OpenTree("count.tdbi");
  try {
    file->Insert(AsBytes("b"));
    FAIL() << "the item count went past its largest value";
  } catch (const ETdbTreeError& error) {
    // The next insert throws with code 171, and neither the count nor the stored items change.
    EXPECT_EQ(error.Code(), 171);
  }
  EXPECT_EQ(file->ItemCount(), std::numeric_limits<int32_t>::max());
  Bytes buffer(8);
  EXPECT_EQ(file->Find(AsBytes("b"), buffer), kTdbTreeNone);
}

// --- an owner whose header spans several pages --------------------------------------------------

struct OwnerCase {
  int32_t HeaderPages;
  uint16_t Offset;
  friend void PrintTo(const OwnerCase& value, std::ostream* out) {
    *out << value.HeaderPages << "pages_offset" << value.Offset;
  }
};

class BPlusTreeOwnerHeader : public BPlusTreeTest, public testing::WithParamInterface<OwnerCase> {};

TEST_P(BPlusTreeOwnerHeader, TheOwnersPagesStayUntouched) {
  const int32_t headerPages = GetParam().HeaderPages;
  const uint16_t offset = GetParam().Offset;
  // The owner's header pages are 4096 bytes each and filled with a pattern, so any stray write
  // shows up.
  const size_t ownerBytes = static_cast<size_t>(headerPages) * 4096;
  const Bytes owner = PagePattern(ownerBytes, 29);
  WriteFile("table.tdb", owner);
  const auto expectOwnerIntact = [&](const Bytes& file) {
    ASSERT_GE(file.size(), ownerBytes);
    for (size_t at = 0; at < ownerBytes; ++at)
      if (at < offset || at >= offset + size_t{TTdbBPlusTree::kHeaderSize}) {
        ASSERT_EQ(file[at], owner[at]) << "byte " << at;
      }
  };

  TreeFile file = Attach("table.tdb", offset, headerPages, RecordIdLess);
  // Right after New, the page count equals the owner's header pages.
  file->New(4096, nullptr);
  EXPECT_EQ(file->PageCount(), headerPages);
  std::mt19937 random(static_cast<uint32_t>(headerPages));
  std::vector<int32_t> ids;
  for (int32_t id = 0; id < 900; ++id) ids.push_back(id);
  std::shuffle(ids.begin(), ids.end(), random);
  // 900 records of 20 to 219 bytes, inserted in shuffled order, build at least two levels.
  for (int32_t id : ids) ASSERT_TRUE(file->Insert(Record(id, 0, 20 + random() % 200)));
  EXPECT_GE(file->Height(), 2);
  expectOwnerIntact(Flushed(file, "table.tdb"));

  // The table file's own order: every record is found again by its id.
  Bytes buffer(256);
  for (int32_t id = 0; id < 900; id += 37) {
    ASSERT_EQ(file->Find(Record(id, 0, 8), buffer), kTdbTreeFound);
    EXPECT_EQ(RecordId(buffer), id);
    // With ids 0 to 899 each stored once, the record with a given id sits at position id + 1.
    EXPECT_EQ(file->CalcItemSequenceNo(Record(id, 0, 8)), id + 1);
  }
  std::shuffle(ids.begin(), ids.end(), random);
  for (size_t index = 0; index < ids.size(); ++index) {
    // Deletes in a new random order. Every 150 deletes, Check must count exactly what is left with
    // no pair out of order, since the ids are distinct.
    ASSERT_TRUE(file->Delete(Record(ids[index], 0, 8)));
    if (index % 150 == 0) {
      int64_t count = 0;
      int64_t wrong = 0;
      file->Check(count, wrong);
      ASSERT_EQ(count, static_cast<int64_t>(ids.size() - index - 1));
      ASSERT_EQ(wrong, 0);
    }
  }
  EXPECT_EQ(file->Height(), 0);
  EXPECT_EQ(file->PageCount(), headerPages);
  const Bytes emptied = Flushed(file, "table.tdb");
  expectOwnerIntact(emptied);
  EXPECT_EQ(static_cast<int64_t>(emptied.size()), FileLengthFor(headerPages, 4096));
  const Header header = ReadHeader(emptied, offset);
  EXPECT_EQ(header.PageCount, headerPages);
  EXPECT_EQ(header.PageSize, 4096);

  // Reopened with the same header pages it goes on; with fewer pages than it counts as
  // the owner's, a file is refused.
  file.Tree.reset();
  file.Storage->Close();
  TreeFile again = OpenTree("table.tdb", offset, headerPages, RecordIdLess);
  ASSERT_TRUE(again->Insert(Record(5, 0, 50)));
  again->Clear();
  EXPECT_EQ(again->PageCount(), headerPages);
  expectOwnerIntact(Flushed(again, "table.tdb"));
  again.Tree.reset();
  again.Storage->Close();
  // Opening with one more header page than the file was built with is refused as damage.
  TreeFile wider = Attach("table.tdb", offset, headerPages + 1, RecordIdLess);
  EXPECT_THROW(wider->Open(nullptr), ETdbTreeDamaged);
}

INSTANTIATE_TEST_SUITE_P(Owners, BPlusTreeOwnerHeader,
                         testing::Values(OwnerCase{3, 11},
                                         // The largest: 16 pages of owner header and the
                                         // tree header in the last 22 bytes of page 0.
                                         OwnerCase{16, 4096 - TTdbBPlusTree::kHeaderSize}));

TEST_F(BPlusTreeTest, AHeaderThatDoesNotFitPageZeroIsRefused) {
  auto storage = Client("offset.tdbi");
  storage->SetPageSize(4096);
  storage->NewStorage();
  // One byte past the largest offset would make the header cross the end of page 0, so New throws
  // and the tree stays closed. Zero header pages are refused at construction.
  TTdbBPlusTree tree(*storage, 6, 4096 - TTdbBPlusTree::kHeaderSize + 1, BytesLess);
  EXPECT_THROW(tree.New(4096, nullptr), EdwException);
  EXPECT_FALSE(tree.IsOpen());
  EXPECT_THROW(TTdbBPlusTree(*storage, 6, 6, BytesLess, 0), EdwException);
}

// --- damaged files -------------------------------------------------------------------------------

enum class Operation { Open, FindFirst, Find, Check, SequenceNo, Insert, Delete, FindLast };

struct DamageCase {
  const char* Name;
  std::function<void(Bytes&)> Damage;
  Operation FailsAt;
  friend void PrintTo(const DamageCase& value, std::ostream* out) { *out << value.Name; }
};

// Three leaves of 512 bytes (pages 1 to 3) under an inner root (page 4).
Bytes ValidDamageBase() {
  // Five 30-byte items per leaf, starting with a, h and p. Item i of a leaf ends at 8 + 30 * (i +
  // 1).
  std::vector<std::vector<Bytes>> leaves;
  for (uint8_t first : {'a', 'h', 'p'}) {
    leaves.emplace_back();
    for (uint8_t index = 0; index < 5; ++index) leaves.back().push_back(Filled(30, static_cast<uint8_t>(first + index)));
  }
  return BuildTree(512, leaves);
}

// Byte offset of a position inside a given 512-byte page of the damage base.
size_t PageAt(int32_t pageNo, size_t offset) { return static_cast<size_t>(pageNo) * 512 + offset; }

// 'i' falls in the second leaf, 'h' is that leaf's first item, and 'z' lies past every stored
// item.
void RunOperation(TTdbBPlusTree& tree, Operation operation) {
  Bytes buffer(512);
  int64_t count = 0;
  int64_t wrong = 0;
  switch (operation) {
    case Operation::Open: break;
    case Operation::FindFirst: tree.FindFirst(buffer); break;
    case Operation::FindLast: tree.FindLast(buffer); break;
    case Operation::Find: tree.Find(Filled(30, 'i'), buffer); break;
    case Operation::Check: tree.Check(count, wrong); break;
    case Operation::SequenceNo: tree.CalcItemSequenceNo(Filled(30, 'z')); break;
    case Operation::Insert: tree.Insert(Filled(30, 'i')); break;
    case Operation::Delete: tree.Delete(Filled(30, 'h')); break;
  }
}

class BPlusTreeDamage : public BPlusTreeTest, public testing::WithParamInterface<DamageCase> {};

// Running the operation on the intact file first shows that the exception comes from the damage
// alone.
TEST_P(BPlusTreeDamage, IsReportedAsDamageAndNeverReadOutOfBounds) {
  const DamageCase& param = GetParam();
  // The undamaged file passes the same operation.
  WriteFile("good.tdbi", ValidDamageBase());
  {
    TreeFile good = OpenTree("good.tdbi");
    RunOperation(*good.Tree, param.FailsAt);
  }
  Bytes bytes = ValidDamageBase();
  param.Damage(bytes);
  WriteFile("bad.tdbi", bytes);
  TreeFile file = Attach("bad.tdbi");
  if (param.FailsAt == Operation::Open) {
    EXPECT_THROW(file->Open(nullptr), ETdbTreeDamaged);
    EXPECT_FALSE(file->IsOpen());
    return;
  }
  file->Open(nullptr);
  EXPECT_THROW(RunOperation(*file.Tree, param.FailsAt), ETdbTreeDamaged);
}

// Header fields sit at 6 plus their offset (page size at 20, height at 10, root at 12, page count
// at 6, freed head at 16, item count at 24). In a leaf, byte 510 holds the count, and 508, 506,
// 504 and 500 hold the ends of items 1, 2, 3 and 5; 505 lies inside the directory that starts at
// 500. A count of 252 needs 506 directory bytes, leaving 6, less than the 8 link bytes. In root
// page 4, bytes 34 and 68 hold the two children, and an end of 6 leaves a 2-byte item, too short
// for a child.
INSTANTIATE_TEST_SUITE_P(
    Cases, BPlusTreeDamage,
    testing::Values(
        DamageCase{"PageSizeNotOfTheCache", [](Bytes& b) { PutI32(b, 20, 1000); }, Operation::Open},
        DamageCase{"PageSizeTooSmall", [](Bytes& b) { PutI32(b, 20, 128); }, Operation::Open},
        DamageCase{"PageSizeTooLarge", [](Bytes& b) { PutI32(b, 20, 1 << 20); }, Operation::Open},
        DamageCase{"Height31", [](Bytes& b) { PutU16(b, 10, 31); }, Operation::Open},
        DamageCase{"RootBeyondPageCount", [](Bytes& b) { PutI32(b, 12, 5); }, Operation::Open},
        DamageCase{"RootInHeaderPage", [](Bytes& b) { PutI32(b, 12, 0); }, Operation::Open},
        DamageCase{"PageCountBeyondFile", [](Bytes& b) { PutI32(b, 6, 100); }, Operation::Open},
        DamageCase{"PageCountZero", [](Bytes& b) { PutI32(b, 6, 0); }, Operation::Open},
        DamageCase{"FreedHeadBeyond", [](Bytes& b) { PutI32(b, 16, 9); }, Operation::Open},
        DamageCase{"ItemCountNegative", [](Bytes& b) { PutI32(b, 24, -4); }, Operation::Open},
        DamageCase{"LeafCountHuge", [](Bytes& b) { PutU16(b, PageAt(2, 510), 0xFFFF); }, Operation::Find},
        DamageCase{"LeafCountJustTooLarge", [](Bytes& b) { PutU16(b, PageAt(1, 510), 252); }, Operation::FindFirst},
        DamageCase{"SlotsOutOfOrder", [](Bytes& b) { PutU16(b, PageAt(2, 506), 20); }, Operation::Check},
        DamageCase{"SlotsOutOfOrderOnInsert", [](Bytes& b) { PutU16(b, PageAt(2, 506), 20); }, Operation::Insert},
        DamageCase{"SlotIntoTheDirectory", [](Bytes& b) { PutU16(b, PageAt(3, 500), 505); }, Operation::FindLast},
        DamageCase{"SlotBelowItemOffset", [](Bytes& b) { PutU16(b, PageAt(2, 508), 3); }, Operation::Find},
        DamageCase{"ChildBeyondPageCount", [](Bytes& b) { PutI32(b, PageAt(4, 4 + 30), 7); }, Operation::Find},
        DamageCase{"ChildInHeaderPage", [](Bytes& b) { PutI32(b, PageAt(4, 0), 0); }, Operation::FindFirst},
        DamageCase{"InnerItemWithoutChild", [](Bytes& b) { PutU16(b, PageAt(4, 508), 6); }, Operation::Find},
        DamageCase{"ChildListedTwice", [](Bytes& b) { PutI32(b, PageAt(4, 4 + 30 + 4 + 30), 2); }, Operation::Check},
        DamageCase{"CircularNextLinks", [](Bytes& b) { PutI32(b, PageAt(3, 4), 1); }, Operation::SequenceNo},
        DamageCase{"NextLinkBeyondPageCount", [](Bytes& b) { PutI32(b, PageAt(1, 4), 99); }, Operation::SequenceNo},
        DamageCase{"DeleteInLeafWithBadSlots", [](Bytes& b) { PutU16(b, PageAt(2, 504), 500); }, Operation::Delete}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.Name); });

// A writer checks a page's whole directory before a byte moves, wherever in it the
// damage lies: an end below its predecessor's at every slot of a 40-item leaf (the
// first below the item area), and a last end reaching into the directory. So does the
// first insert of a run.
TEST_F(BPlusTreeTest, AnInsertRefusesALeafDamagedAtAnySlot) {
  // 40 items of 30 bytes in one 4096-byte leaf; item i ends at 8 + 30 * (i + 1).
  constexpr int32_t kPageSize = 4096;
  constexpr int32_t kItems = 40;
  std::vector<Bytes> items;
  for (uint8_t index = 0; index < kItems; ++index) items.push_back(Filled(30, static_cast<uint8_t>('A' + index)));
  const Bytes valid = BuildTree(kPageSize, {items});
  const auto slotAt = [](int32_t index) { return static_cast<size_t>(kPageSize + kPageSize - 2 - 2 * (index + 1)); };
  std::vector<std::pair<std::string, Bytes>> damaged;
  for (int32_t index = 0; index < kItems; ++index) {
    Bytes bytes = valid;
    // Slot i's end is set one below the previous item's end (7 for the first, below the item
    // offset 8), so each position in turn breaks the ascending order.
    PutU16(bytes, slotAt(index), index == 0 ? 7 : 8 + 30 * index - 1);
    damaged.emplace_back("slot " + std::to_string(index), bytes);
  }
  Bytes intoDirectory = valid;
  // Sets the last end one byte into the directory, which starts at 4096 - 2 - 80 = 4014.
  PutU16(intoDirectory, slotAt(kItems - 1), kPageSize - 2 - 2 * kItems + 1);
  damaged.emplace_back("into the directory", intoDirectory);
  for (const auto& [name, bytes] : damaged) {
    for (const bool run : {false, true}) {
      SCOPED_TRACE(name + (run ? " in a run" : ""));
      WriteFile("damaged.tdbi", bytes);
      TreeFile file = OpenTree("damaged.tdbi");
      // A run checks each page once: the first insert still sees the damage.
      if (run) file->BeginRun();
      EXPECT_THROW(file->Insert(Filled(30, 'z')), ETdbTreeDamaged);
      if (run) file->EndRun();
    }
  }
  WriteFile("valid.tdbi", valid);
  TreeFile file = OpenTree("valid.tdbi");
  // The same insert succeeds on the undamaged file.
  EXPECT_TRUE(file->Insert(Filled(30, 'z')));
}

}  // namespace
}  // namespace lyravox
