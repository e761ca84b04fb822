/*
 * Tests an index file built on a page-cache fixture. The tests cover the byte layout of page zero,
 * the tree kind and counter position for each level, counting, ordered navigation checked against
 * a std::set model, refusal of damaged files, definition and page-size limits, bulk-insert
 * progress, the errors an index gives when it is not open, and the name and kind helpers. Each
 * index is made in a fixed order: SetIndexDefinition, then NewStorage, then Add_Index, Flush and
 * Close. A later Reopen followed by Open reads the file back. Errors reach the test both as a
 * negated return value and as the positive code recorded in FErrors.
 */
#include "storage/index/index_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

#include "engine/storage/cache/page_cache_fixtures.h"
#include "engine/storage/index/index_test_items.h"
#include "storage/index/btree.h"
#include "storage/index/tree_errors.h"

namespace lyravox {
namespace {

// A level-6 index on a nullable VARCHAR(150) column: the shape of an index on NEV.
TTdbIndexDefinition StringIndex() {
  // Page zero stores Size 156 as "largest item". The one level's 152 is stored as the key size and
  // its last field as the type code.
  TTdbIndexDefinition def;
  def.Levels.push_back({1, false, 152, 1});
  def.Size = 156;
  def.VariableSize = true;
  return def;
}

// A level-6 index whose single key is 4 bytes: a tagged B-tree.
TTdbIndexDefinition IntegerIndex() {
  // With its 4-byte key and Size 8, this definition gives a tagged B-tree at level 6. Tests feed
  // it items padded to 8 bytes.
  TTdbIndexDefinition def;
  def.Levels.push_back({2, true, 4, 16});
  def.Size = 8;
  return def;
}

// The PageCacheTest base supplies Client, FileBytes and WriteFile, which tie each index to a named
// file in the fixture's cache.
class IndexFileTest : public PageCacheTest {
protected:
  // An index file object on `fileName`, closed, reporting its errors into FErrors.
  std::unique_ptr<TTdbIndexFile> Reopen(const std::string& fileName, uint16_t level) {
    // Only constructs and configures the object. The caller decides between Open on an existing
    // file and SetIndexDefinition plus NewStorage for a new one.
    auto index = std::make_unique<TTdbIndexFile>(level, Client(fileName));
    index->SetName(u"tmp001");
    index->SetCompareFunction(IndexItemOrder());
    // Records the code and returns its negation. So a refused Open yields -28 from the call and
    // {28} in FErrors.
    index->SetOnError([this](int16_t code, std::span<const TdbFormatArg>) {
      FErrors.push_back(code);
      return static_cast<int16_t>(-code);
    });
    return index;
  }

  std::unique_ptr<TTdbIndexFile> MakeIndex(const std::string& fileName, uint16_t level,
                                           const TTdbIndexDefinition& def) {
    auto index = Reopen(fileName, level);
    // EXPECT rather than ASSERT, because an ASSERT cannot return a value from this helper.
    EXPECT_EQ(index->SetIndexDefinition(def), 0);
    return index;
  }

