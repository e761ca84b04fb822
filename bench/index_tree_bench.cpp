// Index trees against std::multiset and an SQLite index on the same keys: inserting N
// random keys of 8 to 150 bytes, walking them in order, and looking every one of them
// up, for N = 10,000, 100,000 and 1,000,000 to show how the cost grows.
//
// Ours is a level-6 index file with variable-size keys (a B+ tree on 8 KiB pages)
// through the page cache, with a cache large enough to hold it: the figure is the
// tree's work, not the disk's. The SQLite peer is an in-memory table WITHOUT ROWID
// whose primary key is the key, which is a bare SQLite index. Every case checks, before
// timing, that the three agree on the keys in order.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "peer_ratio.h"
#include "scratch_directory.h"
#include "platform/text/utf16.h"
#include "storage/cache/client_storage.h"
#include "storage/cache/page_manager.h"
#include "storage/files/os_file_system.h"
#include "storage/index/index_file.h"

namespace {

using Key = std::string;

constexpr int32_t kClient = 1;
constexpr int32_t kCacheKilobytes = 1 << 20;  // 1 GiB: nothing is evicted

// Seeding with the count gives each size its own key set, and the same one on every run. Lengths
// are drawn from 8 to 150 inclusive, and each byte is the low byte of a fresh 64-bit draw, so keys
// hold any byte value, zero included. Duplicates are not ruled out, which is why the model is a
// multiset.
std::vector<Key> MakeKeys(size_t count) {
  std::mt19937_64 random(20261212 + count);
  std::uniform_int_distribution<size_t> length(8, 150);
  std::vector<Key> keys(count);
  for (Key& key : keys) {
    key.resize(length(random));
    for (char& c : key) c = static_cast<char>(random());
  }
  return keys;
}

// A view over the key's own bytes with no copy; it stays valid only while the key is alive and
// unchanged.
std::span<const uint8_t> Bytes(const Key& key) {
  return {reinterpret_cast<const uint8_t*>(key.data()), key.size()};
}

// Byte order, then length: what std::string and SQLite's BLOB order do.
bool KeyLess(std::span<const uint8_t> x, std::span<const uint8_t> y, const void*, bool&) {
  // Compares only the common prefix. std::string compares its chars as unsigned char, so this
  // memcmp order is also the order the multiset keeps.
  const int order = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
  // A tie on the prefix goes to the shorter key. For example, "ab" against "abc": memcmp over 2
  // bytes gives 0, and size 2 < 3 puts "ab" first.
  return order != 0 ? order < 0 : x.size() < y.size();
}

// One index file in the scratch folder, reached through its own page manager and OS file system.
// Members are destroyed in reverse order: the index goes first, then the file system, then the
// manager.
class TOurIndex {
public:
  TOurIndex(const lyravox::bench::TScratch& scratch, const std::string& name)
      : FFileSystem(lyravox::Utf8ToUtf16(scratch.Path().string())) {
    FManager.RegisterClient(kClient, kCacheKilobytes);
    auto storage = std::make_unique<lyravox::TTdbClientStorage>(FManager, FFileSystem, kClient);
    storage->SetName(lyravox::Utf8ToUtf16(name));
    FIndex = std::make_unique<lyravox::TTdbIndexFile>(6, std::move(storage));
    lyravox::TTdbIndexDefinition def;
    // Size and the level entry fix the item layout. The 160-byte item buffers in Walk and Contains
    // are kept above this Size of 156.
    def.Levels.push_back({1, false, 152, 1});
    def.Size = 156;
    def.VariableSize = true;
    FIndex->SetIndexDefinition(def);
    FIndex->SetCompareFunction(KeyLess);
    // Creating storage under an existing name empties the old file, so a fresh TOurIndex always
    // starts with no keys. A nonzero answer means the file was not made.
    if (FIndex->NewStorage(FIndex->CalcPageSizeForCapacity(0)) != 0) {
      throw std::runtime_error("cannot create the index file");
    }
  }
  // Closes the index while the manager and file system it writes through still exist.
  ~TOurIndex() { FIndex->Close(); }

