// Table files against SQLite: appending rows shaped like the lexicon's T_Szerzo (seven
// short texts, a 2 KB description, a 10 KB picture) and scanning them back, every field
// and every memo and blob value read. 100,000 rows by default, about 1.2 GB; set
// LYRAVOX_BENCH_ROWS for another count.
//
// Ours is a level-6 heap table file with its memo and blob files, members of one
// single-file container on disk, through the page cache (64 MiB). The peer is an SQLite
// database file with the same columns (TEXT and BLOB), filled by one prepared INSERT in
// one transaction and read by SELECT *, with the same 64 MiB of cache. Ours never
// forces its writes to the disk, so the peer runs with synchronous=OFF; both leave the
// rest to the operating system. Before timing, a small table is written and read both
// ways and must give the same bytes.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "lexicon_database/szerzo_table.h"
#include "peer_ratio.h"
#include "scratch_directory.h"
#include "sqlite_database.h"
#include "platform/memory/memory.h"
#include "platform/text/utf16.h"
#include "storage/cache/client_storage.h"
#include "storage/cache/page_manager.h"
#include "storage/container/compound_file.h"
#include "storage/crypto/cryptor.h"
#include "tables/errors/services.h"
#include "tables/expressions/no_expression_factory.h"
#include "tables/files/blob_file.h"
#include "tables/files/heap_data_file.h"
#include "tables/files/memo_file.h"

namespace {

namespace fs = std::filesystem;
using namespace lyravox;

constexpr int32_t kClient = 1;
constexpr int32_t kCacheKilobytes = 64 << 10;
// Ours flushes its files after this many rows (about 13 MB), as a loader must to stay
// within its cache: dirty pages stay in memory until a flush. SQLite spills its cache to
// the file by itself.
constexpr int32_t kRowsPerFlush = 1000;
constexpr size_t kMemoBytes = 2048;
constexpr size_t kBlobBytes = 10240;
constexpr size_t kVariants = 16;  // distinct descriptions and pictures, used in turn

// The rows of the benchmark: the seven texts are made per row, descriptions and
// pictures come from a small pool so that making them costs nothing.
class TRows {
public:
  TRows() {
    std::mt19937 random(20261212);
    for (size_t v = 0; v < kVariants; ++v) {
      std::string memo;
      while (memo.size() < kMemoBytes) memo += "Az \xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p " + std::to_string(v) + ". ";
      memo.resize(kMemoBytes);
      FMemos.push_back(memo);
      std::string blob(kBlobBytes, '\0');
      for (size_t i = 2; i < blob.size(); ++i) blob[i] = static_cast<char>(random());
      FBlobs.push_back(blob);
    }
  }
  // Column c (0 to 6) of row n.
  static std::string Text(int32_t n, int c) {
    switch (c) {
      case 0: return "Szerz\xF5 " + std::to_string(n);
      case 1: return "Budapest";
      case 2: return std::to_string(1800 + n % 200);
      case 3: return "P\xE9" "cs";
      case 4: return std::to_string(1850 + n % 200);
      case 5: return "magyar";
      default: return "k\xF6lt\xF5, m\xFB" "ford\xEDt\xF3";
    }
  }
  const std::string& Memo(int32_t n) const { return FMemos[static_cast<size_t>(n) % kVariants]; }
  // The blob value as stored: blob type 0, then the picture.
  const std::string& Blob(int32_t n) const { return FBlobs[static_cast<size_t>(n) % kVariants]; }

private:
  std::vector<std::string> FMemos;
  std::vector<std::string> FBlobs;
};

// T_Szerzo in a container of our own.
class TOurTable {
public:
  // Creates the container and the table's three files when create is set, else opens them.
  TOurTable(const std::string& fileName, bool create) : FTable(MakeSzerzoTable()) {
    FManager.RegisterClient(kClient, kCacheKilobytes);
    FContainer.SetFileName(Utf8ToUtf16(fileName));
    if (create) {
      std::error_code error;
      fs::remove(fileName, error);
      FContainer.NewFile();
    }
    FContainer.Open();
    FData = std::make_unique<TTdbHeapDataFile>(FServices, Storage(u"T_Szerzo.tdbt"));
    FMemo = std::make_unique<TTdbMemoFile>(Storage(u"T_Szerzo.tdbm"));
    FBlob = std::make_unique<TTdbBlobFile>(Storage(u"T_Szerzo.tdbb"));
    if (create) {
      Require(FData->NewFile(FCryptor, FTable, 10'000'000) == 0, "NewFile");
      FMemo->NewFile();
      FBlob->SetBlockSize(512);
      FBlob->NewFile();
    } else {
      int32_t capacity = 0;
      TTdbNoExpressionFactory factory;
      Require(FData->Open(true, false, FCryptor, factory, FTable, capacity) == 0, "Open");
      Require(FMemo->Open(true, false) == 0 && FBlob->Open(true, false) == 0, "memo or blob Open");
    }
    FRecord.assign(static_cast<size_t>(FTable.ColumnDefs().RecordSize()), 0);
  }
  ~TOurTable() {
    FMemo->Close();
    FBlob->Close();
    FData->Close();
    FContainer.Close();
  }

