// tdbtool's newtable and load: tables made through the catalog from SQL type names, and
// rows appended from TSV files, all of them or none, also while another process has the
// table open.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/tables/test_base_tables.h"
#include "engine/tables/test_tables.h"
#include "engine/worker_process.h"
#include "platform/text/code_page.h"
#include "platform/text/utf16.h"
#include "tools/tdbtool_fixture.h"

namespace lyravox {
namespace {

using namespace test;

void WriteText(const fs::path& path, const std::string& text) { WriteBytes(path, {text.begin(), text.end()}); }

std::string WriteTsv(const fs::path& path, const std::string& text) {
  WriteText(path, text);
  return path.string();
}

// Every file of a directory database but the lock files, by name.
std::map<std::string, std::vector<uint8_t>> TableFiles(const fs::path& directory) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    if (entry.path().extension() != ".tdbl") files[entry.path().filename().string()] = ReadBytes(entry.path());
  }
  return files;
}

// The books of the load tests: every kind of value a TSV file brings, an AUTOINC column
// the table numbers.
const std::vector<std::string> kBookColumns = {"CIM:VARCHAR:60",     "SZERZO:VARCHAR:40", "EV:SMALLINT",
                                               "AR:FLOAT:2",         "KIADVA:DATE",       "JEGYZET:LONGVARCHAR",
                                               "BORITO:LONGVARBINARY", "SOR:AUTOINC"};
constexpr const char* kBookHeader = "cim\tSzerzo\tEV\tar\tkiadva\tjegyzet\tborito\n";
constexpr const char* kBookCsvHeader = "CIM,SZERZO,EV,AR,KIADVA,JEGYZET,BORITO,SOR\n";

