// The lexicon's search: five LIKE '%phrase%' tests joined by OR over NEV, LEIRAS,
// SZUL_HELY, ELH_HELY and TEVEKENYSEG, evaluated on every row of T_Szerzo. Over the
// lexicon's 436 authors and over 100,000 rows of the same shape (the authors again and
// again; LYRAVOX_BENCH_ROWS sets another count), for a frequent, a rare, an accented
// and an absent phrase.
//
// Ours: the condition tree as the lexicon's statement holds it (optimised, prepared
// against the table, the patterns converted to the columns' code page 1250), evaluated
// on each row of a level-6 table in a directory, opened as the lexicon opens its table
// (lock file and unlock thread), walked by an accessor in physical order; memos are
// read through the table's memo file and the page cache (64 MiB).
// Two comparisons per phrase:
// - "<rows>-<phrase>-vs-sqlite": SQLite's SELECT count(*) ... WHERE NEV LIKE ?1 OR ...
//   on the same rows in a database file (TEXT columns, UTF-8, 64 MiB of cache), the
//   statement prepared once.
// - "<rows>-<phrase>-vs-floor": a plain memmem over the five texts of each row,
//   case-folded in advance and held in memory: the least work such a search can take.
// All three must count the same rows before anything is timed.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <string.h>  // memmem

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lexicon_database/szerzo_table.h"
#include "lexicon_source/lexicon_authors.h"
#include "peer_ratio.h"
#include "platform/text/ansi_code_page.h"
#include "platform/text/code_page.h"
#include "platform/text/utf16.h"
#include "scratch_directory.h"
#include "sql/expressions/boolean_factor.h"
#include "sql/expressions/expression.h"
#include "sql/expressions/relation_context.h"
#include "sql/expressions/search_condition.h"
#include "sql/expressions/sql_catalog.h"
#include "sqlite_database.h"
#include "storage/cache/page_manager.h"
#include "storage/files/os_file_system.h"
#include "tables/accessor/accessor.h"
#include "tables/errors/services.h"
#include "tables/expressions/no_expression_factory.h"
#include "tables/relations/base_table.h"
#include "tables/relations/table_session.h"
#include "tables/relations/unlock_thread.h"

namespace {

using namespace lyravox;

constexpr int32_t kClient = 1;
constexpr int32_t kCacheKilobytes = 64 << 10;

// The five searched columns, in the order the lexicon's statement names them.
constexpr std::array<int16_t, 5> kSearched = {SzerzoField::Nev, SzerzoField::Leiras, SzerzoField::SzulHely,
                                              SzerzoField::ElhHely, SzerzoField::Tevekenyseg};
constexpr std::array<const char16_t*, 5> kSearchedNames = {u"NEV", u"LEIRAS", u"SZUL_HELY", u"ELH_HELY",
                                                           u"TEVEKENYSEG"};

struct TPhrase {
  const char* Name;
  std::u16string_view Text;
};
constexpr TPhrase kPhrases[] = {
    {"frequent", u"vers"},
    {"rare", u"Kolozsv\u00e1r"},
    {"accented", u"Pet\u0151fi"},
    {"absent", u"napfelkelte"},
};

// One row: the five searched texts in code page 1250 (the memo with its line breaks).
using TRow = std::array<std::string, 5>;

std::vector<TRow> MakeRows(int32_t count) {
  const std::vector<TLexiconAuthor> authors = ReadLexiconAuthors(LYRAVOX_AUTHORS);
  std::vector<TRow> rows;
  for (int32_t n = 0; n < count; ++n) {
    const TLexiconAuthor& author = authors[static_cast<size_t>(n) % authors.size()];
    const auto page = [](std::string_view utf8) { return Utf8ToCodePage(CodePageCentralEuropean, utf8); };
    rows.push_back({page(author.Nev), page(LexiconDescriptionText(author.Leiras)), page(author.SzulHely),
                    page(author.ElhHely), page(author.Tevekenyseg)});
  }
  return rows;
}

// ASCII and the accented capitals of code page 1250 made small.
std::string Fold(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7)) c = static_cast<char>(byte + 32);
  }
  return text;
}

class TCatalog : public TTdbSqlCatalog {
public:
  TCatalog(TTdbServices& services, TTdbRelation& relation) : FServices(services), FRelation(relation) {}
  TTdbServices& Services() const override { return FServices; }
  char16_t GetDecimalChar() const override { return u'.'; }
  bool NamesSameTable(std::u16string_view a, std::u16string_view b) const override { return a == b; }
  TTdbRelation* FindRelation(std::u16string_view name) const override {
    return name == kSzerzoTableName ? &FRelation : nullptr;
  }
  TTdbRelation* GetRelation(TTdbRltnIdx rltnIdx) const override {
    return rltnIdx == FRelation.RltnIdx() ? &FRelation : nullptr;
  }

private:
  TTdbServices& FServices;
  TTdbRelation& FRelation;
};

