// Ordering a table by a column against SQLite: the lexicon's "ORDER BY NEV" on a table
// without an index builds a temporary index on NEV and walks it. Over the lexicon's 436
// rows and over 100,000 rows of the same shape (LYRAVOX_BENCH_ROWS for another count).
//
// Ours: T_Szerzo, a level-6 heap table in a single-file container on disk, opened as a
// base table with its lock file and the unlock thread as the lexicon opens it; each
// iteration makes the temporary index (FindIndex with tifoCreate: a B+ tree index file
// in the container, built in sorted batches), walks it from the first key to the last
// reading each key, and drops it. The peer: the same rows in an SQLite database file;
// each iteration runs CREATE INDEX on NEV, then SELECT NEV ... ORDER BY NEV stepped to
// the end (through the index), then DROP INDEX. Both with 64 MiB of cache and no forced
// writes. Before timing, both walks must give the same number of rows.
//
// The lexicon's order is the built-in collation's, so the peer of "order-by-NEV" sorts
// by it too: the collation is registered with SQLite (the same comparison function our
// keys end in), and both do the same work to the same result. "order-by-NEV-binary"
// measures ours against SQLite's own byte order, a cheaper comparison that gives another
// order, for reference.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "lexicon_database/szerzo_table.h"
#include "peer_ratio.h"
#include "scratch_directory.h"
#include "sqlite_database.h"
#include "sqlite_szerzo.h"
#include "platform/text/utf16.h"
#include "storage/cache/client_storage.h"
#include "storage/cache/page_manager.h"
#include "storage/container/compound_file.h"
#include "storage/files/os_file_system.h"
#include "tables/errors/services.h"
#include "tables/expressions/no_expression_factory.h"
#include "tables/files/blob_file.h"
#include "tables/files/heap_data_file.h"
#include "tables/files/memo_file.h"
#include "tables/relations/base_table.h"
#include "tables/relations/unlock_thread.h"

namespace {

namespace fs = std::filesystem;
using namespace lyravox;

constexpr int32_t kClient = 1;
constexpr int32_t kCacheKilobytes = 64 << 10;

// Names as the lexicon holds them, in code page 1250: a family name and a given name
// from syllables, some accented, in no particular order; a few NULL and empty.
std::vector<std::optional<std::string>> MakeNames(int32_t count) {
  const char* syllables[] = {"Ar", "any", "Pe", "t\xF5", "fi", "Ba", "bits", "Ko", "szto", "l\xE1", "nyi",
                             "J\xF3", "zsef", "M\xE1", "rai", "\xC1", "dy", "Ve", "res", "Sz\xE9", "ch", "enyi"};
  std::mt19937 random(436);
  std::vector<std::optional<std::string>> names;
  for (int32_t n = 0; n < count; ++n) {
    if (n % 97 == 5) {
      names.emplace_back(std::nullopt);
      continue;
    }
    std::string name;
    for (int part = 0; part < 2; ++part) {
      const int length = 1 + static_cast<int>(random() % 3);
      for (int s = 0; s < length; ++s) name += syllables[random() % std::size(syllables)];
      if (part == 0) name += ' ';
    }
    names.emplace_back(n % 89 == 3 ? std::string() : name);
  }
  return names;
}

// T_Szerzo in a container, written straight into its table file, then opened as the
// lexicon opens it.
class TOurTable {
public:
  TOurTable(const fs::path& directory, const std::string& name,
            const std::vector<std::optional<std::string>>& names)
      : FFiles(Utf8ToUtf16(directory.string())), FSession(FServices, FFactory, FManager, FContainer) {
    FManager.RegisterClient(kClient, kCacheKilobytes);
    const std::string file = (directory / name).string();
    FContainer.SetFileName(Utf8ToUtf16(file));
    FContainer.NewFile();
    FContainer.Open();
    Fill(names);
    FSession.CacheClient = kClient;
    FSession.LockFileSystem = &FFiles;
    FSession.ContainerFileName = Utf8ToUtf16(name);
    FSession.UnlockThread = &FUnlockThread;
    FTable = std::make_unique<TTdbBaseTable>(FSession);
    FTable->SetFileName(u"T_Szerzo.tdbt");
    if (FTable->Open() < 0 || FTable->Setup() < 0) throw std::runtime_error("our table did not open");
    FRequest = FTable->CalcIndexDefinition(u"NEV", false);
  }
  ~TOurTable() {
    FTable->Close();
    FContainer.Close();
  }

