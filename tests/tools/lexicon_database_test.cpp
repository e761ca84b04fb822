// The lexicon's database as the build made it from data/lexicon/authors.tsv and the
// portrait cards: a clean container holding T_Szerzo alone, stored as the lexicon
// stores it (a level-6 heap table of nine columns, record size 365, texts in code page
// 1250, descriptions with CR LF between paragraphs, each portrait a blob holding the
// card's JPEG), one record per author in file order, and the same bytes from every
// build. The builder program refuses bad input on one line and leaves no file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "components/session/local_session.h"
#include "lexicon_database/szerzo_table.h"
#include "lexicon_source/lexicon_authors.h"
#include "platform/memory/memory.h"
#include "platform/text/code_page.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file.h"
#include "tdbtool_fixture.h"

namespace lyravox {
namespace {

namespace fs = std::filesystem;

const std::string kBuilt = LYRAVOX_LEXICON_DATABASE;
const std::string kAuthors = std::string(LYRAVOX_DATA_DIR) + "/lexicon/authors.tsv";
const std::string kPortraits = LYRAVOX_PORTRAIT_DIR;

std::string Cp1250(const std::string& utf8) { return Utf16ToCodePage(CodePageCentralEuropean, Utf8ToUtf16(utf8)); }

// A member of the built container, byte for byte.
std::string Member(const std::u16string& name) {
  TdwCompoundFileIntf container;
  container.SetFileName(Utf8ToUtf16(kBuilt));
  container.SetReadOnly(true);
  container.Open();
  const TdwHandle handle = container.OpenFile(name, kTdwAccessRead | kTdwShareDenyWrite);
  std::string bytes(static_cast<size_t>(container.GetFileSize(handle)), '\0');
  container.FileRead(handle, 0, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
  container.CloseFile(handle);
  container.Close();
  return bytes;
}

// A field of a CSV text (RFC 4180) split into records.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      records.back().push_back(std::move(field));
      field.clear();
    } else if (c == '\n') {
      records.back().push_back(std::move(field));
      field.clear();
      records.emplace_back();
    } else {
      field += c;
    }
  }
  if (records.back().empty()) records.pop_back();
  return records;
}

class LexiconDatabase : public test::TdbTool {
protected:
  // T_Szerzo of the built database, opened read-only through a session; null with a
  // test failure when it does not open.
  TTdbRelation* OpenBuiltTable() {
    FSession.Initialize(1);
    FSession.Catalog().SetLocation(Utf8ToUtf16(kBuilt));
    FSession.Catalog().SetReadOnly(true);
    EXPECT_EQ(FSession.OpenDb(), 0);
    const int16_t rltnIdx = FSession.Catalog().OpenTable(u"T_Szerzo", u"", kTdbAllRights, false, false, false);
    EXPECT_GT(rltnIdx, 0) << FSession.Services().LastErrorCode();
    return rltnIdx > 0 ? FSession.Catalog().GetRelation(rltnIdx) : nullptr;
  }

  const std::vector<TLexiconAuthor> FAuthors = ReadLexiconAuthors(kAuthors);
  TTdbLocalSession FSession;
};

TEST_F(LexiconDatabase, TheContainerIsCleanAndHoldsTheTableAlone) {
  ASSERT_EQ(FAuthors.size(), 436u);
  EXPECT_EQ(Ok({"check", kBuilt}), "no defects\n");
  const std::vector<std::string> tables = test::Lines(Ok({"tables", kBuilt}));
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[1], "T_Szerzo  heap              6      436        9  none");
  std::vector<std::string> members;
  for (const std::string& line : test::Lines(Ok({"ls", "-R", kBuilt}))) members.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(members, (std::vector<std::string>{"T_Szerzo.tdbt", "T_Szerzo.tdbm", "T_Szerzo.tdbb"}));
}

