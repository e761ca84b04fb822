// The lexicon's "ORDER BY NEV" through a result set against SQLite's ORDER BY, over the
// 436 authors of data/lexicon/authors.tsv and over 100,000 rows repeating them (without
// portraits; LYRAVOX_BENCH_ROWS for another count).
//
// Ours: T_Szerzo of a container database on disk made through a session and its
// catalog; a result set over it with a plan of the one table, ordered by NEV; each
// iteration collects the rows again (the plan walks the table, each row's key goes to
// the session's sorter, the sorted row list is built) and reads every row back, as a
// cursor shows them, taking NEV of each. The peer: the same texts (code page 1250) in an
// SQLite database file with as much cache as a session gives our page cache, the
// statement prepared once, stepped to the end taking NEV of each row, ordered by the
// built-in collation registered with SQLite, so that both produce the same order.
//
// Two shapes: "select-star" reads every column, as the lexicon's statement does (SQLite
// then sorts whole rows, descriptions included); "select-NEV" only the sorted column.
// Before timing, both must give the same names in the same order.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lexicon_database/szerzo_record.h"
#include "lexicon_database/szerzo_table.h"
#include "lexicon_source/lexicon_authors.h"
#include "peer_ratio.h"
#include "platform/text/ansi_code_page.h"
#include "platform/text/code_page.h"
#include "platform/text/utf16.h"
#include "scratch_directory.h"
#include "sql/expressions/relation_context.h"
#include "sql/plan/execution_plan.h"
#include "sql/results/result_set.h"
#include "sqlite_database.h"
#include "sqlite_szerzo.h"
#include "szerzo_database.h"

namespace {

namespace fs = std::filesystem;
using namespace lyravox;

using TNames = std::vector<std::optional<std::string>>;

int32_t LargeRowCount() {
  const char* text = std::getenv("LYRAVOX_BENCH_ROWS");
  const long rows = text ? std::strtol(text, nullptr, 10) : 100'000;
  if (rows < 1 || rows > 1'000'000) throw std::runtime_error("LYRAVOX_BENCH_ROWS must lie in 1 to 1,000,000");
  return static_cast<int32_t>(rows);
}

// The rows in SQLite: the texts of T_Szerzo as our table stores them (code page 1250).
class TSqlitePeer {
public:
  TSqlitePeer(const fs::path& file, const std::vector<TLexiconAuthor>& authors, int rows) : FDb(file.string()) {
    bench::FillSqliteSzerzo(FDb, authors, rows, "TEXT");
    FSelectStar = FDb.Prepare("SELECT * FROM T_Szerzo ORDER BY NEV COLLATE DIRIRIR");
    FSelectNev = FDb.Prepare("SELECT NEV FROM T_Szerzo ORDER BY NEV COLLATE DIRIRIR");
  }
  ~TSqlitePeer() {
    sqlite3_finalize(FSelectStar);
    sqlite3_finalize(FSelectNev);
  }
  TSqlitePeer(const TSqlitePeer&) = delete;
  TSqlitePeer& operator=(const TSqlitePeer&) = delete;

  // Steps the statement to its end; the names, when asked for.
  int64_t SortedWalk(bool star, TNames* names) {
    sqlite3_stmt* select = star ? FSelectStar : FSelectNev;
    int64_t rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
      if (names != nullptr) {
        names->push_back(text ? std::optional<std::string>(std::string(text, sqlite3_column_bytes(select, 0)))
                              : std::nullopt);
      }
      ++rows;
    }
    sqlite3_reset(select);
    return rows;
  }

private:
  bench::TSqliteDatabase FDb;
  sqlite3_stmt* FSelectStar = nullptr;
  sqlite3_stmt* FSelectNev = nullptr;
};

// T_Szerzo with `rows` rows and the two results over it.
class TOurTable {
public:
  TOurTable(int16_t sessionHdl, const fs::path& file, const std::vector<TLexiconAuthor>& authors, int rows)
      : FDatabase(sessionHdl, file, authors, rows), FStar(MakeResult(SzerzoField::Foto)), FNev(MakeResult(1)) {}

