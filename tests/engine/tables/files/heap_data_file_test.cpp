/*
 * Drives the heap table file through creation, insertion, reading, navigation, deletion, undo and
 * reopening. It runs in a plain directory and inside a compound container, with and without a
 * cipher. MakeRow generates rows deterministically, so any reader can rebuild what a record should
 * hold, and ExpectSameFields compares them field by field before comparing the raw bytes. Several
 * tests read the stored file directly to pin header offsets. The damaged-header test rewrites
 * single fields of a small good file and checks which error code Open reports and that nothing is
 * left open.
 */
#include "tables/files/heap_data_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/platform/scratch_directory.h"
#include "engine/tables/test_expressions.h"
#include "engine/tables/test_tables.h"
#include "platform/text/utf16.h"
#include "storage/cache/page_manager.h"
#include "storage/container/compound_file.h"
#include "storage/crypto/encryption_methods.h"
#include "storage/files/os_file_system.h"
#include "tables/definitions/definition_block.h"
#include "tables/errors/message_numbers.h"
#include "tables/errors/services.h"
#include "tables/types/strings/string_type.h"

namespace lyravox {
namespace {

constexpr int32_t kClient = 3;
// 436 rows make 436 × 365 = 159140 bytes of records after the 16384-byte header area.
constexpr int32_t kRows = 436;

// Reads four bytes at an offset in host byte order; Store32 is its counterpart for damaging files.
uint32_t Load32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

void Store32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  std::memcpy(bytes.data() + offset, &value, 4);
}

class HeapDataFileTest : public testing::Test {
protected:
  // Registers the client before any storage made by MakeFile uses kClient.
  HeapDataFileTest() { FManager.RegisterClient(kClient, 40960); }

  // Takes the file system as a parameter so the same code works on the OS directory and on the
  // container.
  std::unique_ptr<TTdbHeapDataFile> MakeFile(TdwFileSystem& fileSystem, std::u16string name) {
    auto storage = std::make_unique<TTdbClientStorage>(FManager, fileSystem, kClient);
    storage->SetName(std::move(name));
    return std::make_unique<TTdbHeapDataFile>(FServices, std::move(storage));
  }

  // Row `row` of the test table: texts with accented bytes, some empty but present,
  // some NULL, and block numbers in the memo and blob fields.
  std::vector<uint8_t> MakeRow(const TTdbTableDef& table, int32_t row) {
    const TTdbColumnDefs& columns = table.ColumnDefs();
    std::vector<uint8_t> record(static_cast<size_t>(columns.RecordSize()), 0);
    for (int32_t c = 0; c < 7; ++c) {
      const TTdbColumnDef& column = columns.GetColumnDef(c);
      TTdbDataValue field;
      column.DataType().SetReference(field, record.data() + column.Position());
      // The NULL test comes first, so row 77 column 0 is NULL although 77 is also a multiple of 7,
      // while row 7 column 0 gets an empty but non-NULL text.
      if ((row + c) % 11 == 0) {
        column.DataType().SetNull(field);
      } else if ((row + c) % 7 == 0) {
        column.DataType().SetAnsiString(field, "");
      } else {
        const auto& type = static_cast<const TTdbStringType&>(column.DataType());
        // Row 4 column 2 gives a text ending in 42; the cut to MaxLength keeps long numbers within
        // short columns.
        std::string text = "N\xE1v " + std::to_string(row * 10 + c);
        text.resize(std::min<size_t>(text.size(), static_cast<size_t>(type.MaxLength())));
        type.SetAnsiString(field, text);
      }
    }
    // Columns 7 and 8 take raw four-byte block numbers written past the column types; row 3 gives
    // memo 10 and blob 17, and every fifth row gets a blob of 0.
    const auto memo = static_cast<uint32_t>(row * 3 + 1);
    const auto blob = static_cast<uint32_t>(row % 5 == 0 ? 0 : row * 5 + 2);
    std::memcpy(record.data() + columns.GetColumnDef(7).Position(), &memo, 4);
    std::memcpy(record.data() + columns.GetColumnDef(8).Position(), &blob, 4);
    return record;
  }

