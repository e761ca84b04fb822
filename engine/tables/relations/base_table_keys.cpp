// Candidate keys of a base table: the definitions and stored indexes that enforce them,
// the system indexes, and the check that a change keeps every unique key unique.

#include <algorithm>
#include <optional>

#include "storage/index/index_file_names.h"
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
  bool missing = false;
  for (int32_t i = 0; i < keys.Count(); ++i) missing = missing || KeySlot(keys.Get(i)) == nullptr;
  // Only a session that may both make indexes and change records needs one.
  if (!missing || (Rights() & tarIndex) == 0 || (Rights() & (tarAppend | tarEdit)) == 0) return;
  // A new stored index is made only while no other session has the table open: two
  // sessions making the same index at once would each take the other's file for a
  // stale one. Until then the keys are enforced by reading the records.
  if (!TryBeginExclusive()) return;
  TTdbLockScope<TTdbBaseTable> endExclusive(*this, &TTdbBaseTable::EndExclusive);
  for (int32_t i = 0; i < keys.Count(); ++i) {
    const TTdbCandidateKeyDef& key = keys.Get(i);
    if (KeySlot(key) != nullptr) continue;
    const std::u16string name = KeyIndexName(key);
    if (GetIndexNo(name) >= 0) continue;  // there, but not fit to enforce the key
    // A file of that name that the table file does not list is what a session that died
    // while making it left behind; nobody else can be using it now.
    const std::u16string fileName = IndexFileNameOf(name);
    if (FSession.DataFileSystem.FileExists(fileName)) FSession.DataFileSystem.DeleteFile(fileName);
    NewIndex(name, *key.IndexDef());
  }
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
