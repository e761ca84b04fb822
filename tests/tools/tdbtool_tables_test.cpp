// tdbtool's table commands against tables written through the engine: the lexicon's
// table with descriptions and pictures in its memo and blob files, read back by this
// process and by tdbtool, another process.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/tables/test_base_tables.h"
#include "engine/tables/test_tables.h"
#include "platform/text/code_page.h"
#include "platform/text/utf16.h"
#include "storage/cache/client_storage.h"
#include "storage/cache/page_manager.h"
#include "storage/container/compound_file.h"
#include "storage/crypto/cryptor.h"
#include "tables/errors/services.h"
#include "tables/files/blob_file.h"
#include "tables/files/heap_data_file.h"
#include "tables/files/memo_file.h"
#include "tools/tdbtool_fixture.h"

namespace lyravox {
namespace {

using namespace test;

// The page manager client under which every storage of a SzerzoContainer is registered and opened;
// the constructor registers it before the first Storage call needs it.
constexpr int32_t kClient = 1;

// One author as the test writes it: UTF-8 texts (nullopt for NULL), the description
// with CR LF line breaks, and a picture.
struct Author {
  // Filled and read back by index 0 to 6, the same order as the table's first seven columns, so
  // the order here is the column order.
  std::vector<std::optional<std::string>> Texts;  // the seven text columns
  // Goes to the memo file; CsvLine turns each CR LF in it into LF, as the dump prints it.
  std::optional<std::string> Description;
  // Goes to the blob file behind a two-byte blob type of 0, which the read-back strips again
  // before comparing.
  std::optional<std::vector<uint8_t>> Picture;
};

// Author n of a table of 436: accented names, a few NULLs, descriptions of 2 to 7 KB
// with line breaks, and about 10 KB of picture bytes that begin like a JPEG image.
Author MakeAuthor(int32_t n) {
  Author author;
  const std::string number = std::to_string(n);
  // Every ninth author gets a NULL ELH_EV: n = 9 gives nullopt, which the dump test below expects
  // to show as "(null)" for record 9.
  author.Texts = {"Író Ödön " + number, "Győr", std::to_string(1700 + n % 300), "Pécs–Újpest",
                  n % 9 == 0 ? std::nullopt : std::optional<std::string>(std::to_string(1780 + n % 300)),
                  "magyar", "költő, „műfordító”"};
  // Authors 7, 57, 107 and so on get no description; the dump test expects "(null)" for record 7's
  // LEIRAS.
  if (n % 50 != 7) {
    std::string text;
    // A target of 2000 to 7000 bytes: n = 1 gives 2000 + 1 * 1000 = 3000. The loop stops only
    // after passing it, so the text may run one sentence longer.
    const size_t length = 2000 + static_cast<size_t>(n % 6) * 1000;
    while (text.size() < length)
      text += "Árvíztűrő tükörfúrógép " + number + " írt verseket." + (text.size() % 5 == 0 ? "\r\n" : " ");
    author.Description = text;
  }
  // Authors 13, 63, 113 and so on get no picture, so tdbtool must write no picture file for them.
  if (n % 50 != 13) {
    // 9000 to 11400 bytes, seeded by n: n = 1 gives 9000 + 1 * 400 = 9400 bytes.
    std::vector<uint8_t> picture = Noise(9000 + static_cast<size_t>(n % 7) * 400, static_cast<uint32_t>(n));
    // Only the first three bytes are overwritten; the rest of the noise stays.
    picture[0] = 0xFF;
    picture[1] = 0xD8;
    picture[2] = 0xFF;
    author.Picture = picture;
  }
  return author;
}

// Converts through UTF-16 into code page 1250 bytes, the encoding the ANSI columns and memos are
// written in and the one tdbtool is told to use with --code-page 1250.
std::string Cp1250(const std::string& utf8) { return Utf16ToCodePage(CodePageCentralEuropean, Utf8ToUtf16(utf8)); }

// The lexicon's table in a container: table, memo and blob file, written through the
// engine's files as the table layer writes them.
class SzerzoContainer {
public:
  // FServices and FFactory are declared before FTable, so they are already constructed when
  // MakeSzerzo receives them in the initializer list.
  SzerzoContainer(const std::string& fileName, TdwEncryptionMethod method, const std::u16string& key)
      : FCryptor(method, key), FTable(test::MakeSzerzo(FServices, FFactory)) {
    // The client must be registered with the page manager before Storage creates client storages
    // for it below.
    FPageManager.RegisterClient(kClient, 256);
    FContainer.SetFileName(Utf8ToUtf16(fileName));
    // The container file is created and opened before any member storage is made over it.
    FContainer.NewFile();
    FContainer.Open();
    FData = std::make_unique<TTdbHeapDataFile>(FServices, Storage(u"T_Szerzo.tdbt"));
    // A capacity of 10,000,000 records, which the dump later prints as "capacity: 10000000".
    EXPECT_EQ(FData->NewFile(FCryptor, FTable, 10'000'000), 0) << Utf16ToUtf8(FServices.LastErrorMsg());
    FMemo = std::make_unique<TTdbMemoFile>(Storage(u"T_Szerzo.tdbm"));
    FBlob = std::make_unique<TTdbBlobFile>(Storage(u"T_Szerzo.tdbb"));
    // Set before the loop below calls NewFile on the blob file.
    FBlob->SetBlockSize(512);
    for (TTdbBlockedBinaryFile* file : {static_cast<TTdbBlockedBinaryFile*>(FMemo.get()),
                                        static_cast<TTdbBlockedBinaryFile*>(FBlob.get())}) {
      // Memo and blob files take the same encryption as the data file, so an enciphered table's
      // descriptions and pictures are written with it too.
      file->SetEncryption(FCryptor.Encryption());
      file->NewFile();
    }
  }

