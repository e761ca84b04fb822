// Candidate keys of a base table: the definitions and stored indexes that enforce them,
// the system indexes, and the check that a change keeps every unique key unique.

#include <algorithm>
#include <optional>

#include "storage/index/tree_base.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/base_table.h"
#include "tables/relations/lock_scope.h"

namespace lyravox {

std::u16string TTdbBaseTable::KeyIndexName(const TTdbCandidateKeyDef& key) { return u"sys_" + key.Name(); }

void TTdbBaseTable::BuildKeyIndexDefs() {
  auto& keys = FTableDef.KeyDefs();
  for (int32_t i = 0; i < keys.Count(); ++i) {
    TTdbCandidateKeyDef& key = keys.Get(i);
    key.SetIndexDef(CalcIndexDefinition(key.ColumnNamesTdb(), true));
  }
}

TTdbBaseTable::TIndexSlot* TTdbBaseTable::KeySlot(const TTdbCandidateKeyDef& key) const {
  TIndexSlot* slot = Slot(GetIndexNo(KeyIndexName(key)));
  // An index of that name over other columns cannot stand for the key.
  if (!slot || !slot->File->IsOpen() || !slot->Def || !key.IndexDef() || !slot->Def->Equals(*key.IndexDef())) {
    return nullptr;
  }
  return slot;
}

void TTdbBaseTable::CreateMissingKeyIndexes() {
  const auto& keys = FTableDef.KeyDefs();
  std::vector<std::pair<std::u16string, const TTdbSortDef*>> wanted;
  for (int32_t i = 0; i < keys.Count(); ++i) {
    const TTdbCandidateKeyDef& key = keys.Get(i);
    if (KeySlot(key) == nullptr) wanted.emplace_back(KeyIndexName(key), key.IndexDef());
  }
  // Until its index is made, a key is enforced by reading the records.
  CreateWantedIndexes(wanted);
}

void TTdbBaseTable::LocateSystemIndexes() {
  FPrimIndexNo = -1;
  const auto& keys = FTableDef.KeyDefs();
  for (int32_t i = 0; i < keys.Count(); ++i) {
    const TTdbCandidateKeyDef& key = keys.Get(i);
    TIndexSlot* slot = KeySlot(key);
    if (!slot) continue;
    slot->File->SetPrimary(key.IsPrimaryKey());
    if (key.IsPrimaryKey()) FPrimIndexNo = GetIndexNo(KeyIndexName(key));
  }
  // The record id's index, as tables of earlier levels name it, or any stored index over
  // the record-id column alone.
  FIdIndexNo = -1;
  FInrIndexNo = kTdbPhysicalOrderIndexNo;
  for (int16_t number = 0; number < static_cast<int16_t>(FIndexes.size()); ++number) {
    const TIndexSlot* slot = Slot(number);
    if (!slot || slot->Temporary() || !slot->File->IsOpen() || !slot->Def) continue;
    if (slot->File->IsSameName(u"sys_Inr")) FInrIndexNo = number;
    const auto& items = slot->Def->Items();
    const bool overId = HasRecordId() && !slot->Def->IsCalculated() && items.size() == 1 &&
                        items[0].ColumnNo == RecordIdFieldNo();
    if (slot->File->IsSameName(u"sys_Id") || (overId && FIdIndexNo < 0)) FIdIndexNo = number;
  }
}

void TTdbBaseTable::CheckUniqueKey(const TTdbSortDef& def, const TIndexSlot* slot, std::u16string_view name,
                                   std::span<const uint8_t> record, int32_t recordNo) {
  std::optional<TTdbKeyForm> ownForm;
  const TTdbKeyForm& form = slot ? *slot->Form : ownForm.emplace(def, ColumnDefs(), FLevel);
  // NULL is no value: any number of records may leave a key empty.
  if (form.IsNull(record)) return;
  std::vector<uint8_t> item(static_cast<size_t>(form.ItemSize()));
  form.Build(record, 0, item);
  if (slot) {
    // Reference 0 sorts before every record of an equal key.
    std::vector<uint8_t> found = item;
    const int16_t result = slot->File->Suche_Index(found);
    // An empty tree holds no key; "not stored" from a tree with keys is a fault.
    if (result == kTdbTreeNotStored) {
      if (slot->File->ItemCount() == 0) return;
      throw ETdbEngine(kTdbErrorIndexCorrupt, {TdbFormatArg(slot->File->Name())});
    }
    if (result < 0) throw ETdbEngine(kTdbNonCriticalCode);
    if (result == 0 && form.CompareKeys(found, item) == 0 && IndexInfoReference(found) != recordNo) {
      throw ETdbEngine(kTdbErrorNotUnique, {TdbFormatArg(std::u16string(name))});
    }
    return;
  }
  std::vector<uint8_t> stored(static_cast<size_t>(RecordSize()));
  std::vector<uint8_t> other(item.size());
  for (int32_t number = FDataFile->GetFirstRecordNo(); number > 0; number = FDataFile->GetNextRecordNo(number)) {
    if (number == recordNo) continue;
    if (FDataFile->ReadRecord(number, stored) < 0) throw ETdbEngine(kTdbNonCriticalCode);
    form.Build(stored, number, other);
    if (form.CompareKeys(other, item) == 0) throw ETdbEngine(kTdbErrorNotUnique, {TdbFormatArg(std::u16string(name))});
  }
}

void TTdbBaseTable::CheckUniqueKeys(std::span<const uint8_t> record, int32_t recordNo) {
  const auto& keys = FTableDef.KeyDefs();
  std::vector<const TIndexSlot*> keySlots;
  for (int32_t i = 0; i < keys.Count(); ++i) {
    const TTdbCandidateKeyDef& key = keys.Get(i);
    if (!key.IndexDef()) continue;
    const TIndexSlot* slot = KeySlot(key);
    keySlots.push_back(slot);
    CheckUniqueKey(*key.IndexDef(), slot, key.Name(), record, recordNo);
  }
  for (const auto& slot : FIndexes) {
    if (!slot || slot->Stale || !slot->Def || !slot->File->IsOpen() || !slot->File->MustBeUnique()) continue;
    if (std::find(keySlots.begin(), keySlots.end(), slot.get()) != keySlots.end()) continue;
    CheckUniqueKey(*slot->Def, slot.get(), slot->File->Name(), record, recordNo);
  }
}

}  // namespace lyravox