  // Makes the index, walks it, drops it; answers the keys walked.
  int64_t OrderedWalk() {
    bool reverse = false;
    const int16_t indexNo = FTable->FindIndex(*FRequest, tifoCreate, reverse);
    if (indexNo < 0) throw std::runtime_error("no index was made");
    std::vector<uint8_t> item(static_cast<size_t>(FTable->GetKeyForm(indexNo)->ItemSize()));
    int64_t keys = 0;
    for (int16_t r = FTable->FindFirstIndexInfo(indexNo, item); r == 0; r = FTable->FindNextIndexInfo(indexNo, item)) {
      ++keys;
    }
    if (FTable->DeleteIndex(indexNo) < 0) throw std::runtime_error("the index was not dropped");
    return keys;
  }

private:
  void Fill(const std::vector<std::optional<std::string>>& names) {
    const TTdbTableDef def = MakeSzerzoTable();
    auto storage = std::make_unique<TTdbClientStorage>(FManager, FContainer, kClient);
    storage->SetName(u"T_Szerzo.tdbt");
    TTdbHeapDataFile file(FServices, std::move(storage));
    TdwCryptor cryptor;
    if (file.NewFile(cryptor, def, 10'000'000) != 0) throw std::runtime_error("NewFile");
    std::vector<uint8_t> record(static_cast<size_t>(def.ColumnDefs().RecordSize()));
    for (const std::optional<std::string>& name : names) {
      std::fill(record.begin(), record.end(), 0);
      const TTdbColumnDef& column = def.ColumnDefs().GetColumnDef(0);
      TTdbDataValue field;
      column.DataType().SetReference(field, record.data());
      if (name) column.DataType().SetAnsiString(field, *name);
      if (file.InsertRecord(record) <= 0) throw std::runtime_error("InsertRecord");
    }
    if (file.Close() != 0) throw std::runtime_error("Close");
    for (const char16_t* companion : {u"T_Szerzo.tdbm", u"T_Szerzo.tdbb"}) {
      const TdwHandle handle = FContainer.CreateFile(companion);
      FContainer.CloseFile(handle);
    }
    // Empty memo and blob files with their header blocks.
    TTdbMemoFile memo(MakeStorage(u"T_Szerzo.tdbm"));
    memo.NewFile();
    memo.Close();
    TTdbBlobFile blob(MakeStorage(u"T_Szerzo.tdbb"));
    blob.SetBlockSize(512);
    blob.NewFile();
    blob.Close();
  }
  std::unique_ptr<TTdbClientStorage> MakeStorage(const std::u16string& name) {
    auto storage = std::make_unique<TTdbClientStorage>(FManager, FContainer, kClient);
    storage->SetName(name);
    return storage;
  }

  TdwOSFileSystem FFiles;
  TdwCompoundFileIntf FContainer;
  TTdbPageManager FManager;
  TTdbServices FServices{1};
  TTdbNoExpressionFactory FFactory;
  TTdbUnlockThread FUnlockThread;
  TTdbTableSession FSession;
  std::unique_ptr<TTdbBaseTable> FTable;
  std::unique_ptr<TTdbSortDef> FRequest;
};

class TSqliteTable {
public:
  // collated: NEV is ordered by the built-in collation, else by SQLite's bytes.
  TSqliteTable(const std::string& fileName, const std::vector<std::optional<std::string>>& names, bool collated)
      : FCreate(collated ? "CREATE INDEX ByName ON T_Szerzo(NEV COLLATE DIRIRIR)" : "CREATE INDEX ByName ON T_Szerzo(NEV)"),
        FSelect(collated ? "SELECT NEV FROM T_Szerzo ORDER BY NEV COLLATE DIRIRIR" : "SELECT NEV FROM T_Szerzo ORDER BY NEV"),
        FDb(fileName) {
    bench::RegisterBuiltinCollation(FDb);
    Exec("PRAGMA synchronous=OFF");
    Exec("PRAGMA cache_size=-65536");
    Exec("CREATE TABLE T_Szerzo(NEV TEXT, SZUL_HELY TEXT, SZUL_EV TEXT, ELH_HELY TEXT, ELH_EV TEXT, "
         "NEMZETISEG TEXT, TEVEKENYSEG TEXT, LEIRAS TEXT, FOTO BLOB)");
    sqlite3_stmt* insert = Prepare("INSERT INTO T_Szerzo(NEV) VALUES(?)");
    Exec("BEGIN");
    for (const std::optional<std::string>& name : names) {
      if (name) {
        sqlite3_bind_text(insert, 1, name->data(), static_cast<int>(name->size()), SQLITE_STATIC);
      } else {
        sqlite3_bind_null(insert, 1);
      }
      if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("sqlite insert");
      sqlite3_reset(insert);
    }
    Exec("COMMIT");
    sqlite3_finalize(insert);
  }

