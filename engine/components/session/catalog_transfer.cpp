/*
 * Copies every record of one open relation into another through two accessors, placing fields as
 * the given vector maps them, and returns how many records were appended or a negative error. With
 * ignoreDuplicates, the target's row keys are gathered first. A source row is then cancelled
 * instead of posted when its key, after assignment, is already held, whether it came from the
 * target or from a row copied earlier in the same call. A failed append, assign or post cancels
 * the pending record and stops, and rows posted before that stay in the target.
 */
#include <unordered_set>

#include "components/session/catalog.h"
#include "sql/results/row_key.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

int32_t TTdbCatalog::TransferRelation(TTdbRltnIdx sourceRltnIdx, TTdbRltnIdx targetRltnIdx,
                                      const std::vector<int16_t>& vector, bool ignoreDuplicates) {
  TTdbRelation* source = GetRelation(sourceRltnIdx);
  TTdbRelation* target = GetRelation(targetRltnIdx);
  if (source == nullptr || target == nullptr) return FServices.SetLastError(kTdbErrorInvalidParameter);
  try {
    TTdbAccessor from(*source, u"Transfer_Source");
    TTdbAccessor to(*target, u"Transfer_Target");
    std::unordered_set<std::string> held;
    if (ignoreDuplicates) {
      int16_t step = to.First();
      for (; step == 0; step = to.Next()) held.insert(TdbRowKey(to));
      // A scan ends normally only with record-not-found, and any other step result is returned as
      // the error.
      if (step != -kTdbErrorRecordNotFound) return step;
    }
    int32_t appended = 0;
    int16_t step = from.First();
    for (; step == 0; step = from.Next()) {
      if (const int16_t result = to.Append(); result < 0) return result;
      if (const int16_t result = to.AssignRecordFrom(from, vector, false); result < 0) {
        to.Cancel();
        return result;
      }
      if (ignoreDuplicates && !held.insert(TdbRowKey(to)).second) {
        to.Cancel();
        continue;
      }
      if (const int16_t result = to.Post(); result < 0) {
        to.Cancel();
        return result;
      }
      ++appended;
    }
    if (step != -kTdbErrorRecordNotFound) return step;
    return appended;
  } catch (const ETdbEngine& error) {
    return FServices.SetLastError(error);
  }
}

}  // namespace lyravox