  void Append(const Author& author) {
    const TTdbColumnDefs& columns = FTable.ColumnDefs();
    // Zero-filled, so any byte not set below stays zero.
    std::vector<uint8_t> record(static_cast<size_t>(columns.RecordSize()), 0);
    for (int32_t c = 0; c < 7; ++c) {
      const TTdbColumnDef& column = columns.GetColumnDef(c);
      TTdbDataValue field;
      // SetReference binds field to the column's bytes inside record, so the SetAnsiString or
      // SetNull that follows writes straight into the record.
      column.DataType().SetReference(field, record.data() + column.Position());
      if (author.Texts[static_cast<size_t>(c)])
        column.DataType().SetAnsiString(field, Cp1250(*author.Texts[static_cast<size_t>(c)]));
      else
        column.DataType().SetNull(field);
    }
    // The returned number goes into LEIRAS; 0 there stands for no description, which is how
    // CloseAndReadBack reads it.
    const int32_t memo = author.Description ? FMemo->WriteString(0, Cp1250(*author.Description)) : 0;
    const int32_t blob = author.Picture ? FBlob->WriteString(0, Blob(*author.Picture)) : 0;
    // Columns 7 and 8 are LEIRAS and FOTO, the 4-byte fields at 357 and 361 in the dump's
    // structure listing.
    TdwMemory::WriteInt32(record, static_cast<size_t>(columns.GetColumnDef(7).Position()), memo);
    TdwMemory::WriteInt32(record, static_cast<size_t>(columns.GetColumnDef(8).Position()), blob);
    // InsertRecord returns the new record number, positive on success; on failure the services'
    // last error message is printed.
    EXPECT_GT(FData->InsertRecord(record), 0) << Utf16ToUtf8(FServices.LastErrorMsg());
  }

