// The lexicon's statements run whole, from SQL text to the rows a cursor reads, against
// SQLite running the same statements on the same rows:
// - W1, the search: SELECT * with five LIKE '%phrase%' joined by OR on NEV, LEIRAS,
//   SZUL_HELY, ELH_HELY and TEVEKENYSEG, ORDER BY NEV; from prepare to the last row,
//   every column of every row read, over the 436 authors and over 100,000 rows repeating
//   them (without portraits; LYRAVOX_BENCH_ROWS for another count). Two phrases: a name
//   (few rows) and a frequent word (many).
// - W2, the browse: "select * from T_Szerzo order by NEV"; "first" prepares, executes,
//   opens a cursor on the result and reads its first row; "walk" then reads every row.
//   Ours finds the temporary index on NEV that its first run made, as the lexicon's
//   second and later browses do. Two peers: SQLite sorting the rows for every statement
//   ("vs-sorting"), and SQLite with an index on NEV under the same collation
//   ("vs-indexed").
// - A join with GROUP BY: 100,000 works (T_Mu: SZERZO, CIM) joined to the 436 authors,
//   whose NEV has an index in both engines, grouped by the author's nationality
//   (LYRAVOX_BENCH_ROWS works).
//
// Both engines hold the texts in code page 1250 in a database file with as much cache as
// a session gives our page cache; SQLite orders NEV by the built-in collation,
// registered as its collation "DIRIRIR". Before timing, every case must give the same
// rows in both engines (the same names in the same order where ORDER BY fixes one).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "case_filter.h"
#include "components/session/local_session.h"
#include "lexicon_database/szerzo_record.h"
#include "lexicon_database/szerzo_table.h"
#include "lexicon_source/lexicon_authors.h"
#include "peer_ratio.h"
#include "platform/text/ansi_code_page.h"
#include "platform/text/code_page.h"
#include "platform/text/utf16.h"
#include "scratch_directory.h"
#include "sql/cursors/cursor.h"
#include "sql/statements/statement.h"
#include "sqlite_database.h"
#include "sqlite_szerzo.h"
#include "szerzo_database.h"
#include "tables/accessor/accessor.h"
#include "tables/expressions/no_expression_factory.h"

namespace {

namespace fs = std::filesystem;
using namespace lyravox;

// The rows a statement gave: every value as text (code page 1250), NULL as nullopt.
using TRows = std::vector<std::vector<std::optional<std::string>>>;

int32_t LargeRowCount() {
  const char* text = std::getenv("LYRAVOX_BENCH_ROWS");
  const long rows = text ? std::strtol(text, nullptr, 10) : 100'000;
  if (rows < 1 || rows > 1'000'000) throw std::runtime_error("LYRAVOX_BENCH_ROWS must lie in 1 to 1,000,000");
  return static_cast<int32_t>(rows);
}

// The lexicon's search statement for a phrase (UTF-8), with its pattern quoted.
std::string SearchStatement(const std::string& phrase) {
  const std::string quoted = "'%" + phrase + "%'";
  return "select * from T_Szerzo where NEV like " + quoted + " or LEIRAS like " + quoted + " or SZUL_HELY like " +
         quoted + " or ELH_HELY like " + quoted + " or TEVEKENYSEG like " + quoted + " order by NEV";
}
constexpr const char* kBrowse = "select * from T_Szerzo order by NEV";
constexpr const char* kJoin =
    "select a.NEMZETISEG, count(*) from T_Mu m inner join T_Szerzo a on m.SZERZO = a.NEV group by a.NEMZETISEG";

struct TPhrase {
  const char* Name;
  const char* Utf8;
};
constexpr TPhrase kPhrases[] = {{"name", "petőfi"}, {"frequent", "regény"}};

// The works of the join: a title for each, by the authors in turn.
std::string WorkTitle(int work) { return "Mű " + std::to_string(work); }

// --- ours ----------------------------------------------------------------------------------

class TOurDatabase {
public:
  // T_Szerzo with `rows` rows; with works > 0 also an index on NEV and T_Mu of that many
  // works.
  TOurDatabase(int16_t sessionHdl, const fs::path& file, const std::vector<TLexiconAuthor>& authors, int rows,
               int works)
      : FDatabase(sessionHdl, file, authors, rows, works > 0 ? std::vector<TTdbNewIndex>{{u"NEV_IDX", u"NEV", false}}
                                                               : std::vector<TTdbNewIndex>{}) {
    if (works > 0) MakeWorks(authors, works);
  }

