// Records found and ordered by their keys: a key from texts, the first record of a key
// in an index, and lists of record numbers kept in the order of a sort definition.

#include <algorithm>

#include "tables/errors/message_numbers.h"
#include "tables/relations/relation.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// The keys of records in an order given as text, as an index of that order makes them.
class TOrderKeys {
public:
  TOrderKeys(TTdbRelation& relation, std::u16string_view sortOrder)
      : FRelation(relation),
        FDef(relation.CalcIndexDefinition(sortOrder, false)),
        FForm(*FDef, relation.ColumnDefs(), relation.Level()),
        FRecord(static_cast<size_t>(relation.RecordSize())) {
    FForm.CheckBuildable();
  }

  // The key of a record; raises when it cannot be read (the error recorded).
  std::vector<uint8_t> Key(int32_t recordNo) {
    if (FRelation.ReadRecord(recordNo, FRecord) < 0) throw ETdbEngine(kTdbNonCriticalCode);
    std::vector<uint8_t> item(static_cast<size_t>(FForm.ItemSize()));
    item.resize(static_cast<size_t>(kTdbIndexReferenceSize + FForm.Build(FRecord, recordNo, item)));
    return item;
  }
  bool Less(std::span<const uint8_t> x, std::span<const uint8_t> y) const {
    bool equal = false;
    return FForm.Less(x, y, equal);
  }

private:
  TTdbRelation& FRelation;
  std::unique_ptr<TTdbSortDef> FDef;
  TTdbKeyForm FForm;
  std::vector<uint8_t> FRecord;
};

}  // namespace

int32_t TTdbRelation::CalcIndexInfoFromText(int16_t indexNo, std::u16string_view values, char16_t separator,
                                            std::vector<uint8_t>& item) {
  const TTdbSortDef* def = GetIndexDef(indexNo);
  const TTdbKeyForm* form = GetKeyForm(indexNo);
  if (def == nullptr || form == nullptr) {
    return FServices.SetLastError(kTdbErrorIndexCorrupt, {TdbFormatArg(GetIndexName(indexNo))});
  }
  try {
    form->CheckBuildable();
    std::vector<uint8_t> record(static_cast<size_t>(RecordSize()));
    InitRecord(record, false);
    size_t level = 0;
    for (size_t start = 0;; ++level) {
      const size_t end = std::min(values.find(separator, start), values.size());
      if (level >= def->Items().size()) {
        return FServices.SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(std::u16string(values))});
      }
      const int16_t fieldNo = def->Items()[level].ColumnNo;
      const std::u16string text(values.substr(start, end - start));
      const TdbColumnType code = GetDataType(fieldNo);
      const bool null = text.empty() && code != AnsiString && code != WideString && code != Char;
      if (const int16_t set = SetAsStringW(record, fieldNo, null ? nullptr : &text); set < 0) return set;
      if (end == values.size()) break;
      start = end + 1;
    }
    item.assign(static_cast<size_t>(form->ItemSize()), 0);
    form->Build(record, 0, item);
    return static_cast<int32_t>(level + 1);
  } catch (...) {
    return Fail(std::current_exception());
  }
}

int16_t TTdbRelation::SeekIndexInfo(int16_t indexNo, std::span<const uint8_t> key, size_t levels,
                                    std::vector<uint8_t>& item) {
  const TTdbKeyForm* form = GetKeyForm(indexNo);
  if (form == nullptr) {
    return FServices.SetLastError(kTdbErrorIndexCorrupt, {TdbFormatArg(GetIndexName(indexNo))});
  }
  std::vector<uint8_t> wanted(static_cast<size_t>(form->ItemSize()), 0);
  std::copy_n(key.begin(), std::min(key.size(), wanted.size()), wanted.begin());
  // Reference 0 sorts before every record's: the search starts at the first equal key.
  SetIndexInfoReference(wanted, 0);
  // The first item not below the key, then back over those whose counted levels equal
  // it (they may sort below it on the levels that do not count). When every level
  // counts, the items before it sort below the key itself, and the index stays where the
  // search left it, so that the next step goes on from there.
  item = wanted;
  int16_t result = FindSortInfo(indexNo, item);
  if (result < 0) return result;
  bool found = result == 0;
  if (found && levels >= form->LevelCount()) return 0;
  std::vector<uint8_t> before = found ? item : wanted;
  result = found ? FindPrevIndexInfo(indexNo, before) : FindLastIndexInfo(indexNo, before);
  while (result == 0 && form->CompareKeys(before, wanted, levels) == 0) {
    item = before;
    found = true;
    result = FindPrevIndexInfo(indexNo, before);
  }
  if (result < 0) return result;
  return found ? int16_t{0} : int16_t{1};
}

int32_t TTdbRelation::LocateRecord(int16_t indexNo, std::u16string_view values, char16_t separator) {
  std::vector<uint8_t> key;
  const int32_t levels = CalcIndexInfoFromText(indexNo, values, separator, key);
  if (levels < 0) return levels;
  std::vector<uint8_t> item;
  const int16_t result = SeekIndexInfo(indexNo, key, static_cast<size_t>(levels), item);
  if (result < 0) return result;
  if (result > 0 || GetKeyForm(indexNo)->CompareKeys(item, key, static_cast<size_t>(levels)) != 0) {
    return -kTdbErrorRecordNotFound;
  }
  return IndexInfoReference(item);
}

int16_t TTdbRelation::SortBookmarks(std::vector<int32_t>& recordNos, std::u16string_view sortOrder) {
  try {
    TOrderKeys order(*this, sortOrder);
    std::vector<std::vector<uint8_t>> keys;
    keys.reserve(recordNos.size());
    for (const int32_t recordNo : recordNos) keys.push_back(order.Key(recordNo));
    std::sort(keys.begin(), keys.end(), [&order](const auto& x, const auto& y) { return order.Less(x, y); });
    std::transform(keys.begin(), keys.end(), recordNos.begin(), [](const auto& key) { return IndexInfoReference(key); });
    return 0;
  } catch (...) {
    return Fail(std::current_exception());
  }
}

int32_t TTdbRelation::InsertRecordIntoBookmarks(std::vector<int32_t>& recordNos, std::u16string_view sortOrder,
                                                int32_t recordNo) {
  try {
    TOrderKeys order(*this, sortOrder);
    const std::vector<uint8_t> key = order.Key(recordNo);
    // The first place whose record sorts after the new one.
    size_t low = 0;
    size_t high = recordNos.size();
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      if (order.Less(order.Key(recordNos[middle]), key)) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    recordNos.insert(recordNos.begin() + static_cast<std::ptrdiff_t>(low), recordNo);
    return static_cast<int32_t>(low);
  } catch (...) {
    return Fail(std::current_exception());
  }
}

}  // namespace lyravox