  std::vector<int16_t> FErrors;
};

TEST_F(IndexFileTest, PageZeroOfAStringIndexIsByteExact) {
  auto index = MakeIndex("T_Szerzo!tmp001.tdbi", 6, StringIndex());
  // With no capacity requested, this definition gets an 8192-byte page.
  const int32_t pageSize = index->CalcPageSizeForCapacity(0);
  EXPECT_EQ(pageSize, 8192);
  ASSERT_EQ(index->NewStorage(pageSize), 0);
  // Flush and Close both run before the bytes are read, so page zero is on disk in full.
  ASSERT_EQ(index->Flush(), 0);
  ASSERT_EQ(index->Close(), 0);
  const std::vector<uint8_t> file = FileBytes("T_Szerzo!tmp001.tdbi");
  // One page only, matching the page count of 1 in the header.
  ASSERT_EQ(file.size(), 8192u);
  const std::vector<uint8_t> golden{
      0xC9, 0x78, 0x66, 0xA6,  // B+ tree tag
      0x06, 0x00,              // table level 6
      0x01, 0x00, 0x00, 0x00,  // page count 1
      0x00, 0x00,              // height 0
      0x00, 0x00, 0x00, 0x00,  // root 0
      0x00, 0x00, 0x00, 0x00,  // freed-page head
      0x00, 0x20, 0x00, 0x00,  // page size 8192
      0x00, 0x00, 0x00, 0x00,  // the tree's item count
      0x00, 0x00, 0x00, 0x00,  // at 28: the index file's item counter
      0x00, 0x00, 0x00,        // unused, not computed, not unique
      0x01, 0x00,              // one level
      0x01, 0x00, 0x98, 0x00, 0x01,  // column 1 ascending, key size 152, type code 1
      0x9C, 0x00,              // largest item 156
  };
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + golden.size()), golden);
  // Everything past the described header must be zero, up to the end of the page.
  EXPECT_TRUE(std::all_of(file.begin() + golden.size(), file.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(IndexFileTest, TreeKindAndDefinitionAreaFollowTheLevel) {
  // Each case gives the tag expected in the first four bytes and the offset of the stored item
  // counter. Both depend on the level and the definition.
  const struct {
    uint16_t level;
    TTdbIndexDefinition def;
    uint32_t tag;       // 0: untagged
    uint32_t counterAt;
  } cases[] = {
      {6, StringIndex(), kTdbBPlusTreeTag, 28},
      {6, IntegerIndex(), kTdbBTreeTag, 30},
      {5, [] { auto d = StringIndex(); return d; }(), kTdbBTreeTag, 30},  // B+ trees only at 6
      {3, IntegerIndex(), 0, 14 + 51},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case writes its own file, so no case reopens another case's data.
    const std::string name = "case" + std::to_string(n++) + ".tdbi";
    auto index = MakeIndex(name, c.level, c.def);
    ASSERT_EQ(index->NewStorage(index->CalcPageSizeForCapacity(0)), 0) << name;
    for (uint32_t i = 0; i < 50; ++i) {
      // Key strings repeat every 7 items, but the leading number i keeps all 50 items distinct, so
      // both tree kinds reach 50.
      ASSERT_EQ(index->Add_Index(IndexItem(i, "key" + std::to_string(i % 7), index->IndSize())), 0);
    }
    const int32_t count = index->ItemCount();
    ASSERT_EQ(index->Close(), 0);
    const std::vector<uint8_t> file = FileBytes(name);
    uint32_t tag = 0;
    std::memcpy(&tag, file.data(), 4);
    // For an untagged file, the test only requires that the first four bytes match neither tree
    // tag.
    EXPECT_EQ(c.tag == 0 ? tag != kTdbBTreeTag && tag != kTdbBPlusTreeTag : tag == c.tag, true)
        << name;
    int32_t stored = 0;
    // Reads the counter in host byte order, which is little-endian, as the golden header shows.
    std::memcpy(&stored, file.data() + c.counterAt, 4);
    EXPECT_EQ(stored, count) << name;
    EXPECT_EQ(count, 50) << name;

    // Reopened, the definition reads back as written.
    auto reopened = Reopen(name, c.level);
    ASSERT_EQ(reopened->Open(), 0) << name;
    // Only levels above 3 keep their level list in the file; a level-3 index reads back with no
    // levels.
    EXPECT_EQ(reopened->IndexDef().Levels, c.level > 3 ? c.def.Levels : std::vector<TTdbIndexLevel>{});
    EXPECT_EQ(reopened->IndSize(), c.def.Size);
    EXPECT_EQ(reopened->ItemCount(), 50);
  }
}

// The counter follows real changes only: an ignored duplicate (B-tree) and the delete
// of an absent item leave it alone.
TEST_F(IndexFileTest, CounterCountsOnlyRealChanges) {
  for (const bool bplus : {false, true}) {
    const std::string name = bplus ? "bplus.tdbi" : "btree.tdbi";
    auto index = MakeIndex(name, 6, bplus ? StringIndex() : IntegerIndex());
    ASSERT_EQ(index->NewStorage(index->CalcPageSizeForCapacity(0)), 0);
    // The B+ tree gets the item at its natural size (0 passed as size), while the B-tree item is
    // padded to IndSize.
    const std::vector<uint8_t> item = IndexItem(7, "abc", bplus ? 0 : index->IndSize());
    ASSERT_EQ(index->Add_Index(item), 0);
    // The second add of an identical item still returns 0. The B-tree ignores it, and the B+ tree
    // stores a second copy.
    ASSERT_EQ(index->Add_Index(item), 0);
    EXPECT_EQ(index->ItemCount(), bplus ? 2 : 1) << name;  // a B+ tree keeps duplicates
    // Deleting an item that is absent returns 0 and changes nothing.
    ASSERT_EQ(index->Loesche_Index(IndexItem(8, "zzz", bplus ? 0 : index->IndSize())), 0);
    EXPECT_EQ(index->ItemCount(), bplus ? 2 : 1) << name;
    // One delete removes one copy, so the B+ tree still holds one.
    ASSERT_EQ(index->Loesche_Index(item), 0);
    EXPECT_EQ(index->ItemCount(), bplus ? 1 : 0) << name;
    ASSERT_EQ(index->Clear_Index(), 0);
    EXPECT_EQ(index->ItemCount(), 0);
  }
}

TEST_F(IndexFileTest, NavigationThroughTheFile) {
  auto index = MakeIndex("nav.tdbi", 6, StringIndex());
  ASSERT_EQ(index->NewStorage(8192), 0);
  // The model orders items with the same IndexItemLess the test uses for equality. The flag
  // IndexItemLess sets through its last argument is ignored here.
  std::set<std::vector<uint8_t>, bool (*)(const std::vector<uint8_t>&, const std::vector<uint8_t>&)>
      model([](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        bool equal = false;
        return IndexItemLess(a, b, nullptr, equal);
      });
  for (uint32_t i = 0; i < 3000; ++i) {
    // String length is 1 + i*7919 % 140, which always falls between 1 and 140, and the letter
    // cycles with i. For example, i = 1 gives 7919 % 140 = 79, so the string is 80 'b's.
    const std::vector<uint8_t> item = IndexItem(i, std::string(1 + i * 7919 % 140, 'a' + i % 26));
    ASSERT_EQ(index->Add_Index(item), 0);
    model.insert(item);
  }
  ASSERT_EQ(index->Flush(), 0);
  // The key buffer is sized IndSize, so it can hold the largest item the navigation calls write
  // into it.
  std::vector<uint8_t> key(index->IndSize());
  ASSERT_EQ(index->Erster_Index(key), 0);
  for (auto it = model.begin(); it != model.end(); ++it) {
    bool equal = false;
    // Neither item ordering before the other means the file's current item equals the model's
    // item.
    ASSERT_FALSE(IndexItemLess(key, *it, nullptr, equal) || IndexItemLess(*it, key, nullptr, equal));
    // Naechster_Index returns 1 when stepping past the last item and 0 while items remain.
    ASSERT_EQ(index->Naechster_Index(key), std::next(it) == model.end() ? 1 : 0);
  }
  ASSERT_EQ(index->Letzter_Index(key), 0);
  for (auto it = model.rbegin(); it != model.rend(); ++it) {
    // The backward walk checks only the return codes: 0 for each step, and 1 when stepping before
    // the first item.
    ASSERT_EQ(index->Vorheriger_Index(key), std::next(it) == model.rend() ? 1 : 0);
  }
  std::vector<uint8_t> probe = IndexItem(0, "m");
  // The probe is padded to IndSize, because Suche_Index writes the found item back into it.
  probe.resize(index->IndSize());
  ASSERT_EQ(index->Suche_Index(probe), 0);
  bool equal = false;
  const auto lower = model.lower_bound(IndexItem(0, "m"));
  // The search lands on the first item not ordered before "m", the same item as the model's
  // lower_bound.
  EXPECT_FALSE(IndexItemLess(probe, *lower, nullptr, equal) || IndexItemLess(*lower, probe, nullptr, equal));
  int64_t items = 0;
  int64_t wrong = 0;
  ASSERT_EQ(index->Check(items, wrong), 0);
  EXPECT_EQ(items, 3000);
  EXPECT_EQ(wrong, 0);
}

TEST_F(IndexFileTest, MissingTruncatedAndDamagedFilesAreRefused) {
  auto missing = Reopen("absent.tdbi", 6);
  // A missing file gives -37 and marks the index lost.
  EXPECT_EQ(missing->Open(), -37);
  EXPECT_TRUE(missing->IsLost());

  // A well-made file, then cut short, then with a damaged header.
  {
    auto index = MakeIndex("good.tdbi", 6, IntegerIndex());
    ASSERT_EQ(index->NewStorage(4096), 0);
    // 2000 padded items on 4096-byte pages fill more than three pages, so the node case below can
    // damage the page at 2 * 4096.
    for (uint32_t i = 0; i < 2000; ++i) ASSERT_EQ(index->Add_Index(IndexItem(i, "k", 8)), 0);
    ASSERT_EQ(index->Close(), 0);
  }
  std::vector<uint8_t> good = FileBytes("good.tdbi");
  ASSERT_GT(good.size(), 3 * 4096u);
  // Damage in the header or definition is refused at Open (28, index lost); damage in
  // a node shows while walking (91). Never a crash.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool opens;
  } damaged[] = {
      {"short.tdbi", std::vector<uint8_t>(good.begin(), good.begin() + 2 * 4096), false},
      {"tiny.tdbi", std::vector<uint8_t>(good.begin(), good.begin() + 100), false},
      {"level.tdbi", [&] { auto b = good; b[4] = 9; return b; }(), false},
      {"pagesize.tdbi", [&] { auto b = good; b[6] = 0x10; b[7] = 0; return b; }(), false},
      {"height.tdbi", [&] { auto b = good; b[14] = 31; return b; }(), false},
      {"levels.tdbi", [&] { auto b = good; b[37] = 0xFF; b[38] = 0x7F; return b; }(), false},
      {"node.tdbi", [&] { auto b = good; b[2 * 4096 + 4] = 0xFF; b[2 * 4096 + 5] = 0x7F; return b; }(),
       true},
  };
  for (const auto& d : damaged) {
    WriteFile(d.name, d.bytes);
    FErrors.clear();
    auto index = Reopen(d.name, 6);
    const int16_t result = index->Open();
    if (!d.opens) {
      // A refused file gives -28, marks the index lost, and reports exactly one error, 28.
      EXPECT_EQ(result, -28) << d.name;
      EXPECT_TRUE(index->IsLost()) << d.name;
      EXPECT_EQ(FErrors, std::vector<int16_t>{28}) << d.name;
      continue;
    }
    ASSERT_EQ(result, 0) << d.name;
    std::vector<uint8_t> key(index->IndSize());
    int16_t step = index->Erster_Index(key);
    // The walk is bounded at 5000 steps and stops at the first non-zero result, so damaged links
    // cannot loop forever.
    for (int i = 0; i < 5000 && step == 0; ++i) step = index->Naechster_Index(key);
    // The walk must end in the error -91, not in the normal end-of-index result 1.
    EXPECT_EQ(step, -91) << d.name;
    EXPECT_EQ(FErrors.back(), 91) << d.name;
  }
}

TEST_F(IndexFileTest, DefinitionLimitsAndBulkInsertProgress) {
  TTdbIndexDefinition wide = IntegerIndex();
  wide.Levels.resize(11);
  auto low = std::make_unique<TTdbIndexFile>(3, Client("low.ind"));
  EXPECT_EQ(low->SetIndexDefinition(wide), -61);
  wide.Levels.resize(257);
  EXPECT_EQ(low->SetIndexDefinition(wide), -61);

  // A B+ tree's pages stop at 64 KiB, whatever the capacity asks for.
  auto big = MakeIndex("big.tdbi", 6, StringIndex());
  // The B+ tree index caps its page size at 65536, even though the raw tree calculation for the
  // same level, item size and capacity returns more.
  EXPECT_EQ(big->CalcPageSizeForCapacity(int64_t{1} << 40), 65536);
  EXPECT_EQ(big->NewStorage(big->CalcPageSizeForCapacity(int64_t{1} << 40)), 0);
  EXPECT_GT(TTdbBTree::CalcPageSizeFor(6, 156, int64_t{1} << 40), 65536);

  auto index = MakeIndex("bulk.tdbi", 6, IntegerIndex());
  ASSERT_EQ(index->NewStorage(4096), 0);
  uint32_t next = 0;
  std::vector<std::pair<int64_t, int64_t>> progress;
  // BulkInsert takes the expected count, a pull callback that fills the next item and returns
  // false when done, and a progress callback that receives (done, count).
  ASSERT_EQ(index->BulkInsert(
                2500,
                [&](std::vector<uint8_t>& item) {
                  if (next == 2500) return false;
                  item = IndexItem(next++, "b", 8);
                  return true;
                },
                [&](int64_t done, int64_t count) { progress.emplace_back(done, count); }),
            0);
  EXPECT_EQ(index->ItemCount(), 2500);
  // Progress is reported at the start, after every 1000 items, and once at completion: 0, 1000,
  // 2000, 2500.
  const std::vector<std::pair<int64_t, int64_t>> expected{{0, 2500}, {1000, 2500}, {2000, 2500},
                                                          {2500, 2500}};
  EXPECT_EQ(progress, expected);
}

// An index that is not open (never opened, closed, or lost at Open because its file is
// missing or unreadable) answers every call with an error through OnError: 90 where the
// call would write, 91 where it would read. Never a crash.
TEST_F(IndexFileTest, IndexesThatAreNotOpenAnswerEveryCallWithAnError) {
  // 100 bytes that are not a valid header, so Open refuses them with -28.
  WriteFile("garbage.tdbi", std::vector<uint8_t>(100, 0x5A));
  const struct {
    const char* name;
    // Every factory returns an index that is not open: never opened, closed after use, or lost at
    // Open.
    std::function<std::unique_ptr<TTdbIndexFile>()> make;
  } states[] = {
      {"never opened", [&] { return MakeIndex("fresh.tdbi", 6, IntegerIndex()); }},
      {"closed",
       [&] {
         auto index = MakeIndex("closed.tdbi", 6, StringIndex());
         EXPECT_EQ(index->NewStorage(8192), 0);
         EXPECT_EQ(index->Add_Index(IndexItem(1, "a")), 0);
         EXPECT_EQ(index->Close(), 0);
         return index;
       }},
      {"lost: missing",
       [&] {
         auto index = Reopen("absent.tdbi", 6);
         EXPECT_EQ(index->Open(), -37);
         return index;
       }},
      {"lost: unreadable",
       [&] {
         auto index = Reopen("garbage.tdbi", 6);
         EXPECT_EQ(index->Open(), -28);
         return index;
       }},
  };
  const std::vector<uint8_t> item = IndexItem(1, "a", 8);
  std::vector<uint8_t> key(8);
  int64_t items = 0;
  int64_t wrong = 0;
  // Counts items the pull callback supplied. It must stay 0, because BulkInsert on a closed index
  // never pulls.
  int taken = 0;  // items BulkInsert asked for
  const struct {
    const char* name;
    int16_t code;
    std::function<int64_t(TTdbIndexFile&)> call;
  } calls[] = {
      {"Add_Index", 90, [&](TTdbIndexFile& f) { return f.Add_Index(item); }},
      {"Loesche_Index", 90, [&](TTdbIndexFile& f) { return f.Loesche_Index(item); }},
      {"Clear_Index", 90, [&](TTdbIndexFile& f) { return f.Clear_Index(); }},
      {"BulkInsert", 90,
       [&](TTdbIndexFile& f) {
         bool given = false;
         return f.BulkInsert(1, [&](std::vector<uint8_t>& next) {
           // std::exchange lets the callback supply the item on its first call and return false on
           // every later call.
           if (std::exchange(given, true)) return false;
           ++taken;
           next = item;
           return true;
         });
       }},
      {"Flush", 90, [&](TTdbIndexFile& f) { return f.Flush(); }},
      {"CalcItemSequenceNo", 91, [&](TTdbIndexFile& f) { return f.CalcItemSequenceNo(item); }},
      {"Check", 91, [&](TTdbIndexFile& f) { return f.Check(items, wrong); }},
      {"Erster_Index", 91, [&](TTdbIndexFile& f) { return f.Erster_Index(key); }},
      {"Letzter_Index", 91, [&](TTdbIndexFile& f) { return f.Letzter_Index(key); }},
      {"Naechster_Index", 91, [&](TTdbIndexFile& f) { return f.Naechster_Index(key); }},
      {"Vorheriger_Index", 91, [&](TTdbIndexFile& f) { return f.Vorheriger_Index(key); }},
      {"Suche_Index", 91, [&](TTdbIndexFile& f) { return f.Suche_Index(key); }},
  };
  for (const auto& state : states) {
    const std::unique_ptr<TTdbIndexFile> index = state.make();
    ASSERT_FALSE(index->IsOpen()) << state.name;
    for (const auto& call : calls) {
      FErrors.clear();
      // The return value is the negated code and FErrors holds that code alone, as set up by the
      // fixture's error callback.
      EXPECT_EQ(call.call(*index), -call.code) << state.name << ": " << call.name;
      EXPECT_EQ(FErrors, std::vector<int16_t>{call.code}) << state.name << ": " << call.name;
    }
    // ItemCount is 0 even for the "closed" index that held one item.
    EXPECT_EQ(index->ItemCount(), 0) << state.name;
    // Undo, Update and Close are also called on the index that is not open, and Close still
    // returns 0.
    index->Undo();
    index->Update();
    EXPECT_EQ(index->Close(), 0) << state.name;
  }
  EXPECT_EQ(taken, 0) << "BulkInsert takes no item for an index that is not open";
}

TEST(IndexFileNames, NamesAndKindsFollowTheLevel) {
  // Level 6 names are table!index.tdbi and level 5 names use the same pattern with .ind. Level 3
  // drops the table name. For the ~Temp table, level 2 uses the .$$i extension. At level 1 a name
  // with an extension is used as given.
  EXPECT_EQ(IndexFileName(u"T_Szerzo", u"tmp001", 6), u"T_Szerzo!tmp001.tdbi");
  EXPECT_EQ(IndexFileName(u"Cust", u"ByName", 5), u"Cust!ByName.ind");
  EXPECT_EQ(IndexFileName(u"Cust", u"ByName", 3), u"ByName.ind");
  EXPECT_EQ(IndexFileName(u"~Temp", u"ByName", 2), u"ByName.$$i");
  EXPECT_EQ(IndexFileName(u"Cust", u"ByName.idx", 1), u"ByName.idx");
  // Temporary names are tmp plus three digits at level 6, and the data file name plus .$ and two
  // digits at level 3.
  EXPECT_EQ(TemporaryIndexName(u"dir/Cust.dat", 7, 6), u"tmp007");
  EXPECT_EQ(TemporaryIndexName(u"dir/Cust.dat", 7, 3), u"Cust.dat.$07");
  const struct {
    std::u16string_view name;
    uint16_t level;
    TTdbIndexKind kind;
  } kinds[] = {
      {u"ByName", 6, TTdbIndexKind::tikUser},      {u"x.ind", 6, TTdbIndexKind::tikUser},
      {u"SYS_ID", 6, TTdbIndexKind::tikAdl},       {u"sys_Inr", 5, TTdbIndexKind::tikAdl},
      {u"sys_In3", 6, TTdbIndexKind::tikAdl},      {u"sys_In0", 6, TTdbIndexKind::tikConstraint},
      {u"sys_Pk", 4, TTdbIndexKind::tikConstraint}, {u"tmp001", 6, TTdbIndexKind::tikTemporary},
      {u"TMP001", 6, TTdbIndexKind::tikUser},      {u"a", 2, TTdbIndexKind::tikUser},
      {u"a.$$i", 2, TTdbIndexKind::tikUser},       {u"a.$07", 2, TTdbIndexKind::tikTemporary},
      {u"a.inr", 3, TTdbIndexKind::tikAdl},        {u"a.in4", 1, TTdbIndexKind::tikAdl},
      {u"a.in0", 1, TTdbIndexKind::tikUnknown},    {u"a.xyz", 1, TTdbIndexKind::tikUnknown},
  };
  for (const auto& k : kinds) {
    EXPECT_EQ(IndexKindOf(k.name, k.level), k.kind) << std::string(k.name.begin(), k.name.end());
  }
  // The comparison ignores case and a .tdbi extension, but not other extensions such as .dat.
  EXPECT_TRUE(IsSameIndexName(u"ByName", u"byname.TDBI"));
  EXPECT_FALSE(IsSameIndexName(u"ByName", u"byname.dat"));
}

}  // namespace
}  // namespace lyravox
