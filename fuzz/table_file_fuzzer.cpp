// Arbitrary bytes opened as a table file, heap or B+ tree, and used: every count,
// length and offset of the header comes from the input. A file that does not open must
// be refused with an error code; one that opens must read what it claims to hold
// without crashing, hanging or reading memory it does not own, and take a new record.
// A file that reads soundly must give that record back exactly and open again with one
// record more.
//
// The first input byte chooses how: bit 0 the file is taken as a B+ tree file (else a
// heap file), bit 1 the key "fuzzkey" is offered (else none). The rest is the file.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "invariant.h"
#include "platform/text/utf16.h"
#include "storage/cache/client_storage.h"
#include "storage/cache/page_manager.h"
#include "storage/crypto/cryptor.h"
#include "storage/files/os_file_system.h"
#include "tables/errors/services.h"
#include "tables/expressions/no_expression_factory.h"
#include "tables/files/bplus_data_file.h"
#include "tables/files/heap_data_file.h"

namespace {

using namespace lyravox;

// Two header pages and a few dozen records hold every shape of damage.
constexpr size_t kMaxInput = 256 << 10;
// Records read in each direction: enough to cross pages, not so many that a claimed
// count of millions makes one run slow.
constexpr int32_t kMaxSteps = 300;
constexpr int32_t kClient = 1;

using lyravox::fuzz::Check;

std::unique_ptr<TTdbDataFile> MakeFile(bool bplus, TTdbServices& services, TTdbPageManager& manager,
                                       TdwFileSystem& fileSystem) {
  auto storage = std::make_unique<TTdbClientStorage>(manager, fileSystem, kClient);
  storage->SetName(u"fuzz.tdbt");
  if (bplus) return std::make_unique<TTdbBPlusDataFile>(services, std::move(storage));
  return std::make_unique<TTdbHeapDataFile>(services, std::move(storage));
}

// Reads records from both ends. Answers whether the file looks sound: both walks met
// every record it counts, each one readable. Damage the file cannot see without a full
// check (items of a tree out of order) may make a record just written unreachable, so
// the round trip below is demanded only of files that look sound.
bool Walk(TTdbDataFile& file, int32_t count) {
  std::vector<uint8_t> record(static_cast<size_t>(file.RecordSize()) + 1);
  bool sound = count <= kMaxSteps;
  int32_t steps = 0;
  for (int32_t recNo = file.GetFirstRecordNo(); recNo > 0 && steps < kMaxSteps; ++steps) {
    sound = file.ReadRecord(recNo, record) == 0 && sound;
    const int32_t next = file.GetNextRecordNo(recNo);
    Check(next < 0 || next > recNo, "record numbers grow going forward");
    recNo = next;
  }
  sound = sound && steps == count;
  steps = 0;
  for (int32_t recNo = file.GetLastRecordNo(); recNo > 0 && steps < kMaxSteps; ++steps) {
    sound = file.ReadRecord(recNo, record) == 0 && sound;
    const int32_t previous = file.GetPrevRecordNo(recNo);
    Check(previous < recNo, "record numbers fall going backward");
    recNo = previous;
  }
  return sound && steps == count;
}

void Exercise(const std::string& dir, uint8_t selector) {
  const bool bplus = (selector & 1) != 0;
  const std::u16string key = (selector & 2) != 0 ? u"fuzzkey" : u"";
  TTdbPageManager manager;
  manager.RegisterClient(kClient, 4096);
  TdwOSFileSystem fileSystem(Utf8ToUtf16(dir));
  TTdbServices services(1);
  TTdbNoExpressionFactory factory;

  int32_t count = 0;
  bool sound = false;
  int32_t inserted = 0;
  std::vector<uint8_t> record;
  {
    auto file = MakeFile(bplus, services, manager, fileSystem);
    TdwCryptor cryptor(emNone, key);
    TTdbTableDef table(6);
    int32_t capacity = 0;
    if (file->Open(false, true, cryptor, factory, table, capacity) != 0) {
      Check(services.LastErrorCode() != 0, "a refused file leaves its error");
      return;
    }
    Check(file->RecordSize() == table.ColumnDefs().RecordSize(), "the file's record size is its columns'");
    count = file->RecordCount();
    Check(count >= 0, "a record count is never negative");
    sound = Walk(*file, count);
    file->ReadIndexNames();

    record.assign(static_cast<size_t>(file->RecordSize()), 0x5A);
    if (bplus) {
      const int32_t id = file->ObtainNewRecordId();
      if (id <= 0) return;
      for (size_t i = 0; i < 4 && i < record.size(); ++i) record[i] = static_cast<uint8_t>(static_cast<uint32_t>(id) >> (8 * i));
    }
    inserted = file->InsertRecord(record);
    if (inserted > 0 && sound) {
      std::vector<uint8_t> back(record.size());
      Check(file->ReadRecord(inserted, back) == 0, "a record just inserted reads");
      Check(back == record, "a record just inserted reads back exactly");
    }
    if (file->Close() != 0) return;
  }
  if (inserted <= 0 || !sound) return;

  auto file = MakeFile(bplus, services, manager, fileSystem);
  TdwCryptor cryptor(emNone, key);
  TTdbTableDef table(6);
  int32_t capacity = 0;
  Check(file->Open(true, false, cryptor, factory, table, capacity) == 0, "a file written opens again");
  Check(file->RecordCount() == count + 1, "the new record is counted");
  std::vector<uint8_t> back(record.size());
  Check(file->ReadRecord(inserted, back) == 0 && back == record, "the new record is still there");
  file->Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  const std::string& dir = lyravox::fuzz::ScratchDir("lyravox_table_file_fuzz_");
  lyravox::fuzz::WriteOsFile(dir + "/fuzz.tdbt", data + 1, size - 1);
  lyravox::fuzz::AnswerEngineErrors([&] { Exercise(dir, data[0]); });
  return 0;
}
