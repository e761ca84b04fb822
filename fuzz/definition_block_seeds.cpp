// Writes the seed definition blocks of the definition_block fuzz target into a folder:
//
//   definition_block_seeds <folder>
//
// The sound seeds are written by the definition block itself: the lexicon's T_Szerzo
// at level 6, a table with a column of every plain kind at levels 5 and 6, and one
// with a password; the damaged ones are sound seeds cut short or with bytes changed.
// Rerun it after a change of the format and commit what it writes.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "seed_files.h"
#include "seed_tables.h"
#include "tables/definitions/definition_block.h"
#include "tables/definitions/table_def.h"

namespace {

namespace fs = std::filesystem;
using namespace lyravox;


}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: definition_block_seeds <folder>\n");
    return 2;
  }
  try {
    using namespace TdbColumnTypes;
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    const auto szerzo = TTdbDefinitionBlock::Write(
        fuzz::MakeSzerzoSeedTable(),
        u"", 1000);
    fuzz::SaveSeed(folder, "szerzo_level6.bin", szerzo);
    for (const int16_t level : {5, 6}) {
      const auto kinds = TTdbDefinitionBlock::Write(
          fuzz::MakeSeedTable(level, {{u"Id", Integer, 0},
                            {u"Small", SmallInt, 0},
                            {u"Big", BigInt, 0},
                            {u"Real", Float, 0},
                            {u"Flag", Boolean, 0},
                            {u"Day", Date, 0},
                            {u"At", Time, 0},
                            {u"Stamp", TimeStamp, 0},
                            {u"Wide", WideString, 20},
                            {u"Text", AnsiString, 300},
                            {u"Notes", Memo, 0},
                            {u"Picture", Blob, 0}}),
          level == 6 ? u"titok" : u"", 50);
      fuzz::SaveSeed(folder, "kinds_level" + std::to_string(level) + ".bin", kinds);
    }
    fuzz::SaveSeed(folder, "szerzo_cut_in_half.bin",
         std::vector<uint8_t>(szerzo.begin(), szerzo.begin() + static_cast<long>(szerzo.size() / 2)));
    fuzz::SaveSeed(folder, "szerzo_cut_at_40.bin", std::vector<uint8_t>(szerzo.begin(), szerzo.begin() + 40));
    for (const size_t at : {41, 90, 120, 200, 300}) {
      if (at + 1 >= szerzo.size()) continue;
      fuzz::SaveSeed(folder, "szerzo_bytes_" + std::to_string(at) + "_ff.bin",
           fuzz::Changed(szerzo, [at](auto& b) { b[at] = 0xFF; b[at + 1] = 0xFF; }));
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "definition_block_seeds: %s\n", error.what());
    return 1;
  }
}
