// LIKE '%phrase%' over a text column: 436 values, about 3 MB of Hungarian-like prose in
// code page 1250, the way a memo column of descriptions is searched. Four phrases: one
// in nearly every value, one in a few, one in none, and one with an accented letter.
//
// Three comparisons per phrase:
// - "<phrase>-vs-sqlite": our matcher over the values against SQLite's
//   SELECT count(*) FROM t WHERE v LIKE ? over the same values stored as UTF-8 in an
//   in-memory database, the statement prepared once. SQLite's time includes reading
//   the rows out of its tables, which is part of what its LIKE costs a query.
// - "<phrase>-vs-bound": our matcher against a plain byte search (memmem) over the
//   values case-folded in advance, the least work a case-insensitive search can take.
// - "<phrase>-utf16-vs-sqlite": our UTF-16 matcher over the same values as UTF-16 (a
//   wide column, or a parameter compared with one), the process ANSI code page 1250 as
//   the lexicon sets it, against the same SQLite query.
//
// The three must count the same values for every phrase before anything is timed. They
// can, because the text is built so that they may: capitals occur only at the start of
// a sentence, and the phrases' accented letters never stand there (SQLite folds only
// ASCII letters, our collation folds accented capitals too).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <string.h>  // memmem

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "peer_ratio.h"
#include "platform/text/ansi_code_page.h"
#include "platform/text/code_page.h"
#include "platform/text/utf16.h"
#include "tables/collation/like_matcher.h"

namespace {

constexpr int ValueCount = 436;
constexpr size_t TotalBytes = 3 * 1000 * 1000;

constexpr std::u16string_view Vocabulary[] = {
    u"a",       u"az",      u"és",      u"hogy",     u"nem",     u"is",       u"meg",
    u"egy",     u"volt",    u"de",      u"ház",      u"kert",    u"alma",     u"fa",
    u"víz",     u"föld",    u"ég",      u"szél",     u"nap",     u"hold",     u"csillag",
    u"város",   u"falu",    u"út",      u"híd",      u"kő",      u"erdő",     u"mező",
    u"folyó",   u"tó",      u"hegy",    u"völgy",    u"ember",   u"asszony",  u"gyermek",
    u"barát",   u"szerelem", u"öröm",   u"bánat",    u"idő",     u"élet",     u"halál",
    u"kenyér",  u"bor",     u"tűz",     u"füst",     u"madár",   u"ló",       u"kutya",
    u"macska",  u"könyv",   u"levél",   u"szó",      u"dal",     u"ének",     u"piros",
    u"fehér",   u"zöld",    u"fekete",  u"kék",      u"szép",    u"régi",     u"új",
    u"nagy",    u"kicsi",   u"messze",  u"közel",    u"ment",    u"jött",     u"látott",
    u"mondta",  u"írta",    u"szeretett", u"tudott", u"őszi",    u"fűzfa",
};

// Put into every RareEvery-th value once, and nowhere else.
constexpr std::u16string_view RareWord = u"vadgesztenye";
constexpr int RareEvery = 50;

struct TPhrase {
  const char* FName;
  std::u16string_view FText;
};

constexpr TPhrase Phrases[] = {
    {"frequent", u"szerelem"},
    {"rare", RareWord},
    {"absent", u"napfelkelte"},
    {"accented", u"szép város"},
};

char16_t Capital(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - (u'a' - u'A'));
  constexpr std::u16string_view small = u"áéíóöőúüű";
  constexpr std::u16string_view large = u"ÁÉÍÓÖŐÚÜŰ";
  const size_t at = small.find(c);
  return at == std::u16string_view::npos ? c : large[at];
}

