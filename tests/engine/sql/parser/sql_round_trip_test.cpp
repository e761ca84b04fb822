// The round trip over the seed corpus of every grammar rule (fuzz/corpus/sql_text):
// each statement is written back as SQL text, and that text parses to the same tree.
// The files named fault_* hold text the parser must refuse.

#include "sql_round_trip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace lyravox {
namespace {

TEST(SqlRoundTrip, EveryStatementOfTheCorpusComesBackTheSame) {
  const std::filesystem::path corpus = LYRAVOX_SQL_TEXT_CORPUS;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    ++files;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const fuzz::TSqlRoundTrip trip = fuzz::CheckSqlRoundTripInput(bytes.str());
    EXPECT_EQ(trip.Parsed, !name.starts_with("fault_"));
    EXPECT_EQ(trip.Difference, "");
  }
  EXPECT_GT(files, 0) << "the corpus is missing";
}

}  // namespace
}  // namespace lyravox
