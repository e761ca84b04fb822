/*
 * Keeps one process-wide array that maps each relation handle to its relation pointer, with a
 * mutex held around every read and write of a slot. Handles come from CalcRltnHdl, and InRange
 * screens each one before the array is touched. A bad handle therefore gives null, is ignored or
 * throws, depending on the call. The validity checks also require the relation found to report
 * itself active.
 */
#include "tables/relations/relation_list.h"

#include <stdexcept>

#include "tables/relations/relation.h"

namespace lyravox {

TRelationList& TRelationList::Instance() {
  static TRelationList list;
  return list;
}

int16_t TRelationList::CalcRltnHdl(int16_t sessHdl, TTdbRltnIdx rltnIdx) {
  if (rltnIdx <= 0) return rltnIdx;
  // Session 2 with relation index 3 gives 256 + 3 = 259.
  return static_cast<int16_t>((sessHdl - 1) * 256 + rltnIdx);
}

TTdbRelation* TRelationList::GetRelation(int16_t rltnHdl) const {
  if (!InRange(rltnHdl)) return nullptr;
  std::lock_guard<std::mutex> lock(FMutex);
  return FRelations[static_cast<size_t>(rltnHdl)];
}

TTdbRelation* TRelationList::GetSessionRelation(int16_t sessHdl, TTdbRltnIdx rltnIdx) const {
  // The bounds are checked first, so an index above 254 cannot spill into the next session's
  // handles.
  if (sessHdl < 1 || sessHdl > kMaxSessions || rltnIdx < 1 || rltnIdx > kMaxRltnIdx) return nullptr;
  return GetRelation(CalcRltnHdl(sessHdl, rltnIdx));
}

void TRelationList::SetRelation(int16_t rltnHdl, TTdbRelation* relation) {
  if (!InRange(rltnHdl)) throw std::out_of_range("relation handle");
  std::lock_guard<std::mutex> lock(FMutex);
  FRelations[static_cast<size_t>(rltnHdl)] = relation;
}

void TRelationList::RemoveRelation(int16_t rltnHdl) {
  if (!InRange(rltnHdl)) return;
  std::lock_guard<std::mutex> lock(FMutex);
  FRelations[static_cast<size_t>(rltnHdl)] = nullptr;
}

bool TRelationList::IsValidRltnHdl(int16_t rltnHdl) const {
  const TTdbRelation* relation = GetRelation(rltnHdl);
  return relation != nullptr && relation->Active();
}

bool TRelationList::IsValidRelation(int16_t sessHdl, TTdbRltnIdx rltnIdx) const {
  const TTdbRelation* relation = GetSessionRelation(sessHdl, rltnIdx);
  return relation != nullptr && relation->Active();
}

}  // namespace lyravox
