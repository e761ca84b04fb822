/*
 * Exercises the B+ tree table file. Records are inserted in scrambled id order, then deleted and
 * re-keyed. The file is reopened with a cryptor that carries only the key, and walking forward
 * from the first record number must yield the ids in ascending order with the same bytes. The
 * fixture builds one two-column table whose first column is a record id, and each record carries
 * its id in its first four bytes, which is what the file orders by. A second test shows that the
 * file refuses a table without an id column and rejects headers that have a single damaged byte.
 */
#include "tables/files/bplus_data_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/scratch_directory.h"
#include "engine/tables/test_expressions.h"
#include "platform/text/utf16.h"
#include "storage/cache/page_manager.h"
#include "storage/files/os_file_system.h"
#include "tables/errors/message_numbers.h"
#include "tables/errors/services.h"
#include "tables/files/heap_data_file.h"

namespace lyravox {
namespace {

constexpr int32_t kClient = 4;

class BPlusDataFileTest : public testing::TestWithParam<TdwEncryptionMethod> {
protected:
  BPlusDataFileTest() {
    // The page manager must know the client before any storage created with kClient uses it.
    FManager.RegisterClient(kClient, 40960);
    // The record-id column comes first so MakeRecord can put the id at byte 0; the rules test
    // shows that the tree file refuses a table lacking such a column.
    EXPECT_EQ(FTable.AddColumn(FServices, FFactory, u"_XXX", TdbColumnTypes::RecordId, 1, 0, u"", u""), 0);
    EXPECT_EQ(FTable.AddColumn(FServices, FFactory, u"NEV", TdbColumnTypes::AnsiString, 120,
                               TdbColumnOption::Nullable, u"", u""),
              0);
  }

  template <class TFile>
  std::unique_ptr<TFile> MakeFile(const std::u16string& name) {
    // Each call builds a fresh storage, so a reopened file shares nothing but the bytes on disk
    // with the one that wrote them.
    auto storage = std::make_unique<TTdbClientStorage>(FManager, FFileSystem, kClient);
    storage->SetName(name);
    return std::make_unique<TFile>(FServices, std::move(storage));
  }

  std::vector<uint8_t> MakeRecord(int32_t id) {
    std::vector<uint8_t> record(static_cast<size_t>(FTable.ColumnDefs().RecordSize()), 0);
    // Copies the id into the first four bytes, where the record-id column sits.
    std::memcpy(record.data(), &id, 4);
    const TTdbColumnDef& nev = FTable.ColumnDefs().GetColumnDef(1);
    TTdbDataValue field;
    nev.DataType().SetReference(field, record.data() + nev.Position());
    // The text depends on the id, so a record read back under the wrong id would also differ in
    // its bytes; the byte 0xE9 puts a non-ASCII character into the ANSI text.
    nev.DataType().SetAnsiString(field, "rekord \xE9 " + std::to_string(id * 7));
    return record;
  }

  // Plain files get an empty key, while ciphered runs share one key for writing and reading.
  std::u16string Key() const { return GetParam() == emNone ? u"" : u"kulcs"; }