  // Writes everything out and reads every record back through new file objects.
  std::vector<Author> CloseAndReadBack() {
    // Memo and blob are flushed and closed before the data file is closed; all three are then
    // reopened through new objects, so the read-back does not go through the objects that wrote.
    FMemo->Flush();
    FMemo->Close();
    FBlob->Flush();
    FBlob->Close();
    EXPECT_EQ(FData->Close(), 0);

    // Open fills this definition and capacity from the file; the column positions below come from
    // it, not from FTable.
    TTdbTableDef table(6);
    int32_t capacity = 0;
    // Starts as emNone with the writer's key; the memo and blob files take its encryption only
    // after the data file's Open has been given it.
    TdwCryptor cryptor(emNone, FCryptor.Key());
    TTdbHeapDataFile data(FServices, Storage(u"T_Szerzo.tdbt"));
    EXPECT_EQ(data.Open(true, false, cryptor, FFactory, table, capacity), 0) << Utf16ToUtf8(FServices.LastErrorMsg());
    TTdbMemoFile memo(Storage(u"T_Szerzo.tdbm"));
    TTdbBlobFile blob(Storage(u"T_Szerzo.tdbb"));
    for (TTdbBlockedBinaryFile* file : {static_cast<TTdbBlockedBinaryFile*>(&memo), static_cast<TTdbBlockedBinaryFile*>(&blob)}) {
      file->SetEncryption(cryptor.Encryption());
      EXPECT_EQ(file->Open(true, false), 0);
    }
    std::vector<Author> authors;
    const TTdbColumnDefs& columns = table.ColumnDefs();
    // Record numbers run from GetFirstRecordNo through GetNextRecordNo until a non-positive one;
    // the test compares the result with the written authors position by position, so it expects
    // them in insertion order.
    for (int32_t recNo = data.GetFirstRecordNo(); recNo > 0; recNo = data.GetNextRecordNo(recNo)) {
      std::vector<uint8_t> record(static_cast<size_t>(columns.RecordSize()));
      EXPECT_EQ(data.ReadRecord(recNo, record), 0);
      Author author;
      for (int32_t c = 0; c < 7; ++c) {
        const TTdbColumnDef& column = columns.GetColumnDef(c);
        TTdbDataValue field;
        column.DataType().SetReference(field, record.data() + column.Position());
        // A NULL field becomes nullopt; any other is decoded from code page 1250 back to UTF-8 so
        // it compares with what MakeAuthor wrote.
        author.Texts.push_back(column.DataType().IsNull(field)
                                   ? std::nullopt
                                   : std::optional<std::string>(Utf16ToUtf8(CodePageToUtf16(
                                         CodePageCentralEuropean, column.DataType().GetAnsiString(field)))));
      }
      // A zero block number means no description and leaves Description nullopt.
      if (const int32_t first = TdwMemory::ReadInt32(record, static_cast<size_t>(columns.GetColumnDef(7).Position())))
        author.Description = Utf16ToUtf8(CodePageToUtf16(CodePageCentralEuropean, memo.ReadString(first)));
      if (const int32_t first = TdwMemory::ReadInt32(record, static_cast<size_t>(columns.GetColumnDef(8).Position()))) {
        const std::string stored = blob.ReadString(first);
        // The first two bytes are the blob type that Blob prepended; only the bytes after them are
        // the picture.
        EXPECT_EQ(stored.substr(0, 2), std::string(2, '\0')) << "blob type of record " << recNo;
        author.Picture = std::vector<uint8_t>(stored.begin() + 2, stored.end());
      }
      authors.push_back(std::move(author));
    }
    memo.Close();
    blob.Close();
    data.Close();
    // The container closes last, after every member file read from it.
    FContainer.Close();
    return authors;
  }

private:
  // Each call makes a new client storage over the same page manager and container, named as the
  // member it reads or writes.
  std::unique_ptr<TTdbClientStorage> Storage(const std::u16string& name) {
    auto storage = std::make_unique<TTdbClientStorage>(FPageManager, FContainer, kClient);
    storage->SetName(name);
    return storage;
  }
  // A picture as a blob value: blob type 0, then the bytes.
  static std::string Blob(const std::vector<uint8_t>& picture) {
    // A 9400-byte picture becomes 9402 bytes, the first two zero.
    return std::string(2, '\0') + std::string(picture.begin(), picture.end());
  }

