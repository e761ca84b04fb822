// The lexicon's search condition evaluated row by row: five LIKE '%phrase%' tests joined
// by OR over NEV, LEIRAS (the description, a memo), SZUL_HELY, ELH_HELY and TEVEKENYSEG,
// as the lexicon's search writes them, over the 436 authors of data/lexicon/authors.tsv
// and over 100,000 rows of the same shape (the authors over and over, without
// portraits, which the search never reads).
//
// Ours: the condition parsed from its text and prepared against T_Szerzo of a
// container database on disk; every row read through the table's accessor and the
// condition evaluated on it. Two peers, each measured in the same run:
// - "<case>-vs-sqlite": SQLite counting the same rows with the same five LIKEs, the
//   statement prepared once, over a table of the same texts in UTF-8 in a database file
//   beside ours, with as much cache as a session gives our page cache.
// - "<case>-vs-floor": a plain byte search (memmem) for the case-folded phrase over the
//   five texts of every row, folded in advance: the least work such a search can take.
// All three must count the same rows for every phrase before anything is timed.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <string.h>  // memmem

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lexicon_database/szerzo_record.h"
#include "lexicon_database/szerzo_table.h"
#include "lexicon_source/lexicon_authors.h"
#include "peer_ratio.h"
#include "platform/text/ansi_code_page.h"
#include "platform/text/code_page.h"
#include "platform/text/utf16.h"
#include "scratch_directory.h"
#include "sql/expressions/search_condition.h"
#include "sql/expressions/relation_context.h"
#include "sql/parser/sql_parser.h"
#include "sqlite_database.h"
#include "szerzo_database.h"
#include "tables/accessor/accessor.h"

namespace {

namespace fs = std::filesystem;
using namespace lyravox;

constexpr std::array<int, 2> kRowCounts = {436, 100'000};

// The searched columns in the order the lexicon's statement names them.
constexpr std::array<int16_t, 5> kSearchFields = {SzerzoField::Nev, SzerzoField::Leiras, SzerzoField::SzulHely,
                                                  SzerzoField::ElhHely, SzerzoField::Tevekenyseg};

struct TPhrase {
  const char* Name;
  std::string_view Utf8;
};

// A name a few rows hold, a word of many descriptions, a place, and nothing.
constexpr TPhrase kPhrases[] = {
    {"name", "petőfi"},
    {"frequent", "regény"},
    {"place", "kolozsvár"},
    {"absent", "napfelkelte"},
};

// The lexicon's search condition for a phrase, as its search statement writes it.
std::u16string SearchCondition(std::u16string_view phrase) {
  std::u16string quoted = u"'%";
  for (const char16_t c : phrase) {
    quoted += c;
    if (c == u'\'') quoted += c;
  }
  quoted += u"%'";
  return u"NEV like " + quoted + u" or LEIRAS like " + quoted + u" or SZUL_HELY like " + quoted +
         u" or ELH_HELY like " + quoted + u" or TEVEKENYSEG like " + quoted;
}

// Lower case of ASCII and of the accented capitals of Hungarian, in code page 1250.
std::string Fold(std::string text) {
  static const std::string upper = Utf8ToCodePage(CodePageCentralEuropean, "ÁÉÍÓÖŐÚÜŰ");
  static const std::string lower = Utf8ToCodePage(CodePageCentralEuropean, "áéíóöőúüű");
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + ('a' - 'A'));
    } else if (const size_t at = upper.find(c); at != std::string::npos) {
      c = lower[at];
    }
  }
  return text;
}

// One row's searched texts in code page 1250, as the table stores them; NULL is empty.
using TSearchTexts = std::array<std::string, kSearchFields.size()>;

TSearchTexts SearchTexts(const TLexiconAuthor& author) {
  return {SzerzoText(author.Nev), SzerzoText(LexiconDescriptionText(author.Leiras)), SzerzoText(author.SzulHely),
          SzerzoText(author.ElhHely), SzerzoText(author.Tevekenyseg)};
}