TEST_F(TdbTool, NewTableMakesColumnsOfTheSqlTypesAndRefusesBadOnes) {
  // A container that is not there yet is made, ".tdbd" after a name without one.
  const std::string location = Path("Uj").string();
  const std::string file = Path("Uj.tdbd").string();
  Ok({"newtable", location, "T_Minden", "NEV:VARCHAR:40", "KOD:char:3", "WNEV:VARWCHAR:20", "LEIRAS:LONGVARCHAR",
      "WLEIRAS:LONGVARWCHAR", "KEP:LONGVARBINARY", "DB:INTEGER", "KICSI:SMALLINT", "BAJT:BYTE", "NAGY:BIGINT",
      "IGAZ:BOOLEAN", "AR:FLOAT:2", "VALOS:DOUBLE", "NAP:DATE", "IDO:TIME:3", "PILLANAT:TIMESTAMP", "AZON:GUID",
      "SOR:AUTOINC"});
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(Ok({"tables", file}),
            "table     organisation  level  records  columns  encryption\n"
            "T_Minden  heap              6        0       18  none\n");
  // The columns as the engine took them: type, and whether they take NULL.
  std::vector<std::string> columns;
  bool inColumns = false;
  for (const std::string& line : Lines(Ok({"dump", file, "T_Minden"}))) {
    if (line.starts_with("no  column")) inColumns = true;
    else if (inColumns && !line.empty()) columns.push_back(line);
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"NEV", "VARCHAR(40)"},   {"KOD", "VARCHAR(3)"},     {"WNEV", "VARWCHAR(20)"},   {"LEIRAS", "LONGVARCHAR"},
      {"WLEIRAS", "LONGVARWCHAR"}, {"KEP", "LONGVARBINARY"}, {"DB", "Integer"},         {"KICSI", "SmallInt"},
      {"BAJT", "Byte"},         {"NAGY", "BigInt"},        {"IGAZ", "Boolean"},        {"AR", "DOUBLE"},
      {"VALOS", "DOUBLE"},      {"NAP", "Date"},           {"IDO", "Time"},            {"PILLANAT", "TimeStamp"},
      {"AZON", "Guid"},         {"SOR", "RecordId"}};
  ASSERT_EQ(columns.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    std::vector<std::string> words;
    std::istringstream in(columns[i]);
    for (std::string word; in >> word;) words.push_back(word);
    ASSERT_EQ(words.size(), 6u) << columns[i];
    EXPECT_EQ(words[1], expected[i].first);
    EXPECT_EQ(words[2], expected[i].second) << words[1];
    EXPECT_EQ(words[5], expected[i].first == "SOR" ? "no" : "yes") << words[1];
  }

  struct Case {
    std::vector<std::string> Columns;
    int Status;
    std::string Error;  // a part of the one line on stderr
  };
  const std::vector<Case> cases = {
      {{"A:NUMBER"}, 2, "column \"A:NUMBER\": unknown type NUMBER; the types are AUTOINC, BIGINT"},
      {{"A:VARCHAR"}, 2, "VARCHAR needs a size: A:VARCHAR:LENGTH"},
      {{"A:INTEGER:4"}, 2, "INTEGER takes no size"},
      {{"A:VARCHAR:ten"}, 2, "size \"ten\" is no number"},
      {{"A"}, 2, "give it as NAME:TYPE or NAME:TYPE:SIZE"},
      {{":INTEGER"}, 2, "no column name"},
      {{"A:ENUM"}, 2, "ENUM columns cannot be made with newtable"},
      {{"A:INTEGER", "B:VARCHAR:0"}, 1, "column B: "},
      {{"A:VARCHAR:70000"}, 1, "column A: "},
      {{"A:VARCHAR:-5"}, 1, "column A: "},
      {{"A:INTEGER", "a:DATE"}, 1, "column a: "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"newtable", file, "T_Hibas"};
    args.insert(args.end(), c.Columns.begin(), c.Columns.end());
    SCOPED_TRACE(c.Columns.back());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_EQ(Lines(run.Err).size(), 1u) << run.Err;
    EXPECT_NE(run.Err.find(c.Error), std::string::npos) << run.Err;
  }
  const ToolRun again = Run({"newtable", file, "T_Minden.tdbt", "A:INTEGER"});
  EXPECT_EQ(again.Status, 1);
  EXPECT_EQ(again.Err, "tdbtool: " + file + ": table T_Minden: a table of that name exists\n");
  // None of the refusals left a table, and a wrong command line makes no container.
  EXPECT_EQ(Lines(Ok({"tables", file})).size(), 2u);
  // Neither does a table name the catalog refuses leave the container made for it.
  EXPECT_EQ(Run({"newtable", Path("Nincs").string(), "T", "A:NUMBER"}).Status, 2);
  const ToolRun refused = Run({"newtable", Path("Nincs").string(), "sys_T", "A:INTEGER"});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_NE(refused.Err.find("table sys_T: \"sys_T\" is not a valid identifier"), std::string::npos) << refused.Err;
  EXPECT_FALSE(fs::exists(Path("Nincs.tdbd")));

  // A directory is a database of its own: the table's files land in it, beside the
  // control file the session gives it.
  const fs::path directory = Path("konyvtar");
  fs::create_directories(directory);
  Ok({"newtable", directory.string(), "T_Konyv", "CIM:VARCHAR:60", "JEGYZET:LONGVARCHAR", "BORITO:LONGVARBINARY"});
  EXPECT_TRUE(fs::exists(directory / "T_Konyv.tdbt"));
  EXPECT_TRUE(fs::exists(directory / "T_Konyv.tdbm"));
  EXPECT_TRUE(fs::exists(directory / "T_Konyv.tdbb"));
  EXPECT_EQ(ReadText(directory / "konyvtar.tdbd"), "DirirIR database control file for directory-based database");
  EXPECT_EQ(Ok({"tables", directory.string()}),
            "table    organisation  level  records  columns  encryption\n"
            "T_Konyv  heap              6        0        3  none\n");
}