  // Collects the rows again and reads each one back; the names, when asked for.
  int64_t SortedWalk(bool star, TNames* names) {
    TTdbResultSet& result = star ? *FStar : *FNev;
    FDatabase.Check(result.Recalc(), "collect the rows");
    std::vector<uint8_t> buffer(static_cast<size_t>(result.RecordSize()));
    const int32_t count = result.RecordCount();
    for (int32_t recordNo = 1; recordNo <= count; ++recordNo) {
      FDatabase.Check(result.ReadRecord(recordNo, buffer), "read a row");
      std::optional<std::string> name = result.GetAnsiString(buffer, 1);
      if (names != nullptr) names->push_back(std::move(name));
    }
    return count;
  }

private:
  // A result of the table's first `columns` columns (NEV first), ordered by NEV.
  std::unique_ptr<TTdbResultSet> MakeResult(int16_t columns) {
    TTdbCatalog& catalog = FDatabase.Catalog();
    const TTdbRltnIdx rltnIdx = FDatabase.RltnIdx();
    TTdbRelation& table = *catalog.GetRelation(rltnIdx);
    FAccessors.push_back(std::make_unique<TTdbAccessor>(table));
    auto context = std::make_unique<TTdbSqlRelationContext>(catalog);
    context->Add(std::u16string(kSzerzoTableName), *FAccessors.back());
    TTdbColumnDefs defs;
    std::vector<TTdbColumnOrigin> origins;
    for (int16_t fieldNo = 1; fieldNo <= columns; ++fieldNo) {
      defs.Add(table.GetColumnDef(fieldNo).Clone());
      origins.push_back(TTdbColumnOrigin::Data(rltnIdx, fieldNo));
    }
    auto plan = std::make_unique<TTdbQueryExecutionPlan>(catalog);
    plan->InitFromRelation(*context, rltnIdx);
    auto result = std::make_unique<TTdbResultSet>(catalog, catalog.CalcTemporaryTableName(u"Result"));
    result->SetSchema(std::move(defs), std::move(origins));
    result->SetAccessors(std::move(context));
    result->SetQueryExecutionPlan(std::move(plan));
    FDatabase.Check(result->SetSortOrder(u"NEV"), "order by NEV");
    return result;
  }

  bench::TSzerzoDatabase FDatabase;
  std::vector<std::unique_ptr<TTdbAccessor>> FAccessors;
  std::unique_ptr<TTdbResultSet> FStar;
  std::unique_ptr<TTdbResultSet> FNev;
};

template <class Table>
void RegisterCase(const std::string& name, Table* table, bool star, int64_t count) {
  benchmark::RegisterBenchmark(name.c_str(), [table, star, count](benchmark::State& state) {
    for (auto _ : state)
      if (table->SortedWalk(star, nullptr) != count) state.SkipWithError("a row went missing");
  })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    SetAnsiCodePage(CodePageCentralEuropean);
    const std::vector<TLexiconAuthor> authors = ReadLexiconAuthors(LYRAVOX_AUTHORS);
    const bench::TScratch scratch("result_sort");
    std::vector<std::unique_ptr<TOurTable>> ours;
    std::vector<std::unique_ptr<TSqlitePeer>> peers;
    for (const int rows : {436, LargeRowCount()}) {
      const std::string n = std::to_string(rows);
      ours.push_back(std::make_unique<TOurTable>(static_cast<int16_t>(ours.size() + 1),
                                                 scratch.Path() / ("Data" + n + ".tdbd"), authors, rows));
      peers.push_back(std::make_unique<TSqlitePeer>(scratch.Path() / ("Data" + n + ".sqlite"), authors, rows));
      for (const bool star : {true, false}) {
        TNames ourNames;
        TNames peerNames;
        const int64_t count = ours.back()->SortedWalk(star, &ourNames);
        peers.back()->SortedWalk(star, &peerNames);
        if (count != rows || ourNames != peerNames) {
          std::fprintf(stderr, "the orders disagree; nothing timed\n");
          return 1;
        }
        const std::string name = std::string(star ? "select-star-" : "select-NEV-") + n;
        RegisterCase(name + "/ours", ours.back().get(), star, count);
        RegisterCase(name + "/peer", peers.back().get(), star, count);
      }
    }
    return bench::RunWithPeerRatios(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "result_sort_bench: %s\n", error.what());
    return 1;
  }
}