  // Runs the statement and reads its rows through a cursor: all of them, or the first.
  // Every value is read; the rows are kept when asked for.
  int64_t Run(const std::string& sql, bool firstOnly, TRows* rows) {
    TTdbCatalog& catalog = FDatabase.Catalog();
    TTdbStatement statement(catalog);
    statement.SetRequestedCursorType(TTdbCursorType::tctLiveResult);
    FDatabase.Check(statement.SetText(Utf8ToUtf16(sql)), "parse the statement");
    FDatabase.Check(statement.Prepare(), "prepare the statement");
    FDatabase.Check(statement.Execute(), "run the statement");
    const TTdbRltnIdx rltnIdx = statement.GetResultRltnIdx();
    TTdbRelation& result = *catalog.GetRelation(rltnIdx);
    TTdbCursor cursor(0, catalog, rltnIdx, u"Bench");
    FDatabase.Check(cursor.Open(), "open a cursor");
    if (const int16_t indexNo = statement.GetResultIndexNo(); indexNo < 128) {
      FDatabase.Check(cursor.SetIndex(result.GetIndexName(indexNo), false), "put the result's index in force");
    }
    int64_t count = 0;
    std::string text;
    for (int16_t step = cursor.First(); step == 0 || step == 1; step = firstOnly ? -11 : cursor.Next()) {
      ++count;
      if (rows != nullptr) rows->emplace_back();
      for (int16_t fieldNo = 1; fieldNo <= result.ColumnCount(); ++fieldNo) {
        // A blob has no text form: its bytes are read, and an empty one is SQLite's NULL.
        const bool blob = result.GetDataType(fieldNo) == TdbColumnTypes::Blob;
        const int16_t found =
            blob ? cursor.Accessor().GetBlob(fieldNo, text) : cursor.Accessor().GetAsString(fieldNo, text);
        FDatabase.Check(found, "read a value");
        const bool value = blob ? !text.empty() : found != 0;
        if (rows != nullptr) rows->back().push_back(value ? std::optional<std::string>(text) : std::nullopt);
      }
    }
    return count;
  }

private:
  void MakeWorks(const std::vector<TLexiconAuthor>& authors, int works) {
    TTdbCatalog& catalog = FDatabase.Catalog();
    TTdbServices services(1);
    TTdbNoExpressionFactory factory;
    TTdbTableDef definition(kSzerzoLevel);
    if (definition.AddColumn(services, factory, u"SZERZO", TdbColumnTypes::AnsiString, 150, TdbColumnOption::Nullable,
                             u"", u"") != 0 ||
        definition.AddColumn(services, factory, u"CIM", TdbColumnTypes::AnsiString, 60, TdbColumnOption::Nullable,
                             u"", u"") != 0) {
      throw std::runtime_error("the definition of T_Mu was refused");
    }
    const int16_t rltnIdx = catalog.CreateTable(u"T_Mu", TTdbNewTable(std::move(definition)));
    FDatabase.Check(rltnIdx, "create T_Mu");
    TTdbAccessor accessor(*catalog.GetRelation(static_cast<TTdbRltnIdx>(rltnIdx)));
    for (int work = 0; work < works; ++work) {
      const std::string author = SzerzoText(authors[static_cast<size_t>(work) % authors.size()].Nev);
      const std::string title = SzerzoText(WorkTitle(work));
      FDatabase.Check(accessor.Append(), "append a work");
      FDatabase.Check(accessor.SetAsString(1, &author), "set its author");
      FDatabase.Check(accessor.SetAsString(2, &title), "set its title");
      FDatabase.Check(accessor.Post(), "post a work");
    }
  }