// A directory database of books with two covers beside the TSV files.
class TdbToolLoad : public TdbTool {
protected:
  void SetUp() override {
    TdbTool::SetUp();
    FDatabase = Path("konyvek");
    fs::create_directories(FDatabase);
    std::vector<std::string> args = {"newtable", FDatabase.string(), "T_Konyv"};
    args.insert(args.end(), kBookColumns.begin(), kBookColumns.end());
    Ok(args);
    WriteBytes(Path("borito1.jpg"), Noise(3000, 1));
    WriteBytes(Path("borito2.jpg"), Noise(10, 2));
  }
  std::string Tsv(const std::string& name, const std::string& text) { return WriteTsv(Path(name), text); }
  std::string Dump() { return Ok({"--code-page", "1250", "dump", "--csv", FDatabase.string(), "T_Konyv"}); }

  fs::path FDatabase;
};

TEST_F(TdbToolLoad, RowsComeBackThroughDumpWithNullsLineBreaksAndNumbers) {
  const std::string books = Tsv("konyvek.tsv", std::string(kBookHeader) +
                                                   "Egri csillagok\tGárdonyi Géza\t1899\t2490.5\t1899-01-01\t"
                                                   "Első sor\\nMásodik sor\tborito1.jpg\n"
                                                   "A \\\\ jel\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\n"
                                                   "Tab\\tban\tŐ\t-5\t0\t31.12.2020\t\\N\t" +
                                                   Path("borito2.jpg").string() + "\n");
  Ok({"--code-page", "1250", "load", FDatabase.string(), "T_Konyv.tdbt", books});
  const std::string firstRows =
      "Egri csillagok,Gárdonyi Géza,1899,2490.5,01.01.1899,\"Első sor\nMásodik sor\",\"blob type 0, 3000 bytes\",1\n"
      "A \\ jel,,,,,,,2\n"
      "Tab\tban,Ő,-5,0,31.12.2020,,\"blob type 0, 10 bytes\",3\n";
  EXPECT_EQ(Dump(), kBookCsvHeader + firstRows);
  // The table holds the line break as CR LF and the text in code page 1250.
  {
    test::TestDatabase database(FDatabase.string(), false);
    std::unique_ptr<TTdbBaseTable> table = database.Open(u"T_Konyv.tdbt", 0);
    ASSERT_NE(table, nullptr) << database.LastError();
    std::vector<uint8_t> record(static_cast<size_t>(table->RecordSize()));
    ASSERT_EQ(table->ReadRecord(1, record), 0);
    std::string memo;
    ASSERT_EQ(table->ReadMemoString(6, table->GetBlockIdx(record, 6), -1, false, memo), 0);
    EXPECT_EQ(memo, Utf16ToCodePage(CodePageCentralEuropean, u"Első sor\r\nMásodik sor"));
  }
  const fs::path pictures = Path("kepek");
  Ok({"dump", "--csv", "--blobs", pictures.string(), FDatabase.string(), "T_Konyv"});
  EXPECT_EQ(ReadBytes(pictures / "1-BORITO.bin"), Noise(3000, 1));

  // More rows go after them, numbered on; a CR LF file with a byte order mark is read
  // alike. On a terminal the rows are counted as they go.
  const std::string more = Tsv("tobb.tsv", "\xEF\xBB\xBF" "CIM\tSZERZO\tEV\tAR\tKIADVA\tJEGYZET\tBORITO\r\n"
                                           "Utolsó\tX\t1\t1.25\t2001-02-03\t\t\\N\r\n"
                                           "Ugyanaz\tY\t2\t\\N\t\\N\t\\N\t\\N\r\n");
  const ToolRun run = RunOnTerminal({"--code-page", "1250", "load", FDatabase.string(), "T_Konyv", more});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Err.find("\rload T_Konyv  100%  2 of 2 rows"), std::string::npos) << run.Err;
  EXPECT_EQ(Dump(), kBookCsvHeader + firstRows + "Utolsó,X,1,1.25,03.02.2001,,,4\nUgyanaz,Y,2,,,,,5\n");
  EXPECT_FALSE(fs::exists(FDatabase / "T_Konyv.tdbl"));
}

