// Our statements against SQLite on the same random databases: random schemas and rows
// go into both, random queries of the subset both dialects share run on both, and their
// results must agree (result_comparison.h; the differences by design and how they are
// mapped are told in random_database.h, random_query.h and sqlite_peer.h).
//
// CI runs a fixed seed. A longer run (scripts/differential) sets
//   LYRAVOX_DIFFERENTIAL_SEED     the first seed (default 22)
//   LYRAVOX_DIFFERENTIAL_DATABASES how many random databases (default 4)
//   LYRAVOX_DIFFERENTIAL_QUERIES  queries per database (default 100)
// Every disagreement prints the query in both dialects and what differs (the first few
// also both results and the database), with the seed that makes it again.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/platform/scratch_directory.h"
#include "engine/platform/text/scoped_ansi_code_page.h"
#include "platform/text/code_page.h"
#include "statements/differential/our_database.h"
#include "statements/differential/random_database.h"
#include "statements/differential/random_query.h"
#include "statements/differential/result_comparison.h"
#include "statements/differential/sqlite_peer.h"

namespace lyravox::test {
namespace {

uint32_t Setting(const char* name, uint32_t fallback) {
  const char* text = std::getenv(name);
  return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

// Both engines on one random database.
class Differential {
public:
  Differential(const std::string& folder, uint32_t seed) : FDatabase(seed), FOurs(folder, 1) {
    for (const TRandomTable& table : FDatabase.Tables()) {
      FPeer.Exec(FDatabase.PeerCreate(table));
      for (size_t row = 0; row < table.Rows.size(); ++row) FPeer.Exec(RandomDatabase::PeerInsert(table, row));
      const std::string error = FOurs.Load(table);
      if (!error.empty()) throw std::runtime_error("cannot make " + table.Name + ": " + error);
    }
  }

  // Runs `count` random queries; the disagreements, the first few in full.
  std::vector<std::string> Run(uint32_t seed, uint32_t count) {
    RandomQueries queries(FDatabase, seed);
    std::vector<std::string> disagreements;
    for (uint32_t n = 1; n <= count; ++n) {
      const TRandomQuery query = queries.Next();
      const TTdbCursorType cursorType = n % 2 ? TTdbCursorType::tctStatic : TTdbCursorType::tctLiveResult;
      const std::vector<TResultRow> peer = FPeer.Query(query.Peer);
      auto ours = FOurs.Query(query.Ours, cursorType);
      std::string difference;
      if (const std::string* error = std::get_if<std::string>(&ours)) {
        difference = "refused: " + *error + "\n" + ResultComparison::Show({}, peer);
      } else {
        difference = ResultComparison(query.Shape).Difference(std::get<std::vector<TResultRow>>(ours), peer);
      }
      if (difference.empty()) continue;
      const std::string cursor = cursorType == TTdbCursorType::tctStatic ? "static" : "live";
      std::string report = "query " + std::to_string(n) + " (" + cursor + "):\n  ours:   " + query.Ours +
                           "\n  SQLite: " + query.Peer + "\n";
      report += disagreements.size() < 3 ? difference : difference.substr(0, difference.find('\n') + 1);
      disagreements.push_back(report);
    }
    if (!disagreements.empty()) disagreements.front() += Schema();
    return disagreements;
  }

private:
  std::string Schema() const {
    std::string text = "the database:\n";
    for (const TRandomTable& table : FDatabase.Tables()) {
      text += "  " + FDatabase.OurCreate(table) + "\n";
      for (size_t row = 0; row < table.Rows.size(); ++row) text += "    " + RandomDatabase::OurInsert(table, row) + "\n";
    }
    return text;
  }

  RandomDatabase FDatabase;
  SqlitePeer FPeer;
  OurDatabase FOurs;
};

TEST(SqliteDifferential, RandomQueriesGiveTheRowsSqliteGives) {
  const ScopedAnsiCodePage codePage(CodePageCentralEuropean);
  const uint32_t seed = Setting("LYRAVOX_DIFFERENTIAL_SEED", 22);
  const uint32_t databases = Setting("LYRAVOX_DIFFERENTIAL_DATABASES", 4);
  const uint32_t queries = Setting("LYRAVOX_DIFFERENTIAL_QUERIES", 100);
  uint32_t total = 0;
  for (uint32_t database = 0; database < databases; ++database) {
    SCOPED_TRACE("database seed " + std::to_string(seed + database));
    ScratchDirectory scratch;
    Differential differential(scratch.Path(), seed + database);
    const std::vector<std::string> disagreements = differential.Run(seed + database, queries);
    for (const std::string& disagreement : disagreements) ADD_FAILURE() << disagreement;
    EXPECT_TRUE(disagreements.empty()) << disagreements.size() << " of " << queries << " queries disagree; again with "
                                       << "LYRAVOX_DIFFERENTIAL_SEED=" << seed + database
                                       << " LYRAVOX_DIFFERENTIAL_DATABASES=1";
    total += queries;
  }
  std::printf("%u queries compared with SQLite\n", total);
}

}  // namespace
}  // namespace lyravox::test
