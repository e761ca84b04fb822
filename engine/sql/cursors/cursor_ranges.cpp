// Key ranges on the index in force, made from record images.

#include <limits>

#include "sql/cursors/cursor.h"
#include "sql/cursors/cursor_results.h"
#include "tables/keys/index_info.h"

namespace lyravox {

namespace {

// References of the two bounds: before every record of the lowest key, after every
// record of the highest.
constexpr int32_t kLowerReference = 1;
constexpr int32_t kUpperReference = std::numeric_limits<int32_t>::max();

// The key of index indexNo for the first `levels` levels of the record image (all of
// them for 0 or less); every later level takes the lowest value of its direction for a
// lower bound, the highest for an upper one. Empty with the error recorded when the key
// cannot be made.
std::vector<uint8_t> BoundKey(TTdbRelation& relation, int16_t indexNo, std::span<const uint8_t> record,
                              int32_t levels, bool upper) {
  const TTdbSortDef* def = relation.GetIndexDef(indexNo);
  const TTdbKeyForm* form = relation.GetKeyForm(indexNo);
  if (def == nullptr || form == nullptr || record.size() < static_cast<size_t>(relation.RecordSize())) return {};
  std::vector<uint8_t> image(record.begin(), record.begin() + relation.RecordSize());
  const std::vector<TTdbSortLevel>& items = def->Items();
  if (levels > 0 && !def->IsCalculated()) {
    for (size_t level = static_cast<size_t>(levels); level < items.size(); ++level) {
      const int16_t fieldNo = items[level].ColumnNo;
      const TTdbDataType& type = relation.GetColumnDef(fieldNo).DataType();
      TTdbDataValue value;
      if (upper != items[level].Descending) {
        type.GetMaximum(value);
      } else {
        type.GetMinimum(value);
      }
      relation.PutValue(image, fieldNo, value, type);
    }
  }
  std::vector<uint8_t> item(static_cast<size_t>(form->ItemSize()));
  const int32_t length =
      relation.CalcIndexInfo(image, indexNo, upper ? kUpperReference : kLowerReference, item);
  if (length < 0) return {};
  item.resize(static_cast<size_t>(kTdbIndexReferenceSize + length));
  return item;
}

}  // namespace

int16_t TTdbCursor::SetUserRange(std::span<const uint8_t> rangeLower, std::span<const uint8_t> rangeUpper,
                                 int32_t fieldCountStart, int32_t fieldCountEnd) {
  if (FAccessor->AccessType() != TTdbAccessType::tatIndex) return kCursorInvalidAccess;
  TTdbRelation& relation = Relation();
  const int16_t indexNo = FAccessor->CurrentIndexNo();
  std::vector<uint8_t> lower = BoundKey(relation, indexNo, rangeLower, fieldCountStart, false);
  std::vector<uint8_t> upper = BoundKey(relation, indexNo, rangeUpper, fieldCountEnd, true);
  if (lower.empty() || upper.empty()) return kCursorEngineError;
  // The path stays on its index, in its direction.
  if (FAccessor->SetRange(indexNo, lower, upper) < 0) return kCursorEngineError;
  FUserRangeLower = std::move(lower);
  FUserRangeUpper = std::move(upper);
  FHasUserRange = true;
  if (FAccessor->First() < 0) FAccessor->ToBoT();
  return 0;
}

int16_t TTdbCursor::ClearUserRange() {
  FUserRangeLower.clear();
  FUserRangeUpper.clear();
  FHasUserRange = false;
  FAccessor->ClearRange();
  return 0;
}

}  // namespace lyravox