TEST_F(TdbToolLoad, AFileThatDoesNotFitNamesItsLineAndChangesNothing) {
  const std::string good = "Egri csillagok\tGárdonyi Géza\t1899\t2490.5\t1899-01-01\tElső\tborito1.jpg\n";
  Ok({"--code-page", "1250", "load", FDatabase.string(), "T_Konyv", Tsv("elso.tsv", std::string(kBookHeader) + good)});
  const std::map<std::string, std::vector<uint8_t>> before = TableFiles(FDatabase);
  const std::string dumped = Dump();

  struct Case {
    std::string Text;
    std::string Error;  // what follows "tdbtool: FILE: "
  };
  const std::string header = kBookHeader;
  const std::vector<Case> cases = {
      {header + good + "a\\xb\tB\t1\t1\t\\N\t\\N\t\\N\n", "line 3: field 1 has the unknown escape \\x"},
      {header + good + good + "a\tb\n", "line 4: 2 fields, the header has 7"},
      {header + std::string(61, 'c') + "\tB\t1\t1\t\\N\t\\N\t\\N\n",
       "line 2: column CIM: a text of 61 characters does not fit VARCHAR(60)"},
      {header + good + "C\tB\t70000\t1\t\\N\t\\N\t\\N\n", "line 3: column EV: "},
      {header + "C\tB\t1\t1,5\t\\N\t\\N\t\\N\n", "line 2: column AR: "},
      {header + "C\tB\t1\t1\t2020-13-45\t\\N\t\\N\n", "line 2: column KIADVA: "},
      {header + "C\t日本\t1\t1\t\\N\t\\N\t\\N\n", "line 2: column SZERZO: \"日\" is not in code page 1250"},
      {header + "C\tB\t1\t1\t\\N\t\\N\tnincs.jpg\n", "line 2: column BORITO: cannot read the file "},
      {header + good + "C\tB\xE9\t1\t1\t\\N\t\\N\t\\N\n", "line 3: not UTF-8"},
      {header + good + "C\tB\t1\t1\t\\N\t\\N\tx\\\n", "line 3: field 7 ends in a lone backslash"},
      {"CIM\tISBN\n", "line 1: the table T_Konyv has no column ISBN"},
      {"CIM\tSZERZO\tEV\tAR\tKIADVA\tJEGYZET\n", "line 1: the header lacks the column BORITO"},
      {"CIM\tcim\n", "line 1: columns CIM and cim name the same column"},
      {"", "is empty: the first line names the columns"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Error);
    const std::string tsv = Tsv("hibas" + std::to_string(i) + ".tsv", cases[i].Text);
    const ToolRun run = Run({"--code-page", "1250", "load", FDatabase.string(), "T_Konyv", tsv});
    EXPECT_EQ(run.Status, 1);
    ASSERT_EQ(Lines(run.Err).size(), 1u) << run.Err;
    EXPECT_TRUE(run.Err.starts_with("tdbtool: " + tsv + ": " + cases[i].Error)) << run.Err;
  }
  // Not a byte of the table changed.
  EXPECT_TRUE(TableFiles(FDatabase) == before);
  EXPECT_EQ(Dump(), dumped);
  EXPECT_EQ(Run({"load", FDatabase.string(), "T_Nincs", Tsv("x.tsv", "A\n")}).Err,
            "tdbtool: " + FDatabase.string() + ": table T_Nincs: table not found\n");
}