  void Append(const TRows& rows, int32_t n) {
    const TTdbColumnDefs& columns = FTable.ColumnDefs();
    std::fill(FRecord.begin(), FRecord.end(), 0);
    for (int c = 0; c < 7; ++c) {
      const TTdbColumnDef& column = columns.GetColumnDef(c);
      TTdbDataValue field;
      column.DataType().SetReference(field, FRecord.data() + column.Position());
      column.DataType().SetAnsiString(field, TRows::Text(n, c));
    }
    TdwMemory::WriteInt32(FRecord, static_cast<size_t>(columns.GetColumnDef(7).Position()),
                          FMemo->WriteString(0, rows.Memo(n)));
    TdwMemory::WriteInt32(FRecord, static_cast<size_t>(columns.GetColumnDef(8).Position()),
                          FBlob->WriteString(0, rows.Blob(n)));
    Require(FData->InsertRecord(FRecord) > 0, "InsertRecord");
  }

  // Writes the dirty pages of the three files; the page cache never writes them on its
  // own.
  void Flush() {
    Require(FData->Flush() >= 0, "Flush");
    FMemo->Flush();
    FBlob->Flush();
  }

  // Every field of every record read; answers the bytes read.
  size_t Scan() {
    const TTdbColumnDefs& columns = FTable.ColumnDefs();
    size_t bytes = 0;
    for (int32_t recNo = FData->GetFirstRecordNo(); recNo > 0; recNo = FData->GetNextRecordNo(recNo)) {
      Require(FData->ReadRecord(recNo, FRecord) == 0, "ReadRecord");
      for (int c = 0; c < 7; ++c) {
        const TTdbColumnDef& column = columns.GetColumnDef(c);
        TTdbDataValue field;
        column.DataType().SetReference(field, FRecord.data() + column.Position());
        bytes += column.DataType().GetPAnsiChar(field).size();
      }
      bytes += FMemo->ReadString(TdwMemory::ReadInt32(FRecord, static_cast<size_t>(columns.GetColumnDef(7).Position()))).size();
      bytes += FBlob->ReadString(TdwMemory::ReadInt32(FRecord, static_cast<size_t>(columns.GetColumnDef(8).Position()))).size();
    }
    return bytes;
  }

private:
  static void Require(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(std::string("our table: ") + what + " failed");
  }
  std::unique_ptr<TTdbClientStorage> Storage(const std::u16string& name) {
    auto storage = std::make_unique<TTdbClientStorage>(FManager, FContainer, kClient);
    storage->SetName(name);
    return storage;
  }

  TdwCompoundFileIntf FContainer;
  TTdbPageManager FManager;
  TTdbServices FServices{1};
  TdwCryptor FCryptor;
  TTdbTableDef FTable;
  std::unique_ptr<TTdbHeapDataFile> FData;
  std::unique_ptr<TTdbMemoFile> FMemo;
  std::unique_ptr<TTdbBlobFile> FBlob;
  std::vector<uint8_t> FRecord;
};

// The same table in SQLite.
class TSqliteTable {
public:
  TSqliteTable(const std::string& fileName, bool create) : FDb(create ? Removed(fileName) : fileName) {
    Exec("PRAGMA synchronous=OFF");
    Exec("PRAGMA cache_size=-65536");
    if (create)
      Exec("CREATE TABLE T_Szerzo(NEV TEXT, SZUL_HELY TEXT, SZUL_EV TEXT, ELH_HELY TEXT, ELH_EV TEXT, "
           "NEMZETISEG TEXT, TEVEKENYSEG TEXT, LEIRAS TEXT, FOTO BLOB)");
  }

