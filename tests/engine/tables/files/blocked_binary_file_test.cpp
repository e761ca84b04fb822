/*
 * Tests of the block-chain layer shared by memo and blob files. Each block starts with a 4-byte
 * link to the next, and -1 ends a chain. Block 0 is the header, holding the next free block at
 * offset 0 and the last block in use at offset 4; freed chains form a free list. Damage edits the
 * raw bytes and reopens the file. The tests check that damage is found, marks the file damaged and
 * stops writes while sound values still read. Others cover free-list reuse, Check, read-only and
 * missing files, Undo and Empty.
 */
#include "tables/files/blocked_binary_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/tables/files/blocked_file_fixtures.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {
namespace {

// Memo values 1..3 (a 600-character text) and 4 ("sound"); blob values 1..3 (1500
// bytes in 512-byte blocks) and 4 (a few bytes).
constexpr int32_t kLong = 1;
constexpr int32_t kShort = 4;

// Change edits the raw bytes given the block size. ShortValueReads is false only for the two cases
// that overwrite the blob's stored block size, where the short value is not read back.
struct DamageCase {
  const char* Name;
  bool Blob;
  std::function<void(std::vector<uint8_t>& bytes, size_t blockSize)> Change;
  bool ShortValueReads = true;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.Name; }

// Overwrites the 4-byte link at the start of block number block.
void SetLink(std::vector<uint8_t>& bytes, size_t blockSize, size_t block, int32_t link) {
  PutInt32(bytes, blockSize * block, link);
}

class DamagedChainTest : public BlockedFileTest, public testing::WithParamInterface<DamageCase> {};

// With 252 content bytes per 256-byte memo block and 504/508 per 512-byte blob block, the long
// value fills blocks 1..3 and the short one block 4. Reading the damaged chain raises the file's
// damage code and sets Damaged. From then on, writes and frees raise it too.
TEST_P(DamagedChainTest, MarksTheFileDamagedAndNeverReadsPastIt) {
  const DamageCase& c = GetParam();
  std::unique_ptr<TTdbBlockedBinaryFile> file;
  std::string shortValue;
  if (c.Blob) {
    auto blob = NewBlob(512);
    ASSERT_EQ(blob->WriteString(0, AsText(PagePattern(1500))), kLong);
    ASSERT_EQ(blob->WriteString(0, "sound"), kShort);
    file = Damage(std::move(blob), [&](std::vector<uint8_t>& bytes) { c.Change(bytes, 512); });
  } else {
    auto memo = NewMemo();
    ASSERT_EQ(memo->WriteString(0, SampleText(600)), kLong);
    ASSERT_EQ(memo->WriteString(0, "sound"), kShort);
    file = Damage(std::move(memo), [&](std::vector<uint8_t>& bytes) { c.Change(bytes, 256); });
  }
  const int damage = c.Blob ? kTdbErrorBlobDamaged : kTdbErrorMemoDamaged;
  ASSERT_TRUE(file->IsOpen());
  EXPECT_EQ(ErrorOf([&] { file->ReadString(kLong); }), damage);
  EXPECT_TRUE(file->Damaged());
  EXPECT_EQ(ErrorOf([&] { file->ChainOf(kLong); }), damage);
  if (auto* memo = dynamic_cast<TTdbMemoFile*>(file.get())) {
    EXPECT_EQ(ErrorOf([&] { memo->CalcMemoLength(kLong); }), damage);
  }
  // What is sound still reads; nothing is written any more.
  if (c.ShortValueReads) {
    EXPECT_EQ(file->ReadString(kShort), "sound");
  }
  EXPECT_EQ(ErrorOf([&] { file->WriteString(0, "new"); }), damage);
  EXPECT_EQ(ErrorOf([&] { file->FreeChain(kLong); }), damage);
}

// Memo cases: a link to itself, a link back to the start, one beyond the file, one to the header,
// a last block with no zero ending the text, and a zero in block 1 so the text ends while its
// chain goes on. Blob cases: cycles, bad links, a size at offset 4 of block 1 that disagrees with
// the three-block chain (600 needs only two blocks, 5000 more), and a header block size of 8 or 0.
const DamageCase kDamageCases[] = {
    {"MemoCycle", false, [](auto& b, size_t bs) { SetLink(b, bs, 2, 2); }},
    {"MemoCycleBackToStart", false, [](auto& b, size_t bs) { SetLink(b, bs, 2, 1); }},
    {"MemoLinkOutOfRange", false, [](auto& b, size_t bs) { SetLink(b, bs, 2, 999); }},
    {"MemoLinkToHeader", false, [](auto& b, size_t bs) { SetLink(b, bs, 1, 0); }},
    {"MemoMissingTerminator", false,
     [](auto& b, size_t bs) { std::fill(b.begin() + 3 * bs + 4, b.begin() + 4 * bs, 'x'); }},
    {"MemoTextEndsBeforeItsChain", false, [](auto& b, size_t bs) { b[bs + 10] = 0; }},
    {"BlobCycle", true, [](auto& b, size_t bs) { SetLink(b, bs, 2, 1); }},
    {"BlobLinkOutOfRange", true, [](auto& b, size_t bs) { SetLink(b, bs, 1, -7); }},
    {"BlobSizeLargerThanChain", true, [](auto& b, size_t bs) { PutInt32(b, bs + 4, 5000); }},
    {"BlobSizeSmallerThanChain", true, [](auto& b, size_t bs) { PutInt32(b, bs + 4, 600); }},
    {"BlobSizeNegative", true, [](auto& b, size_t bs) { PutInt32(b, bs + 4, -1); }},
    {"BlobSizeHuge", true, [](auto& b, size_t bs) { PutInt32(b, bs + 4, 0x7FFFFFFF); }},
    {"BlobBlockSize8", true, [](auto& b, size_t) { PutInt32(b, 8, 8); }, false},
    {"BlobBlockSize0", true, [](auto& b, size_t) { PutInt32(b, 8, 0); }, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, DamagedChainTest, testing::ValuesIn(kDamageCases),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.Name); });