// T_Szerzo in a directory, filled with the rows, with an accessor and a context.
class TOurTable {
public:
  TOurTable(const std::string& directory, const std::vector<TRow>& rows)
      : FFiles(Utf8ToUtf16(directory)), FSession(FServices, FFactory, FManager, FFiles) {
    FManager.RegisterClient(kClient, kCacheKilobytes);
    FSession.CacheClient = kClient;
    FSession.LockFileSystem = &FFiles;
    FSession.UnlockThread = &FUnlockThread;
    {
      TTdbBaseTable creator(FSession);
      creator.SetFileName(u"T_Szerzo.tdbt");
      if (creator.NewFile(MakeSzerzoTable(), kSzerzoCapacity) != 0) throw std::runtime_error("NewFile");
    }
    FTable = std::make_unique<TTdbBaseTable>(FSession);
    FTable->SetFileName(u"T_Szerzo.tdbt");
    if (FTable->Open() < 0 || FTable->Setup() < 0) throw std::runtime_error("our table did not open");
    FTable->SetRltnIdx(1);
    std::vector<uint8_t> record;
    for (const TRow& row : rows) {
      record.assign(static_cast<size_t>(FTable->RecordSize()), 0);
      for (size_t i = 0; i < kSearched.size(); ++i) {
        if (kSearched[i] == SzerzoField::Leiras) continue;
        const TTdbColumnDef& column = FTable->GetColumnDef(kSearched[i]);
        TTdbDataValue field;
        column.DataType().SetReference(field, record.data() + column.Position());
        column.DataType().SetAnsiString(field, row[i]);
      }
      if (FTable->AppendRecord(record, {{SzerzoField::Leiras, row[1], {}}}) <= 0) throw std::runtime_error("AppendRecord");
    }
    FAccessor = std::make_unique<TTdbAccessor>(*FTable);
    FCatalog = std::make_unique<TCatalog>(FServices, *FTable);
    FContext = std::make_unique<TTdbSqlRelationContext>(*FCatalog);
    FContext->Add(std::u16string(kSzerzoTableName), *FAccessor);
  }
  ~TOurTable() {
    FAccessor.reset();
    FTable->Close();
  }

  // The lexicon's condition for the phrase, optimised and prepared.
  std::unique_ptr<TTdbSearchCondition> Condition(std::u16string_view phrase) const {
    std::unique_ptr<TTdbSearchCondition> condition;
    for (auto name = kSearchedNames.rbegin(); name != kSearchedNames.rend(); ++name) {
      auto like = TTdbBooleanFactor::CreateComparison(
          TTdbExpression::CreateColumn(*name), TTdbComparisonOperator::tcoLike,
          TTdbExpression::CreateLiteral(u"%" + std::u16string(phrase) + u"%", TdbColumnTypes::WideString));
      condition = std::make_unique<TTdbSearchCondition>(std::make_unique<TTdbBooleanTerm>(std::move(like)),
                                                        std::move(condition));
    }
    condition->Optimize();
    condition->Prepare(*FContext);
    return condition;
  }
  int64_t Count(TTdbSearchCondition& condition) {
    int64_t count = 0;
    for (int16_t r = FAccessor->First(); r == 0; r = FAccessor->Next()) count += condition.Evaluate();
    return count;
  }

private:
  TdwOSFileSystem FFiles;
  TTdbPageManager FManager;
  TTdbServices FServices{1};
  TTdbNoExpressionFactory FFactory;
  TTdbUnlockThread FUnlockThread;
  TTdbTableSession FSession;
  std::unique_ptr<TTdbBaseTable> FTable;
  std::unique_ptr<TTdbAccessor> FAccessor;
  std::unique_ptr<TCatalog> FCatalog;
  std::unique_ptr<TTdbSqlRelationContext> FContext;
};

class TSqliteTable {
public:
  TSqliteTable(const std::string& fileName, const std::vector<TRow>& rows) : FDb(fileName) {
    FDb.Exec("PRAGMA synchronous=OFF");
    FDb.Exec("PRAGMA cache_size=-65536");
    FDb.Exec("CREATE TABLE T_Szerzo(NEV TEXT, LEIRAS TEXT, SZUL_HELY TEXT, ELH_HELY TEXT, TEVEKENYSEG TEXT)");
    sqlite3_stmt* insert = FDb.Prepare("INSERT INTO T_Szerzo VALUES(?, ?, ?, ?, ?)");
    FDb.Exec("BEGIN");
    for (const TRow& row : rows) {
      std::array<std::string, 5> utf8;
      for (size_t i = 0; i < row.size(); ++i) {
        utf8[i] = Utf16ToUtf8(CodePageToUtf16(CodePageCentralEuropean, row[i]));
        sqlite3_bind_text(insert, static_cast<int>(i) + 1, utf8[i].data(), static_cast<int>(utf8[i].size()), SQLITE_TRANSIENT);
      }
      if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("sqlite insert");
      sqlite3_reset(insert);
    }
    FDb.Exec("COMMIT");
    sqlite3_finalize(insert);
    FCount = FDb.Prepare(
        "SELECT count(*) FROM T_Szerzo WHERE NEV LIKE ?1 OR LEIRAS LIKE ?1 OR SZUL_HELY LIKE ?1 "
        "OR ELH_HELY LIKE ?1 OR TEVEKENYSEG LIKE ?1");
  }
  ~TSqliteTable() { sqlite3_finalize(FCount); }

