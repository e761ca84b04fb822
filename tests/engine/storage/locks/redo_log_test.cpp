/*
 * Tests the table's redo log: an eight-byte header followed by entries that TTdbRedoLog appends
 * going forward and reads back from the end, one action with its blob entries per ReadPriorAction.
 * Entry and Header build raw logs by hand, standing for files written earlier or torn by a crash,
 * so the tests can check which tails Open refuses. TearingFileSystem fails one write halfway
 * through, to show that a failed append is taken back. InvertingEncryption makes enciphered bytes
 * easy to spot in the file. The fixture is built anew for each test, with its own scratch
 * directory.
 */
#include "storage/locks/redo_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/platform/scratch_directory.h"
#include "platform/text/utf16.h"
#include "storage/files/file_system_errors.h"
#include "storage/files/os_file_system.h"

namespace lyravox {
namespace {

using enum TTdbTableActionKind;

constexpr uint32_t kRecordSize = 6;
constexpr const char* kLogName = "T_Szerzo.tdbr";

// A record image of kRecordSize bytes, all set to fill; the log refuses images of any other size.
std::vector<uint8_t> Image(uint8_t fill) { return std::vector<uint8_t>(kRecordSize, fill); }

// Raw entries for hand-made logs.
void Put32(std::string& bytes, uint32_t value) {
  // Little-endian: 0x0000000B becomes the bytes 0B 00 00 00.
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((value >> shift) & 0xFF);
}
// An entry is a kind byte, a 32-bit number, the payload, then a trailing 32-bit length of 5 plus
// the payload, which lets a backward read step from an entry's end to its start; an insert with no
// payload is 9 bytes, and an update with a six-byte image is 15.
std::string Entry(uint8_t kind, int32_t number, const std::string& payload) {
  std::string bytes(1, static_cast<char>(kind));
  Put32(bytes, static_cast<uint32_t>(number));
  bytes += payload;
  Put32(bytes, static_cast<uint32_t>(5 + payload.size()));
  return bytes;
}
// Eight bytes: the tag that Open checks, then a zero word; this is why Position is 8 right after
// NewFile.
std::string Header() {
  std::string bytes;
  Put32(bytes, 0xE0D0C0B0);
  Put32(bytes, 0);
  return bytes;
}

// Fails a write once armed, after putting half of it into the file: a torn append.
class TearingFileSystem : public TdwOSFileSystem {
public:
  using TdwOSFileSystem::TdwOSFileSystem;
  // Only the first half of data reaches the file, so a torn tail is really there; it then reports
  // disk full and -1. Armed is cleared first, so only one write is torn.
  int64_t FileWrite(TdwHandle handle, int64_t pos, std::span<const uint8_t> data) override {
    if (!Armed) return TdwOSFileSystem::FileWrite(handle, pos, data);
    Armed = false;
    TdwOSFileSystem::FileWrite(handle, pos, data.first(data.size() / 2));
    SetLastError(kTdwErrorDiskFull);
    return -1;
  }
  bool Armed = false;
};

// Bitwise NOT both ways: 0x0F is stored as 0xF0, and applying it twice gives the original back.
class InvertingEncryption : public TTdbEncryption {
public:
  void EncryptBlock(uint8_t* data, size_t size) override { Invert(data, size); }
  void DecryptBlock(uint8_t* data, size_t size) override { Invert(data, size); }

private:
  static void Invert(uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(~data[i]);
  }
};

class RedoLogTest : public testing::Test {
protected:
  // A fresh log for T_Szerzo.tdbt, whose file the tests read as kLogName; NewFile writes the
  // header, so Position starts at 8.
  std::unique_ptr<TTdbRedoLog> NewLog() {
    auto log = std::make_unique<TTdbRedoLog>(FFileSystem, u"T_Szerzo.tdbt", 6, false, kRecordSize);
    EXPECT_EQ(log->NewFile(), 0);
    return log;
  }
  // Opens a log made of raw bytes.
  int16_t OpenRaw(const std::string& bytes) {
    FScratch.Write(kLogName, bytes);
    TTdbRedoLog log(FFileSystem, u"T_Szerzo.tdbt", 6, false, kRecordSize);
    return log.Open();
  }