  // Each field of two records, read through the column types.
  void ExpectSameFields(const TTdbTableDef& table, std::vector<uint8_t>& expected,
                        std::vector<uint8_t>& actual) {
    const TTdbColumnDefs& columns = table.ColumnDefs();
    for (int32_t c = 0; c < columns.Count(); ++c) {
      const TTdbColumnDef& column = columns.GetColumnDef(c);
      const TTdbDataType& type = column.DataType();
      TTdbDataValue want;
      TTdbDataValue got;
      type.SetReference(want, expected.data() + column.Position());
      type.SetReference(got, actual.data() + column.Position());
      // The seven text columns are compared through their types so a mismatch names the column,
      // and the two block-number columns are compared byte for byte.
      if (c < 7) {
        EXPECT_EQ(type.IsNull(got), type.IsNull(want)) << c;
        EXPECT_EQ(type.GetAnsiString(got), type.GetAnsiString(want)) << c;
      } else {
        EXPECT_EQ(std::memcmp(expected.data() + column.Position(),
                              actual.data() + column.Position(), 4),
                  0)
            << c;
      }
    }
    // The whole-record comparison also covers bytes that no field accessor reads.
    EXPECT_EQ(actual, expected);
  }

  // A small table file, created and closed; answers its bytes.
  std::vector<uint8_t> SmallFileBytes(TdwCryptor& cryptor) {
    const TTdbTableDef table = test::MakeSzerzo(FServices, FFactory);
    auto file = MakeFile(FFileSystem, u"small.tdbt");
    EXPECT_EQ(file->NewFile(cryptor, table, 10'000'000), 0) << Utf16ToUtf8(FServices.LastErrorMsg());
    for (int32_t row = 1; row <= 3; ++row) EXPECT_EQ(file->InsertRecord(MakeRow(table, row)), row);
    EXPECT_EQ(file->Close(), 0);
    // The file is read only after Close, so these are the bytes written to disk.
    const std::string text = FScratch.Read("small.tdbt");
    return std::vector<uint8_t>(text.begin(), text.end());
  }