  bench::TSzerzoDatabase FDatabase;
};

// --- SQLite --------------------------------------------------------------------------------

class TSqlitePeer {
public:
  TSqlitePeer(const fs::path& file, const std::vector<TLexiconAuthor>& authors, int rows, int works, bool indexed)
      : FDb(file.string()) {
    bench::FillSqliteSzerzo(FDb, authors, rows, "TEXT COLLATE DIRIRIR");
    FDb.Exec("BEGIN");
    if (indexed) FDb.Exec("CREATE INDEX NEV_IDX ON T_Szerzo(NEV)");
    if (works > 0) {
      FDb.Exec("CREATE TABLE T_Mu(SZERZO TEXT COLLATE DIRIRIR, CIM TEXT)");
      sqlite3_stmt* insert = FDb.Prepare("INSERT INTO T_Mu VALUES(?,?)");
      for (int work = 0; work < works; ++work) {
        const std::string texts[] = {SzerzoText(authors[static_cast<size_t>(work) % authors.size()].Nev),
                                     SzerzoText(WorkTitle(work))};
        const std::string* fields[] = {&texts[0], &texts[1]};
        bench::TSqliteDatabase::InsertTexts(insert, fields);
      }
      sqlite3_finalize(insert);
    }
    FDb.Exec("COMMIT");
  }

  // The same as TOurDatabase::Run, the statement in SQLite's words.
  int64_t Run(const std::string& sql, bool firstOnly, TRows* rows) {
    sqlite3_stmt* statement = FDb.Prepare(sql.c_str());
    int64_t count = 0;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      ++count;
      if (rows != nullptr) rows->emplace_back();
      for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        if (rows != nullptr) {
          rows->back().push_back(text ? std::optional<std::string>(std::string(
                                            text, static_cast<size_t>(sqlite3_column_bytes(statement, column))))
                                      : std::nullopt);
        }
      }
      if (firstOnly) break;
    }
    sqlite3_finalize(statement);
    if (step != SQLITE_ROW && step != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sql);
    return count;
  }

private:
  bench::TSqliteDatabase FDb;
};

// The statement in SQLite's words: its texts in code page 1250, NEV ordered by the
// collation the column is declared with.
std::string PeerText(const std::string& sql) { return SzerzoText(sql); }

// The results of a statement must agree before it is timed; the same rows in the same
// order when `ordered`, else the same rows in any order.
void Agree(const std::string& name, TRows ours, TRows peer, bool ordered) {
  if (!ordered) {
    std::sort(ours.begin(), ours.end());
    std::sort(peer.begin(), peer.end());
  }
  if (ours != peer) {
    std::string first = "ours " + std::to_string(ours.size()) + " rows, SQLite " + std::to_string(peer.size());
    for (size_t row = 0; row < std::min(ours.size(), peer.size()); ++row) {
      if (ours[row] == peer[row]) continue;
      for (size_t column = 0; column < std::min(ours[row].size(), peer[row].size()); ++column) {
        if (ours[row][column] == peer[row][column]) continue;
        const std::string a = ours[row][column].value_or("NULL"), b = peer[row][column].value_or("NULL");
        const size_t at = static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
        first += "; row " + std::to_string(row + 1) + " column " + std::to_string(column + 1) + " from byte " +
                 std::to_string(at) + ": ours \"" + a.substr(at, 20) + "\", SQLite \"" + b.substr(at, 20) + "\"";
        break;
      }
      break;
    }
    throw std::runtime_error(name + ": ours and SQLite disagree (" + first + "); nothing timed");
  }
  std::printf("%-28s %zu rows in both\n", name.c_str(), ours.size());
}

