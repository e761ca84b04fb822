/*
 * Tests TdbCreateTable, which makes a table's files from a TTdbNewTable carrying the definitions,
 * extra indexes, capacity and encryption. Every test runs once against a plain directory and once
 * inside a container. Files are listed through the database's data file system before and after
 * each call, so a test can tell exactly which files a creation added. Tables are then reopened to
 * compare what was read with what was defined; for the lexicon's table the raw header bytes are
 * compared too. A fault hook throws at named steps to check that a failure removes everything
 * written, and bad requests must be refused with no file touched.
 */
#include "tables/relations/table_creation.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "engine/platform/scratch_directory.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/fault_point.h"
#include "test_base_tables.h"
#include "test_tables.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;
using namespace TdbColumnOption;
using test::TestDatabase;

// Every file of a database's data file system.
std::set<std::u16string> FilesOf(TdwFileSystem& files) {
  std::set<std::u16string> names;
  TdwFindFileRec rec;
  // Lists every entry through the data file system; directories are skipped, so only files are
  // compared.
  for (bool found = files.FindFirstFile(u"*.*", 0, rec); found; found = files.FindNextFile(rec)) {
    if ((rec.Attr & kTdwAttrDirectory) == 0) names.insert(rec.Name);
  }
  files.FindFileClose(rec);
  // The container's own lock files lie beside it, not in it.
  std::erase_if(names, [](const std::u16string& name) { return name == u"Data.tdbd"; });
  return names;
}

class TableCreationTest : public testing::TestWithParam<bool> {
protected:
  // The parameter picks the storage: true keeps the data files in a container, false in the plain
  // directory.
  TableCreationTest() : FDatabase(FScratch.Path(), GetParam()) {}

  // A level-6 table with a column of each kind a table stores by itself, a primary key,
  // a unique key, a check and a foreign key onto its own key.
  TTdbNewTable MakeRichTable() {
    TTdbTableDef def(6);
    const auto add = [&](std::u16string_view name, TdbColumnType code, int32_t size, TdbColumnOptions options,
                         std::u16string_view specification) {
      EXPECT_EQ(def.AddColumn(FDatabase.Services(), FFactory, name, code, size, options, specification, u""), 0)
          << FDatabase.LastError();
    };
    // ID is a record id with UniqueIdInfo. CÍM, MIKOR, SOK and IGEN are the columns that are not
    // nullable.
    add(u"ID", RecordId, 1, UniqueIdInfo, u"");
    add(u"NÉV", AnsiString, 150, Nullable, u"");
    add(u"CÍM", WideString, 40, 0, u"");
    add(u"LEÍRÁS", Memo, 0, Nullable, u"");
    add(u"JEGYZET", WideMemo, 0, Nullable, u"");
    add(u"KÉP", Blob, 0, Nullable, u"");
    add(u"ÁR", Float, 2, Nullable, u"");
    add(u"IDÖ", Time, 3, Nullable, u"");
    add(u"NAP", Date, 0, Nullable, u"");
    add(u"MIKOR", TimeStamp, 0, 0, u"");
    add(u"SZÍN", Enum, 0, Nullable, u"piros,zöld,kék");
    add(u"DB", Integer, 0, Nullable, u"");
    add(u"SOK", BigInt, 0, 0, u"");
    add(u"KICSI", SmallInt, 0, Nullable, u"");
    add(u"IGEN", Boolean, 0, 0, u"");
    add(u"AZON", Guid, 0, Nullable, u"");
    // SZÜLÖ holds a parent's ID for the foreign key added below.
    add(u"SZÜLÖ", Integer, 0, Nullable, u"");
    // The second argument marks the primary key; Cim's false makes it a unique key only.
    auto primary = std::make_unique<TTdbCandidateKeyDef>(u"PK", true);
    primary->AddColumnName(u"ID");
    def.KeyDefs().Add(std::move(primary));
    auto unique = std::make_unique<TTdbCandidateKeyDef>(u"Cim", false);
    unique->AddColumnName(u"CÍM");
    def.KeyDefs().Add(std::move(unique));
    def.CheckDefs().Add(std::make_unique<TTdbCheckDef>(u"Pozitiv", FFactory.CreateCondition(u"DB > 0", 6)));
    // The parent is T_Gazdag's own ID, the table being created. Of the two actions, the second is
    // the delete action, traSetNull, as the reopen test reads back.
    def.ForeignKeyDefs().Add(TTdbForeignKeyDef::CreateStr(u"Szulo", u"SZÜLÖ", u"T_Gazdag", u"ID",
                                                          TTdbReferentialAction::traNone,
                                                          TTdbReferentialAction::traSetNull));
    TTdbNewTable table(std::move(def));
    // A user index on NÉV ascending, then NAP descending.
    table.Indexes.push_back({u"ByNev", u"NÉV, -NAP", false});
    table.Capacity = 5000;
    return table;
  }

