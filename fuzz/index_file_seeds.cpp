// Writes the seed index files of the index_file fuzz target into a folder:
//
//   index_file_seeds <folder>
//
// The sound seeds are made through the index file itself (tagged B-trees, a B+ tree, an
// untagged B-tree of a low table level, empty ones); the damaged ones are sound seeds
// with a few bytes changed. Rerun it after a change of the format and commit what it
// writes.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "seed_files.h"
#include "platform/text/utf16.h"
#include "storage/cache/client_storage.h"
#include "storage/index/index_file.h"
#include "storage/files/os_file_system.h"
#include "storage/cache/page_manager.h"

namespace {

namespace fs = std::filesystem;
using lyravox::TTdbIndexDefinition;
using lyravox::TTdbIndexFile;

// Orders items by the key bytes their length byte at offset 4 names, cut to what the item holds. A
// key that is a prefix of a longer one comes first, and equal keys fall back to the first four
// bytes compared as raw bytes. Example: "ab" against "abc" matches over 2 bytes, then 2 < 3 puts
// "ab" first.
bool ItemLess(std::span<const uint8_t> x, std::span<const uint8_t> y, const void*, bool&) {
  const size_t a = x.size() < 5 ? 0 : std::min<size_t>(x[4], x.size() - 5);
  const size_t b = y.size() < 5 ? 0 : std::min<size_t>(y[4], y.size() - 5);
  const int order = std::memcmp(x.data() + 5, y.data() + 5, std::min(a, b));
  if (order != 0) return order < 0;
  if (a != b) return a < b;
  return std::memcmp(x.data(), y.data(), 4) < 0;
}

// Lays out record number, key length byte and key. A size of 0 fits the item to the key exactly
// (key "aaa" gives 8 bytes); otherwise the item has that size, zero after the key.
std::vector<uint8_t> Item(uint32_t recordNo, const std::string& key, size_t size) {
  std::vector<uint8_t> item(size == 0 ? 5 + key.size() : size);
  std::memcpy(item.data(), &recordNo, 4);
  item[4] = static_cast<uint8_t>(key.size());
  std::memcpy(item.data() + 5, key.data(), key.size());
  return item;
}

// Makes one index file in `dir` and answers its bytes.
std::vector<uint8_t> MakeIndex(const fs::path& dir, uint16_t level, const TTdbIndexDefinition& def,
                               int32_t pageSize, int items) {
  lyravox::TTdbPageManager manager;
  manager.RegisterClient(1, 4096);
  lyravox::TdwOSFileSystem fileSystem(lyravox::Utf8ToUtf16(dir.string()));
  auto storage = std::make_unique<lyravox::TTdbClientStorage>(manager, fileSystem, 1);
  storage->SetName(u"seed.tdbi");
  {
    // The index lives in this scope, so it is destroyed before the file's bytes are read back
    // below.
    TTdbIndexFile index(level, std::move(storage));
    index.SetIndexDefinition(def);
    index.SetName(u"seed");
    index.SetCompareFunction(ItemLess);
    // Every failure throws, and main's catch turns it into exit code 1.
    if (index.NewStorage(pageSize) != 0) throw std::runtime_error("cannot create a seed");
    for (int i = 0; i < items; ++i) {
      // Key lengths spread over 1..60 for variable-size items and 1..3 for fixed ones, which fit
      // the 9-byte item. Example i = 2: 1 + 74 % 60 = 15 copies of 'c', or 1 + 74 % 3 = 3 for
      // fixed items.
      const std::string key(1 + (i * 37) % (def.VariableSize ? 60 : 3), static_cast<char>('a' + i % 26));
      if (index.Add_Index(Item(static_cast<uint32_t>(i), key, def.VariableSize ? 0 : def.Size)) != 0) {
        throw std::runtime_error("cannot fill a seed");
      }
    }
    // || stops at the first failure, so Close is skipped when Flush fails.
    if (index.Flush() != 0 || index.Close() != 0) throw std::runtime_error("cannot write a seed");
  }
  // Every call writes the same seed.tdbi, so each seed's bytes are copied out here before the next
  // call overwrites the file.
  return lyravox::fuzz::ReadOsFile((dir / "seed.tdbi").string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: index_file_seeds <folder>\n");
    return 2;
  }
  try {
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    // Seeds are built in the scratch folder and only their bytes are saved to the output folder.
    const fs::path work = lyravox::fuzz::ScratchDir("lyravox_index_seeds_");

    TTdbIndexDefinition fixed;
    fixed.Levels.push_back({1, false, 4, 16});
    fixed.Size = 9;
    TTdbIndexDefinition text;
    text.Levels.push_back({1, false, 64, 1});
    text.Size = 68;
    text.VariableSize = true;

    // These two are kept because the truncated and damaged seeds below are made from them.
    const auto btree = MakeIndex(work, 6, fixed, 4096, 1500);
    const auto bplus = MakeIndex(work, 6, text, 4096, 400);
    lyravox::fuzz::SaveSeed(folder, "btree_level6.tdbi", btree);
    lyravox::fuzz::SaveSeed(folder, "bplus_level6.tdbi", bplus);
    lyravox::fuzz::SaveSeed(folder, "btree_level3_untagged.ind", MakeIndex(work, 3, fixed, 4096, 700));
    lyravox::fuzz::SaveSeed(folder, "btree_empty.tdbi", MakeIndex(work, 6, fixed, 4096, 0));
    lyravox::fuzz::SaveSeed(folder, "bplus_empty.tdbi", MakeIndex(work, 6, text, 4096, 0));
    // Only the first 8192 bytes are kept, two pages of the 4096 given to MakeIndex.
    lyravox::fuzz::SaveSeed(folder, "btree_truncated.tdbi", std::vector<uint8_t>(btree.begin(), btree.begin() + 8192));
    lyravox::fuzz::SaveSeed(folder, "bplus_truncated.tdbi", std::vector<uint8_t>(bplus.begin(), bplus.begin() + 8192));
    // Each damaged seed is a sound seed with a few bytes overwritten, one kind of damage per seed
    // as its name tells.
    lyravox::fuzz::SaveSeed(folder, "btree_height_31.tdbi", lyravox::fuzz::Changed(btree, [](auto& b) { b[14] = 31; }));
    lyravox::fuzz::SaveSeed(folder, "btree_child_out_of_range.tdbi",
         lyravox::fuzz::Changed(btree, [](auto& b) { b[4096] = 0xFF; b[4097] = 0x7F; }));
    lyravox::fuzz::SaveSeed(folder, "bplus_root_out_of_range.tdbi", lyravox::fuzz::Changed(bplus, [](auto& b) { b[12] = 0xFF; }));
    // 2 * 4096 - 4 = 8188, so these are bytes of the last four before the third page.
    lyravox::fuzz::SaveSeed(folder, "bplus_slot_past_page.tdbi",
         lyravox::fuzz::Changed(bplus, [](auto& b) { b[2 * 4096 - 4] = 0xFF; b[2 * 4096 - 3] = 0xFF; }));
    lyravox::fuzz::SaveSeed(folder, "bplus_page_size_100.tdbi", lyravox::fuzz::Changed(bplus, [](auto& b) { b[20] = 100; b[21] = 0; }));
    lyravox::fuzz::SaveSeed(folder, "definition_levels_huge.tdbi", lyravox::fuzz::Changed(btree, [](auto& b) { b[37] = 0xFF; b[38] = 0xFF; }));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "index_file_seeds: %s\n", error.what());
    return 1;
  }
}
