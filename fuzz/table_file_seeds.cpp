// Writes the seed files of the table_file fuzz target into a folder:
//
//   table_file_seeds <folder>
//
// Each seed is a selector byte (see table_file_fuzzer.cpp) and a table file written
// through the table files themselves: the lexicon's table as a heap file, plain and
// enciphered, a level-5 heap file, and B+ tree files, plain and enciphered. The damaged
// seeds are sound ones with a count or a length changed. Rerun it after a change of the
// format and commit what it writes.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "seed_files.h"
#include "seed_tables.h"
#include "platform/memory/memory.h"
#include "platform/text/utf16.h"
#include "storage/cache/client_storage.h"
#include "storage/crypto/cryptor.h"
#include "storage/files/os_file_system.h"
#include "storage/cache/page_manager.h"
#include "tables/files/bplus_data_file.h"
#include "tables/files/heap_data_file.h"
#include "tables/errors/services.h"

namespace {

namespace fs = std::filesystem;
using namespace lyravox;

constexpr uint8_t kBPlus = 1;
constexpr uint8_t kKeyed = 2;
constexpr int32_t kClient = 1;


// A table file of `rows` records written through the file class; answers its bytes.
std::vector<uint8_t> WriteTable(bool bplus, const TTdbTableDef& table, TdwEncryptionMethod method,
                                const std::u16string& key, int32_t rows) {
  const std::string& dir = fuzz::ScratchDir("lyravox_table_file_seeds_");
  fs::remove(fs::path(dir) / "seed.tdbt");
  TTdbPageManager manager;
  manager.RegisterClient(kClient, 1024);
  TdwOSFileSystem fileSystem(Utf8ToUtf16(dir));
  TTdbServices services(1);
  auto storage = std::make_unique<TTdbClientStorage>(manager, fileSystem, kClient);
  storage->SetName(u"seed.tdbt");
  std::unique_ptr<TTdbDataFile> file;
  if (bplus)
    file = std::make_unique<TTdbBPlusDataFile>(services, std::move(storage));
  else
    file = std::make_unique<TTdbHeapDataFile>(services, std::move(storage));
  TdwCryptor cryptor(method, key);
  if (file->NewFile(cryptor, table, 1000) != 0) throw std::runtime_error(Utf16ToUtf8(services.LastErrorMsg()));
  for (int32_t row = 1; row <= rows; ++row) {
    std::vector<uint8_t> record(static_cast<size_t>(table.ColumnDefs().RecordSize()), 0);
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>('a' + (row + i) % 26);
    const TTdbColumnDef& first = table.ColumnDefs().GetColumnDef(0);
    if (first.ColumnType() == TdbColumnTypes::RecordId)
      TdwMemory::WriteInt32(record, 0, file->ObtainNewRecordId());
    if (file->InsertRecord(record) <= 0) throw std::runtime_error(Utf16ToUtf8(services.LastErrorMsg()));
  }
  if (file->Close() != 0) throw std::runtime_error(Utf16ToUtf8(services.LastErrorMsg()));
  return fuzz::ReadOsFile(dir + "/seed.tdbt");
}

// A seed of the target: its selector byte, then the file.
void Save(const fs::path& folder, const std::string& name, uint8_t selector, const std::vector<uint8_t>& bytes) {
  const uint8_t prefix[] = {selector};
  fuzz::SaveSeed(folder, name, bytes, prefix);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: table_file_seeds <folder>\n");
    return 2;
  }
  try {
    using namespace TdbColumnTypes;
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    const TTdbTableDef szerzo = fuzz::MakeSzerzoSeedTable();
    const auto heap = WriteTable(false, szerzo, emNone, u"", 3);
    Save(folder, "heap_szerzo.bin", 0, heap);
    Save(folder, "heap_szerzo_blowfish.bin", kKeyed, WriteTable(false, szerzo, emBlowfish, u"fuzzkey", 3));
    Save(folder, "heap_level5.bin", 0,
         WriteTable(false, fuzz::MakeSeedTable(5, {{u"Id", Integer, 0}, {u"Nev", AnsiString, 40}, {u"Nap", Date, 0}}), emNone,
                    u"", 5));
    const TTdbTableDef tree = fuzz::MakeSeedTable(6, {{u"_ID", RecordId, 1}, {u"NEV", AnsiString, 120}, {u"EV", Integer, 0}});
    const auto bplus = WriteTable(true, tree, emNone, u"", 40);
    Save(folder, "bplus.bin", kBPlus, bplus);
    Save(folder, "bplus_aes.bin", kBPlus | kKeyed, WriteTable(true, tree, emRijndael, u"fuzzkey", 40));

    // Damage: counts and lengths the file cannot hold.
    Save(folder, "heap_count_beyond_file.bin", 0,
         fuzz::Changed(heap, [](std::vector<uint8_t>& b) { TdwMemory::WriteInt32(b, TTdbHeapDataFile::kRecordCountOffset, 1 << 30); }));
    Save(folder, "heap_block_length_huge.bin", 0,
         fuzz::Changed(heap, [](std::vector<uint8_t>& b) { TdwMemory::WriteInt32(b, TTdbHeapDataFile::kBlockLengthOffset, 0x7FFFFFF0); }));
    Save(folder, "heap_index_names_many.bin", 0,
         fuzz::Changed(heap, [](std::vector<uint8_t>& b) { TdwMemory::WriteInt16(b, TTdbHeapDataFile::kIndexNameOffset, 999); }));
    Save(folder, "bplus_block_length_short.bin", kBPlus,
         fuzz::Changed(bplus, [](std::vector<uint8_t>& b) { TdwMemory::WriteInt32(b, TTdbBPlusDataFile::kBlockLengthOffset, 3); }));
    Save(folder, "heap_as_bplus.bin", kBPlus, heap);
    // The next record id at the largest value: a new record is refused, never numbered
    // by wrapping round.
    Save(folder, "bplus_next_id_at_the_limit.bin", kBPlus,
         fuzz::Changed(bplus, [](std::vector<uint8_t>& b) { TdwMemory::WriteInt32(b, TTdbBPlusDataFile::kNextRecordIdOffset, 0x7FFFFFFF); }));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "table_file_seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