  TdwCompoundFileIntf FContainer;
  TTdbPageManager FPageManager;
  TTdbServices FServices{1};
  test::TestExpressionFactory FFactory;
  // Holds the method and key given to the constructor; CloseAndReadBack reuses only its key.
  TdwCryptor FCryptor;
  TTdbTableDef FTable;
  std::unique_ptr<TTdbHeapDataFile> FData;
  std::unique_ptr<TTdbMemoFile> FMemo;
  std::unique_ptr<TTdbBlobFile> FBlob;
};

// Which part of two authors differs, or nothing; a short answer even for long texts.
std::string Difference(const Author& a, const Author& b) {
  // Compares whole texts, descriptions and pictures but returns only a label, so a failing record
  // does not print kilobytes of text.
  if (a.Texts != b.Texts) return "texts";
  if (a.Description != b.Description) return "description";
  if (a.Picture != b.Picture) return "picture";
  return "";
}

// The line of "dump --csv" for an author.
std::string CsvLine(const Author& author) {
  std::vector<std::optional<std::string>> fields = author.Texts;
  if (author.Description) {
    std::string text = *author.Description;
    // Erases the CR of each CR LF and leaves the LF; at stays where it is, since the LF now there
    // cannot begin another CR LF.
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
    fields.push_back(text);
  } else {
    fields.push_back(std::nullopt);
  }
  // A picture is printed as its blob type and byte count, not its bytes: a 9400-byte picture gives
  // "blob type 0, 9400 bytes".
  fields.push_back(author.Picture ? std::optional<std::string>("blob type 0, " +
                                                               std::to_string(author.Picture->size()) + " bytes")
                                  : std::nullopt);
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    // A NULL field leaves nothing between its commas, so NULL and an empty string print alike.
    if (!fields[i]) continue;
    // Decided before the doubling below; TEVEKENYSEG always holds a comma and so is always quoted,
    // as is any description that contains an LF.
    const bool quote = fields[i]->find_first_of(",\"\n") != std::string::npos;
    std::string field = *fields[i];
    // Each quote found gets one inserted before it, and at += 2 steps past both, so a"b becomes
    // a""b.
    for (size_t at = 0; (at = field.find('"', at)) != std::string::npos; at += 2) field.insert(at, 1, '"');
    line += quote ? '"' + field + '"' : field;
  }
  return line + "\n";
}

// The count the tables and dump listings show as records.
constexpr int32_t kAuthors = 436;
// Column names in table order: the seven texts, then LEIRAS and FOTO.
constexpr const char* kCsvHeader = "NEV,SZUL_HELY,SZUL_EV,ELH_HELY,ELH_EV,NEMZETISEG,TEVEKENYSEG,LEIRAS,FOTO\n";

TEST_F(TdbTool, SzerzoWithDescriptionsAndPicturesReadsBackHereAndInTdbtool) {
  std::vector<Author> written;
  // Authors are numbered from 1, so written[i] is record i + 1.
  for (int32_t n = 1; n <= kAuthors; ++n) written.push_back(MakeAuthor(n));
  {
    // emNone with an empty key stores the table unenciphered, and the tables listing below shows
    // encryption none.
    SzerzoContainer container(FFile, emNone, u"");
    for (const Author& author : written) container.Append(author);
    const std::vector<Author> read = container.CloseAndReadBack();
    ASSERT_EQ(read.size(), written.size());
    // A failure names the record number and only the part that differs.
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(Difference(read[i], written[i]), "") << "record " << i + 1;
  }

  // Another process: tdbtool reads the same rows, texts in code page 1250.
  const fs::path pictures = Path("pictures");
  std::string expected = kCsvHeader;
  for (const Author& author : written) expected += CsvLine(author);
  // --code-page 1250 decodes the text columns the way Cp1250 encoded them; --blobs writes each
  // picture as a file into the pictures directory.
  const std::string csv = Ok({"--code-page", "1250", "dump", "--csv", "--blobs", pictures.string(), FFile, "T_Szerzo"});
  // EXPECT_TRUE keeps the multi-megabyte strings out of the failure message; std::mismatch gives
  // the offset of the first differing byte instead.
  EXPECT_TRUE(csv == expected) << "the first difference is at byte " << std::mismatch(csv.begin(), csv.end(), expected.begin(), expected.end()).first - csv.begin();
  for (int32_t n = 1; n <= kAuthors; ++n) {
    // Picture files are named by record number and column: the first author's is 1-FOTO.jpg.
    const fs::path picture = pictures / (std::to_string(n) + "-FOTO.jpg");
    const std::optional<std::vector<uint8_t>>& want = written[static_cast<size_t>(n - 1)].Picture;
    // A picture file exists exactly when its author had a picture, so 13-FOTO.jpg must not.
    ASSERT_EQ(fs::exists(picture), want.has_value()) << picture;
    if (want) {
      EXPECT_EQ(ReadBytes(picture), *want) << picture;
    }
  }

  // 436 records were inserted above; the nine columns are the seven texts, LEIRAS and FOTO.
  EXPECT_EQ(Ok({"tables", FFile}),
            "table     organisation  level  records  columns  encryption\n"
            "T_Szerzo  heap              6      436        9  none\n");

  // The structure: the columns where the lexicon's table has them, then the records.
  const std::vector<std::string> lines = Lines(Ok({"--code-page", "1250", "dump", FFile, "T_Szerzo"}));
  // 19 lines: seven header lines, a blank, the column heading, nine columns and a closing blank.
  const std::vector<std::string> structure(lines.begin(), lines.begin() + 19);
  // Each VARCHAR(n) takes n + 2 bytes and each position is the sum of the sizes before it: 152 +
  // 52 + 6 + 52 + 6 + 32 + 57 = 357 for LEIRAS, and 361 + 4 = 365 is the record size.
  EXPECT_EQ(structure, (std::vector<std::string>{
                           "table:         T_Szerzo",
                           "organisation:  heap",
                           "level:         6",
                           "encryption:    none",
                           "records:       436",
                           "record size:   365 bytes",
                           "capacity:      10000000",
                           "",
                           "no  column       type           size  position  nullable",
                           " 1  NEV          VARCHAR(150)    152         0  yes",
                           " 2  SZUL_HELY    VARCHAR(50)      52       152  yes",
                           " 3  SZUL_EV      VARCHAR(4)        6       204  yes",
                           " 4  ELH_HELY     VARCHAR(50)      52       210  yes",
                           " 5  ELH_EV       VARCHAR(4)        6       262  yes",
                           " 6  NEMZETISEG   VARCHAR(30)      32       268  yes",
                           " 7  TEVEKENYSEG  VARCHAR(55)      57       300  yes",
                           " 8  LEIRAS       LONGVARCHAR       4       357  yes",
                           " 9  FOTO         LONGVARBINARY     4       361  yes",
                           "",
                       }));
  // Records one field a line, NULL and a missing memo or blob shown alike.
  const auto field = [&](int32_t recNo, const std::string& column) {
    // Searches from the "record N" line; a column matches only as two spaces, its name and a
    // space, so NEV cannot match a longer name.
    auto at = std::find(lines.begin(), lines.end(), "record " + std::to_string(recNo));
    for (; at != lines.end(); ++at)
      if (at->starts_with("  " + column + " ")) return at->substr(at->find_first_not_of(' ', 2 + column.size()));
    return std::string("(missing)");
  };
  EXPECT_EQ(field(1, "NEV"), "Író Ödön 1");
  EXPECT_EQ(field(1, "FOTO"), "blob type 0, " + std::to_string(written[0].Picture->size()) + " bytes");
  // Records 7, 9 and 13 are the first authors MakeAuthor gives no description, no ELH_EV and no
  // picture; each shows as "(null)".
  EXPECT_EQ(field(7, "LEIRAS"), "(null)");
  EXPECT_EQ(field(9, "ELH_EV"), "(null)");
  EXPECT_EQ(field(13, "FOTO"), "(null)");
}

TEST_F(TdbTool, EncipheredTablesNeedTheirKeyAndMistakesAreReported) {
  {
    // The container reads its three records back through CloseAndReadBack before tdbtool opens the
    // file.
    SzerzoContainer container(FFile, emBlowfish, u"titok");
    for (int32_t n = 1; n <= 3; ++n) container.Append(MakeAuthor(n));
    ASSERT_EQ(container.CloseAndReadBack().size(), 3u);
  }
  // The key is given as a separate word after --password here and as --password=KEY below; both
  // forms are accepted.
  EXPECT_EQ(Ok({"tables", "--password", "titok", FFile}),
            "table     organisation  level  records  columns  encryption\n"
            "T_Szerzo  heap              6        3        9  Blowfish\n");
  std::string expected = kCsvHeader;
  for (int32_t n = 1; n <= 3; ++n) expected += CsvLine(MakeAuthor(n));
  // The table is named by its .tdbt file here, and --code-page=1250 is the one-word form of the
  // option. MakeAuthor depends only on n, so recomputing authors 1 to 3 gives the rows written.
  EXPECT_TRUE(Ok({"--code-page=1250", "dump", "--csv", "--password=titok", FFile, "T_Szerzo.tdbt"}) == expected);

  struct Case {
    std::vector<std::string> Args;
    int Status;
    std::string Error;  // a part of the one line on stderr
  };
  // Status 1 is a failure at the table (no key, wrong key, unknown table); status 2 is a
  // command-line mistake. The key cases fix only the message's start.
  const std::vector<Case> cases = {
      {{"tables", FFile}, 1, "table T_Szerzo: "},
      {{"dump", "--password", "falsch", FFile, "T_Szerzo"}, 1, "table T_Szerzo: "},
      {{"dump", FFile, "T_Nincs"}, 1, "table T_Nincs: table not found"},
      {{"tables", "--csv", FFile}, 2, "tables takes no --csv"},
      {{"dump", "--blobs", FFile, "T_Szerzo"}, 2, "dump takes FILE TABLE"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Run(c.Args);
    EXPECT_EQ(run.Status, c.Status) << c.Args[0] << " " << c.Args[1];
    EXPECT_NE(run.Err.find(c.Error), std::string::npos) << run.Err;
    // Exactly one newline: every failure is reported on a single line.
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
  }
}

// tdbtool opens tables as every other client does: logged in at their lock files beside
// the container, which it leaves as it found them; it walks them in the order of a
// temporary index, and lists the indexes they keep.
TEST_F(TdbTool, DumpsInTheOrderOfATemporaryIndexAndListsIndexes) {
  {
    // true selects a container database, the same flag the last test loops over.
    test::TestDatabase database(FDir.string(), true);
    test::TestExpressionFactory factory;
    ASSERT_TRUE(database.Create(u"T_Szerzo.tdbt", test::MakeSzerzo(database.Services(), factory)));
    std::unique_ptr<TTdbBaseTable> table = database.Open(u"T_Szerzo.tdbt");
    ASSERT_NE(table, nullptr);
    // The names are code page 1250 bytes, as SetAnsiString stores them; the literal is split after
    // "\xF5" because a hex escape would otherwise take the following f as one more digit.
    const char* names[][2] = {{"Pet\xF5" "fi S\xE1ndor", "1823"}, {"Ady Endre", "1877"}, {nullptr, "1900"},
                              {"\xC1prily Lajos", "1887"}, {"ADY ENDRE", "1877"}, {"", "1950"}};
    // A nullptr name leaves NEV untouched in the zeroed record, and the expected order below
    // treats that row as NULL.
    for (const auto& [name, year] : names) {
      // 365 is the record size the dump's structure listing reports for this table.
      std::vector<uint8_t> record(365, 0);
      TTdbDataValue field;
      // GetValue numbers columns from 1: 1 is NEV and 3 is SZUL_EV.
      table->GetValue(record, 1, field);
      if (name) table->GetColumnDef(1).DataType().SetAnsiString(field, name);
      table->GetValue(record, 3, field);
      table->GetColumnDef(3).DataType().SetAnsiString(field, year);
      ASSERT_GT(table->AppendRecord(record, {}), 0);
    }
    // A lasting index, by year and then by name descending, which the indexes listing shows as
    // ByYear.
    const std::unique_ptr<TTdbSortDef> byYear = table->CalcIndexDefinition(u"SZUL_EV, -NEV", false);
    ASSERT_EQ(table->NewIndex(u"ByYear", *byYear), 0) << database.LastError();
  }
  // Splits at commas without regard to quotes, which holds here because no field before the one
  // asked for contains a comma; the header line is skipped.
  const auto column = [&](const std::vector<std::string>& args, size_t field) {
    std::vector<std::string> values;
    for (const std::string& line : Lines(Ok(args))) {
      if (line.starts_with("NEV,")) continue;
      size_t start = 0;
      // Steps past field commas: for field 2 it skips NEV and SZUL_HELY.
      for (size_t i = 0; i < field; ++i) start = line.find(',', start) + 1;
      values.push_back(line.substr(start, line.find(',', start) - start));
    }
    return values;
  };
  // NULL, the empty name, then the built-in collation; equal names in record order.
  EXPECT_EQ(column({"--code-page", "1250", "dump", "--csv", "--order", "NEV", FFile, "T_Szerzo"}, 0),
            (std::vector<std::string>{"", "", "Ady Endre", "ADY ENDRE", "Áprily Lajos", "Petőfi Sándor"}));
  // The minus sorts SZUL_EV descending; the two 1877 rows tie on year and are then ordered by NEV.
  EXPECT_EQ(column({"dump", "--csv", "--order=-SZUL_EV,NEV", FFile, "T_Szerzo"}, 2),
            (std::vector<std::string>{"1950", "1900", "1887", "1877", "1877", "1823"}));
  // The temporary indexes went with the tool; the lock files too.
  std::vector<std::string> members = Names({FFile});
  // Names lists in stored order, so it is sorted before comparing.
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<std::string>{"T_Szerzo!ByYear.tdbi", "T_Szerzo.tdbb", "T_Szerzo.tdbm", "T_Szerzo.tdbt"}));
  // The lock file would lie beside the container file, not inside it.
  EXPECT_FALSE(fs::exists(Path("Data!T_Szerzo.tdbl")));
  // items is the number of rows the index holds: the six appended.
  EXPECT_EQ(Ok({"indexes", FFile, "T_Szerzo"}),
            "index   kind  key            items\n"
            "ByYear  user  SZUL_EV, -NEV      6\n");