  void AppendAll(const TRows& rows, int32_t count) {
    sqlite3_stmt* insert = Prepare("INSERT INTO T_Szerzo VALUES(?,?,?,?,?,?,?,?,?)");
    Exec("BEGIN");
    for (int32_t n = 1; n <= count; ++n) {
      for (int c = 0; c < 7; ++c) {
        const std::string text = TRows::Text(n, c);
        sqlite3_bind_text(insert, c + 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      }
      sqlite3_bind_text(insert, 8, rows.Memo(n).data(), static_cast<int>(rows.Memo(n).size()), SQLITE_STATIC);
      sqlite3_bind_blob(insert, 9, rows.Blob(n).data(), static_cast<int>(rows.Blob(n).size()), SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("sqlite insert");
      sqlite3_reset(insert);
    }
    Exec("COMMIT");
    sqlite3_finalize(insert);
  }

  size_t Scan() {
    sqlite3_stmt* select = Prepare("SELECT * FROM T_Szerzo");
    size_t bytes = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      for (int c = 0; c < 8; ++c) {
        sqlite3_column_text(select, c);
        bytes += static_cast<size_t>(sqlite3_column_bytes(select, c));
      }
      sqlite3_column_blob(select, 8);
      bytes += static_cast<size_t>(sqlite3_column_bytes(select, 8));
    }
    sqlite3_finalize(select);
    return bytes;
  }

private:
  // The name, once no database of that name is left.
  static const std::string& Removed(const std::string& fileName) {
    std::error_code error;
    fs::remove(fileName, error);
    fs::remove(fileName + "-journal", error);
    return fileName;
  }
  void Exec(const char* sql) { FDb.Exec(sql); }
  sqlite3_stmt* Prepare(const char* sql) { return FDb.Prepare(sql); }

  bench::TSqliteDatabase FDb;
};

void AppendOurs(const std::string& file, const TRows& rows, int32_t count) {
  TOurTable table(file, true);
  for (int32_t n = 1; n <= count; ++n) {
    table.Append(rows, n);
    if (n % kRowsPerFlush == 0) table.Flush();
  }
}

void AppendPeer(const std::string& file, const TRows& rows, int32_t count) {
  TSqliteTable table(file, true);
  table.AppendAll(rows, count);
}

size_t ScanOurs(const std::string& file) { return TOurTable(file, false).Scan(); }
size_t ScanPeer(const std::string& file) { return TSqliteTable(file, false).Scan(); }

int32_t RowCount() {
  const char* text = std::getenv("LYRAVOX_BENCH_ROWS");
  const long rows = text ? std::strtol(text, nullptr, 10) : 100'000;
  if (rows < 1 || rows > 1'000'000) throw std::runtime_error("LYRAVOX_BENCH_ROWS must lie in 1 to 1,000,000");
  return static_cast<int32_t>(rows);
}

void Register(const bench::TScratch& scratch, const TRows& rows, int32_t count) {
  // Agreement first, on a small table.
  AppendOurs(scratch.File("check.tdbd"), rows, 500);
  AppendPeer(scratch.File("check.sqlite"), rows, 500);
  const size_t checkBytes = ScanOurs(scratch.File("check.tdbd"));
  if (checkBytes != ScanPeer(scratch.File("check.sqlite")) || checkBytes == 0)
    throw std::runtime_error("our table and SQLite read different bytes");

  const std::string n = std::to_string(count);
  const std::string ours = scratch.File("append.tdbd");
  const std::string peer = scratch.File("append.sqlite");
  // The scans read tables of their own, filled here, so that any case runs alone.
  const std::string oursFilled = scratch.File("scan.tdbd");
  const std::string peerFilled = scratch.File("scan.sqlite");
  AppendOurs(oursFilled, rows, count);
  AppendPeer(peerFilled, rows, count);
  const size_t scanBytes = ScanPeer(peerFilled);
  const auto once = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); };
  once(benchmark::RegisterBenchmark(("append-" + n + "/ours").c_str(), [=, &rows](benchmark::State& state) {
    for (auto _ : state) AppendOurs(ours, rows, count);
  }));
  once(benchmark::RegisterBenchmark(("append-" + n + "/peer").c_str(), [=, &rows](benchmark::State& state) {
    for (auto _ : state) AppendPeer(peer, rows, count);
  }));
  const auto scan = [scanBytes](size_t (*read)(const std::string&), const std::string& file) {
    return [=](benchmark::State& state) {
      for (auto _ : state)
        if (read(file) != scanBytes) state.SkipWithError("the scans read different bytes");
      state.SetBytesProcessed(static_cast<int64_t>(scanBytes) * state.iterations());
    };
  };
  once(benchmark::RegisterBenchmark(("scan-" + n + "/ours").c_str(), scan(ScanOurs, oursFilled)));
  once(benchmark::RegisterBenchmark(("scan-" + n + "/peer").c_str(), scan(ScanPeer, peerFilled)));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    static const bench::TScratch scratch("table");
    static const TRows rows;
    Register(scratch, rows, RowCount());
    return lyravox::bench::RunWithPeerRatios(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "table_file_bench: %s\n", error.what());
    return 1;
  }
}