  ScratchDirectory FScratch;
  TdwOSFileSystem FFileSystem{Utf8ToUtf16(FScratch.Path())};
  TTdbPageManager FManager;
  TTdbServices FServices{1};
  test::TestExpressionFactory FFactory;
};

// --- T_Szerzo, in a plain file and in a container, with and without a cipher ----------

struct TStoreCase {
  // Picks the compound container instead of the plain directory.
  bool Container;
  TdwEncryptionMethod Method;
};

class HeapDataFileStore : public HeapDataFileTest,
                          public testing::WithParamInterface<TStoreCase> {
protected:
  void SetUp() override {
    // The container must be created and opened before Files() hands it to MakeFile, and it is
    // closed only after the test body.
    if (GetParam().Container) {
      FContainer.SetFileName(Utf8ToUtf16(FScratch / "Data.tdbd"));
      FContainer.NewFile();
      FContainer.Open();
    }
  }
  void TearDown() override {
    if (GetParam().Container) FContainer.Close();
  }
  TdwFileSystem& Files() {
    return GetParam().Container ? static_cast<TdwFileSystem&>(FContainer) : FFileSystem;
  }

  TdwCompoundFileIntf FContainer;
};

TEST_P(HeapDataFileStore, SzerzoRowsComeBackIdentical) {
  const TTdbTableDef szerzo = test::MakeSzerzo(FServices, FFactory);
  // Pins the definition block written for this table at 447 bytes.
  EXPECT_EQ(TTdbDefinitionBlock::Write(szerzo, u"", 10'000'000).size(), 447u);
  const bool enciphered = GetParam().Method != emNone;
  // Ciphered cases use a non-empty key; the plain case passes an empty one.
  TdwCryptor cryptor(GetParam().Method, enciphered ? u"Titok-42" : u"");

  std::vector<std::vector<uint8_t>> rows;
  {
    auto file = MakeFile(Files(), u"T_Szerzo.tdbt");
    ASSERT_EQ(file->NewFile(cryptor, szerzo, 10'000'000), 0) << Utf16ToUtf8(FServices.LastErrorMsg());
    // Records start after a fixed 16384-byte header area, and a new file is exactly that long.
    EXPECT_EQ(file->RecordAreaStart(), 16384);
    EXPECT_EQ(file->GetFirstRecordNo(), -19);
    EXPECT_EQ(file->StorageSize(), 16384);
    for (int32_t row = 1; row <= kRows; ++row) {
      rows.push_back(MakeRow(szerzo, row));
      ASSERT_EQ(file->InsertRecord(rows.back()), row);
    }
    // Each insert appends one 365-byte record: 16384 + 436 × 365 = 175524.
    EXPECT_EQ(file->StorageSize(), 16384 + kRows * 365);
    ASSERT_EQ(file->Close(), 0);
  }

  // The bytes as stored: header in the clear, record 63 at 16384 + 62 × 365.
  std::vector<uint8_t> bytes(static_cast<size_t>(16384 + kRows * 365));
  {
    // The file is read through the same file system that wrote it, so in the container case this
    // reads the stream inside Data.tdbd.
    const TdwHandle handle = Files().OpenFile(u"T_Szerzo.tdbt", kTdwAccessRead | kTdwShareDenyNone);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(Files().FileRead(handle, 0, bytes), static_cast<int64_t>(bytes.size()));
    Files().CloseFile(handle);
  }
  // The header stays in the clear: the magic, a 16-bit level of 6, the cipher's code at byte 6 (1
  // when plain) and the record count at byte 7.
  EXPECT_EQ(Load32(bytes, 0), 0xFF57AA64u);
  EXPECT_EQ(bytes[4] | bytes[5] << 8, 6);
  EXPECT_EQ(bytes[6], enciphered ? static_cast<uint8_t>(EncryptionCodeOfMethod(GetParam().Method)) : 1);
  EXPECT_EQ(Load32(bytes, 7), static_cast<uint32_t>(kRows));
  EXPECT_EQ(Load32(bytes, 15), 0u);
  // No index names were written, so the 16-bit count at byte 23 is 0.
  EXPECT_EQ(bytes[23] | bytes[24] << 8, 0);
  // The four bytes at 4525 hold the length of the definition block.
  EXPECT_EQ(Load32(bytes, 4525), 11855u);
  // Record 63 sits at 16384 + 62 × 365 = 39014, and its stored bytes equal the generated row only
  // when no cipher is in use.
  const std::vector<uint8_t> stored63(bytes.begin() + 39014, bytes.begin() + 39014 + 365);
  EXPECT_EQ(stored63 == rows[62], !enciphered);

  auto file = MakeFile(Files(), u"T_Szerzo.tdbt");
  // The reader gives only the key; Open finds the method in the file and sets it on the cryptor.
  TdwCryptor reader(emNone, enciphered ? u"Titok-42" : u"");
  TTdbTableDef table(6);
  int32_t capacity = 0;
  ASSERT_EQ(file->Open(false, false, reader, FFactory, table, capacity), 0)
      << Utf16ToUtf8(FServices.LastErrorMsg());
  EXPECT_EQ(reader.EncryptionMethod(), GetParam().Method == emNone ? emNone : GetParam().Method);
  // The capacity given to NewFile comes back unchanged from the header.
  EXPECT_EQ(capacity, 10'000'000);
  EXPECT_EQ(file->Version(), 6);
  EXPECT_EQ(file->RecordSize(), 365);
  EXPECT_EQ(file->RecordCount(), kRows);
  EXPECT_EQ(file->RecordAreaStart(), 16384);
  ASSERT_EQ(table.ColumnDefs().Count(), 9);
  EXPECT_EQ(table.ColumnDefs().GetColumnDef(6).Name(), u"TEVEKENYSEG");
  // Column 8 at 361 plus four bytes ends exactly at the record size of 365.
  EXPECT_EQ(table.ColumnDefs().GetColumnDef(8).Position(), 361);
  std::vector<uint8_t> record(365);
  int32_t seen = 0;
  // Record numbers run from 1 without gaps, so recNo - 1 indexes the rows vector.
  for (int32_t recNo = file->GetFirstRecordNo(); recNo > 0; recNo = file->GetNextRecordNo(recNo)) {
    ASSERT_EQ(file->ReadRecord(recNo, record), 0);
    ExpectSameFields(table, rows[static_cast<size_t>(recNo - 1)], record);
    ++seen;
  }
  EXPECT_EQ(seen, kRows);
  EXPECT_EQ(file->Close(), 0);

  if (enciphered) {
    TdwCryptor wrong(emNone, u"Titok-43");
    auto other = MakeFile(Files(), u"T_Szerzo.tdbt");
    // A wrong key is refused with InvalidCredentials, and the object is not left open.
    EXPECT_EQ(other->Open(true, false, wrong, FFactory, table, capacity), -kTdbErrorInvalidCredentials);
    EXPECT_FALSE(other->IsOpen());
  }
}

// Covers the plain directory without a cipher and with Rijndael, and the container without a
// cipher and with the fast one.
INSTANTIATE_TEST_SUITE_P(PlainAndContainer, HeapDataFileStore,
                         testing::Values(TStoreCase{false, emNone}, TStoreCase{false, emRijndael},
                                         TStoreCase{true, emNone}, TStoreCase{true, emFast}));

// --- damaged headers ---------------------------------------------------------------------

TEST_F(HeapDataFileTest, DamagedHeadersAreRefused) {
  TdwCryptor plain;
  // A three-row file serves as the source of every damaged copy.
  const std::vector<uint8_t> good = SmallFileBytes(plain);
  // Offsets inside the definition block of the test table.
  constexpr size_t kBlock = 4529;
  // 4529 is just past the four-byte block length at 4525; the column count is a 16-bit value 182
  // bytes into the block.
  constexpr size_t kColumnCount = kBlock + 182;
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    int16_t code;
  };
  // A foreign magic, level 4 and an empty file all count as old table files. Levels 7 and 0, 51
  // index names, a name length of 45, block lengths of 0, past the file or below the block's 11855
  // bytes, a negative count, no columns, 1001 columns (0xE9 + 3 × 256) and a cut to 4000 bytes all
  // count as corrupt headers.
  const Case cases[] = {
      {"foreign magic", [](auto& b) { b[0] = 0x65; }, kTdbErrorOldTableFile},
      {"level 7", [](auto& b) { b[4] = 7; }, kTdbErrorCorruptTableHeader},
      {"level 0", [](auto& b) { b[4] = 0; }, kTdbErrorCorruptTableHeader},
      {"level 4", [](auto& b) { b[4] = 4; }, kTdbErrorOldTableFile},
      {"51 index names", [](auto& b) { b[23] = 51; }, kTdbErrorCorruptTableHeader},
      {"index name of 45", [](auto& b) { b[23] = 1; b[25] = 45; }, kTdbErrorCorruptTableHeader},
      {"block length 0", [](auto& b) { Store32(b, 4525, 0); }, kTdbErrorCorruptTableHeader},
      {"block beyond file", [](auto& b) { Store32(b, 4525, 0xFFFFFFF0u); }, kTdbErrorCorruptTableHeader},
      {"block shorter than its contents", [](auto& b) { Store32(b, 4525, 300); }, kTdbErrorCorruptTableHeader},
      {"negative record count", [](auto& b) { Store32(b, 7, 0x80000000u); }, kTdbErrorCorruptTableHeader},
      {"record count beyond file", [](auto& b) { Store32(b, 7, 1'000'000); }, kTdbErrorFileRead},
      {"record count one too many", [](auto& b) { Store32(b, 7, (24576 - 16384) / 365 + 1); }, kTdbErrorFileRead},
      {"check string", [](auto& b) { b[kBlock + 2 + 2 * 7] = 'x'; }, kTdbErrorInvalidCredentials},
      {"stored password", [](auto& b) { b[kBlock + 82] = 1; b[kBlock + 84] = 0x41; }, kTdbErrorInvalidCredentials},
      {"no columns", [](auto& b) { b[kColumnCount] = 0; }, kTdbErrorCorruptTableHeader},
      {"1001 columns", [](auto& b) { b[kColumnCount] = 0xE9; b[kColumnCount + 1] = 3; }, kTdbErrorCorruptTableHeader},
      {"truncated", [](auto& b) { b.resize(4000); }, kTdbErrorCorruptTableHeader},
      {"empty file", [](auto& b) { b.clear(); }, kTdbErrorOldTableFile},
      {"encryption code 0", [](auto& b) { b[6] = 0; }, 0},
      {"encryption code 7", [](auto& b) { b[6] = 7; }, 0},
  };
  // The count cases depend on this size: 8192 bytes past the header hold 22 whole records, so a
  // count of 23 reaches past the end and Open reports a read error, as it does for 1'000'000.
  ASSERT_EQ(good.size(), 24576u);  // 16384 + 3 × 365 in whole tiles
  int index = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<uint8_t> bytes = good;
    // Changing a byte of the check string, or the password bytes in the block, gives
    // InvalidCredentials rather than a corrupt header.
    test.damage(bytes);
    const std::string name = "damaged" + std::to_string(index++) + ".tdbt";
    FScratch.Write(name, std::string(bytes.begin(), bytes.end()));
    auto file = MakeFile(FFileSystem, Utf8ToUtf16(name));
    TdwCryptor cryptor;
    TTdbTableDef table(6);
    int32_t capacity = 0;
    // Clearing first makes LastErrorCode reflect this Open alone, which matters for the cases that
    // expect 0.
    FServices.ClearLastError();
    EXPECT_EQ(file->Open(true, false, cryptor, FFactory, table, capacity), -test.code)
        << Utf16ToUtf8(FServices.LastErrorMsg());
    EXPECT_EQ(FServices.LastErrorCode(), test.code);
    EXPECT_EQ(file->IsOpen(), test.code == 0);
    // With encryption codes 0 and 7 at byte 6 the file still opens, and record 3 reads back as
    // generated.
    if (test.code == 0) {
      std::vector<uint8_t> record(365);
      EXPECT_EQ(file->ReadRecord(3, record), 0);
      EXPECT_EQ(record, MakeRow(table, 3));
    }
  }
}

