/*
 * Checks the memo file, which keeps each text as a chain of 256-byte blocks, with the text
 * starting four bytes into each block, 252 bytes per block, and a terminating 0 stored after it.
 * The tests write texts, reopen them through the BlockedFileTest fixture and compare the results.
 * They inspect raw bytes for the line-break and terminator rules, and check that forbidden bytes
 * are refused. They also cover block reuse on rewrite and on emptying, and copying between
 * differently ciphered files.
 */
#include "tables/files/memo_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "storage/crypto/dcp_encryption.h"
#include "storage/crypto/fast_encryption.h"
#include "engine/tables/files/blocked_file_fixtures.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {
namespace {

enum class Cipher { None, Fast, Rijndael };

// Cipher::None yields a null pointer, which NewMemo takes as a plain file.
std::unique_ptr<TTdbEncryption> MakeCipher(Cipher cipher) {
  switch (cipher) {
    case Cipher::Fast:
      return std::make_unique<TTdbFastEncryption>(0x1234ABCDu);
    case Cipher::Rijndael:
      return std::make_unique<TTdbRijndaelEncryption>(u"memo key");
    case Cipher::None:
      break;
  }
  return nullptr;
}

class MemoFileTest : public BlockedFileTest, public testing::WithParamInterface<Cipher> {};

struct MemoCase {
  const char* Name;
  std::string Text;
  size_t Blocks;
};

TEST_P(MemoFileTest, TextsReadBackAfterReopening) {
  const std::string kb = SampleText(3000) + "\r\n" + SampleText(2000, 'q') + "\r\n";
  // Each block holds 252 bytes, so 251 characters plus the 0 fit one block while 252 need a
  // second. The long text loses one byte per CRLF stored as a CR and gains the 0, and the + 251
  // rounds up to whole blocks.
  const std::vector<MemoCase> cases = {
      {"short", "Hello", 1},
      {"one block less one", SampleText(251), 1},
      {"exactly one block of text", SampleText(252), 2},  // the 0 takes a block of its own
      {"several KB with line breaks", kb, (kb.size() - 2 + 1 + 251) / 252},
  };
  const auto cipher = MakeCipher(GetParam());
  auto memo = NewMemo(cipher.get());
  std::vector<int32_t> refs;
  for (const MemoCase& c : cases) {
    // Passing 0 as the old reference writes a new chain and returns its first block.
    refs.push_back(memo->WriteString(0, c.Text));
    EXPECT_EQ(memo->ChainOf(refs.back()).size(), c.Blocks) << c.Name;
  }
  memo = Reopen(std::move(memo));
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(memo->ReadString(refs[i]), cases[i].Text) << cases[i].Name;
    // CalcMemoLength counts the text as it reads back, with CRLF pairs restored.
    EXPECT_EQ(memo->CalcMemoLength(refs[i]), static_cast<int32_t>(cases[i].Text.size())) << cases[i].Name;
  }
  std::vector<TTdbBlockIssue> issues;
  EXPECT_EQ(memo->Check(issues), 0);
  EXPECT_TRUE(issues.empty());

  // An enciphered file shows none of the text.
  const std::string raw = AsText(FileBytes("T.tdbm"));
  // A 40-character run of the sample text appears in the raw file only when no cipher is used.
  EXPECT_EQ(raw.find(SampleText(40)) == std::string::npos, GetParam() != Cipher::None);
}

INSTANTIATE_TEST_SUITE_P(Ciphers, MemoFileTest, testing::Values(Cipher::None, Cipher::Fast, Cipher::Rijndael),
                         [](const testing::TestParamInfo<Cipher>& info) {
                           return std::string(info.param == Cipher::None   ? "Plain"
                                              : info.param == Cipher::Fast ? "Fast"
                                                                           : "Rijndael");
                         });

TEST_F(BlockedFileTest, NewMemoFileIsOneHeaderBlock) {
  auto memo = NewMemo();
  memo->Flush();
  const std::vector<uint8_t> bytes = FileBytes("T.tdbm");
  ASSERT_GE(bytes.size(), 12u);
  // Offset 8 holds the block size, which stays fixed at 256.
  EXPECT_EQ(GetInt32(bytes, 0), 1);
  EXPECT_EQ(GetInt32(bytes, 4), 0);
  EXPECT_EQ(GetInt32(bytes, 8), 256);
  EXPECT_EQ(memo->BlockSize(), 256);
  EXPECT_TRUE(memo->FixedBlockSize());
}