// The least work: one memmem per text over text folded in advance.
class TFloor {
public:
  TFloor(const std::vector<TLexiconAuthor>& authors, int rows) {
    std::vector<TSearchTexts> folded;
    for (const TLexiconAuthor& author : authors) {
      TSearchTexts texts = SearchTexts(author);
      for (std::string& text : texts) text = Fold(std::move(text));
      folded.push_back(std::move(texts));
    }
    for (int row = 0; row < rows; ++row) FRows.push_back(folded[static_cast<size_t>(row) % folded.size()]);
  }

  int Count(const std::string& foldedPhrase) const {
    int count = 0;
    for (const TSearchTexts& texts : FRows) {
      for (const std::string& text : texts) {
        if (memmem(text.data(), text.size(), foldedPhrase.data(), foldedPhrase.size()) != nullptr) {
          ++count;
          break;
        }
      }
    }
    return count;
  }

private:
  std::vector<TSearchTexts> FRows;
};

// SQLite's count with the same five LIKEs over the same texts in UTF-8.
class TSqlitePeer {
public:
  TSqlitePeer(const fs::path& file, const std::vector<TLexiconAuthor>& authors, int rows) : FDb(file.string()) {
    const std::string cacheSize = "PRAGMA cache_size=-" + std::to_string(TTdbCatalog::kDefaultCacheSize);
    FDb.Exec(cacheSize.c_str());
    FDb.Exec("PRAGMA synchronous=OFF");
    FDb.Exec("CREATE TABLE T_Szerzo(NEV TEXT, SZUL_HELY TEXT, SZUL_EV TEXT, ELH_HELY TEXT, ELH_EV TEXT, "
             "NEMZETISEG TEXT, TEVEKENYSEG TEXT, LEIRAS TEXT)");
    sqlite3_stmt* insert = FDb.Prepare("INSERT INTO T_Szerzo VALUES(?,?,?,?,?,?,?,?)");
    FDb.Exec("BEGIN");
    for (int row = 0; row < rows; ++row) {
      const TLexiconAuthor& a = authors[static_cast<size_t>(row) % authors.size()];
      const std::string description = LexiconDescriptionText(a.Leiras);
      const std::string* fields[] = {&a.Nev, &a.SzulHely, &a.SzulEv, &a.ElhHely, &a.ElhEv, &a.Nemzetiseg,
                                     &a.Tevekenyseg, &description};
      bench::TSqliteDatabase::InsertTexts(insert, fields);
    }
    FDb.Exec("COMMIT");
    sqlite3_finalize(insert);
    FCount = FDb.Prepare(
        "SELECT count(*) FROM T_Szerzo WHERE NEV LIKE ?1 OR LEIRAS LIKE ?1 OR SZUL_HELY LIKE ?1 "
        "OR ELH_HELY LIKE ?1 OR TEVEKENYSEG LIKE ?1");
  }
  ~TSqlitePeer() { sqlite3_finalize(FCount); }
  TSqlitePeer(const TSqlitePeer&) = delete;
  TSqlitePeer& operator=(const TSqlitePeer&) = delete;

  int Count(const std::string& pattern) {
    sqlite3_bind_text(FCount, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
    if (sqlite3_step(FCount) != SQLITE_ROW) throw std::runtime_error("sqlite select");
    const int count = sqlite3_column_int(FCount, 0);
    sqlite3_reset(FCount);
    return count;
  }

private:
  bench::TSqliteDatabase FDb;
  sqlite3_stmt* FCount = nullptr;
};

// T_Szerzo with `rows` rows, read through the table's accessor.
class TOurTable {
public:
  TOurTable(int16_t sessionHdl, const fs::path& file, const std::vector<TLexiconAuthor>& authors, int rows)
      : FDatabase(sessionHdl, file, authors, rows) {
    FAccessor = FDatabase.Catalog().GetAccessor(FDatabase.RltnIdx());
    FContext = std::make_unique<TTdbSqlRelationContext>(FDatabase.Catalog());
    FContext->Add(std::u16string(kSzerzoTableName), *FAccessor);
  }