// The high bits set on block 1's link are ignored. It still leads to block 2, the text reads
// whole, and the file is not marked damaged.
TEST_F(BlockedFileTest, OnlyTheLowBitsOfALinkCount) {
  auto memo = NewMemo();
  const std::string text = SampleText(600);
  ASSERT_EQ(memo->WriteString(0, text), 1);
  memo = Damage(std::move(memo), [](std::vector<uint8_t>& bytes) { PutInt32(bytes, 256, 2 | 0x30000000); });
  EXPECT_EQ(memo->ReadString(1), text);
  EXPECT_FALSE(memo->Damaged());
}

// At version 4 the stored size ends the value: shrinking it to 600 reads back the first 600 bytes.
// At the fixture's version 6, the same edit counts as damage.
TEST_F(BlockedFileTest, OlderLevelsEndABlobByItsSize) {
  auto blob = NewBlob(512);
  blob->SetVersion(4);
  ASSERT_EQ(blob->WriteString(0, AsText(PagePattern(1500))), 1);
  blob = Damage(std::move(blob), [](std::vector<uint8_t>& bytes) { PutInt32(bytes, 512 + 4, 600); });
  EXPECT_EQ(blob->ReadString(1), AsText(PagePattern(600)));
  EXPECT_FALSE(blob->Damaged());
}