template <class Engine>
void Register(const std::string& name, Engine* engine, std::string sql, bool firstOnly, int64_t count) {
  benchmark::RegisterBenchmark(name.c_str(), [engine, sql, firstOnly, count](benchmark::State& state) {
    for (auto _ : state) {
      if (engine->Run(sql, firstOnly, nullptr) != count) state.SkipWithError("a row went missing");
    }
  })->Unit(benchmark::kMillisecond);
}

// Checks that both engines agree on the statement, then registers it for both.
void Case(const std::string& name, TOurDatabase& ours, TSqlitePeer& peer, const std::string& sql, bool firstOnly,
          bool ordered) {
  TRows ourRows, peerRows;
  const int64_t count = ours.Run(sql, firstOnly, &ourRows);
  peer.Run(PeerText(sql), firstOnly, &peerRows);
  Agree(name, std::move(ourRows), std::move(peerRows), ordered);
  Register(name + "/ours", &ours, sql, firstOnly, count);
  Register(name + "/peer", &peer, PeerText(sql), firstOnly, count);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    SetAnsiCodePage(CodePageCentralEuropean);
    const std::vector<TLexiconAuthor> authors = ReadLexiconAuthors(LYRAVOX_AUTHORS);
    const bench::TScratch scratch("statement");
    const bench::TCaseFilter filter(argc, argv);
    std::vector<std::unique_ptr<TOurDatabase>> ours;
    std::vector<std::unique_ptr<TSqlitePeer>> peers;
    // A database of each engine is made when the first selected case needs it: ours, and
    // SQLite without and with an index on NEV.
    struct TDatabases {
      std::string Name;
      int Rows, Works;
      TOurDatabase* Ours = nullptr;
      TSqlitePeer* Peers[2] = {nullptr, nullptr};
    };
    const auto our = [&](TDatabases& set) -> TOurDatabase& {
      if (set.Ours == nullptr) {
        ours.push_back(std::make_unique<TOurDatabase>(static_cast<int16_t>(ours.size() + 1),
                                                      scratch.Path() / (set.Name + ".tdbd"), authors, set.Rows,
                                                      set.Works));
        set.Ours = ours.back().get();
      }
      return *set.Ours;
    };
    const auto peer = [&](TDatabases& set, bool indexed) -> TSqlitePeer& {
      if (set.Peers[indexed] == nullptr) {
        peers.push_back(std::make_unique<TSqlitePeer>(
            scratch.Path() / (set.Name + (indexed ? "-indexed" : "") + ".sqlite"), authors, set.Rows, set.Works,
            indexed));
        set.Peers[indexed] = peers.back().get();
      }
      return *set.Peers[indexed];
    };
    const auto selected = [&](const std::string& name, TDatabases& set, bool indexed, const std::string& sql,
                              bool firstOnly, bool ordered) {
      if (filter.Selects(name)) Case(name, our(set), peer(set, indexed), sql, firstOnly, ordered);
    };
    for (const int rows : {436, LargeRowCount()}) {
      const std::string n = std::to_string(rows);
      TDatabases set{"Data" + n, rows, 0};
      for (const TPhrase& phrase : kPhrases) {
        selected("W1-search-" + n + "-" + phrase.Name, set, false, SearchStatement(phrase.Utf8), false, true);
      }
      for (const bool first : {true, false}) {
        const std::string shape = first ? "first" : "walk";
        selected("W2-browse-" + n + "-" + shape + "-vs-sorting", set, false, kBrowse, first, true);
        selected("W2-browse-" + n + "-" + shape + "-vs-indexed", set, true, kBrowse, first, true);
      }
    }
    TDatabases works{"Works", static_cast<int>(authors.size()), LargeRowCount()};
    selected("join-group-" + std::to_string(LargeRowCount()), works, true, kJoin, false, false);
    return bench::RunWithPeerRatios(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "statement_bench: %s\n", error.what());
    return 1;
  }
}