  // Any nonzero answer from Add_Index aborts the run, so a benchmark never times a partial insert.
  void Insert(const Key& key) {
    if (FIndex->Add_Index(Bytes(key)) != 0) throw std::runtime_error("insert failed");
  }
  // Every key in order, through FindFirst and FindNext.
  template <typename TVisit>
  void Walk(TVisit&& visit) {
    // FindFirst fills the buffer and size with the first item. Each FindNext is handed the last
    // item found as the place to continue from. The walk ends at the first nonzero result.
    lyravox::TTdbTreeBase& tree = *FIndex->BTree();
    uint8_t item[160];
    uint16_t size = 0;
    for (int16_t result = tree.FindFirst(item, &size); result == 0;
         result = tree.FindNext(std::span<const uint8_t>(item, size), item, &size)) {
      visit(std::span<const uint8_t>(item, size));
    }
  }
  bool Contains(const Key& key) {
    uint8_t item[160];
    uint16_t size = 0;
    // A key counts as found only when Find answers 0 and the item it fills matches the key in both
    // length and bytes.
    return FIndex->BTree()->Find(Bytes(key), item, &size) == 0 && size == key.size() &&
           std::memcmp(item, key.data(), size) == 0;
  }

private:
  lyravox::TTdbPageManager FManager;
  lyravox::TdwOSFileSystem FFileSystem;
  std::unique_ptr<lyravox::TTdbIndexFile> FIndex;
};

// A fresh in-memory database per instance. The three statements are prepared once, then reused and
// reset after every use.
class TSqliteIndex {
public:
  TSqliteIndex() {
    if (sqlite3_open(":memory:", &FDb) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
    // The key itself is the primary key of a WITHOUT ROWID table, so a repeated key makes the
    // insert step fail and throw.
    Exec("CREATE TABLE t(k BLOB PRIMARY KEY) WITHOUT ROWID");
    Prepare("INSERT INTO t VALUES(?)", &FInsert);
    Prepare("SELECT k FROM t ORDER BY k", &FWalk);
    Prepare("SELECT 1 FROM t WHERE k = ?", &FLookup);
  }
  ~TSqliteIndex() {
    sqlite3_finalize(FInsert);
    sqlite3_finalize(FWalk);
    sqlite3_finalize(FLookup);
    sqlite3_close(FDb);
  }
  void InsertAll(const std::vector<Key>& keys) {
    // A single transaction around all the inserts, so the work is committed once rather than once
    // per row. SQLITE_STATIC is enough because the keys outlive each step.
    Exec("BEGIN");
    for (const Key& key : keys) {
      sqlite3_bind_blob(FInsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (sqlite3_step(FInsert) != SQLITE_DONE) throw std::runtime_error("sqlite insert");
      sqlite3_reset(FInsert);
    }
    Exec("COMMIT");
  }
  template <typename TVisit>
  void Walk(TVisit&& visit) {
    while (sqlite3_step(FWalk) == SQLITE_ROW) {
      // The blob pointer is only valid until the next step, so a visitor must copy any bytes it
      // keeps, as CheckAgreement does.
      const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(FWalk, 0));
      visit(std::span<const uint8_t>(data, static_cast<size_t>(sqlite3_column_bytes(FWalk, 0))));
    }
    // The reset lets the next Walk start again from the first row.
    sqlite3_reset(FWalk);
  }
  bool Contains(const Key& key) {
    sqlite3_bind_blob(FLookup, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    const bool found = sqlite3_step(FLookup) == SQLITE_ROW;
    // The reset frees the statement for the next lookup, and the next bind replaces this one.
    sqlite3_reset(FLookup);
    return found;
  }

private:
  void Exec(const char* sql) {
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sql);
  }
  void Prepare(const char* sql, sqlite3_stmt** statement) {
    if (sqlite3_prepare_v2(FDb, sql, -1, statement, nullptr) != SQLITE_OK) throw std::runtime_error(sql);
  }

  sqlite3* FDb = nullptr;
  sqlite3_stmt* FInsert = nullptr;
  sqlite3_stmt* FWalk = nullptr;
  sqlite3_stmt* FLookup = nullptr;
};

// The three structures filled with the same keys, for the walk and lookup cases.
struct TFilled {
  // Members are built in declaration order: ours, the multiset, then SQLite. The file name carries
  // the count, so the three sizes never share an index file with each other or with the insert
  // cases.
  explicit TFilled(const lyravox::bench::TScratch& scratch, const std::vector<Key>& keys)
      : Ours(scratch, "filled" + std::to_string(keys.size()) + ".tdbi") {
    for (const Key& key : keys) Ours.Insert(key);
    Multiset.insert(keys.begin(), keys.end());
    Sqlite.InsertAll(keys);
  }
  TOurIndex Ours;
  std::multiset<Key> Multiset;
  TSqliteIndex Sqlite;
};

// The same keys in the same order from all three, or an exception.
void CheckAgreement(TFilled& filled) {
  std::vector<Key> ours;
  std::vector<Key> sqlite;
  filled.Ours.Walk([&](std::span<const uint8_t> item) { ours.emplace_back(item.begin(), item.end()); });
  filled.Sqlite.Walk([&](std::span<const uint8_t> item) { sqlite.emplace_back(item.begin(), item.end()); });
  // The multiset is the model: its order is the byte-then-length order that KeyLess gives and
  // SQLite's BLOB comparison gives.
  const std::vector<Key> model(filled.Multiset.begin(), filled.Multiset.end());
  if (ours != model || sqlite != model) throw std::runtime_error("the three orders disagree");
}

void RegisterSize(const lyravox::bench::TScratch& scratch, size_t count) {
  // The keys and the filled structures are held by shared pointers, and the lambdas capture them
  // by value. They therefore live as long as the registered benchmarks, not just this call.
  auto keys = std::make_shared<std::vector<Key>>(MakeKeys(count));
  auto filled = std::make_shared<TFilled>(scratch, *keys);
  CheckAgreement(*filled);
  const std::string n = std::to_string(count);
  const auto fixed = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); };
  // A fresh index file each time (the same name: creating it empties the old one).
  const auto insertOurs = [&scratch, keys, n](benchmark::State& state) {
    for (auto _ : state) {
      state.PauseTiming();
      auto index = std::make_unique<TOurIndex>(scratch, "insert" + n + ".tdbi");
      state.ResumeTiming();
      for (const Key& key : *keys) index->Insert(key);
      state.PauseTiming();
      index.reset();
      state.ResumeTiming();
    }
  };
  // The same lambda is registered under both the multiset and the SQLite names, so each peer has a
  // row of ours with a matching name.
  fixed(benchmark::RegisterBenchmark(("insert-" + n + "-vs-multiset/ours").c_str(), insertOurs));
  fixed(benchmark::RegisterBenchmark(("insert-" + n + "-vs-multiset/peer").c_str(),
                                     [keys](benchmark::State& state) {
                                       for (auto _ : state) {
                                         // Here the set's construction, and its destruction at the
                                         // end of the body, fall inside the timing.
                                         std::multiset<Key> set;
                                         for (const Key& key : *keys) set.insert(key);
                                         benchmark::DoNotOptimize(set.size());
                                       }
                                     }));
  fixed(benchmark::RegisterBenchmark(("insert-" + n + "-vs-sqlite/ours").c_str(), insertOurs));
  fixed(benchmark::RegisterBenchmark(("insert-" + n + "-vs-sqlite/peer").c_str(),
                                     [keys](benchmark::State& state) {
                                       for (auto _ : state) {
                                         // Opening the database and preparing its statements are
                                         // paused, as are closing and finalizing. Only InsertAll
                                         // is timed.
                                         state.PauseTiming();
                                         auto index = std::make_unique<TSqliteIndex>();
                                         state.ResumeTiming();
                                         index->InsertAll(*keys);
                                         state.PauseTiming();
                                         index.reset();
                                         state.ResumeTiming();
                                       }
                                     }));

