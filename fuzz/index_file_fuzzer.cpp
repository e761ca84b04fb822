// Arbitrary bytes opened as an index file and walked: open, every item forwards and
// backwards, Check, sequence numbers, searches, then a few inserts and deletes, a run
// of inserts and a flush. A damaged file must be refused (28) or answer read and write
// errors (90, 91); it must never crash, hang or touch memory it does not own. What must
// hold besides surviving: when Check finds every neighbour in order, walking forwards
// and backwards visits exactly as many items as Check counted.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "invariant.h"
#include "platform/text/utf16.h"
#include "storage/cache/client_storage.h"
#include "storage/cache/page_manager.h"
#include "storage/files/os_file_system.h"
#include "storage/index/index_file.h"

namespace {

using lyravox::TTdbIndexFile;

// Larger inputs only make one run slower: a few dozen pages hold every shape of damage.
constexpr size_t kMaxInput = 256 << 10;
// Every walk stops here even if a damaged tree would lead it round in circles.
constexpr int kMaxSteps = 200000;
constexpr int32_t kClient = 1;

using lyravox::fuzz::Check;

// Items as the tests build them: a record number, a key length and the key. Only the
// bytes the length names are compared, so any input compares without reading past it.
bool ItemLess(std::span<const uint8_t> x, std::span<const uint8_t> y, const void*, bool&) {
  const auto key = [](std::span<const uint8_t> item) {
    if (item.size() < 5) return std::span<const uint8_t>();
    return item.subspan(5, std::min<size_t>(item[4], item.size() - 5));
  };
  const std::span<const uint8_t> a = key(x);
  const std::span<const uint8_t> b = key(y);
  const size_t common = std::min(a.size(), b.size());
  const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (order != 0) return order < 0;
  if (a.size() != b.size()) return a.size() < b.size();
  uint32_t ra = 0;
  uint32_t rb = 0;
  if (x.size() >= 4) std::memcpy(&ra, x.data(), 4);
  if (y.size() >= 4) std::memcpy(&rb, y.data(), 4);
  return ra < rb;
}

// Steps through the index with `step` until it stops and answers how many items it
// visited; -1 when a step failed or the walk ran into the bound.
int Walk(TTdbIndexFile& index, int16_t first, int16_t (TTdbIndexFile::*step)(std::span<uint8_t>),
         std::span<uint8_t> key) {
  if (first != 0) return first == 1 ? 0 : -1;
  int count = 1;
  for (; count < kMaxSteps; ++count) {
    const int16_t result = (index.*step)(key);
    if (result != 0) return result == 1 ? count : -1;
  }
  return -1;
}

void Exercise(const std::string& dir) {
  lyravox::TTdbPageManager manager;
  manager.RegisterClient(kClient, 4096);
  lyravox::TdwOSFileSystem fileSystem(lyravox::Utf8ToUtf16(dir));
  auto storage = std::make_unique<lyravox::TTdbClientStorage>(manager, fileSystem, kClient);
  storage->SetName(u"fuzz.tdbi");
  TTdbIndexFile index(6, std::move(storage));
  index.SetName(u"fuzz");
  index.SetCompareFunction(ItemLess);
  if (index.Open() != 0) {
    Check(index.IsLost(), "a refused index is marked lost");
    return;
  }
  std::vector<uint8_t> key(index.IndSize());
  const int forward = Walk(index, index.Erster_Index(key), &TTdbIndexFile::Naechster_Index, key);
  const int backward = Walk(index, index.Letzter_Index(key), &TTdbIndexFile::Vorheriger_Index, key);
  int64_t items = 0;
  int64_t wrong = 0;
  if (index.Check(items, wrong) == 0 && wrong == 0 && forward >= 0 && backward >= 0) {
    Check(forward == items, "a forward walk visits every item Check counts");
    Check(backward == items, "a backward walk visits every item Check counts");
  }
  if (index.Erster_Index(key) == 0) index.CalcItemSequenceNo(key);
  for (const std::string probe : {"", "a", "m", "zzzz"}) {
    // The probe in a buffer of the index's item size (which the file may make tiny).
    std::vector<uint8_t> item(std::max<size_t>(index.IndSize(), 5 + probe.size()), 0);
    item[4] = static_cast<uint8_t>(probe.size());
    std::memcpy(item.data() + 5, probe.data(), probe.size());
    index.Suche_Index(std::span<uint8_t>(item.data(), index.IndSize()));
  }
  // Writing into whatever the file holds: errors are fine, damage to memory is not.
  for (uint32_t i = 0; i < 40; ++i) {
    std::vector<uint8_t> item(index.IndSize(), 0);
    if (item.size() >= 6) {
      std::memcpy(item.data(), &i, 4);
      item[4] = 1;
      item[5] = static_cast<uint8_t>('a' + i % 26);
    }
    if (index.Add_Index(item) != 0) break;
    if (i % 3 == 0) index.Loesche_Index(item);
  }
  // A run of inserts, as an index build makes: each page's directory is checked once in
  // the run, the first time a writer meets it.
  uint32_t next = 0;
  index.BulkInsert(40, [&](std::vector<uint8_t>& item) {
    if (next == 40) return false;
    item.assign(index.IndSize(), 0);
    if (item.size() >= 7) {
      const uint32_t reference = 1000 + next;
      std::memcpy(item.data(), &reference, 4);
      item[4] = 2;
      item[5] = static_cast<uint8_t>('a' + next / 26);
      item[6] = static_cast<uint8_t>('a' + next % 26);
    }
    ++next;
    return true;
  });
  index.Flush();
  index.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string& dir = lyravox::fuzz::ScratchDir("lyravox_index_fuzz_");
  lyravox::fuzz::WriteOsFile(dir + "/fuzz.tdbi", data, size);
  lyravox::fuzz::AnswerEngineErrors([&] { Exercise(dir); });
  return 0;
}