// --- creating, navigating, deleting ------------------------------------------------------

TEST_F(HeapDataFileTest, NewFileRefusesWhatItCannotStoreAndLeavesNoFile) {
  TdwCryptor plain;
  SmallFileBytes(plain);
  const TTdbTableDef table = test::MakeSzerzo(FServices, FFactory);
  const std::string before = FScratch.Read("small.tdbt");
  auto again = MakeFile(FFileSystem, u"small.tdbt");
  // A name already on disk is refused, and the existing file keeps its bytes.
  EXPECT_EQ(again->NewFile(plain, table, 100), -kTdbErrorFileExists);
  EXPECT_EQ(FScratch.Read("small.tdbt"), before);

  struct Case {
    TdwEncryptionMethod method;
    const char16_t* key;
    int32_t capacity;
    int16_t code;
  };
  // The two classic methods are refused as unsupported, Rijndael with an empty key gives bad
  // credentials, and the protection method accepts an overlong password.
  const Case cases[] = {
      {emClassic5, u"pw;12", 100, kTdbErrorFeatureNotSupported},
      {emClassic1, u"pw;12", 100, kTdbErrorFeatureNotSupported},
      {emRijndael, u"", 100, kTdbErrorInvalidCredentials},
      {emProtection, u"a password that is far too long for the field, really", 100, 0},
  };
  for (const Case& test : cases) {
    TdwCryptor cryptor(test.method, test.key);
    auto file = MakeFile(FFileSystem, u"new.tdbt");
    EXPECT_EQ(file->NewFile(cryptor, table, test.capacity), -test.code);
    // A refused NewFile leaves no file; only the accepted case creates one.
    EXPECT_EQ(FFileSystem.FileExists(u"new.tdbt"), test.code == 0);
    file->Close();
    // Deleting after each case lets the next case create new.tdbt afresh instead of getting
    // FileExists.
    FFileSystem.DeleteFile(u"new.tdbt");
  }
}