  ScratchDirectory FScratch;
  TdwOSFileSystem FFileSystem{Utf8ToUtf16(FScratch.Path())};
  TTdbPageManager FManager;
  TTdbServices FServices{1};
  test::TestExpressionFactory FFactory;
  TTdbTableDef FTable{6};
};

TEST_P(BPlusDataFileTest, RecordsAreKeptInIdOrderAcrossReopen) {
  TdwCryptor cryptor(GetParam(), Key());
  std::map<int32_t, std::vector<uint8_t>> expected;
  {
    auto file = MakeFile<TTdbBPlusDataFile>(u"T_Tree.tdbt");
    ASSERT_EQ(file->NewFile(cryptor, FTable, 1000), 0) << Utf16ToUtf8(FServices.LastErrorMsg());
    // An empty tree has no first record and answers -19, the same result the test later gets for
    // ids that are not stored.
    EXPECT_EQ(file->GetFirstRecordNo(), -19);
    // The counter hands out 1 here and reports 2 after reopening, so inserts that carry their own
    // ids do not advance it.
    EXPECT_EQ(file->ObtainNewRecordId(), 1);
    // Ids in scrambled order, enough for several leaves.
    for (int32_t i = 0; i < 600; ++i) {
      // 257 and 600 share no factor, so i from 0 to 599 yields each id from 1 to 600 exactly once:
      // 1, 258, 515, 172 and so on.
      const int32_t id = (i * 257) % 600 + 1;
      expected[id] = MakeRecord(id);
      ASSERT_EQ(file->InsertRecord(expected[id]), id);
    }
    // Id 5 is already stored and 0 is not accepted as an id; both are refused with the same code.
    EXPECT_EQ(file->InsertRecord(MakeRecord(5)), -kTdbErrorInvalidParameter);
    EXPECT_EQ(file->InsertRecord(MakeRecord(0)), -kTdbErrorInvalidParameter);
    for (const int32_t id : {1, 300, 600}) {
      ASSERT_EQ(file->DeleteRecord(id), 0);
      expected.erase(id);
    }
    // A second delete of the same id finds nothing.
    EXPECT_EQ(file->DeleteRecord(300), -19);
    // A record that takes a new id moves to its place in the order.
    expected[700] = MakeRecord(700);
    ASSERT_EQ(file->WriteRecord(2, expected[700]), 0);
    expected.erase(2);
    // Id 4 is still stored, so record 3 cannot take it.
    EXPECT_EQ(file->WriteRecord(3, MakeRecord(4)), -kTdbErrorInvalidParameter);
    ASSERT_EQ(file->Close(), 0);
  }

  auto file = MakeFile<TTdbBPlusDataFile>(u"T_Tree.tdbt");
  TdwCryptor reader(emNone, Key());
  TTdbTableDef table(6);
  int32_t capacity = 0;
  ASSERT_EQ(file->Open(false, false, reader, FFactory, table, capacity), 0)
      << Utf16ToUtf8(FServices.LastErrorMsg());
  EXPECT_EQ(reader.EncryptionMethod(), GetParam());
  // 600 inserted, three deleted and id 2 renamed to 700 leaves 597 records.
  EXPECT_EQ(file->RecordCount(), static_cast<int32_t>(expected.size()));
  EXPECT_EQ(file->ReadNextRecordId(), 2);
  std::vector<uint8_t> record(static_cast<size_t>(file->RecordSize()));
  auto it = expected.begin();
  // Walking forward must visit the map's keys in ascending order; a non-positive number ends the
  // walk.
  for (int32_t recNo = file->GetFirstRecordNo(); recNo > 0; recNo = file->GetNextRecordNo(recNo), ++it) {
    ASSERT_NE(it, expected.end());
    EXPECT_EQ(recNo, it->first);
    ASSERT_EQ(file->ReadRecord(recNo, record), 0);
    EXPECT_EQ(record, it->second);
  }
  EXPECT_EQ(it, expected.end());
  EXPECT_EQ(file->GetLastRecordNo(), 700);
  // Id 600 was deleted, so the record before 700 is 599.
  EXPECT_EQ(file->GetPrevRecordNo(700), 599);
  EXPECT_EQ(file->GetPrevRecordNo(301), 299);  // 300 is gone
  EXPECT_EQ(file->GetNextRecordNo(299), 301);
  // Ids 1 and 2 are gone, which leaves 3 first with nothing before it.
  EXPECT_EQ(file->GetPrevRecordNo(3), -19);
  EXPECT_EQ(file->ReadRecord(300, record), -19);
  ASSERT_EQ(file->Close(), 0);

  // The heap organisation does not take the file for one of its own.
  auto heap = MakeFile<TTdbHeapDataFile>(u"T_Tree.tdbt");
  TdwCryptor other(emNone, Key());
  // Given the same name and the same bytes, the heap reader reports the tree file as an old table
  // file rather than as a corrupt one.
  EXPECT_EQ(heap->Open(true, false, other, FFactory, table, capacity), -kTdbErrorOldTableFile);
}

INSTANTIATE_TEST_SUITE_P(Ciphers, BPlusDataFileTest, testing::Values(emNone, emFast, emRijndael));

class BPlusDataFileRules : public BPlusDataFileTest {};

TEST_F(BPlusDataFileRules, RefusesTablesItCannotHoldAndDamagedHeaders) {
  TTdbTableDef heapOnly(6);
  ASSERT_EQ(heapOnly.AddColumn(FServices, FFactory, u"NEV", TdbColumnTypes::AnsiString, 20, 0, u"", u""), 0);
  TdwCryptor cryptor;
  auto file = MakeFile<TTdbBPlusDataFile>(u"heap_only.tdbt");
  // The table has no record-id column to order by, and NewFile fails without leaving a file
  // behind.
  EXPECT_EQ(file->NewFile(cryptor, heapOnly, 10), -kTdbErrorFeatureNotSupported);
  EXPECT_FALSE(FFileSystem.FileExists(u"heap_only.tdbt"));

  auto good = MakeFile<TTdbBPlusDataFile>(u"good.tdbt");
  ASSERT_EQ(good->NewFile(cryptor, FTable, 10), 0);
  ASSERT_EQ(good->InsertRecord(MakeRecord(1)), 1);
  ASSERT_EQ(good->Close(), 0);
  // The damaged copies below start from the bytes of a closed file holding one record.
  const std::string bytes = FScratch.Read("good.tdbt");
  struct Case {
    const char* name;
    size_t offset;
    uint8_t value;
    int16_t code;
  };
  const Case cases[] = {
      {"magic", 0, 0x00, kTdbErrorOldTableFile},
      {"level 5", 4, 5, kTdbErrorCorruptTableHeader},
      {"tree page size", TTdbBPlusDataFile::kTreeOffset + 15, 0x20, kTdbErrorCorruptTableHeader},
      {"tree page count", TTdbBPlusDataFile::kTreeOffset + 2, 0x7F, kTdbErrorCorruptTableHeader},
      {"index names", TTdbBPlusDataFile::kIndexNameOffset, 60, kTdbErrorCorruptTableHeader},
      {"block length", TTdbBPlusDataFile::kBlockLengthOffset + 3, 0x7F, kTdbErrorCorruptTableHeader},
  };
  int index = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::string damaged = bytes;
    // Each case changes one byte and writes the copy under its own name, so the cases cannot
    // affect each other.
    damaged[test.offset] = static_cast<char>(test.value);
    const std::string name = "bad" + std::to_string(index++) + ".tdbt";
    FScratch.Write(name, damaged);
    auto bad = MakeFile<TTdbBPlusDataFile>(Utf8ToUtf16(name));
    TTdbTableDef table(6);
    int32_t capacity = 0;
    EXPECT_EQ(bad->Open(true, false, cryptor, FFactory, table, capacity), -test.code)
        << Utf16ToUtf8(FServices.LastErrorMsg());
    // A failed Open must leave the object closed.
    EXPECT_FALSE(bad->IsOpen());
  }
}

}  // namespace
}  // namespace lyravox
