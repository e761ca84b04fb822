/*
 * Tests a stream that works on files through the operating-system file system. It covers opening
 * with Reset and Rewrite, positioned writes, reads and tests, cutting, closing and erasing,
 * optional block encryption, and counted whole-file locking with retries. Each test builds the
 * stream on the fixture's TdwOSFileSystem, which is rooted in a scratch directory, and then checks
 * the bytes on disk through that directory. ByteZeroIsFree probes for locks from a second
 * file-system object that has its own handle. The last test passes in a wait callback, so the lock
 * retry loop runs without sleeping and the delays it asks for can be checked.
 */
#include "storage/files/file_system_tdb_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/scratch_directory.h"
#include "platform/text/utf16.h"
#include "storage/files/os_file_system.h"

namespace lyravox {
namespace {

std::u16string U(const std::string& utf8) { return Utf8ToUtf16(utf8); }

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Flips every bit: enough to tell enciphered bytes from plain ones.
class InvertingEncryption : public TTdbEncryption {
public:
  // The same routine serves both directions because inverting twice restores the bytes: 'A' (0x41)
  // is stored as 0xBE and 'B' (0x42) as 0xBD.
  void EncryptBlock(uint8_t* data, size_t size) override { Invert(data, size); }
  void DecryptBlock(uint8_t* data, size_t size) override { Invert(data, size); }

private:
  static void Invert(uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(~data[i]);
  }
};

class TdwFileSystemTdbStreamTest : public ::testing::Test {
protected:
  // Whether another handle of the file could take byte 0 right now.
  bool ByteZeroIsFree() {
    // Opens the file afresh through a second file-system object on the same directory, so the lock
    // attempt comes from a handle the stream does not own. An answer of 1 means the lock was
    // granted, and closing the probe handle at once drops that probe lock again.
    TdwOSFileSystem other(U(Dir.Path()));
    const TdwHandle handle = other.OpenFile(u"file", 0x42);
    const bool free = other.LockFile(handle, 0, 1, true) == 1;
    other.CloseFile(handle);
    return free;
  }

