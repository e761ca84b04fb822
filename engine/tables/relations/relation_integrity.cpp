// What every relation offers for foreign keys: none of its own, and the catalog's
// integrity events run on its behalf.

#include "tables/relations/relation.h"

namespace lyravox {

const TTdbForeignKeyDef* TTdbRelation::GetIntegrityRule(int32_t) const { return nullptr; }

TTdbRelation* TTdbRelation::GetIntegrityRuleParent(int32_t) const { return nullptr; }

int16_t TTdbRelation::RunIntegrityEvent(const TTdbIntegrityEvent& event, std::span<const uint8_t> oldRecord,
                                        std::span<const uint8_t> newRecord, int32_t recordNo) {
  if (!event) return 0;
  try {
    const int16_t result = event(*this, oldRecord, newRecord, recordNo);
    return result < 0 ? result : int16_t{0};
  } catch (...) {
    return Fail(std::current_exception());
  }
}

}  // namespace lyravox