  // A temporary index a killed process left: a reader leaves it, a writer removes it.
  Ok({"put", FFile, "T_Szerzo!tmp003.tdbi", Write("left.bin", Noise(100, 3))});
  // indexes opens the table only to read, and still lists ByYear beside the 100 leftover bytes.
  EXPECT_NE(Ok({"indexes", FFile, "T_Szerzo"}).find("ByYear"), std::string::npos);
  // dump --order builds its own temporary index on the table.
  Ok({"dump", "--csv", "--order", "NEV", FFile, "T_Szerzo"});
  // Four members again, the four listed above, so the leftover temporary index is gone.
  EXPECT_EQ(Names({FFile}).size(), 4u);

  // An order naming no column fails with status 1 and the table's name.
  const ToolRun unknown = Run({"dump", "--order", "NINCS", FFile, "T_Szerzo"});
  EXPECT_EQ(unknown.Status, 1);
  EXPECT_NE(unknown.Err.find("table T_Szerzo: invalid index specification \"NINCS\""), std::string::npos) << unknown.Err;
  // Refused before any of the table is printed.
  EXPECT_EQ(unknown.Out, "");
  // --order belongs to dump only; tables rejects it as a command-line mistake with status 2.
  EXPECT_EQ(Run({"tables", "--order", "NEV", FFile}).Status, 2);
}