// Each bad next-block or last-block field opens the file damaged, and writes then raise. The value
// is read only while the last block still covers it. Check and CreateBlockList stay within the
// file, which at 8192 bytes holds 32 blocks of 256.
TEST_F(BlockedFileTest, ADamagedHeaderOpensTheFileDamaged) {
  const std::vector<std::pair<const char*, std::function<void(std::vector<uint8_t>&)>>> cases = {
      {"next block beyond the blocks in use", [](auto& b) { PutInt32(b, 0, 50); }},
      {"next block is the header", [](auto& b) { PutInt32(b, 0, 0); }},
      {"negative last block", [](auto& b) { PutInt32(b, 4, -3); }},
      {"last block beyond the file", [](auto& b) { PutInt32(b, 4, 100000); }},
      {"last block at the top of the range", [](auto& b) { PutInt32(b, 4, 0x7FFFFFFF); }},
  };
  for (const auto& [name, change] : cases) {
    auto memo = NewMemo();
    const int32_t ref = memo->WriteString(0, "text");
    memo = Damage(std::move(memo), change);
    EXPECT_TRUE(memo->Damaged()) << name;
    EXPECT_EQ(ErrorOf([&] { memo->WriteString(0, "more"); }), kTdbErrorMemoDamaged) << name;
    if (memo->LastBlock() >= ref) {
      EXPECT_EQ(memo->ReadString(ref), "text") << name;
    }
    std::vector<TTdbBlockIssue> issues;
    memo->Check(issues);  // walks only the blocks the file holds
    EXPECT_LE(memo->CreateBlockList().size(), 8192u / 256) << name;
    memo->Close();
  }
}