// Sentences of 4 to 15 words, now and then a comma. Raw generator output only, so the
// text is the same with every standard library.
std::vector<std::u16string> MakeTexts() {
  std::mt19937 random(20240611);
  std::vector<std::u16string> texts;
  const size_t average = TotalBytes / ValueCount;
  for (int i = 0; i < ValueCount; ++i) {
    const size_t length = average / 3 + random() % (average * 4 / 3);
    bool rarePending = i % RareEvery == 0;
    const size_t rareAt = rarePending ? random() % length : 0;
    std::u16string text;
    while (text.size() < length) {
      const unsigned words = 4 + random() % 12;
      for (unsigned w = 0; w < words; ++w) {
        std::u16string word(Vocabulary[random() % std::size(Vocabulary)]);
        if (rarePending && text.size() >= rareAt) {
          word = RareWord;
          rarePending = false;
        }
        if (w == 0) word[0] = Capital(word[0]);
        text += word;
        if (w + 1 < words) text += (random() % 9 == 0) ? u", " : u" ";
      }
      text += u". ";
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

std::string ToPage(std::u16string_view text) {
  bool lossy = false;
  std::string bytes = lyravox::Utf16ToCodePage(lyravox::CodePageCentralEuropean, text, &lossy);
  if (lossy) throw std::runtime_error("the sample text does not fit code page 1250");
  return bytes;
}

// Only ASCII letters: accented capitals never stand where a phrase's letter could.
std::string FoldAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return text;
}

struct TDatabaseClose {
  void operator()(sqlite3* database) const { sqlite3_close(database); }
};
struct TStatementFinalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

class TSqlitePeer {
 public:
  explicit TSqlitePeer(const std::vector<std::string>& utf8Values) {
    sqlite3* database = nullptr;
    if (sqlite3_open(":memory:", &database) != SQLITE_OK) {
      sqlite3_close(database);
      throw std::runtime_error("sqlite3_open failed");
    }
    FDatabase.reset(database);
    Execute("CREATE TABLE t(v TEXT)");
    Execute("BEGIN");
    const auto insert = Prepare("INSERT INTO t(v) VALUES (?)");
    for (const std::string& value : utf8Values) {
      sqlite3_bind_text(insert.get(), 1, value.data(), static_cast<int>(value.size()),
                        SQLITE_STATIC);
      if (sqlite3_step(insert.get()) != SQLITE_DONE) Fail("INSERT");
      sqlite3_reset(insert.get());
    }
    Execute("COMMIT");
    FCount = Prepare("SELECT count(*) FROM t WHERE v LIKE ?");
  }

  // The pattern must outlive the call only; SQLite copies nothing it need not.
  int Count(const std::string& pattern) {
    sqlite3_stmt* statement = FCount.get();
    sqlite3_bind_text(statement, 1, pattern.data(), static_cast<int>(pattern.size()),
                      SQLITE_STATIC);
    if (sqlite3_step(statement) != SQLITE_ROW) Fail("SELECT");
    const int count = sqlite3_column_int(statement, 0);
    sqlite3_reset(statement);
    return count;
  }

 private:
  using TStatement = std::unique_ptr<sqlite3_stmt, TStatementFinalize>;

  [[noreturn]] void Fail(const char* what) const {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(FDatabase.get()));
  }

  void Execute(const char* sql) {
    if (sqlite3_exec(FDatabase.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
  }

  TStatement Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(FDatabase.get(), sql, -1, &statement, nullptr) != SQLITE_OK) {
      Fail(sql);
    }
    return TStatement(statement);
  }

  std::unique_ptr<sqlite3, TDatabaseClose> FDatabase;
  TStatement FCount;
};

struct TCorpus {
  std::vector<std::string> FPage;    // code page 1250, as a column stores it
  std::vector<std::string> FFolded;  // FPage with ASCII capitals lowered
  std::vector<std::u16string> FWide;  // the same text as UTF-16
  int64_t FBytes = 0;
};

template <typename TChar>
int CountOurs(const std::vector<std::basic_string<TChar>>& values,
              const std::basic_string<TChar>& pattern) {
  int count = 0;
  for (const auto& value : values) count += lyravox::Matches(value, pattern);
  return count;
}

int CountBound(const TCorpus& corpus, const std::string& phrase) {
  int count = 0;
  for (const std::string& value : corpus.FFolded) {
    count += memmem(value.data(), value.size(), phrase.data(), phrase.size()) != nullptr;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    lyravox::SetAnsiCodePage(lyravox::CodePageCentralEuropean);
    TCorpus corpus;
    std::vector<std::string> utf8Values;
    for (const std::u16string& text : MakeTexts()) {
      corpus.FPage.push_back(ToPage(text));
      corpus.FFolded.push_back(FoldAscii(corpus.FPage.back()));
      corpus.FWide.push_back(text);
      corpus.FBytes += static_cast<int64_t>(corpus.FPage.back().size());
      utf8Values.push_back(lyravox::Utf16ToUtf8(text));
    }
    TSqlitePeer sqlite(utf8Values);
    std::printf("%d values, %lld bytes in code page 1250\n", ValueCount,
                static_cast<long long>(corpus.FBytes));

    for (const TPhrase& phrase : Phrases) {
      const std::u16string pattern = u"%" + std::u16string(phrase.FText) + u"%";
      const std::string ourPattern = ToPage(pattern);
      const std::string sqlitePattern = lyravox::Utf16ToUtf8(pattern);
      const std::string boundPhrase = FoldAscii(ToPage(phrase.FText));
      const int ours = CountOurs(corpus.FPage, ourPattern);
      const int oursWide = CountOurs(corpus.FWide, pattern);
      const int peer = sqlite.Count(sqlitePattern);
      const int bound = CountBound(corpus, boundPhrase);
      std::printf("%-9s LIKE '%s': %d of %d values (UTF-16 %d, SQLite %d, byte search %d)\n",
                  phrase.FName, sqlitePattern.c_str(), ours, ValueCount, oursWide, peer, bound);
      if (ours != peer || ours != bound || oursWide != peer) {
        std::fprintf(stderr, "the searches disagree on '%s'; nothing timed\n",
                     sqlitePattern.c_str());
        return 1;
      }

      const std::string name = phrase.FName;
      const auto timeOurs = [&corpus, ourPattern](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(CountOurs(corpus.FPage, ourPattern));
        state.SetBytesProcessed(state.iterations() * corpus.FBytes);
      };
      const auto timeSqlite = [&corpus, &sqlite, sqlitePattern](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(sqlite.Count(sqlitePattern));
        state.SetBytesProcessed(state.iterations() * corpus.FBytes);
      };
      benchmark::RegisterBenchmark((name + "-vs-sqlite/ours").c_str(), timeOurs);
      benchmark::RegisterBenchmark((name + "-vs-sqlite/peer").c_str(), timeSqlite);
      benchmark::RegisterBenchmark(
          (name + "-utf16-vs-sqlite/ours").c_str(), [&corpus, pattern](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(CountOurs(corpus.FWide, pattern));
            state.SetBytesProcessed(state.iterations() * corpus.FBytes);
          });
      benchmark::RegisterBenchmark((name + "-utf16-vs-sqlite/peer").c_str(), timeSqlite);
      benchmark::RegisterBenchmark((name + "-vs-bound/ours").c_str(), timeOurs);
      benchmark::RegisterBenchmark(
          (name + "-vs-bound/peer").c_str(), [&corpus, boundPhrase](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(CountBound(corpus, boundPhrase));
            state.SetBytesProcessed(state.iterations() * corpus.FBytes);
          });
    }
    return lyravox::bench::RunWithPeerRatios(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "like_bench: %s\n", error.what());
    return 1;
  }
}
