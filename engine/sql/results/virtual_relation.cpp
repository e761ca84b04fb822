/*
 * Builds a relation that listens to its base relation for its whole life and copies the base's
 * column definitions, rights and index numbers when opened. Edit checks look at its own accessors
 * first and then go to the base.
 */
#include "sql/results/virtual_relation.h"

#include <algorithm>

#include "tables/errors/message_numbers.h"

namespace lyravox {

TTdbVirtualRelation::TTdbVirtualRelation(TTdbServices& services, std::u16string name, TTdbRelation& baseRelation)
    : TTdbRelation(services), FName(std::move(name)), FBaseRelation(baseRelation) {
  // Registering here and unregistering in the destructor tie the listener's lifetime to the
  // object's.
  SetStdName(FName);
  FBaseRelation.AddAccessor(*this);
}

TTdbVirtualRelation::~TTdbVirtualRelation() { FBaseRelation.RemoveAccessor(*this); }

void TTdbVirtualRelation::OpenFiles() {
  // The columns are cloned, so this relation holds definitions of its own, which Close drops.
  SetColumnDefs(FBaseRelation.ColumnDefs().Clone());
  SetRights(FBaseRelation.Rights());
  FInrIndexNo = FBaseRelation.InrIndexNo();
  FIdIndexNo = FBaseRelation.IdIndexNo();
  FPrimIndexNo = FBaseRelation.PrimIndexNo();
  FIsOpen = true;
}

void TTdbVirtualRelation::Close() {
  ClearDefinitions();
  FIsOpen = false;
}

int16_t TTdbVirtualRelation::CheckEdit(int32_t recordNo, const TTdbRelationListener* excluded) {
  for (const TTdbRelationListener* accessor : Accessors()) {
    // The excluded listener is skipped, so an accessor asking about its own edit is not refused by
    // itself.
    if (accessor != excluded && accessor->EditsRecord(recordNo)) {
      return Services().SetLastError(kTdbErrorRecordLocked);
    }
  }
  // This relation's accessors are checked: the base relation asks the others.
  return FBaseRelation.CheckEdit(recordNo, this);
}

bool TTdbVirtualRelation::UsesIndex(int16_t indexNo) const {
  // Answers for all of this relation's accessors together.
  return std::ranges::any_of(Accessors(), [&](const TTdbRelationListener* a) { return a->UsesIndex(indexNo); });
}

bool TTdbVirtualRelation::EditsRecord(int32_t recordNo) const {
  // True when any of this relation's accessors edits the record.
  return std::ranges::any_of(Accessors(), [&](const TTdbRelationListener* a) { return a->EditsRecord(recordNo); });
}

}  // namespace lyravox