TEST_F(HeapDataFileTest, NavigationInsertDeleteAndClear) {
  const TTdbTableDef table = test::MakeSzerzo(FServices, FFactory);
  TdwCryptor cryptor(emBlowfish, u"kulcs");
  auto file = MakeFile(FFileSystem, u"nav.tdbt");
  ASSERT_EQ(file->NewFile(cryptor, table, 1000), 0);
  std::vector<uint8_t> record(365);
  EXPECT_EQ(file->GetLastRecordNo(), -19);
  EXPECT_EQ(file->ReadRecord(1, record), -19);
  // WriteRecord only overwrites existing records, so 0 on an empty file and 4 with three records
  // both give -3.
  EXPECT_EQ(file->WriteRecord(0, MakeRow(table, 1)), -3);
  for (int32_t row = 1; row <= 3; ++row) ASSERT_EQ(file->InsertRecord(MakeRow(table, row)), row);
  EXPECT_EQ(file->GetFirstRecordNo(), 1);
  EXPECT_EQ(file->GetNextRecordNo(2), 3);
  EXPECT_EQ(file->GetNextRecordNo(3), -19);
  EXPECT_EQ(file->GetPrevRecordNo(2), 1);
  EXPECT_EQ(file->GetPrevRecordNo(1), -19);
  EXPECT_EQ(file->WriteRecord(4, MakeRow(table, 4)), -3);

  // The table moves the last record into a deleted one's place, then drops the last.
  ASSERT_EQ(file->ReadRecord(3, record), 0);
  ASSERT_EQ(file->WriteRecord(1, record), 0);
  // Deleting the last record shrinks the file: two records leave 16384 + 730 = 17114 bytes.
  ASSERT_EQ(file->DeleteRecord(3), 0);
  EXPECT_EQ(file->RecordCount(), 2);
  EXPECT_EQ(file->StorageSize(), 16384 + 2 * 365);
  ASSERT_EQ(file->ReadRecord(1, record), 0);
  EXPECT_EQ(record, MakeRow(table, 3));
  EXPECT_EQ(file->ReadRecord(3, record), -19);

  // Undo forgets what was not flushed, the count included.
  ASSERT_EQ(file->Flush(), 0);
  // After the flush the count is 2, so this insert gets number 3.
  ASSERT_EQ(file->InsertRecord(MakeRow(table, 9)), 3);
  ASSERT_EQ(file->Undo(), 0);
  EXPECT_EQ(file->RecordCount(), 2);

  // Clear empties the file down to its 16384-byte header area, which is all Close leaves on disk.
  ASSERT_EQ(file->Clear(), 0);
  EXPECT_EQ(file->GetFirstRecordNo(), -19);
  ASSERT_EQ(file->Close(), 0);
  EXPECT_EQ(FScratch.Read("nav.tdbt").size(), 16384u);
}