TEST_F(BlockedFileTest, LineBreaksAreStoredAsOneCarriageReturn) {
  auto memo = NewMemo();
  const int32_t ref = memo->WriteString(0, "a\r\nb\nc\rd");
  memo = Reopen(std::move(memo));
  const std::vector<uint8_t> bytes = FileBytes("T.tdbm");
  // The text of block ref starts four bytes in. Each CRLF, lone LF and lone CR became one CR,
  // followed by the 0.
  const std::string stored(bytes.begin() + 256 * ref + 4, bytes.begin() + 256 * ref + 4 + 8);
  EXPECT_EQ(stored, std::string("a\rb\rc\rd\0", 8));

  EXPECT_EQ(memo->ReadString(ref), "a\r\nb\r\nc\r\nd");
  // With the flag set, each line break reads as a space, and -1 reads the whole text.
  EXPECT_EQ(memo->ReadMemo(ref, -1, true), "a b c d");
  // Reading restores each CR as CRLF, so seven stored characters read as ten.
  EXPECT_EQ(memo->CalcMemoLength(ref), 10);
  // The limit counts characters of the restored text, so 4 ends right after b.
  EXPECT_EQ(memo->ReadMemo(ref, 4, false), "a\r\nb");
  EXPECT_EQ(memo->ReadMemo(ref, 0, false), "");
  // Reference 0 means no memo, which reads as empty with length 0.
  EXPECT_EQ(memo->ReadString(0), "");
  EXPECT_EQ(memo->CalcMemoLength(0), 0);
}

TEST_F(BlockedFileTest, StoredLineFeedAndCtrlZReadAsTheFormatSays) {
  auto memo = NewMemo();
  const int32_t ref = memo->WriteString(0, "line-one-two-three");
  memo = Damage(std::move(memo), [&](std::vector<uint8_t>& bytes) {
    // Offset 4 overwrites the dash after line, and offset 8 overwrites the dash after one.
    bytes[256 * ref + 4 + 4] = '\n';  // another program's line feed
    bytes[256 * ref + 4 + 8] = 26;    // and its end of text
  });
  // A stored LF reads as a space and byte 26 ends the text, and neither marks the file damaged.
  EXPECT_EQ(memo->ReadString(ref), "line one");
  EXPECT_EQ(memo->CalcMemoLength(ref), 8);
  EXPECT_FALSE(memo->Damaged());
}

TEST_F(BlockedFileTest, TerminatorBytesInATextAreRefusedAndNothingChanges) {
  auto memo = NewMemo();
  const int32_t ref = memo->WriteString(0, "kept");
  const int32_t lastBlock = memo->LastBlock();
  for (const std::string& text : {std::string("cut\0here", 8), std::string("cut\x1Ahere")}) {
    // Both bytes are refused before anything is written: the old text stays and no block is added.
    EXPECT_EQ(ErrorOf([&] { memo->WriteString(ref, text); }), kTdbErrorCharacterNotAllowed);
    EXPECT_EQ(memo->ReadString(ref), "kept");
    EXPECT_EQ(memo->LastBlock(), lastBlock);
  }
  try {
    memo->WriteString(0, std::string(1, '\0'));
    FAIL() << "a text with a byte 0 was written";
  } catch (const ETdbEngine& error) {
    EXPECT_EQ(error.Message(), u"The character \"chr(0)\" is not allowed here");
  }
}

TEST_F(BlockedFileTest, RewritingAMemoReusesItsBlocksAndAnEmptyTextFreesThem) {
  auto memo = NewMemo();
  // 700 characters plus the 0 need three blocks of 252 bytes.
  const int32_t first = memo->WriteString(0, SampleText(700));  // blocks 1..3
  const int32_t other = memo->WriteString(0, "other");         // block 4
  const std::vector<int32_t> oldChain = memo->ChainOf(first);
  // 600 characters plus the 0 also fit in three blocks, so the rewrite reuses the same chain and
  // the file does not grow past block 4.
  const int32_t rewritten = memo->WriteString(first, SampleText(600, 'x'));
  EXPECT_EQ(memo->ChainOf(rewritten), oldChain);
  EXPECT_EQ(memo->LastBlock(), 4);

  // An empty text frees the chain and returns 0; its first block becomes the next free block, and
  // that survives reopening.
  EXPECT_EQ(memo->WriteString(rewritten, ""), 0);
  EXPECT_EQ(memo->NextBlock(), rewritten);
  EXPECT_EQ(memo->ReadString(other), "other");
  memo = Reopen(std::move(memo));
  EXPECT_EQ(memo->NextBlock(), rewritten);
  std::vector<TTdbBlockIssue> issues;
  EXPECT_EQ(memo->Check(issues), 0);
}

TEST_F(BlockedFileTest, CopyFromTakesAValueAcrossCiphers) {
  TTdbFastEncryption cipher(77);
  auto source = NewMemo(&cipher, "S.tdbm");
  auto target = NewMemo(nullptr, "D.tdbm");
  const std::string text = SampleText(400) + "\r\n" + SampleText(10);
  const int32_t ref = source->WriteString(0, text);
  // The text is read through the source's cipher and written plain into the target, and reference
  // 0 copies to 0.
  const int32_t copy = target->CopyFrom(*source, ref);
  EXPECT_EQ(target->ReadString(copy), text);
  EXPECT_EQ(target->CopyFrom(*source, 0), 0);
}

}  // namespace
}  // namespace lyravox