  // The key sizes are summed so that the walk has a result that cannot be optimized away.
  const auto walkOurs = [filled](benchmark::State& state) {
    for (auto _ : state) {
      size_t bytes = 0;
      filled->Ours.Walk([&](std::span<const uint8_t> item) { bytes += item.size(); });
      benchmark::DoNotOptimize(bytes);
    }
  };
  fixed(benchmark::RegisterBenchmark(("walk-" + n + "-vs-multiset/ours").c_str(), walkOurs));
  fixed(benchmark::RegisterBenchmark(("walk-" + n + "-vs-multiset/peer").c_str(),
                                     [filled](benchmark::State& state) {
                                       for (auto _ : state) {
                                         size_t bytes = 0;
                                         for (const Key& key : filled->Multiset) bytes += key.size();
                                         benchmark::DoNotOptimize(bytes);
                                       }
                                     }));
  fixed(benchmark::RegisterBenchmark(("walk-" + n + "-vs-sqlite/ours").c_str(), walkOurs));
  fixed(benchmark::RegisterBenchmark(("walk-" + n + "-vs-sqlite/peer").c_str(),
                                     [filled](benchmark::State& state) {
                                       for (auto _ : state) {
                                         size_t bytes = 0;
                                         filled->Sqlite.Walk(
                                             [&](std::span<const uint8_t> item) { bytes += item.size(); });
                                         benchmark::DoNotOptimize(bytes);
                                       }
                                     }));