TEST_F(HeapDataFileTest, IndexNamesAndRecordIdsPersist) {
  TTdbTableDef table(6);
  // The 100 given to the RecordId column sets the first id handed out.
  ASSERT_EQ(table.AddColumn(FServices, FFactory, u"ID", TdbColumnTypes::RecordId, 100, 0, u"", u""), 0);
  ASSERT_EQ(table.AddColumn(FServices, FFactory, u"N", TdbColumnTypes::Integer, 0, 0, u"", u""), 0);
  TdwCryptor cryptor;
  auto file = MakeFile(FFileSystem, u"ids.tdbt");
  ASSERT_EQ(file->NewFile(cryptor, table, 50), 0);
  EXPECT_EQ(file->RecordIdPosition(), 0);
  EXPECT_EQ(file->ObtainNewRecordId(), 100);
  EXPECT_EQ(file->ObtainNewRecordId(), 101);
  file->RevokeRecordId(100);  // not the last one handed out: stays taken
  // Revoking the last id handed out gives it back, so it is offered again, even after reopening.
  file->RevokeRecordId(101);
  EXPECT_EQ(file->ReadNextRecordId(), 101);
  // A 44-character name is accepted, while 45 characters are refused.
  ASSERT_EQ(file->WriteIndexNames({u"Primary", u"ByName", std::u16string(44, u'x')}), 0);
  EXPECT_EQ(file->WriteIndexNames({std::u16string(45, u'x')}), -kTdbErrorFeatureNotSupported);
  // Numbering starts at 1: deleting 2 drops ByName, after which only two names remain and 3 is out
  // of range.
  ASSERT_EQ(file->DeleteIndexName(2), 0);
  EXPECT_EQ(file->DeleteIndexName(3), -kTdbErrorInvalidParameter);
  ASSERT_EQ(file->Close(), 0);

  TTdbTableDef read(6);
  int32_t capacity = 0;
  // The same object reopens the closed file; the capacity of 50, the names and the id counter all
  // come back from it.
  ASSERT_EQ(file->Open(false, false, cryptor, FFactory, read, capacity), 0);
  EXPECT_EQ(file->IndexNames(), (TTdbNameList{u"Primary", std::u16string(44, u'x')}));
  EXPECT_EQ(file->ObtainNewRecordId(), 101);
  EXPECT_EQ(capacity, 50);
}

