// Locks on sets of relations. Every caller takes them in ascending relation index
// order (or in the one order of a vector), so two sessions of a process never wait
// for each other in a circle; a refusal gives back what was taken before it.

#include <algorithm>
#include <functional>

#include "components/session/catalog.h"

namespace lyravox {

namespace {

TTdbRltnIdxVector AscendingVector(const TTdbRltnIdxSet& relations) {
  TTdbRltnIdxVector vector{};
  vector.fill(-1);
  size_t at = 0;
  for (TTdbRltnIdx i = 1; i <= TTdbCatalog::kMaxRltnIdx; ++i) {
    if (relations.test(static_cast<size_t>(i))) vector[at++] = i;
  }
  return vector;
}

// The relations in their order (at most as many as a vector holds).
TTdbRltnIdxVector VectorOf(std::span<const TTdbRltnIdx> relations) {
  TTdbRltnIdxVector vector{};
  vector.fill(-1);
  std::copy(relations.begin(), relations.end(), vector.begin());
  return vector;
}

void EndWriteLock(TTdbRelation& relation) {
  // WaitWrite took the upgrade lock on the way.
  relation.EndWrite();
  relation.EndUpgrade();
}

}  // namespace

int16_t TTdbCatalog::AcquireLocks(const TTdbRltnIdxVector& relations, const std::function<int16_t(TTdbRelation&)>& take,
                                  const std::function<void(TTdbRelation&)>& giveBack) {
  std::vector<TTdbRelation*> taken;
  for (TTdbRltnIdx rltnIdx : relations) {
    if (rltnIdx < 0) break;
    TTdbRelation* relation = GetRelation(rltnIdx);
    if (relation == nullptr) continue;
    if (const int16_t result = take(*relation); result < 0) {
      for (TTdbRelation* earlier : taken) giveBack(*earlier);
      return result;
    }
    taken.push_back(relation);
  }
  return 0;
}

int16_t TTdbCatalog::ReleaseLocks(const TTdbRltnIdxVector& relations, const std::function<void(TTdbRelation&)>& giveBack) {
  for (TTdbRltnIdx rltnIdx : relations) {
    if (rltnIdx < 0) break;
    if (TTdbRelation* relation = GetRelation(rltnIdx)) giveBack(*relation);
  }
  return 0;
}

int16_t TTdbCatalog::AcquireReadLocks(const TTdbRltnIdxVector& relations) {
  return AcquireLocks(relations, &TTdbRelation::WaitRead, &TTdbRelation::EndRead);
}

int16_t TTdbCatalog::ReleaseReadLocks(const TTdbRltnIdxVector& relations) {
  return ReleaseLocks(relations, &TTdbRelation::EndRead);
}

int16_t TTdbCatalog::AcquireWriteLocks(const TTdbRltnIdxVector& relations) {
  return AcquireLocks(relations, &TTdbRelation::WaitWrite, EndWriteLock);
}

int16_t TTdbCatalog::ReleaseWriteLocks(const TTdbRltnIdxVector& relations) {
  return ReleaseLocks(relations, EndWriteLock);
}

int16_t TTdbCatalog::LockRelations(std::span<const TTdbRltnIdx> relations, bool write) {
  // No statement uses more relations than a catalog has slots.
  if (relations.size() > static_cast<size_t>(kTdbRltnIdxVectorSize)) return FServices.SetLastError(94);
  return write ? AcquireWriteLocks(VectorOf(relations)) : AcquireReadLocks(VectorOf(relations));
}

int16_t TTdbCatalog::UnlockRelations(std::span<const TTdbRltnIdx> relations, bool write) {
  if (relations.size() > static_cast<size_t>(kTdbRltnIdxVectorSize)) return FServices.SetLastError(94);
  return write ? ReleaseWriteLocks(VectorOf(relations)) : ReleaseReadLocks(VectorOf(relations));
}

int16_t TTdbCatalog::WaitReadFiles(const TTdbRltnIdxSet& relations) { return AcquireReadLocks(AscendingVector(relations)); }

int16_t TTdbCatalog::EndReadFiles(const TTdbRltnIdxSet& relations) { return ReleaseReadLocks(AscendingVector(relations)); }

int16_t TTdbCatalog::WaitWriteFiles(const TTdbRltnIdxSet& relations) { return AcquireWriteLocks(AscendingVector(relations)); }

int16_t TTdbCatalog::EndWriteFiles(const TTdbRltnIdxSet& relations) { return ReleaseWriteLocks(AscendingVector(relations)); }

}  // namespace lyravox
