// Records of a table handle found and ordered by the keys of an index: a record found by
// a key made from a record image, and two bookmarks compared.

#include <vector>

#include "components/c_api/handle_calls.h"
#include "components/c_api/text_buffers.h"
#include "sql/cursors/cursor_results.h"
#include "tables/accessor/accessor.h"
#include "tables/collation/builtin_collation.h"
#include "tables/keys/index_info.h"
#include "tables/keys/key_form.h"

using namespace lyravox;

namespace {

// The order a call names: an empty name the one the cursor reads by (physical when it
// reads by no index), else the relation's index of that name. kCursorNoIndex for none.
struct TNamedOrder {
  int16_t IndexNo = kCursorNoIndex;
  bool Reverse = false;
};

TNamedOrder NamedOrder(TTdbCursor& cursor, std::u16string_view name) {
  if (name.empty()) {
    const TTdbAccessor& accessor = cursor.Accessor();
    if (accessor.AccessType() != TTdbAccessType::tatIndex) return {kTdbAccessPhysical, accessor.Reverse()};
    return {accessor.CurrentIndexNo(), accessor.Reverse()};
  }
  const TTdbRelation& relation = cursor.Relation();
  for (int16_t indexNo = relation.FirstIndexNo(); indexNo <= relation.LastIndexNo(); ++indexNo) {
    if (relation.GetIndexDef(indexNo) != nullptr && BuiltinCompare(relation.GetIndexName(indexNo), name, 0) == 0) {
      return {indexNo, false};
    }
  }
  return {};
}

// The key of index indexNo for the record image with the reference recordNo; empty with
// the error stored when it cannot be made.
std::vector<uint8_t> KeyOf(TTdbRelation& relation, int16_t indexNo, std::span<const uint8_t> record,
                           int32_t recordNo) {
  const TTdbKeyForm* form = relation.GetKeyForm(indexNo);
  if (form == nullptr) return {};
  std::vector<uint8_t> item(static_cast<size_t>(form->ItemSize()));
  if (relation.CalcIndexInfo(record, indexNo, recordNo, item) < 0) return {};
  return item;
}

// The key of a stored record; empty when it cannot be read.
std::vector<uint8_t> KeyOfRecord(TTdbRelation& relation, int16_t indexNo, int32_t recordNo) {
  std::vector<uint8_t> record(static_cast<size_t>(relation.RecordSize()));
  if (relation.ReadRecord(recordNo, record) < 0) return {};
  return KeyOf(relation, indexNo, record, recordNo);
}

}  // namespace

extern "C" {

int32_t TdbTableLocateRec2(TdbTableHdl tableHdl, const TdbChar* indexName, const void* record, int32_t recordSize,
                           int32_t fieldCount, int32_t exact) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    const std::span<const uint8_t> image = InBytes(record, recordSize);
    if (image.size() < static_cast<size_t>(cursor.GetRecordSize())) return TDB_ERR_BUFFER_TOO_SMALL;
    const TNamedOrder order = NamedOrder(cursor, InText(indexName));
    if (order.IndexNo < 0 || order.IndexNo == kTdbAccessPhysical) return TDB_ERR_NO_INDEX;
    TTdbRelation& relation = cursor.Relation();
    const std::vector<uint8_t> key = KeyOf(relation, order.IndexNo, image, 0);
    if (key.empty()) return TDB_ERR_ENGINE;
    // A count of 0 or less, or more than the index has, asks for every level.
    const size_t levels = fieldCount > 0 ? static_cast<size_t>(fieldCount) : SIZE_MAX;
    std::vector<uint8_t> item;
    const int16_t sought = relation.SeekIndexInfo(order.IndexNo, key, levels, item);
    if (sought < 0) return TDB_ERR_ENGINE;
    if (sought > 0) return 0;
    if (exact != 0 && relation.GetKeyForm(order.IndexNo)->CompareKeys(item, key, levels) != 0) return 0;
    // A record the cursor does not show (outside its range or filter) is not reached.
    return cursor.SetRecordNo(IndexInfoReference(item)) > 0 ? 1 : 0;
  });
}

int32_t TdbTableCompareBookmarks(TdbTableHdl tableHdl, const TdbChar* indexName, int32_t recordNo1,
                                 int32_t recordNo2) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    const TNamedOrder order = NamedOrder(cursor, InText(indexName));
    if (order.IndexNo < 0) return TDB_ERR_NO_INDEX;
    if (recordNo1 == recordNo2) return 1;
    bool before = recordNo1 < recordNo2;
    if (order.IndexNo != kTdbAccessPhysical) {
      TTdbRelation& relation = cursor.Relation();
      const std::vector<uint8_t> key1 = KeyOfRecord(relation, order.IndexNo, recordNo1);
      const std::vector<uint8_t> key2 = KeyOfRecord(relation, order.IndexNo, recordNo2);
      if (key1.empty() || key2.empty()) return TDB_ERR_NO_RECORD;
      bool equal = false;
      // Equal keys are ordered by their record numbers, as the index orders them.
      before = relation.GetKeyForm(order.IndexNo)->Less(key1, key2, equal);
    }
    return before != order.Reverse ? 0 : 2;
  });
}

}  // extern "C"