TEST_F(HeapDataFileTest, LevelFiveKeepsItsPassword) {
  TTdbTableDef table(5);
  ASSERT_EQ(table.AddColumn(FServices, FFactory, u"NEV", TdbColumnTypes::AnsiString, 20,
                            TdbColumnOption::Nullable, u"", u""), 0);
  TdwCryptor cryptor(emProtection, u"J\u00E1nos");
  auto file = MakeFile(FFileSystem, u"old.dat");
  ASSERT_EQ(file->NewFile(cryptor, table, 10), 0);
  std::vector<uint8_t> record(static_cast<size_t>(table.ColumnDefs().RecordSize()), 0);
  record[0] = 1;
  record[1] = 2;
  record[2] = 'h';
  record[3] = 'a';
  ASSERT_EQ(file->InsertRecord(record), 1);
  ASSERT_EQ(file->Close(), 0);

  for (const auto& [key, code] : {std::pair<const char16_t*, int16_t>{u"J\u00E1nos", 0},
                                  {u"Janos", kTdbErrorInvalidCredentials}}) {
    TdwCryptor reader(emNone, key);
    TTdbTableDef read(5);
    int32_t capacity = 0;
    auto again = MakeFile(FFileSystem, u"old.dat");
    // Only the key is given: the exact key opens the level-5 file, while the same letters without
    // the accent are refused as bad credentials.
    EXPECT_EQ(again->Open(true, false, reader, FFactory, read, capacity), -code);
    if (code == 0) {
      EXPECT_EQ(again->Version(), 5);
      std::vector<uint8_t> back(record.size());
      ASSERT_EQ(again->ReadRecord(1, back), 0);
      EXPECT_EQ(back, record);
    }
  }
}

}  // namespace
}  // namespace lyravox