  // The rows the condition holds for.
  int Count(TTdbSearchCondition& condition) {
    int count = 0;
    for (int16_t result = FAccessor->First(); result == 0; result = FAccessor->Next()) count += condition.Evaluate();
    return count;
  }

  // The lexicon's search condition for the phrase, parsed and prepared on the table.
  std::unique_ptr<TTdbSearchCondition> Prepare(std::u16string_view phrase) {
    TSqlParser parser(SearchCondition(phrase));
    std::unique_ptr<TTdbSearchCondition> condition = parser.ParseCondition(&FDatabase.Catalog());
    condition->Optimize();
    condition->Prepare(*FContext);
    return condition;
  }

private:
  bench::TSzerzoDatabase FDatabase;
  TTdbAccessor* FAccessor = nullptr;
  std::unique_ptr<TTdbSqlRelationContext> FContext;
};

}  // namespace

int main(int argc, char** argv) {
  try {
    SetAnsiCodePage(CodePageCentralEuropean);
    const std::vector<TLexiconAuthor> authors = ReadLexiconAuthors(LYRAVOX_AUTHORS);
    const bench::TScratch scratch("search_condition");
    // Every case keeps its tables and condition until the benchmarks have run.
    std::vector<std::unique_ptr<TOurTable>> ours;
    std::vector<std::unique_ptr<TSqlitePeer>> sqlite;
    std::vector<std::unique_ptr<TFloor>> floors;
    std::vector<std::unique_ptr<TTdbSearchCondition>> conditions;
    for (const int rows : kRowCounts) {
      ours.push_back(std::make_unique<TOurTable>(static_cast<int16_t>(ours.size() + 1),
                                                 scratch.Path() / ("Data" + std::to_string(rows) + ".tdbd"), authors,
                                                 rows));
      sqlite.push_back(
          std::make_unique<TSqlitePeer>(scratch.Path() / ("Data" + std::to_string(rows) + ".sqlite"), authors, rows));
      floors.push_back(std::make_unique<TFloor>(authors, rows));
      TOurTable& table = *ours.back();
      TSqlitePeer& peer = *sqlite.back();
      const TFloor& floor = *floors.back();
      for (const TPhrase& phrase : kPhrases) {
        conditions.push_back(table.Prepare(Utf8ToUtf16(phrase.Utf8)));
        TTdbSearchCondition& condition = *conditions.back();
        const std::string pattern = "%" + std::string(phrase.Utf8) + "%";
        const std::string folded = Fold(Utf8ToCodePage(CodePageCentralEuropean, phrase.Utf8));
        const int ourCount = table.Count(condition);
        const int peerCount = peer.Count(pattern);
        const int floorCount = floor.Count(folded);
        std::printf("%7d rows, %-9s '%s': ours %d, SQLite %d, byte search %d\n", rows, phrase.Name,
                    std::string(phrase.Utf8).c_str(), ourCount, peerCount, floorCount);
        if (ourCount != peerCount || ourCount != floorCount) {
          std::fprintf(stderr, "the searches disagree; nothing timed\n");
          return 1;
        }
        const std::string name = std::to_string(rows) + "-" + phrase.Name;
        const auto timeOurs = [&table, &condition](benchmark::State& state) {
          for (auto _ : state) benchmark::DoNotOptimize(table.Count(condition));
        };
        benchmark::RegisterBenchmark((name + "-vs-sqlite/ours").c_str(), timeOurs);
        benchmark::RegisterBenchmark((name + "-vs-sqlite/peer").c_str(), [&peer, pattern](benchmark::State& state) {
          for (auto _ : state) benchmark::DoNotOptimize(peer.Count(pattern));
        });
        benchmark::RegisterBenchmark((name + "-vs-floor/ours").c_str(), timeOurs);
        benchmark::RegisterBenchmark((name + "-vs-floor/peer").c_str(), [&floor, folded](benchmark::State& state) {
          for (auto _ : state) benchmark::DoNotOptimize(floor.Count(folded));
        });
      }
    }
    return bench::RunWithPeerRatios(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "search_condition_bench: %s\n", error.what());
    return 1;
  }
}
