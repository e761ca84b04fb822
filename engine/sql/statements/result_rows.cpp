#include "sql/statements/result_rows.h"

#include <algorithm>
#include <vector>

#include "tables/accessor/accessor.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/relation.h"

namespace lyravox {

namespace {

// The record numbers after the first count in the accessor's order.
int16_t RecordsAfter(TTdbAccessor& accessor, int32_t count, std::vector<int32_t>& recordNos) {
  int32_t seen = 0;
  int16_t step = accessor.First();
  for (; step == 0; step = accessor.Next()) {
    if (++seen > count) recordNos.push_back(accessor.RecordNo());
  }
  return step == -kTdbErrorRecordNotFound ? int16_t{0} : step;
}

int16_t DeleteRecords(TTdbAccessor& accessor, const std::vector<int32_t>& recordNos) {
  // From the last record to the first, so that no move of a record touches one still
  // to be deleted.
  std::vector<int32_t> order(recordNos);
  std::sort(order.rbegin(), order.rend());
  for (const int32_t recordNo : order) {
    if (const int16_t result = accessor.GotoRecord(recordNo); result < 0) return result;
    if (const int16_t result = accessor.DeleteRecord(); result < 0) return result;
  }
  return 0;
}

}  // namespace

int16_t TdbDeleteAllRows(TTdbRelation& relation) { return TdbKeepFirstRows(relation, kTdbNoIndex, 0); }

int16_t TdbKeepFirstRows(TTdbRelation& relation, int16_t indexNo, int32_t count) {
  TTdbAccessor accessor(relation, u"Statement_Rows");
  if (indexNo != kTdbNoIndex) {
    if (const int16_t result = accessor.SetAccess(indexNo); result < 0) return result;
  }
  std::vector<int32_t> recordNos;
  if (const int16_t result = RecordsAfter(accessor, count, recordNos); result < 0) return result;
  return DeleteRecords(accessor, recordNos);
}

}  // namespace lyravox