// A row the table refuses while the rows before it are written already: its key is held
// by a row the same file brought, or by one the table had. The rows before it go again,
// and the table numbers on as if the load had never been.
TEST_F(TdbTool, ARowTheTableRefusesRemovesTheRowsWrittenBeforeIt) {
  struct Case {
    const char* Name;
    int RefusedLine;
    std::string TakenName;  // the name of the refused line, which another row has
  };
  const std::vector<Case> cases = {
      {"a row of the file", 6, "Író 3"},
      {"a row of the table", 4, "Ady Endre"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path directory = Path("db" + std::to_string(c.RefusedLine));
    fs::create_directories(directory);
    {
      test::TestDatabase database(directory.string(), true);
      test::TestExpressionFactory factory;
      TTdbTableDef def = test::MakeSzerzo(database.Services(), factory);
      ASSERT_EQ(def.AddColumn(database.Services(), factory, u"SOR", TdbColumnTypes::RecordId, 1, 0, u"", u""), 0);
      auto primary = std::make_unique<TTdbCandidateKeyDef>(u"PK", true);
      primary->AddColumnName(u"NEV");
      def.KeyDefs().Add(std::move(primary));
      TTdbBaseTable table(database.Session());
      table.SetFileName(u"T_Szerzo.tdbt");
      ASSERT_EQ(table.NewFile(def, 1000), 0) << database.LastError();
    }
    const std::string file = (directory / "Data.tdbd").string();
    const std::string header = "NEV\tSZUL_HELY\tSZUL_EV\tELH_HELY\tELH_EV\tNEMZETISEG\tTEVEKENYSEG\tLEIRAS\tFOTO\n";
    const auto row = [](const std::string& name) {
      return name + "\tBudapest\t1900\t\\N\t\\N\tmagyar\tkölt\\tő\t" + std::string(300, 'l') + "\\n.\t\\N\n";
    };
    Ok({"--code-page", "1250", "load", file, "T_Szerzo", WriteTsv(directory / "elso.tsv", header + row("Ady Endre"))});
    const std::string before = Ok({"--code-page", "1250", "dump", "--csv", file, "T_Szerzo"});

    std::string rows = header;
    for (int line = 2; line < c.RefusedLine; ++line) rows += row("Író " + std::to_string(line));
    rows += row(c.TakenName);
    const std::string tsv = WriteTsv(directory / "tobb.tsv", rows);
    const ToolRun run = Run({"--code-page", "1250", "load", file, "T_Szerzo", tsv});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(run.Err.starts_with("tdbtool: " + tsv + ": line " + std::to_string(c.RefusedLine) + ": ")) << run.Err;
    EXPECT_TRUE(run.Err.ends_with(" (nothing was loaded)\n")) << run.Err;
    EXPECT_EQ(Ok({"--code-page", "1250", "dump", "--csv", file, "T_Szerzo"}), before);
    EXPECT_EQ(Ok({"check", file}), "no defects\n");

    // The next row gets the number the refused load's first row had.
    Ok({"--code-page", "1250", "load", file, "T_Szerzo", WriteTsv(directory / "egy.tsv", header + row("Babits Mihály"))});
    const std::vector<std::string> lines = Lines(Ok({"--code-page", "1250", "dump", "--csv", file, "T_Szerzo"}));
    ASSERT_EQ(lines.size(), 5u);  // the header, and two rows of two lines (the memo's line break)
    EXPECT_TRUE(lines[3].starts_with("Babits Mihály,Budapest,1900,,,magyar,")) << lines[3];
    EXPECT_EQ(lines[4], ".\",,2");
  }
}

// Another process uses the table throughout: it appends before and after the load, and
// while it holds a read lock the load waits, so that it sees the rows all or none; a
// load interrupted meanwhile leaves nothing.
TEST_F(TdbTool, LoadsIntoATableAnotherProcessHasOpen) {
  Ok({"newtable", FFile, "T_Szerzo", "NEV:VARCHAR:150", "SZUL_HELY:VARCHAR:50", "SZUL_EV:VARCHAR:4",
      "ELH_HELY:VARCHAR:50", "ELH_EV:VARCHAR:4", "NEMZETISEG:VARCHAR:30", "TEVEKENYSEG:VARCHAR:55",
      "LEIRAS:LONGVARCHAR", "FOTO:LONGVARBINARY"});
  WorkerProcess worker({FDir.string(), "container", "T_Szerzo.tdbt"}, TABLE_WORKER);
  ASSERT_TRUE(worker.WaitReady());
  worker.Send("append 1 1 3");
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(worker.Line(), "ok " + std::to_string(i));
  ASSERT_EQ(worker.Line(), "done");

  std::string tsv = "NEV\tSZUL_HELY\tSZUL_EV\tELH_HELY\tELH_EV\tNEMZETISEG\tTEVEKENYSEG\tLEIRAS\tFOTO\n";
  for (int n = 1; n <= 4; ++n)
    tsv += "Betöltött " + std::to_string(n) + "\tPécs\t1900\t\\N\t\\N\tmagyar\tíró\tÉlt.\\nÍrt.\t" +
           Path("kep.jpg").string() + "\n";
  WriteBytes(Path("kep.jpg"), Noise(5000, 7));
  WriteText(Path("szerzok.tsv"), tsv);

  // A load waits for the reader: it asks for the write lock and is counted waiting.
  const auto startLoadWhileReading = [&] {
    EXPECT_EQ(worker.Ask("hold-read"), "holding");
    auto load = std::make_unique<WorkerProcess>(
        std::vector<std::string>{"--code-page", "1250", "load", FFile, "T_Szerzo", Path("szerzok.tsv").string()},
        TDBTOOL_PATH);
    std::string usage;
    for (int tries = 0; tries < 2000 && usage.find("waiting-writers 1") == std::string::npos; ++tries) {
      usage = worker.Ask("usage");
      usleep(5000);
    }
    EXPECT_NE(usage.find("waiting-writers 1"), std::string::npos) << usage;
    EXPECT_EQ(worker.Ask("count"), "3");
    return load;
  };
  // Interrupted while it waits, it loads nothing.
  std::unique_ptr<WorkerProcess> load = startLoadWhileReading();
  load->Signal(SIGINT);
  ASSERT_EQ(worker.Ask("end-read"), "released");
  load->Release();
  EXPECT_EQ(load->Wait(), 1);
  EXPECT_EQ(worker.Ask("count"), "3");
  // Let go on, it loads every row at once.
  load = startLoadWhileReading();
  ASSERT_EQ(worker.Ask("end-read"), "released");
  load->Release();
  EXPECT_EQ(load->Wait(), 0);
  EXPECT_EQ(worker.Ask("count"), "7");

  worker.Send("append 1 4 2");
  for (const char* answer : {"ok 4", "ok 5", "done"}) ASSERT_EQ(worker.Line(), answer);
  EXPECT_EQ(worker.Ask("check"), "0");
  worker.Release();
  EXPECT_EQ(worker.Wait(), 0);

  const std::vector<std::string> lines = Lines(Ok({"--code-page", "1250", "dump", "--csv", FFile, "T_Szerzo"}));
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    // The first line of a row (a memo's further lines hold no place of birth).
    const size_t comma = line.find(',');
    if (comma != std::string::npos && (line.find(",Budapest,") == comma || line.find(",Pécs,") == comma))
      names.push_back(line.substr(0, comma));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Író 1-00001", "Író 1-00002", "Író 1-00003", "Betöltött 1",
                                             "Betöltött 2", "Betöltött 3", "Betöltött 4", "Író 1-00004",
                                             "Író 1-00005"}));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Betöltött 2,Pécs,1900,,,magyar,író,\"Élt."), lines.end());
  EXPECT_EQ(Ok({"check", FFile}), "no defects\n");
  EXPECT_FALSE(fs::exists(Path("Data!T_Szerzo.tdbl")));
}

}  // namespace
}  // namespace lyravox
