/*
 * Keeps accessors in a fixed table of 256 slots indexed by relation index, with a parallel table
 * holding the ones the set owns. An order vector lists the occupied indexes in the order they were
 * added, and a primary index marks the first one. Every addition goes through Place, which fills
 * the slot and appends to the order, and every removal compacts the order. As an SQL context the
 * set binds column names against its relations in that order. It can also be reordered, and
 * PushEasyState and PopEasyState save and restore its order along with each accessor's position,
 * in matching pairs.
 */
#include "components/session/accessor_set.h"

#include <algorithm>

#include "components/session/catalog.h"
#include "tables/relations/relation_list.h"

namespace lyravox {

TTdbAccessorSet::TTdbAccessorSet(TTdbCatalog& catalog, bool isDefault) : FCatalog(catalog), FDefault(isDefault) {
  // Zero marks an unused entry of the order, since slot 0 never holds an accessor.
  FRltnIdxVector.fill(0);
}

std::unique_ptr<TTdbAccessorSet> TTdbAccessorSet::CreateWithAccessor(TTdbCatalog& catalog, TTdbAccessor& accessor) {
  auto set = std::make_unique<TTdbAccessorSet>(catalog, false);
  set->AddAccessor(accessor);
  return set;
}

TTdbAccessorSet::~TTdbAccessorSet() { Clear(); }

void TTdbAccessorSet::Clear() {
  // The raw slots are emptied first, so no slot still points at an owned accessor while it is
  // being destroyed.
  FAccessors.fill(nullptr);
  for (auto& owned : FOwned) owned.reset();
  FRltnIdxVector.fill(0);
  FAccessorCount = 0;
  FPrimaryRltnIdx = 0;
}

// Each owned pointer is moved out, which leaves every entry of FOwned null, so nothing is
// destroyed. Accessors added by reference are simply dropped from their slots.
std::vector<std::unique_ptr<TTdbAccessor>> TTdbAccessorSet::ForgetAll() {
  std::vector<std::unique_ptr<TTdbAccessor>> owned;
  for (auto& accessor : FOwned) {
    if (accessor) owned.push_back(std::move(accessor));
  }
  FAccessors.fill(nullptr);
  FRltnIdxVector.fill(0);
  FAccessorCount = 0;
  FPrimaryRltnIdx = 0;
  return owned;
}

void TTdbAccessorSet::Place(TTdbRltnIdx rltnIdx, TTdbAccessor* accessor, std::unique_ptr<TTdbAccessor> owned) {
  // Valid indexes run from 1 to kMaxRltnIdx. An index outside that range throws before anything
  // changes.
  if (rltnIdx < 1 || rltnIdx > TTdbCatalog::kMaxRltnIdx) throw std::out_of_range("relation index of an accessor");
  // An occupied slot is emptied through DeleteAccessor first. That removes the old index from the
  // order and destroys an owned accessor; without it the index would appear twice in the order. If
  // the replaced accessor was the only one, the count drops to 0, so the newcomer becomes primary
  // below.
  if (FAccessors[static_cast<size_t>(rltnIdx)] != nullptr) DeleteAccessor(rltnIdx);
  FAccessors[static_cast<size_t>(rltnIdx)] = accessor;
  FOwned[static_cast<size_t>(rltnIdx)] = std::move(owned);
  // The index goes to the end of the order. Only the first accessor placed into an empty set
  // becomes primary.
  FRltnIdxVector[static_cast<size_t>(FAccessorCount++)] = rltnIdx;
  if (FAccessorCount == 1) FPrimaryRltnIdx = rltnIdx;
}

void TTdbAccessorSet::AddAccessor(std::unique_ptr<TTdbAccessor> accessor) {
  // The raw pointer is read before the unique_ptr is moved into Place, because the moved-from
  // pointer is empty afterwards.
  TTdbAccessor* added = accessor.get();
  Place(added->Relation().RltnIdx(), added, std::move(accessor));
}

// No owner is passed, so the set never destroys an accessor added by reference.
void TTdbAccessorSet::AddAccessor(TTdbAccessor& accessor) { Place(accessor.Relation().RltnIdx(), &accessor, nullptr); }

void TTdbAccessorSet::DeleteAccessor(TTdbRltnIdx rltnIdx) {
  // Out-of-range indexes and empty slots are ignored without any error.
  if (rltnIdx < 1 || rltnIdx > TTdbCatalog::kMaxRltnIdx || FAccessors[static_cast<size_t>(rltnIdx)] == nullptr) return;
  const auto end = FRltnIdxVector.begin() + FAccessorCount;
  const auto found = std::find(FRltnIdxVector.begin(), end, rltnIdx);
  if (found != end) {
    // Later entries shift forward so the order stays gapless. For example, order [3,7,9] with 7
    // deleted becomes [3,9,0] with a count of 2.
    std::move(found + 1, end, found);
    FRltnIdxVector[static_cast<size_t>(--FAccessorCount)] = 0;
  }
  FAccessors[static_cast<size_t>(rltnIdx)] = nullptr;
  FOwned[static_cast<size_t>(rltnIdx)].reset();
  // When the primary goes, the new first entry of the order becomes primary, or 0 once the set is
  // empty.
  if (FPrimaryRltnIdx == rltnIdx) FPrimaryRltnIdx = FAccessorCount > 0 ? FRltnIdxVector[0] : TTdbRltnIdx{0};
}

void TTdbAccessorSet::Populate(TTdbRltnIdx primaryRltnIdx, std::u16string_view accessorTag) {
  Clear();
  for (TTdbRltnIdx i = 1; i <= TTdbCatalog::kMaxRltnIdx; ++i) {
    // Only relations that have a default accessor in the catalog get one here. Every accessor
    // created is owned by the set.
    if (FCatalog.GetAccessor(i) == nullptr) continue;
    auto accessor = std::make_unique<TTdbAccessor>(*FCatalog.GetRelation(i), std::u16string(accessorTag));
    accessor->First();
    AddAccessor(std::move(accessor));
  }
  // This overrides the primary that Place picked, which was the lowest index. The value passed in
  // is not checked against the set's slots.
  SetPrimaryRltnIdx(primaryRltnIdx);
}

// A negative entry ends the list. Zero, out-of-range, slot-less and repeated indexes are skipped.
// With accessors at 2 and 5, the input {5,0,5,2,-1} gives the order [5,2] with a count of 2. Slots
// that are left out of the list keep their accessors but drop out of the order.
void TTdbAccessorSet::SetOrder(const TTdbRltnIdxVector& order) {
  TTdbRltnIdxVector ordered{};
  int32_t count = 0;
  for (TTdbRltnIdx rltnIdx : order) {
    if (rltnIdx < 0) break;
    if (rltnIdx == 0 || rltnIdx > TTdbCatalog::kMaxRltnIdx || FAccessors[static_cast<size_t>(rltnIdx)] == nullptr) continue;
    if (std::find(ordered.begin(), ordered.begin() + count, rltnIdx) != ordered.begin() + count) continue;
    ordered[static_cast<size_t>(count++)] = rltnIdx;
  }
  FRltnIdxVector = ordered;
  FAccessorCount = count;
}

void TTdbAccessorSet::Initialize() {
  for (int32_t i = 0; i < FAccessorCount; ++i) {
    const TTdbRltnIdx rltnIdx = FRltnIdxVector[static_cast<size_t>(i)];
    TTdbAccessor* own = FAccessors[static_cast<size_t>(rltnIdx)];
    TTdbAccessor* origin = FCatalog.GetAccessor(rltnIdx);
    // The set's own accessor copies the place of the catalog's default accessor. When the two are
    // the same accessor, as in the default set, nothing happens.
    if (own != nullptr && origin != nullptr && own != origin) own->TakeOver(*origin, TTdbTakeOverMode::tomCopy);
  }
}

bool TTdbAccessorSet::FindField(std::u16string_view fieldName, bool deepSearch, bool caseSensitive,
                                TTdbRltnIdx& rltnIdx, int16_t& fieldNo) const {
  const TTdbRltnIdxSet own = GetRltnIdxSet();
  // The catalog first searches only the set's own relations.
  if (FCatalog.FindField(fieldName, own, caseSensitive, rltnIdx, fieldNo)) return true;
  if (!deepSearch) return false;
  // A column of another open relation counts when one of the set's relations shows
  // that relation.
  for (int32_t i = 0; i < FAccessorCount; ++i) {
    const TTdbRltnIdx candidate = FRltnIdxVector[static_cast<size_t>(i)];
    const TTdbRelation* relation = FCatalog.GetRelation(candidate);
    const TTdbRelation* base = relation != nullptr ? relation->BaseRelation() : nullptr;
    if (base == nullptr) continue;
    const int16_t found = base->FindColumn(fieldName, caseSensitive);
    // The column number found in the base relation is only accepted if it lies within 1 to the
    // candidate relation's column count. The first relation in the order that passes wins.
    if (found > 0 && found <= relation->ColumnCount()) {
      rltnIdx = candidate;
      fieldNo = found;
      return true;
    }
  }
  return false;
}

void TTdbAccessorSet::PushEasyState(TTdbAccessorSetStack& stack) {
  stack.push_back(TTdbAccessorSetState{FPrimaryRltnIdx, FRltnIdxVector, FAccessorCount});
  // Every index in the order is dereferenced without a check, so each listed slot must hold an
  // accessor.
  for (int32_t i = 0; i < FAccessorCount; ++i) FAccessors[static_cast<size_t>(FRltnIdxVector[static_cast<size_t>(i)])]->Push();
}

void TTdbAccessorSet::PopEasyState(TTdbAccessorSetStack& stack) {
  // Popping an empty stack changes nothing.
  if (stack.empty()) return;
  const TTdbAccessorSetState state = stack.back();
  stack.pop_back();
  FPrimaryRltnIdx = state.PrimaryRltnIdx;
  FRltnIdxVector = state.Order;
  FAccessorCount = state.Count;
  // Accessors pop in the reverse of the order they were pushed in. Slots that have been emptied
  // since the push are skipped.
  for (int32_t i = FAccessorCount - 1; i >= 0; --i) {
    if (TTdbAccessor* accessor = FAccessors[static_cast<size_t>(FRltnIdxVector[static_cast<size_t>(i)])]) accessor->Pop();
  }
}

// A linear search through the order. Index 0 and any index not in the order give -1.
int32_t TTdbAccessorSet::RltnPosFromRltnIdx(TTdbRltnIdx rltnIdx) const {
  for (int32_t i = 0; i < FAccessorCount; ++i) {
    if (FRltnIdxVector[static_cast<size_t>(i)] == rltnIdx) return i;
  }
  return -1;
}

TTdbAccessor* TTdbAccessorSet::GetAccessorAt(int32_t index) const {
  if (index < 0 || index >= FAccessorCount) return nullptr;
  return FAccessors[static_cast<size_t>(FRltnIdxVector[static_cast<size_t>(index)])];
}

TTdbAccessor* TTdbAccessorSet::GetAccessor(TTdbRltnIdx rltnIdx) const {
  if (rltnIdx < 1 || rltnIdx > TTdbCatalog::kMaxRltnIdx) return nullptr;
  return FAccessors[static_cast<size_t>(rltnIdx)];
}

int16_t TTdbAccessorSet::GetPrimaryRltnHdl() const { return FCatalog.CalcRltnHdl(FPrimaryRltnIdx); }

TTdbRltnIdxSet TTdbAccessorSet::GetRltnIdxSet() const {
  TTdbRltnIdxSet set;
  for (int32_t i = 0; i < FAccessorCount; ++i) set.set(static_cast<size_t>(FRltnIdxVector[static_cast<size_t>(i)]));
  return set;
}

TTdbSqlCatalog& TTdbAccessorSet::Catalog() const { return FCatalog; }

bool TTdbAccessorSet::FindField(std::u16string_view name, bool caseSensitive, TTdbRltnIdx& rltnIdx,
                                int16_t& fieldNo) const {
  // The last dot splits the name, so "a.b.c" looks for column "c" in a table named "a.b".
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return FindField(name, false, caseSensitive, rltnIdx, fieldNo);
  // "table.column": the column of the set's relation of that table name.
  for (int32_t i = 0; i < FAccessorCount; ++i) {
    const TTdbRltnIdx candidate = FRltnIdxVector[static_cast<size_t>(i)];
    const TTdbRelation* relation = FCatalog.GetRelation(candidate);
    if (relation == nullptr || !FCatalog.NamesSameTable(relation->Name(), name.substr(0, dot))) continue;
    const int16_t found = relation->FindColumn(name.substr(dot + 1), caseSensitive);
    // The first relation in the order that names the table decides. If that relation lacks the
    // column, the result is false, and later relations are not tried.
    if (found <= 0) return false;
    rltnIdx = candidate;
    fieldNo = found;
    return true;
  }
  return false;
}

TTdbRltnIdx TTdbAccessorSet::RltnIdxAt(int32_t pos) const {
  // Positions outside the order give 0, which is never a valid relation index.
  if (pos < 0 || pos >= FAccessorCount) return 0;
  return FRltnIdxVector[static_cast<size_t>(pos)];
}

// The named indexes that are in the set come first, each only once, and the remaining ones follow
// in their current order. With the order [2,5,9], the request {9,4,9} gives [9,2,5]; 4 is skipped
// because the set has no accessor for it.
void TTdbAccessorSet::SetRltnOrder(std::span<const TTdbRltnIdx> order) {
  TTdbRltnIdxVector ordered{};
  // Unused entries hold -1, so SetOrder stops reading at the end of the list.
  ordered.fill(-1);
  size_t count = 0;
  for (TTdbRltnIdx rltnIdx : order) {
    if (count < ordered.size() && RltnPosFromRltnIdx(rltnIdx) >= 0 &&
        std::find(ordered.begin(), ordered.begin() + static_cast<ptrdiff_t>(count), rltnIdx) ==
            ordered.begin() + static_cast<ptrdiff_t>(count)) {
      ordered[count++] = rltnIdx;
    }
  }
  for (int32_t i = 0; i < FAccessorCount; ++i) {
    const TTdbRltnIdx rltnIdx = FRltnIdxVector[static_cast<size_t>(i)];
    if (std::find(ordered.begin(), ordered.begin() + static_cast<ptrdiff_t>(count), rltnIdx) ==
        ordered.begin() + static_cast<ptrdiff_t>(count)) {
      ordered[count++] = rltnIdx;
    }
  }
  SetOrder(ordered);
}

}  // namespace lyravox