// A container and a directory of table files are databases alike: tdbtool opens either
// through a session, by a relative path too, and leaves behind only the control file a
// directory database gets.
TEST_F(TdbTool, TablesDumpAndIndexesOpenContainerAndDirectoryDatabasesAlike) {
  // The same checks run once on a container and once on a directory database.
  for (const bool container : {true, false}) {
    SCOPED_TRACE(container ? "container" : "directory");
    // Separate directories, so neither pass sees the other's files.
    const fs::path directory = Path(container ? "tarolo" : "konyvtar");
    fs::create_directories(directory);
    std::vector<Author> written;
    {
      test::TestDatabase database(directory.string(), container);
      test::TestExpressionFactory factory;
      ASSERT_TRUE(database.Create(u"T_Szerzo.tdbt", test::MakeSzerzo(database.Services(), factory)));
      std::unique_ptr<TTdbBaseTable> table = database.Open(u"T_Szerzo.tdbt");
      ASSERT_NE(table, nullptr);
      std::vector<uint8_t> record;
      TTdbBlobDataList blobs;
      // Rows are appended out of order, 3, 1, 2, so the NEV index visibly reorders them.
      for (const int number : {3, 1, 2}) {
        test::MakeRow(*table, 1, number, record, blobs);
        ASSERT_GT(table->AppendRecord(record, blobs), 0) << database.LastError();
        Author author;
        // Reads back the seven text fields as tdbtool should print them, converted from code page
        // 1250 to UTF-8.
        for (int16_t fieldNo = 1; fieldNo <= 7; ++fieldNo) {
          std::string text;
          table->GetAsStringA(record, fieldNo, text);
          author.Texts.push_back(Utf16ToUtf8(CodePageToUtf16(CodePageCentralEuropean, text)));
        }
        // blobs[0] and blobs[1] are the description and picture MakeRow made; the picture loses
        // its two leading blob type bytes, which the picture file does not contain.
        author.Description = Utf16ToUtf8(CodePageToUtf16(CodePageCentralEuropean, blobs[0].AnsiData));
        author.Picture = std::vector<uint8_t>(blobs[1].AnsiData.begin() + 2, blobs[1].AnsiData.end());
        written.push_back(author);
      }
      ASSERT_EQ(table->NewIndex(u"ByName", *table->CalcIndexDefinition(u"NEV", false)), 0) << database.LastError();
    }
    // Taken after the database objects are destroyed, so only what tdbtool adds or removes shows
    // as a difference later.
    const std::vector<std::string> filesBefore = [&] {
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
      std::sort(names.begin(), names.end());
      return names;
    }();
    // A path relative to the current directory: the container file Data.tdbd inside the directory,
    // or the directory itself.
    const std::string location = fs::relative(container ? directory / "Data.tdbd" : directory).string();

    EXPECT_EQ(Ok({"tables", location}),
              "table     organisation  level  records  columns  encryption\n"
              "T_Szerzo  heap              6        3        9  none\n");
    std::string expected = kCsvHeader;
    for (const Author& author : written) expected += CsvLine(author);
    EXPECT_TRUE(Ok({"--code-page", "1250", "dump", "--csv", location, "T_Szerzo"}) == expected);
    std::string ordered = kCsvHeader;
    // Indexes 1, 2, 0 are the rows appended second, third and first, numbers 1, 2 and 3, the order
    // the NEV index gives.
    for (const size_t i : {1, 2, 0}) ordered += CsvLine(written[i]);
    EXPECT_TRUE(Ok({"--code-page", "1250", "dump", "--csv", "--order", "NEV", location, "T_Szerzo"}) == ordered);
    // Record 3 is the third appended row, number 2.
    EXPECT_NE(Ok({"--code-page", "1250", "dump", location, "T_Szerzo"}).find("\nrecord 3\n  NEV          Író 1-00002\n"),
              std::string::npos);
    EXPECT_EQ(Ok({"indexes", location, "T_Szerzo"}),
              "index   kind  key  items\n"
              "ByName  user  NEV      3\n");
    const fs::path pictures = Path(container ? "kepek1" : "kepek2");
    Ok({"dump", "--csv", "--blobs", pictures.string(), location, "T_Szerzo"});
    // Picture files are named by record number: 2-FOTO.jpg is the second record's.
    EXPECT_EQ(ReadBytes(pictures / "2-FOTO.jpg"), *written[1].Picture);

    // No lock file and no temporary index stayed; a directory got its control file.
    std::vector<std::string> filesAfter;
    for (const auto& entry : fs::directory_iterator(directory)) filesAfter.push_back(entry.path().filename().string());
    std::sort(filesAfter.begin(), filesAfter.end());
    std::vector<std::string> expectedFiles = filesBefore;
    // Only a directory database gains a file: a control file named after the directory, with
    // .tdbd.
    if (!container) {
      expectedFiles.push_back("konyvtar.tdbd");
      std::sort(expectedFiles.begin(), expectedFiles.end());
      EXPECT_EQ(ReadText(directory / "konyvtar.tdbd"), "DirirIR database control file for directory-based database");
    }
    EXPECT_EQ(filesAfter, expectedFiles);
    if (container) {
      // Inside the container the three table files and the lasting index remain; no temporary
      // index does.
      std::vector<std::string> members = Names({location});
      std::sort(members.begin(), members.end());
      EXPECT_EQ(members, (std::vector<std::string>{"T_Szerzo!ByName.tdbi", "T_Szerzo.tdbb", "T_Szerzo.tdbm",
                                                   "T_Szerzo.tdbt"}));
    }
  }
  // A missing database path fails with status 1 and one line that starts with the path.
  const ToolRun missing = Run({"tables", Path("nincs.tdbd").string()});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(Lines(missing.Err).size(), 1u) << missing.Err;
  EXPECT_TRUE(missing.Err.starts_with("tdbtool: " + Path("nincs.tdbd").string() + ": ")) << missing.Err;
}

}  // namespace
}  // namespace lyravox