  ScratchDirectory FScratch;
  // Declared after FScratch, because members are built in declaration order and the directory's
  // path must exist when this is constructed.
  TearingFileSystem FFileSystem{Utf8ToUtf16(FScratch.Path())};
};

TEST_F(RedoLogTest, ReadsBackOneActionWithItsBlobsAtATime) {
  auto log = NewLog();
  EXPECT_EQ(log->Position(), 8);
  log->LogInsert(5);
  // Column 2's wide text is logged in place of its 8-bit bytes, and column 0 is not logged, so two
  // blob entries follow the update.
  const TTdbBlobDataList blobs = {
      {4, {1, 2, 3}, u""},
      {2, {9}, u"\u00e1rv\u00edzt\u0171r\u0151"},  // wide text wins over the 8-bit data
      {0, {7, 7}, u""},                           // not a column: not logged
  };
  log->LogUpdate(3, Image(0xA1), blobs);
  log->LogDelete(9, Image(0xB2), {});
  // Header, then the insert entry, exactly.
  EXPECT_EQ(FScratch.Read(kLogName).substr(0, 17), Header() + Entry(0, 5, ""));
  // The update starts after the 17 bytes of header and insert; its image is stored as is, since no
  // encryption is set.
  const std::string update = Entry(1, 3, std::string(kRecordSize, '\xA1'));
  EXPECT_EQ(FScratch.Read(kLogName).substr(17, update.size()), update);

  // Reading goes backwards: the delete, written last, comes first, and each call refills the
  // LastAction accessors.
  ASSERT_TRUE(log->ReadPriorAction());
  EXPECT_EQ(log->LastActionKind(), takDelete);
  EXPECT_EQ(log->LastActionRecordNo(), 9);
  EXPECT_EQ(log->LastActionRecBuffer(), Image(0xB2));
  EXPECT_TRUE(log->LastActionBlobs().empty());

  ASSERT_TRUE(log->ReadPriorAction());
  EXPECT_EQ(log->LastActionKind(), takUpdate);
  EXPECT_EQ(log->LastActionRecordNo(), 3);
  EXPECT_EQ(log->LastActionRecBuffer(), Image(0xA1));
  // Column 2 comes back with empty data and only its wide text, ahead of column 4.
  const TTdbBlobDataList expected = {{2, {}, u"\u00e1rv\u00edzt\u0171r\u0151"}, {4, {1, 2, 3}, u""}};
  EXPECT_EQ(log->LastActionBlobs(), expected);

  ASSERT_TRUE(log->ReadPriorAction());
  EXPECT_EQ(log->LastActionKind(), takInsert);
  EXPECT_EQ(log->LastActionRecordNo(), 5);
  EXPECT_TRUE(log->LastActionRecBuffer().empty());
  // After the insert is read, Position is back at the header's end and there is nothing before it.
  EXPECT_FALSE(log->ReadPriorAction());
  EXPECT_EQ(log->Position(), 8);

  // Opened again, it is read from its end.
  log->Close();
  TTdbRedoLog reopened(FFileSystem, u"T_Szerzo.tdbt", 6, false, kRecordSize);
  ASSERT_EQ(reopened.Open(), 0);
  // Open puts Position at the file's end, so reading back resumes with the last action written.
  EXPECT_EQ(reopened.Position(), static_cast<int64_t>(FScratch.Read(kLogName).size()));
  ASSERT_TRUE(reopened.ReadPriorAction());
  EXPECT_EQ(reopened.LastActionRecordNo(), 9);
  EXPECT_EQ(reopened.Erase(), 0);
  EXPECT_FALSE(FScratch.Exists(kLogName));
}

TEST_F(RedoLogTest, AnAppendAfterReadingBackDropsWhatWasReadBack) {
  auto log = NewLog();
  log->LogInsert(1);
  log->LogInsert(2);
  ASSERT_TRUE(log->ReadPriorAction());
  // Position stood at 17 after record 2 was read back, so this append writes over it: the header
  // plus two nine-byte inserts gives 26 bytes.
  log->LogInsert(3);
  EXPECT_EQ(FScratch.Read(kLogName).size(), 8u + 2 * 9);
  ASSERT_TRUE(log->ReadPriorAction());
  EXPECT_EQ(log->LastActionRecordNo(), 3);
  ASSERT_TRUE(log->ReadPriorAction());
  EXPECT_EQ(log->LastActionRecordNo(), 1);
  EXPECT_FALSE(log->ReadPriorAction());
}

TEST_F(RedoLogTest, AFailedAppendLeavesNoPartOfItBehind) {
  auto log = NewLog();
  log->LogInsert(1);
  FFileSystem.Armed = true;
  // Half of the update reached the file before the failure; the log takes it back, so the file
  // stays at header plus one insert, 17 bytes.
  EXPECT_THROW(log->LogUpdate(2, Image(0x11), {{3, {5, 5, 5, 5}, u""}}), EdwStreamError);
  EXPECT_EQ(FScratch.Read(kLogName).size(), 17u);
  // The next append lands at 17, directly after record 1.
  log->LogInsert(4);
  ASSERT_TRUE(log->ReadPriorAction());
  EXPECT_EQ(log->LastActionRecordNo(), 4);
  ASSERT_TRUE(log->ReadPriorAction());
  EXPECT_EQ(log->LastActionRecordNo(), 1);
}

// A crash in the middle of an append leaves part of an entry at the end of the file;
// opening the log afterwards must not take that for an entry.
TEST_F(RedoLogTest, ATornTailIsRefused) {
  // 8-byte header + 9-byte insert + 15-byte update + 19-byte blob entry = 51 bytes.
  const std::string complete = Header() + Entry(0, 1, "") + Entry(1, 2, "abcdef") +
                               Entry(3, 4, "0123456789");
  ASSERT_EQ(OpenRaw(complete), 0);
  // blobStart is 51 - 19 = 32 and updateStart is 32 - 15 = 17; every cut from 18 to 50 except 32
  // ends inside an entry.
  const size_t blobStart = complete.size() - 19;
  const size_t updateStart = blobStart - 15;
  for (size_t size = updateStart + 1; size < complete.size(); ++size) {
    if (size == blobStart) continue;  // the update without its blob: whole entries
    EXPECT_EQ(OpenRaw(complete.substr(0, size)), kTdbRedoLogDamaged) << "cut at " << size;
  }
  // The file grew, but the bytes never arrived.
  EXPECT_EQ(OpenRaw(complete + std::string(16, '\0')), kTdbRedoLogDamaged);
}

TEST_F(RedoLogTest, InvalidEntriesAreRefused) {
  struct Case {
    const char* what;
    std::string entries;
  };
  // Each case must be refused during the backward walk at Open. They cover an unknown kind, a
  // payload that does not fit its kind, and blob entries with no update or delete before them. The
  // last two are trailing lengths pointing outside the entries: a nine-byte entry claiming 32
  // would reach before the 8-byte header, and 2 is below the 5 that any entry needs.
  const Case cases[] = {
      {"unknown kind", Entry(7, 1, "")},
      {"insert carrying data", Entry(0, 1, "x")},
      {"record image of the wrong size", Entry(1, 1, "abc")},
      {"record number 0", Entry(2, 0, "abcdef")},
      {"blob without its record", Entry(3, 1, "xy")},
      {"blob after an insert", Entry(0, 1, "") + Entry(3, 1, "xy")},
      {"the same column twice", Entry(1, 1, "abcdef") + Entry(3, 2, "a") + Entry(3, 2, "b")},
      {"wide text of odd length", Entry(1, 1, "abcdef") + Entry(4, 2, "abc")},
      {"blob column 0", Entry(1, 1, "abcdef") + Entry(3, 0, "a")},
      {"length reaching into the header", Entry(0, 1, "").substr(0, 5) + std::string("\x20\0\0\0", 4)},
      {"length below an entry", Entry(0, 1, "") + std::string("\x02\0\0\0", 4)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenRaw(Header() + c.entries), kTdbRedoLogDamaged) << c.what;
  }
  EXPECT_EQ(OpenRaw(Header()), 0) << "an empty log";
  // A wrong tag, a file shorter than the header and a missing file all answer -1 rather than
  // kTdbRedoLogDamaged.
  EXPECT_EQ(OpenRaw("\x01\x02\x03\x04" + std::string(4, '\0') + Entry(0, 1, "")), -1) << "tag";
  EXPECT_EQ(OpenRaw("\xB0\xC0"), -1) << "shorter than the header";
  TTdbRedoLog missing(FFileSystem, u"gone.tdbt", 6, false, kRecordSize);
  EXPECT_EQ(missing.Open(), -1);
}

// An entry damaged after the log was opened is refused when it is reached, and the
// log stays where it was.
TEST_F(RedoLogTest, ReadingBackChecksEveryEntry) {
  auto log = NewLog();
  log->LogInsert(1);
  log->LogDelete(2, Image(0x22), {});
  {
    std::fstream file(FScratch / kLogName, std::ios::in | std::ios::out | std::ios::binary);
    // The insert fills bytes 8 to 16, so byte 17 is where the delete entry begins.
    file.seekp(17);
    file.put('\x09');  // the delete's kind
  }
  const int64_t position = log->Position();
  // The damage was not there at Open, so it is found only while reading back, and Position does
  // not move past it.
  EXPECT_THROW(log->ReadPriorAction(), ETdbRedoLogDamaged);
  EXPECT_EQ(log->Position(), position);
}

TEST_F(RedoLogTest, EnciphersImagesAndBlobsWhenTheTableDoes) {
  InvertingEncryption encryption;
  auto log = NewLog();
  log->SetEncryption(&encryption);
  log->LogUpdate(1, Image(0x0F), {{2, {0x33}, u""}});
  const std::string bytes = FScratch.Read(kLogName);
  // The first entry starts at 8, with its kind at 8, its number at 9 to 12 and its image from 13;
  // the 0x0F bytes are stored inverted as 0xF0.
  EXPECT_EQ(bytes.substr(13, kRecordSize), std::string(kRecordSize, '\xF0'));
  ASSERT_TRUE(log->ReadPriorAction());
  EXPECT_EQ(log->LastActionRecBuffer(), Image(0x0F));
  // Blob data is also deciphered on the way back.
  EXPECT_EQ(log->LastActionBlobs().at(0).Data, std::vector<uint8_t>{0x33});
}

TEST_F(RedoLogTest, RefusesBadRequests) {
  // A log that was never opened or created refuses appends with logic_error.
  TTdbRedoLog closed(FFileSystem, u"T_Szerzo.tdbt", 6, false, kRecordSize);
  EXPECT_THROW(closed.LogInsert(1), std::logic_error);
  // A record size of 0 is refused when the log is constructed.
  EXPECT_THROW(TTdbRedoLog(FFileSystem, u"T.tdbt", 6, false, 0), std::invalid_argument);
  auto log = NewLog();
  EXPECT_THROW(log->LogInsert(0), std::invalid_argument);
  const std::vector<uint8_t> image = Image(1);
  // An image one byte short is refused.
  EXPECT_THROW(log->LogUpdate(1, std::span<const uint8_t>(image).first(kRecordSize - 1), {}),
               std::invalid_argument);
  // Two blobs for the same column 2 are refused.
  EXPECT_THROW(log->LogDelete(1, Image(1), {{2, {1}, u""}, {2, {2}, u""}}), std::invalid_argument);
  EXPECT_EQ(FScratch.Read(kLogName).size(), 8u) << "nothing of a refused request is written";
}

}  // namespace
}  // namespace lyravox
