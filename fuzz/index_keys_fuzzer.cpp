// Index keys: definition texts and key bytes. The first byte picks what the rest is
// (bit 1) and the table level (bit 0: level 5, else 6); the table has a column of every
// kind a key can hold, and a memo.
// - A definition text (Latin-1): parsed and checked against the table. A definition that
//   passes builds keys of a few records, whose lengths it must measure back exactly,
//   and orders them strictly and weakly.
// - Key bytes, as an index file hands them back: the second byte picks a definition,
//   then items follow, each a length byte and that many bytes. The order must be a
//   strict weak order on any bytes, sort ranks must agree with it, and an index file
//   built with it (the items laid out as keys are) must walk and check in that order.
// Nothing may crash or read past the bytes.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "invariant.h"
#include "platform/text/utf16.h"
#include "seed_tables.h"
#include "storage/cache/client_storage.h"
#include "storage/cache/page_manager.h"
#include "storage/files/os_file_system.h"
#include "storage/index/index_file.h"
#include "tables/errors/engine_error.h"
#include "tables/expressions/no_expression_factory.h"
#include "tables/keys/index_specification.h"
#include "tables/keys/key_form.h"

namespace {

using namespace lyravox;
using lyravox::fuzz::Check;

constexpr size_t kMaxInput = 16 << 10;
constexpr size_t kMaxItems = 48;
constexpr int32_t kClient = 1;

const TTdbTableDef& Table(int16_t level) {
  using namespace TdbColumnTypes;
  static const TTdbTableDef level6 = fuzz::MakeSeedTable(
      6, {{u"NEV", AnsiString, 150}, {u"LONG", AnsiString, 300}, {u"W", WideString, 20}, {u"N", Integer, 0},
          {u"F", Float, 2}, {u"T", Time, 0}, {u"S", TimeStamp, 0}, {u"G", Guid, 0}, {u"B", BigInt, 0},
          {u"M", Memo, 0}});
  static const TTdbTableDef level5 = fuzz::MakeSeedTable(
      5, {{u"NEV", AnsiString, 150}, {u"LONG", AnsiString, 300}, {u"W", WideString, 20}, {u"N", Integer, 0},
          {u"F", Float, 2}, {u"T", Time, 0}, {u"S", TimeStamp, 0}, {u"G", Guid, 0}, {u"B", BigInt, 0},
          {u"M", Memo, 0}});
  return level == 5 ? level5 : level6;
}

const char16_t* const kDefinitions[] = {u"NEV", u"-NEV, N", u"W", u"F, -T", u"S, G", u"LONG, B",
                                        u"N, NEV, -W, F, T, S, G, B, LONG"};

bool Less(const TTdbKeyForm& form, const std::vector<uint8_t>& x, const std::vector<uint8_t>& y) {
  bool equal = false;
  return form.Less(x, y, equal);
}

// Irreflexive, asymmetric, transitive, and equivalence transitive; and sort ranks that
// differ order as the items do.
void CheckStrictWeakOrder(const TTdbKeyForm& form, const std::vector<std::vector<uint8_t>>& items) {
  for (const auto& a : items) {
    Check(!Less(form, a, a), "no item is before itself");
    TTdbKeyForm::TSortRank rankA;
    const bool rankedA = form.SortRank(a, rankA);
    for (const auto& b : items) {
      const bool ab = Less(form, a, b);
      Check(!(ab && Less(form, b, a)), "two items are never each before the other");
      TTdbKeyForm::TSortRank rankB;
      if (rankedA && form.SortRank(b, rankB) && rankA != rankB) {
        Check((rankA < rankB) == ab, "ranks that differ order as the items do");
      }
      for (const auto& c : items) {
        if (ab && Less(form, b, c)) Check(Less(form, a, c), "the order is transitive");
        const bool abEqual = !ab && !Less(form, b, a);
        const bool bcEqual = !Less(form, b, c) && !Less(form, c, b);
        if (abEqual && bcEqual) Check(!Less(form, a, c) && !Less(form, c, a), "equal keys are equal throughout");
      }
    }
  }
}

// Builds an index file of the items and walks it: the walk must be the order's.
void WalkIndexFile(const TTdbKeyForm& form, const TTdbSortDef& def, int16_t level,
                   std::vector<std::vector<uint8_t>> items) {
  const std::string& dir = fuzz::ScratchDir("lyravox_index_keys_fuzz_");
  TTdbPageManager manager;
  manager.RegisterClient(kClient, 4096);
  TdwOSFileSystem files(Utf8ToUtf16(dir));
  auto storage = std::make_unique<TTdbClientStorage>(manager, files, kClient);
  storage->SetName(u"keys.tdbi");
  TTdbIndexFile index(static_cast<uint16_t>(level), std::move(storage));
  index.SetName(u"keys");
  index.SetCompareFunction(form.Comparison());
  if (index.SetIndexDefinition(def.ToIndexDefinition(level)) != 0) return;
  if (index.NewStorage(0) != 0) return;
  int32_t inserted = 0;
  for (std::vector<uint8_t>& item : items) {
    // An index file holds items as keys are built: padded to the largest item, then a
    // variable-size key cut to the bytes it uses, so that it measures the same whatever
    // follows it in a buffer. Fixed-size keys live in a B-tree of items of that size.
    item.resize(static_cast<size_t>(form.ItemSize()), 0);
    if (form.IsVarSize() && level >= 6) item.resize(form.ItemBytes(item).size());
    if (index.Add_Index(item) != 0) break;
    ++inserted;
  }
  std::vector<uint8_t> current(static_cast<size_t>(form.ItemSize()));
  std::vector<uint8_t> previous;
  int32_t walked = 0;
  for (int16_t r = index.Erster_Index(current); r == 0 && walked <= inserted; r = index.Naechster_Index(current)) {
    const std::vector<uint8_t> item(current.begin(), current.begin() + static_cast<ptrdiff_t>(form.ItemBytes(current).size()));
    if (walked > 0) Check(!Less(form, item, previous), "an index walk never goes back in the order");
    previous = item;
    ++walked;
  }
  Check(walked == inserted, "an index walk visits every item");
  int64_t count = 0;
  int64_t wrong = 0;
  if (index.Check(count, wrong) == 0) Check(wrong == 0 && count == inserted, "the index checks clean");
  index.Close();
}

void Definition(std::u16string_view text, int16_t level) {
  const TTdbTableDef& table = Table(level);
  TTdbNoExpressionFactory factory;
  std::unique_ptr<TTdbSortDef> def;
  try {
    def = CalcIndexDefinition(text, false, table.ColumnDefs(), level, false, factory);
    CheckIndexDefinition(*def, table.ColumnDefs(), level, u"fuzz");
  } catch (const ETdbEngine&) {
    return;  // refused: the expected answer to a bad text
  }
  const TTdbKeyForm form(*def, table.ColumnDefs(), level);
  // A few records: all NULL, all zero, and filled with bytes of the text itself.
  std::vector<std::vector<uint8_t>> items;
  for (int variant = 0; variant < 6; ++variant) {
    std::vector<uint8_t> record(static_cast<size_t>(table.ColumnDefs().RecordSize()), 0);
    for (size_t i = 0; i < record.size() && variant > 1; ++i) {
      record[i] = static_cast<uint8_t>(text.empty() ? i * variant : text[(i * variant) % text.size()]);
    }
    std::vector<uint8_t> item(static_cast<size_t>(form.ItemSize()));
    const int32_t length = form.Build(record, variant + 1, item);
    Check(length >= 0 && length <= form.ItemSize() - 4, "a key fits its definition");
    Check(form.KeyLength(item) == length, "a key's length is measured back exactly");
    items.emplace_back(item.begin(), item.begin() + 4 + length);
  }
  CheckStrictWeakOrder(form, items);
}

void KeyBytes(const uint8_t* data, size_t size, int16_t level) {
  if (size < 1) return;
  const TTdbTableDef& table = Table(level);
  TTdbNoExpressionFactory factory;
  std::unique_ptr<TTdbSortDef> def;
  try {
    def = CalcIndexDefinition(kDefinitions[data[0] % std::size(kDefinitions)], false, table.ColumnDefs(), level,
                              false, factory);
  } catch (const ETdbEngine&) {
    Check(false, "the fixed definitions are valid");
  }
  const TTdbKeyForm form(*def, table.ColumnDefs(), level);
  std::vector<std::vector<uint8_t>> items;
  for (size_t at = 1; at < size && items.size() < kMaxItems;) {
    const size_t length = std::min<size_t>(data[at], size - at - 1);
    std::vector<uint8_t> item(data + at + 1, data + at + 1 + length);
    at += 1 + length;
    const int32_t keyLength = form.KeyLength(item);
    Check(keyLength >= 0 && keyLength <= form.ItemSize() - 4 &&
              static_cast<size_t>(keyLength) + 4 <= std::max<size_t>(item.size(), 4),
          "a key's length stays inside the item");
    // Every item its own reference: equal keys are then told apart as in an index.
    item.resize(std::max<size_t>(item.size(), 4), 0);
    const auto reference = static_cast<int32_t>(items.size() + 1);
    std::memcpy(item.data(), &reference, 4);
    items.push_back(std::move(item));
  }
  CheckStrictWeakOrder(form, items);
  WalkIndexFile(form, *def, level, items);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  const int16_t level = (data[0] & 1) != 0 ? 5 : 6;
  if ((data[0] & 2) != 0) {
    std::u16string text;
    for (size_t i = 1; i < size; ++i) text += static_cast<char16_t>(data[i]);
    Definition(text, level);
  } else {
    KeyBytes(data + 1, size - 1, level);
  }
  return 0;
}