  ScratchDirectory Dir;
  TdwOSFileSystem FileSystem{U(Dir.Path())};
};

TEST_F(TdwFileSystemTdbStreamTest, WritesReadsCutsAndErases) {
  TdwFileSystemTdbStream stream(FileSystem);
  // Reset on a file not yet created fails with -1, sets Error to 1 and leaves Size at -1. Rewrite
  // into a directory that does not exist fails with -3.
  EXPECT_EQ(stream.Reset(u"file", 0x42), -1) << "missing";
  EXPECT_EQ(stream.Error(), 1);
  EXPECT_EQ(stream.Size(), -1);
  EXPECT_EQ(stream.Rewrite(u"no-dir/file", 0x42, 0), -3);

  ASSERT_EQ(stream.Rewrite(u"file", 0x42, 0), 0);
  // Writing "record" at offset 4 of a new file and "head" at offset 0 gives 4 + 6 = 10 bytes.
  // Cut(4) then keeps only "head".
  EXPECT_EQ(stream.WriteNBytes(4, Bytes("record"), false), 0);
  EXPECT_EQ(stream.TestNBytes(0, Bytes("head")), 0);
  EXPECT_EQ(stream.Size(), 10);
  std::vector<uint8_t> data(6);
  EXPECT_EQ(stream.ReadNBytes(4, data, false), 0);
  EXPECT_EQ(data, Bytes("record"));
  EXPECT_EQ(stream.Cut(4), 0);
  EXPECT_EQ(stream.Size(), 4);
  EXPECT_EQ(stream.Close(), 0);
  EXPECT_EQ(Dir.Read("file"), "head");

  EXPECT_EQ(stream.Erase(), 0);
  EXPECT_FALSE(Dir.Exists("file"));
  // The file is already gone, so a second Erase answers -3.
  EXPECT_EQ(stream.Erase(), -3);
}

TEST_F(TdwFileSystemTdbStreamTest, EnciphersThroughACopyAndDeciphersInPlace) {
  InvertingEncryption encryption;
  TdwFileSystemTdbStream stream(FileSystem);
  stream.SetEncryption(&encryption);
  ASSERT_EQ(stream.Rewrite(u"file", 0x42, 0), 0);
  const std::vector<uint8_t> plain = Bytes("AB");
  // With true, the stream enciphers a copy, so `plain` stays readable for the next write. Only
  // bytes 0 and 1 on disk are inverted; bytes 2 to 5 are stored as given.
  EXPECT_EQ(stream.WriteNBytes(0, plain, true), 0);
  EXPECT_EQ(plain, Bytes("AB")) << "the caller's record stays plain";
  EXPECT_EQ(stream.WriteNBytes(2, plain, false), 0);
  EXPECT_EQ(stream.TestNBytes(4, plain), 0) << "never enciphered";
  stream.Close();
  EXPECT_EQ(Dir.Read("file"), std::string("\xBE\xBD" "ABAB"));

  // Reopened read-only with 0x40. Reading with true deciphers the buffer in place; reading with
  // false returns the stored, inverted bytes.
  ASSERT_EQ(stream.Reset(u"file", 0x40), 0);
  std::vector<uint8_t> data(2);
  EXPECT_EQ(stream.ReadNBytes(0, data, true), 0);
  EXPECT_EQ(data, Bytes("AB"));
  EXPECT_EQ(stream.ReadNBytes(0, data, false), 0);
  EXPECT_EQ(data, (std::vector<uint8_t>{0xBE, 0xBD}));
}

TEST_F(TdwFileSystemTdbStreamTest, AShortReadClosesAHandleWithoutLocksAndReopensLater) {
  Dir.Write("file", "abc");
  TdwFileSystemTdbStream stream(FileSystem);
  ASSERT_EQ(stream.Reset(u"file", 0x42), 0);
  // The error left over from before shows that the handle is closed because the file holds only 3
  // of the 4 bytes asked for, not because of whatever error was last recorded.
  FileSystem.SetLastError(kTdwErrorLockViolation);  // left over; not this read's cause
  std::vector<uint8_t> data(4);
  // A short read answers -2 and, while no locks are held, closes the handle. The following read
  // reopens the file by itself.
  EXPECT_EQ(stream.ReadNBytes(0, data, false), -2);
  EXPECT_EQ(stream.Handle(), kTdwInvalidHandle);

  std::vector<uint8_t> three(3);
  EXPECT_EQ(stream.ReadNBytes(0, three, false), 0) << "the next read opens the file again";
  EXPECT_EQ(three, Bytes("abc"));
}

TEST_F(TdwFileSystemTdbStreamTest, AFailedTransferKeepsAHandleThatHoldsLocks) {
  const struct {
    const char* What;
    bool WholeFileLock;
    bool Write;
  } cases[] = {
      {"short read under Lock", true, false},
      {"short read under LockRange", false, false},
      {"failed write under Lock", true, true},
      {"failed write under LockRange", false, true},
  };
  // Each case writes "abc" afresh and locks through one of the two lock calls. It then makes a
  // transfer that must fail: reading 4 bytes from a 3-byte file, or writing through a read-only
  // handle.
  for (const auto& c : cases) {
    Dir.Write("file", "abc");
    TdwFileSystemTdbStream stream(FileSystem);
    // Read-only, so that a write fails.
    ASSERT_EQ(stream.Reset(u"file", 0x40), 0) << c.What;
    if (c.WholeFileLock) {
      ASSERT_EQ(stream.Lock(), 1) << c.What;
    } else {
      ASSERT_TRUE(stream.LockRange(0, 1, false)) << c.What;
    }
    const TdwHandle handle = stream.Handle();
    std::vector<uint8_t> data(4);
    if (c.Write) {
      EXPECT_EQ(stream.WriteNBytes(0, data, false), -3) << c.What;
    } else {
      EXPECT_EQ(stream.ReadNBytes(0, data, false), -2) << c.What;
    }
    // While a lock is held, the failed transfer keeps the same handle, so the lock is not lost.
    // Only Close releases it.
    EXPECT_EQ(stream.Handle(), handle) << c.What;
    EXPECT_FALSE(ByteZeroIsFree()) << c.What << ": the lock survived";

    stream.Close();
    EXPECT_TRUE(ByteZeroIsFree()) << c.What;
  }
}

TEST_F(TdwFileSystemTdbStreamTest, LockCountsAndReleasesAtZero) {
  Dir.Write("file", "");
  TdwFileSystemTdbStream stream(FileSystem);
  ASSERT_EQ(stream.Reset(u"file", 0x42), 0);
  // Locks nest: two Lock calls need two Unlock calls, and byte 0 stays locked until the count is
  // back at 0. Unlock at a count of 0 still answers 0.
  EXPECT_EQ(stream.Unlock(), 0) << "nothing to release";
  EXPECT_EQ(stream.Lock(), 1);
  EXPECT_EQ(stream.Lock(), 1);
  EXPECT_EQ(stream.LockCount(), 2);
  EXPECT_EQ(stream.Unlock(), 0);
  EXPECT_FALSE(ByteZeroIsFree());
  EXPECT_EQ(stream.Unlock(), 0);
  EXPECT_TRUE(ByteZeroIsFree());
  EXPECT_EQ(stream.LockCount(), 0);
}

TEST_F(TdwFileSystemTdbStreamTest, LockGivesUpAfterAThousandTries) {
  Dir.Write("file", "");
  // A separate handle holds byte 0, so every try of the stream's Lock is refused.
  const TdwHandle holder = FileSystem.OpenFile(u"file", 0x42);
  ASSERT_EQ(FileSystem.LockFile(holder, 0, 1, true), 1);

  std::vector<uint32_t> waits;
  // The callback records each requested wait instead of sleeping, so 1000 tries finish at once.
  TdwFileSystemTdbStream stream(FileSystem, [&](uint32_t ms) { waits.push_back(ms); });
  ASSERT_EQ(stream.Reset(u"file", 0x42), 0);
  EXPECT_EQ(stream.Lock(), -9);
  EXPECT_EQ(stream.Error(), 9);
  // No wait follows the last refused try, which is why there are 999 waits and not 1000.
  EXPECT_EQ(waits.size(), 999u) << "a wait between every two of 1000 tries";
  for (const uint32_t ms : waits) {
    ASSERT_GE(ms, 100u);
    ASSERT_LE(ms, 199u);
  }
  // Among 999 draws from 100 to 199, an equal minimum and maximum would mean every wait had the
  // same length.
  EXPECT_NE(*std::min_element(waits.begin(), waits.end()),
            *std::max_element(waits.begin(), waits.end()))
      << "the waits are random";
  EXPECT_EQ(stream.LockCount(), 0) << "a refused lock is not counted";

  FileSystem.CloseFile(holder);
  waits.clear();
  // Once the holder's handle is closed, the first try succeeds and no wait is recorded.
  EXPECT_EQ(stream.Lock(), 1);
  EXPECT_TRUE(waits.empty());
  EXPECT_FALSE(ByteZeroIsFree()) << "the lock is really held now";
}

}  // namespace
}  // namespace lyravox