  int64_t OrderedWalk() {
    Exec(FCreate);
    sqlite3_stmt* select = Prepare(FSelect);
    int64_t rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      sqlite3_column_text(select, 0);
      ++rows;
    }
    sqlite3_finalize(select);
    Exec("DROP INDEX ByName");
    return rows;
  }

private:
  void Exec(const char* sql) { FDb.Exec(sql); }
  sqlite3_stmt* Prepare(const char* sql) { return FDb.Prepare(sql); }

  const char* FCreate;
  const char* FSelect;
  bench::TSqliteDatabase FDb;
};

int32_t LargeRowCount() {
  const char* text = std::getenv("LYRAVOX_BENCH_ROWS");
  const long rows = text ? std::strtol(text, nullptr, 10) : 100'000;
  if (rows < 1 || rows > 1'000'000) throw std::runtime_error("LYRAVOX_BENCH_ROWS must lie in 1 to 1,000,000");
  return static_cast<int32_t>(rows);
}

// The tables of one row count; they live until main ends, before the scratch folder.
struct TTables {
  std::unique_ptr<TOurTable> Ours;
  std::unique_ptr<TSqliteTable> Peer;
  std::unique_ptr<TSqliteTable> BinaryPeer;
};

template <class Table>
void RegisterCase(const std::string& name, Table* table, int32_t count) {
  benchmark::RegisterBenchmark(name.c_str(), [table, count](benchmark::State& state) {
    for (auto _ : state)
      if (table->OrderedWalk() != count) state.SkipWithError("a row went missing");
  })->Unit(benchmark::kMillisecond);
}

void Register(const bench::TScratch& scratch, int32_t count, TTables& tables, bool binaryToo) {
  const std::vector<std::optional<std::string>> names = MakeNames(count);
  const std::string n = std::to_string(count);
  tables.Ours = std::make_unique<TOurTable>(scratch.Path(), "order" + n + ".tdbd", names);
  tables.Peer = std::make_unique<TSqliteTable>((scratch.Path() / ("order" + n + ".sqlite")).string(), names, true);
  if (tables.Ours->OrderedWalk() != count || tables.Peer->OrderedWalk() != count) {
    throw std::runtime_error("the walks did not give every row");
  }
  RegisterCase("order-by-NEV-" + n + "/ours", tables.Ours.get(), count);
  RegisterCase("order-by-NEV-" + n + "/peer", tables.Peer.get(), count);
  if (!binaryToo) return;
  tables.BinaryPeer =
      std::make_unique<TSqliteTable>((scratch.Path() / ("binary" + n + ".sqlite")).string(), names, false);
  RegisterCase("order-by-NEV-binary-" + n + "/ours", tables.Ours.get(), count);
  RegisterCase("order-by-NEV-binary-" + n + "/peer", tables.BinaryPeer.get(), count);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const bench::TScratch scratch("order");
    TTables lexicon;
    TTables large;
    Register(scratch, 436, lexicon, false);
    Register(scratch, LargeRowCount(), large, true);
    return lyravox::bench::RunWithPeerRatios(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "index_order_bench: %s\n", error.what());
    return 1;
  }
}