// The table file's header and definition block, read from its bytes.
TEST_F(LexiconDatabase, TheTableFileIsALevelSixHeapFileOfRecordSize365) {
  const std::string file = Member(u"T_Szerzo.tdbt");
  const auto bytes = std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  ASSERT_GT(bytes.size(), 16384u);
  EXPECT_EQ(TdwMemory::ReadUInt32(bytes, 0), 0xFF57AA64u);
  EXPECT_EQ(TdwMemory::ReadInt16(bytes, 4), 6);
  EXPECT_EQ(TdwMemory::ReadUInt8(bytes, 6), 1);       // no encryption
  EXPECT_EQ(TdwMemory::ReadInt32(bytes, 7), 436);     // records
  EXPECT_EQ(TdwMemory::ReadInt32(bytes, 15), 0);      // next record id
  EXPECT_EQ(TdwMemory::ReadInt16(bytes, 23), 0);      // index names
  EXPECT_EQ(TdwMemory::ReadInt32(bytes, 4525), 11855);  // definition block length
  // The check string: 40 lower-case letters, "t", "d" and "b" at 8, 25 and 38.
  EXPECT_EQ(TdwMemory::ReadUInt16(bytes, 4529), 40);
  std::string check;
  for (size_t i = 0; i < 40; ++i) check += static_cast<char>(TdwMemory::ReadUInt16(bytes, 4531 + 2 * i));
  EXPECT_TRUE(std::all_of(check.begin(), check.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << check;
  EXPECT_EQ(check[7], 't');
  EXPECT_EQ(check[24], 'd');
  EXPECT_EQ(check[37], 'b');
  size_t at = 4531 + 80;
  EXPECT_EQ(TdwMemory::ReadUInt16(bytes, at), 0);  // no password, padded to 40 characters
  at += 82;
  EXPECT_EQ(TdwMemory::ReadUInt16(bytes, at), 0);  // the built-in collation
  at += 2;
  EXPECT_EQ(TdwMemory::ReadInt32(bytes, at), 10'000'000);
  EXPECT_EQ(TdwMemory::ReadInt16(bytes, at + 8), 365);
  // Records start at 16384, 365 bytes each.
  EXPECT_EQ(file.size(), 180224u);
  EXPECT_EQ(file.substr(16384 + 2, 15), Cp1250(FAuthors[0].Nev));

  // The columns, as the engine reads them back.
  const TTdbRelation* opened = OpenBuiltTable();
  ASSERT_NE(opened, nullptr);
  const TTdbRelation& table = *opened;
  struct TColumn {
    const char16_t* Name;
    int Code;
    TdbColumnOptions Options;
    int16_t Size;
    int32_t Position;
  };
  const TColumn expected[] = {
      {u"NEV", 1, 0x28, 152, 0},          {u"SZUL_HELY", 1, 0x28, 52, 152}, {u"SZUL_EV", 1, 0x28, 6, 204},
      {u"ELH_HELY", 1, 0x28, 52, 210},    {u"ELH_EV", 1, 0x28, 6, 262},     {u"NEMZETISEG", 1, 0x28, 32, 268},
      {u"TEVEKENYSEG", 1, 0x28, 57, 300}, {u"LEIRAS", 7, 0x20, 4, 357},     {u"FOTO", 11, 0x20, 4, 361},
  };
  ASSERT_EQ(table.ColumnDefs().Count(), 9);
  EXPECT_EQ(table.RecordSize(), 365);
  for (int16_t fieldNo = 1; fieldNo <= 9; ++fieldNo) {
    const TColumn& column = expected[fieldNo - 1];
    const TTdbColumnDef& def = table.GetColumnDef(fieldNo);
    SCOPED_TRACE(Utf16ToUtf8(column.Name));
    EXPECT_EQ(def.Name(), column.Name);
    EXPECT_EQ(def.ColumnType(), column.Code);
    EXPECT_EQ(def.Options(), column.Options);
    EXPECT_EQ(def.Size(), column.Size);
    EXPECT_EQ(def.Position(), column.Position);
  }
}

// Every field read back through the engine: the texts as code page 1250 bytes (an empty
// field of the source is NULL), the description with CR LF between its paragraphs,
// the portrait as blob type 0 and the card's JPEG.
TEST_F(LexiconDatabase, EveryRecordHoldsItsAuthorAndPortraitInFileOrder) {
  TTdbRelation* opened = OpenBuiltTable();
  ASSERT_NE(opened, nullptr);
  TTdbRelation& table = *opened;
  ASSERT_EQ(table.RecordCount(), static_cast<int32_t>(FAuthors.size()));
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  int nulls = 0;
  for (int32_t recordNo = 1; recordNo <= table.RecordCount(); ++recordNo) {
    const TLexiconAuthor& author = FAuthors[static_cast<size_t>(recordNo - 1)];
    SCOPED_TRACE("record " + std::to_string(recordNo));
    ASSERT_EQ(table.ReadRecord(recordNo, record), 0);
    const std::pair<int16_t, const std::string*> texts[] = {
        {SzerzoField::Nev, &author.Nev},       {SzerzoField::SzulHely, &author.SzulHely},
        {SzerzoField::SzulEv, &author.SzulEv}, {SzerzoField::ElhHely, &author.ElhHely},
        {SzerzoField::ElhEv, &author.ElhEv},   {SzerzoField::Nemzetiseg, &author.Nemzetiseg},
        {SzerzoField::Tevekenyseg, &author.Tevekenyseg}};
    for (const auto& [fieldNo, text] : texts) {
      const std::optional<std::string> stored = table.GetAnsiString(record, fieldNo);
      if (text->empty()) {
        EXPECT_EQ(stored, std::nullopt);
        ++nulls;
      } else {
        EXPECT_EQ(stored, Cp1250(*text));
      }
    }
    std::string description;
    ASSERT_GE(table.ReadMemoString(SzerzoField::Leiras, table.GetBlockIdx(record, SzerzoField::Leiras), -1, false,
                                   description),
              0);
    std::string paragraphs = Cp1250(author.Leiras);
    for (size_t at = paragraphs.find("\\n"); at != std::string::npos; at = paragraphs.find("\\n", at + 2))
      paragraphs.replace(at, 2, "\r\n");
    EXPECT_EQ(description, paragraphs);
    std::string photo;
    ASSERT_GE(table.ReadBlobData(SzerzoField::Foto, table.GetBlockIdx(record, SzerzoField::Foto), photo), 0);
    const std::string card = test::ReadText(fs::path(kPortraits) / LexiconPortraitFileName(static_cast<size_t>(recordNo)));
    ASSERT_GT(card.size(), 1000u);
    EXPECT_TRUE(photo == std::string("\0\0", 2) + card) << "FOTO is not the portrait card";
  }
  EXPECT_GT(nulls, 0);
}

// What tdbtool shows is the source file, field for field.
TEST_F(LexiconDatabase, TheCsvDumpIsTheSourceFile) {
  const auto csv = ParseCsv(Ok({"--code-page", "1250", "dump", "--csv", kBuilt, "T_Szerzo"}));
  ASSERT_EQ(csv.size(), FAuthors.size() + 1);
  EXPECT_EQ(csv[0], (std::vector<std::string>{"NEV", "SZUL_HELY", "SZUL_EV", "ELH_HELY", "ELH_EV", "NEMZETISEG",
                                              "TEVEKENYSEG", "LEIRAS", "FOTO"}));
  for (size_t i = 0; i < FAuthors.size(); ++i) {
    const TLexiconAuthor& a = FAuthors[i];
    const std::string card = test::ReadText(fs::path(kPortraits) / LexiconPortraitFileName(i + 1));
    EXPECT_EQ(csv[i + 1], (std::vector<std::string>{a.Nev, a.SzulHely, a.SzulEv, a.ElhHely, a.ElhEv, a.Nemzetiseg,
                                                    a.Tevekenyseg, LexiconDescriptionText(a.Leiras),
                                                    "blob type 0, " + std::to_string(card.size()) + " bytes"}))
        << "line " << a.Line;
  }
}

TEST_F(LexiconDatabase, TwoBuildsGiveTheBytesOfTheBuiltOne) {
  const std::string built = test::ReadText(kBuilt);
  for (const char* name : {"first.tdbd", "second.tdbd"}) {
    const test::ToolRun run = test::RunProgram({LEXICON_DATABASE_PATH, kAuthors, kPortraits, Path(name).string()}, FDir);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "lexicon_database: 436 authors in " + Path(name).string() + "\n");
    EXPECT_TRUE(test::ReadText(Path(name)) == built) << name << " differs from " << kBuilt;
  }
}

// One line on stderr names what is wrong; no database and no scratch is left.
TEST_F(LexiconDatabase, TheBuilderRefusesBadInputOnOneLine) {
  const fs::path cards = Path("cards");
  fs::create_directories(cards);
  const std::string header = "NEV\tNEMZETISEG\tSZUL_EV\tSZUL_HELY\tELH_EV\tELH_HELY\tTEVEKENYSEG\tLEIRAS\n";
  const std::string good = "Platón\tógörög\t-427\tAthén\t-347\tAthén\tfilozófus\tElső.\\nMásodik.\n";
  test::WriteBytes(cards / "001.jpg", {0xFF, 0xD8, 0xFF, 0xD9});
  struct TCase {
    std::string Line;
    std::string Message;
  };
  const TCase cases[] = {
      {"", "lexicon_database: cannot read " + (cards / "002.jpg").string()},
      {"Nagy Név\tmagyar\t1900\t" + std::string(51, 'x') + "\t\t\tíró\tLeírás.\n",
       "lexicon_database: line 3, SZUL_HELY: \"" + std::string(51, 'x') + "\" is longer than the column holds"},
      {"Basho\tjapán\t1644\tIga\t1694\tŌsaka\tköltő\tLeírás.\n",
       "lexicon_database: line 3, ELH_HELY: \"Ōsaka\" has a character code page 1250 lacks"},
      {"Hiányos\tmagyar\n", "lexicon_database: authors file, line 3: 2 fields, not 8"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    const std::string authors = Write("authors.tsv", {});
    {
      std::ofstream out(authors, std::ios::binary);
      out << header << good << (c.Line.empty() ? good : c.Line);
    }
    if (!c.Line.empty()) test::WriteBytes(cards / "002.jpg", {0xFF, 0xD8, 0xFF, 0xD9});
    else fs::remove(cards / "002.jpg");
    const std::string output = Path("Data.tdbd").string();
    const test::ToolRun run = test::RunProgram({LEXICON_DATABASE_PATH, authors, cards.string(), output}, FDir);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, c.Message + "\n");
    EXPECT_FALSE(fs::exists(output));
    for (const fs::directory_entry& entry : fs::directory_iterator(FDir))
      EXPECT_EQ(entry.path().filename().string().rfind(".lexicon_database", 0), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace lyravox