  const auto lookupOurs = [filled, keys](benchmark::State& state) {
    for (auto _ : state) {
      size_t found = 0;
      for (const Key& key : *keys) found += filled->Ours.Contains(key);
      // Every key in the list was inserted into the filled index, so any shortfall marks the run
      // as an error instead of reporting a time.
      if (found != keys->size()) state.SkipWithError("a key was not found");
    }
  };
  fixed(benchmark::RegisterBenchmark(("lookup-" + n + "-vs-multiset/ours").c_str(), lookupOurs));
  fixed(benchmark::RegisterBenchmark(("lookup-" + n + "-vs-multiset/peer").c_str(),
                                     [filled, keys](benchmark::State& state) {
                                       for (auto _ : state) {
                                         size_t found = 0;
                                         // count tells presence. A key that occurs twice in the
                                         // set still adds only one.
                                         for (const Key& key : *keys) found += filled->Multiset.count(key) != 0;
                                         benchmark::DoNotOptimize(found);
                                       }
                                     }));
  fixed(benchmark::RegisterBenchmark(("lookup-" + n + "-vs-sqlite/ours").c_str(), lookupOurs));
  fixed(benchmark::RegisterBenchmark(("lookup-" + n + "-vs-sqlite/peer").c_str(),
                                     [filled, keys](benchmark::State& state) {
                                       for (auto _ : state) {
                                         size_t found = 0;
                                         for (const Key& key : *keys) found += filled->Sqlite.Contains(key);
                                         if (found != keys->size()) state.SkipWithError("a key was not found");
                                       }
                                     }));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // The insert lambdas capture the scratch folder by reference, so it is given static storage
    // and outlives every registered benchmark.
    static const lyravox::bench::TScratch scratch("index");
    // Each size is filled and checked for agreement before it is registered. All of this setup,
    // for a million keys too, happens before any timing starts.
    for (const size_t count : {10'000, 100'000, 1'000'000}) RegisterSize(scratch, count);
    return lyravox::bench::RunWithPeerRatios(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "index_tree_bench: %s\n", error.what());
    return 1;
  }
}
