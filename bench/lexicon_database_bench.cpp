// Building the lexicon's database against SQLite loading the same rows: the 436 authors
// of data/lexicon/authors.tsv with their portrait cards (the build draws them), from
// the source in memory to a closed file on disk.
//
// Ours is the lexicon's builder as the build runs it (tools/lexicon_database): a new
// container, a session that opens it for itself, T_Szerzo made through the catalog,
// every author converted to code page 1250 and appended with its description (a memo)
// and portrait (a blob), everything closed. The peer: a new SQLite database file with
// a table of seven TEXT columns, the description as TEXT and the portrait as a BLOB,
// filled by one prepared INSERT in one transaction and closed. Ours never forces its
// writes to the disk, so the peer runs with synchronous=OFF. Both sides are timed in
// CPU time of the whole process, ours with its container's background thread. Before
// timing, both files are read back and must hold the same rows.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/session/local_session.h"
#include "lexicon_database/lexicon_database.h"
#include "lexicon_database/szerzo_table.h"
#include "lexicon_source/lexicon_authors.h"
#include "peer_ratio.h"
#include "scratch_directory.h"
#include "sqlite_database.h"
#include "platform/text/ansi_code_page.h"
#include "platform/text/code_page.h"
#include "platform/text/utf16.h"

namespace {

namespace fs = std::filesystem;
using namespace lyravox;

// The source, read once.
struct TSource {
  std::vector<TLexiconAuthor> Authors;
  std::vector<std::string> Portraits;
};

TSource ReadSource() {
  TSource source;
  source.Authors = ReadLexiconAuthors(LYRAVOX_AUTHORS);
  for (size_t row = 1; row <= source.Authors.size(); ++row) {
    std::ifstream in(fs::path(LYRAVOX_PORTRAIT_DIR) / LexiconPortraitFileName(row), std::ios::binary);
    if (!in) throw std::runtime_error("no portrait card " + LexiconPortraitFileName(row) + ": build target portraits");
    source.Portraits.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return source;
}

void BuildOurs(const fs::path& file, const TSource& source) {
  std::error_code error;
  fs::remove(file, error);
  WriteLexiconDatabase(file, source.Authors, source.Portraits);
}

void Bind(sqlite3_stmt* statement, int column, const std::string& text) {
  if (text.empty()) {
    sqlite3_bind_null(statement, column);
  } else {
    sqlite3_bind_text(statement, column, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  }
}

void BuildPeer(const fs::path& file, const TSource& source) {
  std::error_code error;
  fs::remove(file, error);
  bench::TSqliteDatabase db(file.string());
  db.Exec("PRAGMA synchronous=OFF");
  db.Exec("CREATE TABLE T_Szerzo(NEV TEXT, SZUL_HELY TEXT, SZUL_EV TEXT, ELH_HELY TEXT, ELH_EV TEXT, "
          "NEMZETISEG TEXT, TEVEKENYSEG TEXT, LEIRAS TEXT, FOTO BLOB)");
  sqlite3_stmt* insert = db.Prepare("INSERT INTO T_Szerzo VALUES(?,?,?,?,?,?,?,?,?)");
  db.Exec("BEGIN");
  for (size_t i = 0; i < source.Authors.size(); ++i) {
    const TLexiconAuthor& a = source.Authors[i];
    Bind(insert, 1, a.Nev);
    Bind(insert, 2, a.SzulHely);
    Bind(insert, 3, a.SzulEv);
    Bind(insert, 4, a.ElhHely);
    Bind(insert, 5, a.ElhEv);
    Bind(insert, 6, a.Nemzetiseg);
    Bind(insert, 7, a.Tevekenyseg);
    const std::string description = LexiconDescriptionText(a.Leiras);
    Bind(insert, 8, description);
    sqlite3_bind_blob(insert, 9, source.Portraits[i].data(), static_cast<int>(source.Portraits[i].size()),
                      SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("sqlite insert");
    sqlite3_reset(insert);
  }
  db.Exec("COMMIT");
  sqlite3_finalize(insert);
}

// Every row of either file as UTF-8 fields: the seven texts (NULL as "\N"), the
// description with LF between paragraphs, the portrait's bytes.
using TRows = std::vector<std::vector<std::string>>;

std::string Utf8(const std::optional<std::string>& cp1250) {
  return cp1250 ? Utf16ToUtf8(CodePageToUtf16(CodePageCentralEuropean, *cp1250)) : "\\N";
}

TRows ReadOurs(const fs::path& file) {
  TTdbLocalSession session;
  session.Initialize(1);
  session.Catalog().SetLocation(Utf8ToUtf16(file.string()));
  session.Catalog().SetReadOnly(true);
  if (session.OpenDb() != 0) throw std::runtime_error("cannot open our database");
  const int16_t rltnIdx = session.Catalog().OpenTable(kSzerzoTableName, u"", kTdbAllRights, false, false, false);
  if (rltnIdx <= 0) throw std::runtime_error("cannot open our table");
  TTdbRelation& table = *session.Catalog().GetRelation(rltnIdx);
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  TRows rows;
  for (int32_t recordNo = 1; recordNo <= table.RecordCount(); ++recordNo) {
    if (table.ReadRecord(recordNo, record) != 0) throw std::runtime_error("cannot read our record");
    std::vector<std::string> row;
    for (int16_t fieldNo = SzerzoField::Nev; fieldNo <= SzerzoField::Tevekenyseg; ++fieldNo)
      row.push_back(Utf8(table.GetAnsiString(record, fieldNo)));
    std::string description;
    std::string photo;
    table.ReadMemoString(SzerzoField::Leiras, table.GetBlockIdx(record, SzerzoField::Leiras), -1, true, description);
    table.ReadBlobData(SzerzoField::Foto, table.GetBlockIdx(record, SzerzoField::Foto), photo);
    row.push_back(Utf8(description));
    row.push_back(photo.substr(2));  // after the blob type
    rows.push_back(std::move(row));
  }
  return rows;
}

TRows ReadPeer(const fs::path& file) {
  bench::TSqliteDatabase db(file.string());
  sqlite3_stmt* select = db.Prepare("SELECT * FROM T_Szerzo ORDER BY rowid");
  TRows rows;
  while (sqlite3_step(select) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < 9; ++c) {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(select, c));
      const int size = sqlite3_column_bytes(select, c);
      row.push_back(sqlite3_column_type(select, c) == SQLITE_NULL ? "\\N" : std::string(bytes ? bytes : "", size));
    }
    // Read with its line breaks as spaces, as ours is above: stored as CR, the memo
    // gives CR LF when read whole.
    for (char& c : row[7])
      if (c == '\n') c = ' ';
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(select);
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  SetAnsiCodePage(CodePageCentralEuropean);
  const TSource source = ReadSource();
  const bench::TScratch scratch("lexicon_database");
  const fs::path ours = scratch.Path() / "Data.tdbd";
  const fs::path peer = scratch.Path() / "Data.sqlite";
  BuildOurs(ours, source);
  BuildPeer(peer, source);
  const TRows oursRows = ReadOurs(ours);
  if (oursRows.size() != source.Authors.size() || oursRows != ReadPeer(peer))
    throw std::runtime_error("our database and SQLite's hold different rows");

  const auto process = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
  };
  process(benchmark::RegisterBenchmark("build-lexicon/ours", [&](benchmark::State& state) {
    for (auto _ : state) BuildOurs(ours, source);
  }));
  process(benchmark::RegisterBenchmark("build-lexicon/peer", [&](benchmark::State& state) {
    for (auto _ : state) BuildPeer(peer, source);
  }));
  return lyravox::bench::RunWithPeerRatios(argc, argv);
}