  int64_t Count(const std::string& pattern) {
    sqlite3_bind_text(FCount, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
    if (sqlite3_step(FCount) != SQLITE_ROW) throw std::runtime_error("sqlite select");
    const int64_t count = sqlite3_column_int64(FCount, 0);
    sqlite3_reset(FCount);
    return count;
  }

private:
  bench::TSqliteDatabase FDb;
  sqlite3_stmt* FCount = nullptr;
};

int64_t CountFloor(const std::vector<TRow>& folded, const std::string& phrase) {
  int64_t count = 0;
  for (const TRow& row : folded) {
    for (const std::string& text : row) {
      if (memmem(text.data(), text.size(), phrase.data(), phrase.size()) != nullptr) {
        ++count;
        break;
      }
    }
  }
  return count;
}

// Everything one row count needs, alive while the benchmarks run.
struct TCase {
  std::unique_ptr<bench::TScratch> Scratch;
  std::vector<TRow> Folded;
  std::unique_ptr<TOurTable> Ours;
  std::unique_ptr<TSqliteTable> Sqlite;
};

void Register(TCase& data, int32_t rowCount) {
  for (const TPhrase& phrase : kPhrases) {
    std::shared_ptr<TTdbSearchCondition> condition = data.Ours->Condition(phrase.Text);
    const std::string sqlitePattern = Utf16ToUtf8(u"%" + std::u16string(phrase.Text) + u"%");
    const std::string floorPhrase = Fold(Utf16ToCodePage(CodePageCentralEuropean, phrase.Text));
    const int64_t ours = data.Ours->Count(*condition);
    const int64_t peer = data.Sqlite->Count(sqlitePattern);
    const int64_t floor = CountFloor(data.Folded, floorPhrase);
    std::printf("%d rows, %-8s '%s': %lld found (SQLite %lld, byte search %lld)\n", rowCount, phrase.Name,
                sqlitePattern.c_str(), static_cast<long long>(ours), static_cast<long long>(peer),
                static_cast<long long>(floor));
    if (ours != peer || ours != floor) throw std::runtime_error("the searches disagree on " + sqlitePattern);

    const std::string name = std::to_string(rowCount) + "-" + phrase.Name;
    TOurTable* table = data.Ours.get();
    const auto timeOurs = [table, condition](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(table->Count(*condition));
    };
    TSqliteTable* sqlite = data.Sqlite.get();
    benchmark::RegisterBenchmark((name + "-vs-sqlite/ours").c_str(), timeOurs);
    benchmark::RegisterBenchmark((name + "-vs-sqlite/peer").c_str(), [sqlite, sqlitePattern](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(sqlite->Count(sqlitePattern));
    });
    benchmark::RegisterBenchmark((name + "-vs-floor/ours").c_str(), timeOurs);
    const std::vector<TRow>* folded = &data.Folded;
    benchmark::RegisterBenchmark((name + "-vs-floor/peer").c_str(), [folded, floorPhrase](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(CountFloor(*folded, floorPhrase));
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    SetAnsiCodePage(CodePageCentralEuropean);
    const char* rowsSetting = std::getenv("LYRAVOX_BENCH_ROWS");
    const int32_t counts[] = {436, rowsSetting != nullptr ? std::atoi(rowsSetting) : 100'000};
    std::vector<TCase> cases(std::size(counts));
    for (size_t i = 0; i < std::size(counts); ++i) {
      const std::vector<TRow> rows = MakeRows(counts[i]);
      TCase& data = cases[i];
      data.Scratch = std::make_unique<bench::TScratch>("search_condition_" + std::to_string(counts[i]));
      for (const TRow& row : rows) {
        TRow folded;
        for (size_t f = 0; f < row.size(); ++f) folded[f] = Fold(row[f]);
        data.Folded.push_back(std::move(folded));
      }
      data.Ours = std::make_unique<TOurTable>(data.Scratch->Path().string(), rows);
      data.Sqlite = std::make_unique<TSqliteTable>(data.Scratch->File("peer.db"), rows);
      Register(data, counts[i]);
    }
    return bench::RunWithPeerRatios(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "search_condition_bench: %s\n", error.what());
    return 1;
  }
}