// Each freed chain goes to the front of the free list. Freeing a and then c gives 6, 1, 2, 3, then
// 7, the first never-used block. A 2000-byte value (504 + 3 × 508 ≥ 2000) takes those four blocks
// in order, so the last block stays 6, and the next value starts at 7.
TEST_F(BlockedFileTest, FreedChainsAreReusedWholeBeforeTheFileGrows) {
  auto blob = NewBlob(512);
  const int32_t a = blob->WriteString(0, AsText(PagePattern(1500, 1)));  // 1..3
  const int32_t b = blob->WriteString(0, AsText(PagePattern(900, 2)));   // 4..5
  const int32_t c = blob->WriteString(0, AsText(PagePattern(100, 3)));   // 6
  EXPECT_EQ(blob->LastBlock(), 6);
  blob->FreeChain(a);
  blob->FreeChain(c);
  // The list: 6, then 1, 2, 3, then the first never-used block.
  std::vector<TTdbBlockInfo> list = blob->CreateBlockList();
  EXPECT_EQ(blob->NextBlock(), 6);
  EXPECT_EQ(list[6].NextBlock, 1);
  EXPECT_EQ(list[3].NextBlock, 7);
  std::vector<TTdbBlockIssue> issues;
  EXPECT_EQ(blob->Check(issues), 0);

  blob = Reopen(std::move(blob));
  const int32_t d = blob->WriteString(0, AsText(PagePattern(2000, 4)));  // four blocks
  EXPECT_EQ(blob->ChainOf(d), (std::vector<int32_t>{6, 1, 2, 3}));
  EXPECT_EQ(blob->LastBlock(), 6);
  const int32_t e = blob->WriteString(0, AsText(PagePattern(600, 5)));
  EXPECT_EQ(blob->ChainOf(e), (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(blob->ReadString(b), AsText(PagePattern(900, 2)));
  EXPECT_EQ(blob->ReadString(d), AsText(PagePattern(2000, 4)));
  EXPECT_EQ(blob->Check(issues), 0);
}

TEST_F(BlockedFileTest, ALastBlockIsZeroBehindItsContent) {
  // The blocks before it filled the same bytes of the block a value is written through.
  auto memo = NewMemo(nullptr, "T.tdbm");
  // At 252 content bytes per block, the text fills blocks 1 and 2 and leaves "abc" and its ending
  // zero in block 3. The blob data leaves two bytes in its block 3.
  const std::string text = std::string(252, 'x') + std::string(252, 'y') + "abc";  // blocks 1..3
  ASSERT_EQ(memo->WriteString(0, text), 1);
  auto blob = NewBlob(512, nullptr, "T.tdbb");
  const std::vector<uint8_t> data = PagePattern(504 + 508 + 2, 9);  // blocks 1..3
  ASSERT_EQ(blob->WriteString(0, AsText(data)), 1);
  memo->Flush();
  blob->Flush();

  const std::vector<uint8_t> memoBytes = FileBytes("T.tdbm");
  // Expected last block: link -1, the remaining content, then zeros up to the block's end.
  std::vector<uint8_t> expected(256, 0);
  PutInt32(expected, 0, -1);
  std::copy_n("abc", 3, expected.begin() + 4);
  EXPECT_EQ(std::vector<uint8_t>(memoBytes.begin() + 3 * 256, memoBytes.begin() + 4 * 256), expected);

  const std::vector<uint8_t> blobBytes = FileBytes("T.tdbb");
  expected.assign(512, 0);
  PutInt32(expected, 0, -1);
  std::copy(data.end() - 2, data.end(), expected.begin() + 4);
  EXPECT_EQ(std::vector<uint8_t>(blobBytes.begin() + 3 * 512, blobBytes.begin() + 4 * 512), expected);
}

// Block 3, the end of the freed chain, is made to link back into block 1, past the first
// never-used block, or to the header. Opening does not notice this. The 1000-character write needs
// four blocks and walks the free list past block 3, where it raises damage before any block is
// given out twice. The unrelated value still reads, and Undo returns to the header on disk before
// closing.
TEST_F(BlockedFileTest, ADamagedFreeListIsFoundBeforeABlockIsHandedOutTwice) {
  const std::vector<std::pair<const char*, int32_t>> cases = {
      {"link back into the value being written", 1},
      {"link beyond the first never-used block", 40},
      {"link to the header", 0},
  };
  for (const auto& [name, linkTo] : cases) {
    const int32_t link = linkTo;  // a copy the lambda below can capture
    auto memo = NewMemo();
    const int32_t a = memo->WriteString(0, SampleText(600));  // 1..3
    const int32_t b = memo->WriteString(0, "kept");           // 4
    memo->FreeChain(a);
    memo = Damage(std::move(memo), [&](std::vector<uint8_t>& bytes) { PutInt32(bytes, 3 * 256, link); });
    EXPECT_FALSE(memo->Damaged()) << name;
    EXPECT_EQ(ErrorOf([&] { memo->WriteString(0, SampleText(1000)); }), kTdbErrorMemoDamaged) << name;
    EXPECT_TRUE(memo->Damaged()) << name;
    EXPECT_EQ(memo->ReadString(b), "kept") << name;
    memo->Undo();
    memo->Close();
  }
}

// Check answers the damage code negated and adds each problem as a block number with its kind. The
// expected entry names the block a broken link leads to, or, for a link out of range, the block
// that holds it.
TEST_F(BlockedFileTest, CheckFindsSharedBlocksAndChainsIntoTheFreeList) {
  struct CheckCase {
    const char* Name;
    int32_t LinkFrom;
    int32_t LinkTo;
    TTdbBlockIssue Expected;
  };
  // Values: 1..3, 4, 5..6 (then 4 is freed).
  const std::vector<CheckCase> cases = {
      {"a block in two chains", 5, 2, {2, TTdbBlockIssueKind::SharedBlock}},
      {"a chain into the free list", 5, 4, {4, TTdbBlockIssueKind::RunsIntoFreeList}},
      {"a chain out of range", 5, 77, {5, TTdbBlockIssueKind::LinkOutOfRange}},
      {"a chain into itself", 2, 1, {1, TTdbBlockIssueKind::Cycle}},
      {"a free list into itself", 4, 4, {4, TTdbBlockIssueKind::FreeListBroken}},
  };
  for (const CheckCase& c : cases) {
    auto memo = NewMemo();
    memo->WriteString(0, SampleText(600));
    const int32_t freed = memo->WriteString(0, "freed");
    memo->WriteString(0, SampleText(300));
    memo->FreeChain(freed);
    std::vector<TTdbBlockIssue> issues;
    ASSERT_EQ(memo->Check(issues), 0) << c.Name;
    memo = Damage(std::move(memo), [&](std::vector<uint8_t>& bytes) { PutInt32(bytes, 256 * c.LinkFrom, c.LinkTo); });
    EXPECT_EQ(memo->Check(issues), -kTdbErrorMemoDamaged) << c.Name;
    EXPECT_NE(std::find(issues.begin(), issues.end(), c.Expected), issues.end()) << c.Name;
    EXPECT_TRUE(memo->Damaged()) << c.Name;
    memo->Close();
  }
}

TEST_F(BlockedFileTest, ReadOnlyFilesRefuseWrites) {
  auto memo = NewMemo();
  const int32_t ref = memo->WriteString(0, "text");
  memo = Reopen(std::move(memo), true);
  EXPECT_EQ(memo->ReadString(ref), "text");
  EXPECT_EQ(ErrorOf([&] { memo->WriteString(ref, "other"); }), kTdbErrorNoWriteAccess);
  EXPECT_EQ(ErrorOf([&] { memo->Empty(); }), kTdbErrorNoWriteAccess);
}

// Open answers -2 for a missing file instead of raising. Reads and writes on the unopened file
// then raise the file read and file write codes.
TEST_F(BlockedFileTest, MissingFilesAnswerMinusTwo) {
  TTdbBlobFile blob(Client("missing.tdbb"));
  EXPECT_EQ(blob.Open(false, false), -2);
  EXPECT_FALSE(blob.IsOpen());
  EXPECT_EQ(ErrorOf([&] { blob.ReadString(1); }), kTdbErrorFileRead);
  EXPECT_EQ(ErrorOf([&] { blob.WriteString(0, "x"); }), kTdbErrorFileWrite);
}

// Undo rereads the header as last flushed, so the 800-character value in blocks 2..5 is gone: last
// block 1, next block 2. Empty leaves no values, so the next write starts at block 1. The file
// reopens at 8192 bytes.
TEST_F(BlockedFileTest, UndoReturnsToTheHeaderOnDiskAndEmptyToNoValues) {
  auto memo = NewMemo();
  const int32_t kept = memo->WriteString(0, "kept");
  memo->Flush();
  memo->WriteString(0, SampleText(800));
  EXPECT_EQ(memo->LastBlock(), 5);
  memo->Undo();
  EXPECT_EQ(memo->LastBlock(), 1);
  EXPECT_EQ(memo->NextBlock(), 2);
  EXPECT_EQ(memo->ReadString(kept), "kept");

  memo->Empty();
  EXPECT_EQ(memo->LastBlock(), 0);
  EXPECT_EQ(memo->NextBlock(), 1);
  EXPECT_EQ(memo->WriteString(0, "again"), 1);
  memo = Reopen(std::move(memo));
  EXPECT_EQ(memo->ReadString(1), "again");
  EXPECT_EQ(memo->FileSize(), 8192);
}

// A link from block 1 to itself is a cycle. The message names the table by the file name without
// its extension.
TEST_F(BlockedFileTest, ErrorsNameTheTable) {
  auto blob = NewBlob(512, nullptr, "T_Szerzo.tdbb");
  blob->WriteString(0, AsText(PagePattern(1500)));
  blob = Damage(std::move(blob), [](std::vector<uint8_t>& bytes) { PutInt32(bytes, 512, 1); });
  try {
    blob->ReadString(1);
    FAIL() << "a cycle was read";
  } catch (const ETdbEngine& error) {
    EXPECT_EQ(error.Message(), u"Blob storage of table \"T_Szerzo\" is damaged. Try to repair the table");
  }
}

}  // namespace
}  // namespace lyravox
