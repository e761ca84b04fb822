/*
 * Tests of TTdbBlobFile, which stores each value as a chain of fixed-size blocks behind a header
 * block, optionally under a cipher. The parameterised tests run once plain and once with Blowfish.
 * They write values, reopen the file through a new object and read them back.
 */
#include "tables/files/blob_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "storage/crypto/dcp_encryption.h"
#include "storage/crypto/fast_encryption.h"
#include "engine/tables/files/blocked_file_fixtures.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {
namespace {

class BlobFileTest : public BlockedFileTest, public testing::WithParamInterface<bool> {
protected:
  std::unique_ptr<TTdbEncryption> Cipher() const {
    if (!GetParam()) return nullptr;
    return std::make_unique<TTdbBlowfishEncryption>(u"blob key");
  }
};

struct BlobCase {
  const char* Name;
  size_t Size;
  size_t Blocks;  // with 512-byte blocks: 504 content bytes in the first, 508 in the others
};

TEST_P(BlobFileTest, ValuesReadBackAfterReopening) {
  // A first block holds 504 bytes and each later block 508. So 505 bytes spill one byte into a
  // second block, and 10000 bytes take 1 + (9496 + 507) / 508 = 1 + 19 = 20 blocks.
  const std::vector<BlobCase> cases = {
      {"small", 5, 1},
      {"fills the first block", 504, 1},
      {"one byte more", 505, 2},
      {"about 10 KB", 10000, 1 + (10000 - 504 + 507) / 508},
  };
  const auto cipher = Cipher();
  auto blob = NewBlob(512, cipher.get());
  std::vector<int32_t> refs;
  for (size_t i = 0; i < cases.size(); ++i) {
    refs.push_back(blob->WriteString(0, AsText(PagePattern(cases[i].Size, static_cast<uint8_t>(i + 3)))));
    EXPECT_EQ(blob->ChainOf(refs.back()).size(), cases[i].Blocks) << cases[i].Name;
  }
  blob = Reopen(std::move(blob));
  EXPECT_EQ(blob->BlockSize(), 512);
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::vector<uint8_t> expected = PagePattern(cases[i].Size, static_cast<uint8_t>(i + 3));
    EXPECT_EQ(blob->ReadString(refs[i]), AsText(expected)) << cases[i].Name;
    EXPECT_EQ(blob->CalcBlobLength(refs[i]), static_cast<int32_t>(cases[i].Size)) << cases[i].Name;
    // The type is the first two content bytes, read low byte first.
    EXPECT_EQ(blob->ReadBlobType(refs[i]), expected[0] | expected[1] << 8) << cases[i].Name;
  }
  std::vector<TTdbBlockIssue> issues;
  EXPECT_EQ(blob->Check(issues), 0);

  const std::string raw = AsText(FileBytes("T.tdbb"));
  // Seed 6 is the fourth case's content (i = 3). Its first 64 bytes appear in the raw file only
  // when no cipher is set.
  EXPECT_EQ(raw.find(AsText(PagePattern(64, 6))) == std::string::npos, GetParam());
}

TEST_P(BlobFileTest, Utf16MemoContentIsItsCodeUnits) {
  const auto cipher = Cipher();
  auto blob = NewBlob(1024, cipher.get());
  // The text mixes characters beyond one byte with a surrogate pair. Its length counts UTF-16 code
  // units at two bytes each, and the first unit, 0x0150, is stored low byte first.
  const std::u16string text = u"\u0150rz\u00F6tt sz\u00F3 \U0001F600 " + std::u16string(900, u'\u0171');
  const int32_t ref = blob->WriteWideString(0, text);
  blob = Reopen(std::move(blob));
  EXPECT_EQ(blob->ReadWideString(ref), text);
  EXPECT_EQ(blob->CalcBlobLength(ref), static_cast<int32_t>(text.size() * 2));
  const std::string bytes = blob->ReadString(ref);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x50);
  EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0x01);
}

INSTANTIATE_TEST_SUITE_P(Plain, BlobFileTest, testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Enciphered, BlobFileTest, testing::Values(true));

// A one-byte value is too short to hold a type, so it reads as 0. Writing no bytes over a
// reference frees its chain and answers 0, and its block becomes the next free one. Reference 0
// reads as no value in every form.
TEST_F(BlockedFileTest, EmptyBlobsAreNoValue) {
  auto blob = NewBlob();
  const int32_t ref = blob->WriteString(0, "x");
  EXPECT_EQ(blob->ReadBlobType(ref), 0);  // shorter than a type
  EXPECT_EQ(blob->WriteData(ref, {}), 0);
  EXPECT_EQ(blob->NextBlock(), ref);
  EXPECT_EQ(blob->ReadString(0), "");
  EXPECT_EQ(blob->CalcBlobLength(0), 0);
  EXPECT_EQ(blob->ReadBlobType(0), 0);
  EXPECT_EQ(blob->ReadWideString(0), u"");
}

// The block size is stored at byte 8 of the header and read from there on open, so the reopened
// file needs no SetBlockSize.
TEST_F(BlockedFileTest, BlobBlockSizeComesFromTheFile) {
  auto blob = NewBlob(2048);
  const int32_t ref = blob->WriteString(0, AsText(PagePattern(5000)));
  blob->Flush();
  blob->Close();
  blob.reset();
  const std::vector<uint8_t> bytes = FileBytes("T.tdbb");
  EXPECT_EQ(GetInt32(bytes, 8), 2048);

  auto reopened = OpenFile<TTdbBlobFile>(u"T.tdbb");
  EXPECT_EQ(reopened->BlockSize(), 2048);
  EXPECT_EQ(reopened->ReadString(ref), AsText(PagePattern(5000)));
}

// Each listed size, negative ones included, raises kTdbErrorInvalidParameter. A size of 0 selects
// kDefaultBlockSize, and 16 is kept as given.
TEST_F(BlockedFileTest, BlockSizesThatCannotBeStoredAreRefused) {
  auto blob = std::make_unique<TTdbBlobFile>(Client("X.tdbb"));
  for (const int32_t size : {8, 15, 300, 1000, 65536 + 8192, -512})
    EXPECT_EQ(ErrorOf([&] { blob->SetBlockSize(size); }), kTdbErrorInvalidParameter) << size;
  blob->SetBlockSize(0);
  EXPECT_EQ(blob->BlockSize(), TTdbBlobFile::kDefaultBlockSize);
  blob->SetBlockSize(16);
  EXPECT_EQ(blob->BlockSize(), 16);
  // The smallest block still holds a value across many blocks.
  blob->NewFile();
  const int32_t ref = blob->WriteString(0, AsText(PagePattern(300)));
  EXPECT_EQ(blob->ReadString(ref), AsText(PagePattern(300)));
}

}  // namespace
}  // namespace lyravox