  // A file's bytes as the data file system holds them.
  std::string ReadMember(std::u16string_view name) {
    TdwFileSystem& files = FDatabase.DataFiles();
    const TdwHandle handle = files.OpenFile(name, kTdwAccessRead | kTdwShareDenyNone);
    EXPECT_GE(handle, 0) << Utf16ToUtf8(name);
    // Returns empty rather than reading through a failed handle.
    if (handle < 0) return {};
    // One read of the whole file from offset 0.
    std::string bytes(static_cast<size_t>(files.GetFileSize(handle)), '\0');
    files.FileRead(handle, 0, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
    files.CloseFile(handle);
    return bytes;
  }

  ScratchDirectory FScratch;
  TestDatabase FDatabase;
  test::TestExpressionFactory FFactory;
};

TEST_P(TableCreationTest, ATableOfEveryKindReopensAsItWasMade) {
  const TTdbNewTable made = MakeRichTable();
  ASSERT_EQ(TdbCreateTable(FDatabase.Session(), u"T_Gazdag.tdbt", made), 0) << FDatabase.LastError();
  // Every file there, each index listed in the table file and filled.
  EXPECT_EQ(FilesOf(FDatabase.DataFiles()),
            (std::set<std::u16string>{u"T_Gazdag.tdbt", u"T_Gazdag.tdbm", u"T_Gazdag.tdbb", u"T_Gazdag!sys_PK.tdbi",
                                      u"T_Gazdag!sys_Cim.tdbi", u"T_Gazdag!IR_Szulo.tdbi", u"T_Gazdag!ByNev.tdbi"}));
  std::unique_ptr<TTdbBaseTable> table = FDatabase.Open(u"T_Gazdag.tdbt");
  ASSERT_NE(table, nullptr) << FDatabase.LastError();
  EXPECT_EQ(table->StoredIndexNames(), (TTdbNameList{u"sys_PK", u"sys_Cim", u"IR_Szulo", u"ByNev"}));
  // The first column is ID rather than _XXX, so the records are not kept in a B+ tree.
  EXPECT_FALSE(table->IsBPlusFile());
  EXPECT_EQ(table->Level(), 6);
  EXPECT_EQ(table->Capacity(), 5000);
  const TTdbColumnDefs& wanted = made.Definitions.ColumnDefs();
  ASSERT_EQ(table->ColumnCount(), wanted.Count());
  // Field numbers start at 1 while the definition list starts at 0, hence fieldNo - 1.
  for (int16_t fieldNo = 1; fieldNo <= wanted.Count(); ++fieldNo) {
    const TTdbColumnDef& read = table->GetColumnDef(fieldNo);
    const TTdbColumnDef& written = wanted.GetColumnDef(fieldNo - 1);
    EXPECT_EQ(read.Name(), written.Name());
    // Compared by address: the reopened column must refer to the very type object the definition
    // used.
    EXPECT_EQ(&read.DataType(), &written.DataType()) << Utf16ToUtf8(read.Name());
    EXPECT_EQ(read.Options(), written.Options()) << Utf16ToUtf8(read.Name());
    // Equal positions, together with the equal record size below, mean the stored layout is the
    // one defined.
    EXPECT_EQ(read.Position(), written.Position()) << Utf16ToUtf8(read.Name());
  }
  EXPECT_EQ(table->RecordSize(), wanted.RecordSize());
  ASSERT_EQ(table->CandidateKeyCount(), 2);
  EXPECT_TRUE(table->KeyDefs().Get(0).IsPrimaryKey());
  EXPECT_EQ(table->KeyDefs().Get(1).ColumnNamesStr(), u"CÍM");
  EXPECT_EQ(table->Definitions().CheckDefs().Count(), 1);
  // The single foreign key becomes the single integrity rule.
  ASSERT_EQ(table->IntegrityRuleCount(), 1);
  EXPECT_EQ(table->GetIntegrityRule(0)->DeleteAction(), TTdbReferentialAction::traSetNull);
  EXPECT_EQ(table->GetIndexSpecification(table->GetIndexNo(u"ByNev")), u"NÉV, -NAP");
  EXPECT_EQ(table->PrimIndexNo(), table->GetIndexNo(u"sys_PK"));
}

// The lexicon's table: a level-6 heap whose records start at 16384, with a memo file of
// 256-byte blocks and a blob file of the session's 512-byte blocks.
TEST_P(TableCreationTest, TheLexiconsTableIsMadeAsItIsStored) {
  // The definition brings no extra indexes, so IndexCount is 0 after opening.
  TTdbNewTable szerzo(test::MakeSzerzo(FDatabase.Services(), FFactory));
  ASSERT_EQ(TdbCreateTable(FDatabase.Session(), u"T_Szerzo.tdbt", szerzo), 0) << FDatabase.LastError();
  const std::string table = ReadMember(u"T_Szerzo.tdbt");
  // No record has been written yet, so the file ends where the records would begin.
  EXPECT_EQ(table.size(), 16384u);
  EXPECT_EQ(table.substr(0, 7), std::string("\x64\xAA\x57\xFF\x06\0\x01", 7));
  // The definition block's length: the records begin at 16384.
  EXPECT_EQ(table.substr(4525, 4), std::string("\x4F\x2E\0\0", 4));
  EXPECT_EQ(ReadMember(u"T_Szerzo.tdbm").substr(0, 8), std::string("\1\0\0\0\0\0\0\0", 8));
  // The same header layout as the blob header checked in the encryption test, here with a
  // block-size word of 512.
  EXPECT_EQ(ReadMember(u"T_Szerzo.tdbb").substr(0, 12), std::string("\1\0\0\0\0\0\0\0\0\x02\0\0", 12));
  std::unique_ptr<TTdbBaseTable> opened = FDatabase.Open(u"T_Szerzo.tdbt");
  ASSERT_NE(opened, nullptr) << FDatabase.LastError();
  EXPECT_FALSE(opened->IsBPlusFile());
  EXPECT_EQ(opened->RecordSize(), 365);
  EXPECT_EQ(opened->Capacity(), 10'000'000);
  EXPECT_EQ(opened->IndexCount(), 0);
}

// The memo file holds single-byte memos, the blob file pictures and UTF-16 memos; a table
// gets each only for a column that needs it, under its level's name.
TEST_P(TableCreationTest, MemoAndBlobFilesComeOnlyWithTheColumnsThatNeedThem) {
  struct Case {
    const char16_t* name;
    int16_t level;
    std::vector<TdbColumnType> columns;
    std::set<std::u16string> files;
  };
  const Case cases[] = {
      {u"T_Sima", 6, {AnsiString, Integer}, {u"T_Sima.tdbt"}},
      {u"T_Memo", 6, {AnsiString, Memo}, {u"T_Memo.tdbt", u"T_Memo.tdbm"}},
      {u"T_Kep", 6, {Blob}, {u"T_Kep.tdbt", u"T_Kep.tdbb"}},
      {u"T_Szeles", 6, {WideMemo, Integer}, {u"T_Szeles.tdbt", u"T_Szeles.tdbb"}},
      {u"T_Mind", 6, {Memo, WideMemo, Blob}, {u"T_Mind.tdbt", u"T_Mind.tdbm", u"T_Mind.tdbb"}},
      {u"T_Regi", 5, {Memo, Blob}, {u"T_Regi.dat", u"T_Regi.mmo", u"T_Regi.blb"}},
  };
  // All cases share one database, so each case compares the file list before and after its own
  // creation.
  for (const Case& test : cases) {
    TTdbTableDef def(test.level);
    for (size_t i = 0; i < test.columns.size(); ++i) {
      // Columns are named CA, CB, CC in order.
      const std::u16string name = u"C" + std::u16string(1, static_cast<char16_t>(u'A' + i));
      ASSERT_EQ(def.AddColumn(FDatabase.Services(), FFactory, name, test.columns[i], 20, Nullable, u"", u""), 0);
    }
    const std::set<std::u16string> before = FilesOf(FDatabase.DataFiles());
    // The level picks the extension: .tdbt at level 6 and .dat at level 5, where the memo and blob
    // files become .mmo and .blb.
    const std::u16string fileName = TdbTableFileName(test.name, test.level);
    ASSERT_EQ(TdbCreateTable(FDatabase.Session(), fileName, TTdbNewTable(std::move(def))), 0) << FDatabase.LastError();
    std::set<std::u16string> added;
    for (const std::u16string& name : FilesOf(FDatabase.DataFiles())) {
      if (!before.contains(name)) added.insert(name);
    }
    EXPECT_EQ(added, test.files) << Utf16ToUtf8(test.name);
    std::unique_ptr<TTdbBaseTable> table = FDatabase.Open(fileName);
    ASSERT_NE(table, nullptr) << FDatabase.LastError();
    EXPECT_EQ(table->Level(), test.level);
  }
}

// A level-6 table whose first column is the record id "_XXX" keeps its records in a B+
// tree; the session's blob block size and least index page size reach the new files, and
// an enciphered table opens with its key only.
TEST_P(TableCreationTest, TakesTheOrganisationEncryptionAndSizesItIsMadeWith) {
  TTdbTableDef def(6);
  // A record-id first column named _XXX is what makes this level-6 table a B+ file.
  ASSERT_EQ(def.AddColumn(FDatabase.Services(), FFactory, u"_XXX", RecordId, 1, 0, u"", u""), 0);
  ASSERT_EQ(def.AddColumn(FDatabase.Services(), FFactory, u"NÉV", AnsiString, 20, Nullable, u"", u""), 0);
  ASSERT_EQ(def.AddColumn(FDatabase.Services(), FFactory, u"KÉP", Blob, 0, Nullable, u"", u""), 0);
  TTdbNewTable made(std::move(def));
  made.Indexes.push_back({u"ByNev", u"NÉV", false});
  made.EncryptionMethod = temRijndael;
  made.Key = u"titk\u00f3s";
  // Both session sizes apply to files made after they are set.
  FDatabase.Session().BlobBlockSize = 2048;
  FDatabase.Session().IndexPageSize = 65536;
  ASSERT_EQ(TdbCreateTable(FDatabase.Session(), u"T_Fa.tdbt", made), 0) << FDatabase.LastError();
  // Opened without the key, the table is refused and no object is returned.
  EXPECT_EQ(FDatabase.Open(u"T_Fa.tdbt"), nullptr);
  EXPECT_EQ(FDatabase.Services().LastErrorCode(), kTdbErrorInvalidCredentials);
  // The blob file's header: next block 1, last block 0, block size.
  const std::string header = ReadMember(u"T_Fa.tdbb").substr(0, 12);
  // The block-size word carries the 2048 set on the session above, not the 512 of the lexicon's
  // blob file.
  EXPECT_EQ(header, std::string("\1\0\0\0\0\0\0\0\0\x08\0\0", 12));
  // The index file holds at least one 65536-byte page.
  EXPECT_GE(ReadMember(u"T_Fa!ByNev.tdbi").size(), 65536u);

  // Opening by hand lets the key and rights be set before Open; Setup then follows Open.
  TTdbBaseTable table(FDatabase.Session());
  table.SetFileName(u"T_Fa.tdbt");
  table.SetKey(made.Key);
  table.SetRights(kTdbAllRights);
  ASSERT_EQ(table.Open(), 0) << FDatabase.LastError();
  ASSERT_EQ(table.Setup(), 0) << FDatabase.LastError();
  EXPECT_TRUE(table.IsBPlusFile());
  // The creation enum temRijndael reads back as the table's emRijndael.
  EXPECT_EQ(table.EncryptionMethod(), emRijndael);
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  table.InitRecord(record, true);
  // 5000 bytes take more than one 2048-byte blob block.
  const std::string picture(5000, '\x5A');
  // Field 3 is KÉP; its blob entry carries the picture as single-byte data.
  ASSERT_GT(table.AppendRecord(record, {{3, picture, {}}}), 0) << FDatabase.LastError();
  std::string back;
  ASSERT_EQ(table.ReadRecord(table.GetFirstRecordNo(), record), 0);
  // GetBlockIdx takes the blob field's block reference from the record just read.
  ASSERT_EQ(table.ReadBlobData(3, table.GetBlockIdx(record, 3), back), 0);
  EXPECT_EQ(back, picture);
}

// A failure at any step of making a table leaves no file of it behind, and the same
// table can be made afterwards.
TEST_P(TableCreationTest, AFailureAtAnyStepLeavesNoMemberBehind) {
  const std::set<std::u16string> before = FilesOf(FDatabase.DataFiles());
  // Each pass makes exactly one named step throw a file-write error; the hook matches the step
  // name it is called with.
  for (const char16_t* point : {u"create.table", u"create.memo", u"create.blob", u"create.keys", u"create.index"}) {
    SetTdbFaultHook([point](std::u16string_view at) {
      if (at == point) throw ETdbEngine(kTdbErrorFileWrite, {TdbFormatArg(u"injected")});
    });
    const int16_t result = TdbCreateTable(FDatabase.Session(), u"T_Gazdag.tdbt", MakeRichTable());
    // The hook is cleared before the checks, so a failed expectation cannot leave it throwing in
    // later creations.
    SetTdbFaultHook({});
    // The thrown ETdbEngine comes back as the negated code, not as an exception.
    EXPECT_EQ(result, -kTdbErrorFileWrite) << Utf16ToUtf8(point);
    EXPECT_EQ(FilesOf(FDatabase.DataFiles()), before) << Utf16ToUtf8(point);
  }
  // A foreign key whose parent cannot be had fails once the files are there.
  TTdbNewTable orphan = MakeRichTable();
  // DB refers to T_Nincs, a table that does not exist.
  orphan.Definitions.ForeignKeyDefs().Add(TTdbForeignKeyDef::CreateStr(
      u"Arva", u"DB", u"T_Nincs", u"ID", TTdbReferentialAction::traNone, TTdbReferentialAction::traNone));
  EXPECT_EQ(TdbCreateTable(FDatabase.Session(), u"T_Gazdag.tdbt", orphan), -kTdbErrorParentTable);
  // Even this late failure removes every file that was written.
  EXPECT_EQ(FilesOf(FDatabase.DataFiles()), before);
  // Creating the same name afterwards succeeds, so nothing left behind blocks it.
  ASSERT_EQ(TdbCreateTable(FDatabase.Session(), u"T_Gazdag.tdbt", MakeRichTable()), 0) << FDatabase.LastError();
  EXPECT_NE(FDatabase.Open(u"T_Gazdag.tdbt"), nullptr) << FDatabase.LastError();
}

// What cannot be made is refused before a byte is written, and a file of another table
// is neither overwritten nor removed.
TEST_P(TableCreationTest, RefusesWhatItCannotMakeAndTouchesNothing) {
  // T_Gazdag exists first, both for the table-exists case and so the end can check that the
  // refusals left it whole.
  ASSERT_EQ(TdbCreateTable(FDatabase.Session(), u"T_Gazdag.tdbt", MakeRichTable()), 0) << FDatabase.LastError();
  struct Case {
    const char* what;
    const char16_t* fileName;
    std::function<void(TTdbNewTable&)> change;
    int16_t code;
  };
  // bynev clashes with ByNev, so index names compare without regard to case. A file name with no
  // base, capacity 0 and the names sys_X and tmp001 are refused as well.
  const Case cases[] = {
      {"the table exists", u"T_Gazdag.tdbt", [](TTdbNewTable&) {}, kTdbErrorFileExists},
      {"level 6 in a .dat file", u"T_Uj.dat", [](TTdbNewTable&) {}, kTdbErrorInvalidParameter},
      {"no name", u".tdbt", [](TTdbNewTable&) {}, kTdbErrorInvalidParameter},
      {"no capacity", u"T_Uj.tdbt", [](TTdbNewTable& t) { t.Capacity = 0; }, kTdbErrorInvalidParameter},
      {"a system index name", u"T_Uj.tdbt", [](TTdbNewTable& t) { t.Indexes.push_back({u"sys_X", u"NÉV", false}); },
       kTdbErrorInvalidIndexName},
      {"a temporary index name", u"T_Uj.tdbt", [](TTdbNewTable& t) { t.Indexes.push_back({u"tmp001", u"NÉV", false}); },
       kTdbErrorInvalidIndexName},
      {"an index name twice", u"T_Uj.tdbt", [](TTdbNewTable& t) { t.Indexes.push_back({u"bynev", u"CÍM", false}); },
       kTdbErrorIndexAlreadyOpen},
      {"an unknown column", u"T_Uj.tdbt", [](TTdbNewTable& t) { t.Indexes.push_back({u"Rossz", u"NINCS", false}); },
       kTdbErrorInvalidIndexSpecification},
      {"classic encryption", u"T_Uj.tdbt",
       [](TTdbNewTable& t) {
         // Classic encryption is refused as unsupported even though a key is given.
         t.EncryptionMethod = temClassic;
         t.Key = u"a;1";
       },
       kTdbErrorFeatureNotSupported},
      {"a key missing", u"T_Uj.tdbt", [](TTdbNewTable& t) { t.EncryptionMethod = temBlowfish; },
       kTdbErrorInvalidCredentials},
  };
  // Each case starts from a fresh rich table with one change. It must return the negated code,
  // leave the same code as the last error, and leave the file list unchanged.
  for (const Case& test : cases) {
    const std::set<std::u16string> before = FilesOf(FDatabase.DataFiles());
    TTdbNewTable table = MakeRichTable();
    test.change(table);
    EXPECT_EQ(TdbCreateTable(FDatabase.Session(), test.fileName, table), -test.code) << test.what;
    EXPECT_EQ(FDatabase.Services().LastErrorCode(), test.code) << test.what;
    EXPECT_EQ(FilesOf(FDatabase.DataFiles()), before) << test.what;
  }
  // A stray file of the new table's name is left where it is.
  if (!GetParam()) {
    FScratch.Write("T_Uj!ByNev.tdbi", "");
    // The existing index file makes creation fail with file-exists before the table file is
    // written, and the stray file is not removed.
    EXPECT_EQ(TdbCreateTable(FDatabase.Session(), u"T_Uj.tdbt", MakeRichTable()), -kTdbErrorFileExists);
    EXPECT_TRUE(FScratch.Exists("T_Uj!ByNev.tdbi"));
    EXPECT_FALSE(FScratch.Exists("T_Uj.tdbt"));
  }
  // The table made first is whole.
  std::unique_ptr<TTdbBaseTable> table = FDatabase.Open(u"T_Gazdag.tdbt");
  ASSERT_NE(table, nullptr) << FDatabase.LastError();
  // The four indexes are sys_PK, sys_Cim, IR_Szulo and ByNev.
  EXPECT_EQ(table->IndexCount(), 4);
}

// Runs each test twice: false is named Directory and true is named Container.
INSTANTIATE_TEST_SUITE_P(DirectoryAndContainer, TableCreationTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Container" : "Directory"; });

}  // namespace
}  // namespace lyravox
