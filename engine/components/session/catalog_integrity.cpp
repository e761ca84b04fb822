// The integrity events of the catalog's tables: a child's record must name a record of
// its parent, and a parent's change or deletion is refused or carried over to the
// records of the open tables that refer to it. Tables that are not open in this
// session are not known here, so only open children are kept in step.

#include <algorithm>

#include "components/session/catalog.h"
#include "tables/errors/message_numbers.h"
#include "tables/types/data_type.h"

namespace lyravox {

namespace {

// The column numbers of a foreign key on the child's side and on the parent's.
struct TKeyColumns {
  std::vector<int16_t> Child;
  std::vector<int16_t> Parent;
};

TKeyColumns ColumnsOf(const TTdbForeignKeyDef& key, const TTdbRelation& child, const TTdbRelation& parent) {
  TKeyColumns columns;
  for (size_t i = 0; i < key.ColumnNames().size() && i < key.ParentColumnNames().size(); ++i) {
    columns.Child.push_back(child.FindColumn(key.ColumnNames()[i], false));
    columns.Parent.push_back(parent.FindColumn(key.ParentColumnNames()[i], false));
  }
  return columns;
}

bool AnyNull(const TTdbRelation& relation, std::span<uint8_t> record, const std::vector<int16_t>& fields) {
  for (int16_t fieldNo : fields) {
    TTdbDataValue value;
    relation.GetValue(record, fieldNo, value);
    if (relation.GetColumnDef(fieldNo).DataType().IsNull(value)) return true;
  }
  return false;
}

// Whether the columns of one record equal those of another, pair by pair (NULL equals
// nothing).
bool SameKey(const TTdbRelation& a, std::span<uint8_t> recordA, const std::vector<int16_t>& fieldsA,
             const TTdbRelation& b, std::span<uint8_t> recordB, const std::vector<int16_t>& fieldsB) {
  for (size_t i = 0; i < fieldsA.size(); ++i) {
    TTdbDataValue valueA;
    TTdbDataValue valueB;
    a.GetValue(recordA, fieldsA[i], valueA);
    b.GetValue(recordB, fieldsB[i], valueB);
    const TTdbDataType& typeA = a.GetColumnDef(fieldsA[i]).DataType();
    const TTdbDataType& typeB = b.GetColumnDef(fieldsB[i]).DataType();
    if (TTdbDataType::Compare(valueA, valueB, 0, typeB, typeA) != kTdbCompareEqual) return false;
  }
  return true;
}

// The records of `relation` whose columns `fields` equal the columns `sourceFields` of
// the source record: through the index when one is given (its first levels are those
// columns), else by reading every record.
std::vector<int32_t> RecordsWithKey(TTdbRelation& relation, int16_t indexNo, const std::vector<int16_t>& fields,
                                    const TTdbRelation& source, std::span<uint8_t> sourceRecord,
                                    const std::vector<int16_t>& sourceFields) {
  std::vector<int32_t> found;
  TTdbAccessor accessor(relation);
  int16_t moved = 0;
  if (indexNo >= 0 && relation.GetKeyForm(indexNo) != nullptr) {
    std::vector<uint8_t> probe(static_cast<size_t>(relation.RecordSize()));
    relation.InitRecord(probe, false);
    for (size_t i = 0; i < fields.size(); ++i) {
      TTdbDataValue value;
      source.GetValue(sourceRecord, sourceFields[i], value);
      relation.PutValue(probe, fields[i], value, source.GetColumnDef(sourceFields[i]).DataType());
    }
    std::vector<uint8_t> item(static_cast<size_t>(relation.GetKeyForm(indexNo)->ItemSize()));
    TdbCheckNonCritical(static_cast<int16_t>(std::min<int32_t>(relation.CalcIndexInfo(probe, indexNo, 0, item), 0)));
    moved = accessor.LocateRecord2(indexNo, item, static_cast<int32_t>(fields.size()), true);
  } else {
    moved = accessor.First();
  }
  for (; moved == 0; moved = accessor.Next()) {
    const bool same = SameKey(relation, accessor.RecordPtr(), fields, source, sourceRecord, sourceFields);
    if (same) {
      found.push_back(accessor.RecordNo());
    } else if (indexNo >= 0) {
      break;  // the index has passed the key
    }
  }
  if (moved < 0 && moved != -kTdbErrorRecordNotFound) TdbCheckNonCritical(moved);
  return found;
}

// Marks a parent whose change is being carried over to its children, for as long as
// it lives.
class TCascade {
public:
  TCascade(std::vector<TTdbRelation*>& parents, TTdbRelation& parent) : FParents(parents) { FParents.push_back(&parent); }
  ~TCascade() { FParents.pop_back(); }
  TCascade(const TCascade&) = delete;
  TCascade& operator=(const TCascade&) = delete;

private:
  std::vector<TTdbRelation*>& FParents;
};

}  // namespace

int16_t TTdbCatalog::OnCheckReferentialIntegrity(TTdbRelation& relation, std::span<const uint8_t> oldRecord,
                                                 std::span<const uint8_t> newRecord, int32_t /*recordNo*/) {
  std::vector<uint8_t> written(newRecord.begin(), newRecord.end());
  std::vector<uint8_t> stored(oldRecord.begin(), oldRecord.end());
  for (int32_t rule = 0; rule < relation.IntegrityRuleCount(); ++rule) {
    const TTdbForeignKeyDef* key = relation.GetIntegrityRule(rule);
    TTdbRelation* parent = relation.GetIntegrityRuleParent(rule);
    // A table opened by force without its parents keeps no rule. A cascade writes the
    // parent's new key before the parent itself has it.
    if (key == nullptr || parent == nullptr) continue;
    if (std::find(FCascadingParents.begin(), FCascadingParents.end(), parent) != FCascadingParents.end()) continue;
    const TKeyColumns columns = ColumnsOf(*key, relation, *parent);
    // A key with a NULL column names no parent and needs none; a replace that keeps
    // the key was checked when the key was written.
    if (AnyNull(relation, written, columns.Child)) continue;
    if (!stored.empty() && SameKey(relation, stored, columns.Child, relation, written, columns.Child)) continue;
    if (RecordsWithKey(*parent, key->ParentIndexNo(), columns.Parent, relation, written, columns.Child).empty()) {
      return FServices.SetLastError(kTdbErrorNoParentRow, {TdbFormatArg(key->Name())});
    }
  }
  return 0;
}

int16_t TTdbCatalog::OnExecuteInsertIntegrityRules(TTdbRelation&, std::span<const uint8_t>, std::span<const uint8_t>,
                                                   int32_t) {
  // A new parent record has no children yet.
  return 0;
}

int16_t TTdbCatalog::ApplyToChildren(TTdbRelation& parent, std::span<const uint8_t> oldRecord,
                                     std::span<const uint8_t> newRecord) {
  std::vector<uint8_t> stored(oldRecord.begin(), oldRecord.end());
  std::vector<uint8_t> written(newRecord.begin(), newRecord.end());
  const bool deleting = written.empty();
  for (TTdbRltnIdx i = 1; i <= kMaxRltnIdx; ++i) {
    TTdbRelation* child = GetRelation(i);
    if (child == nullptr || !child->Active()) continue;
    for (int32_t rule = 0; rule < child->IntegrityRuleCount(); ++rule) {
      const TTdbForeignKeyDef* key = child->GetIntegrityRule(rule);
      if (key == nullptr || child->GetIntegrityRuleParent(rule) != &parent) continue;
      const TKeyColumns columns = ColumnsOf(*key, *child, parent);
      if (AnyNull(parent, stored, columns.Parent)) continue;
      if (!deleting && SameKey(parent, stored, columns.Parent, parent, written, columns.Parent)) continue;
      const std::vector<int32_t> children =
          RecordsWithKey(*child, key->ChildIndexNo(), columns.Child, parent, stored, columns.Parent);
      if (children.empty()) continue;
      const TTdbReferentialAction action = deleting ? key->DeleteAction() : key->UpdateAction();
      if (action == TTdbReferentialAction::traNone) {
        return FServices.SetLastError(kTdbErrorIntegrityViolation, {TdbFormatArg(key->Name())});
      }
      std::vector<uint8_t> original(static_cast<size_t>(child->RecordSize()));
      const TCascade cascade(FCascadingParents, parent);
      // Highest record first: deleting a record of a heap table moves the last one into
      // its place, which must not be one still to come.
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const int32_t recordNo = *it;
        if (const int16_t read = child->ReadRecord(recordNo, original); read < 0) return read;
        if (deleting && action == TTdbReferentialAction::traCascade) {
          if (const int16_t deleted = child->DeleteRecord(original, recordNo); deleted < 0) return deleted;
          continue;
        }
        std::vector<uint8_t> changed = original;
        for (size_t c = 0; c < columns.Child.size(); ++c) {
          if (action == TTdbReferentialAction::traCascade) {
            TTdbDataValue value;
            parent.GetValue(written, columns.Parent[c], value);
            child->PutValue(changed, columns.Child[c], value, parent.GetColumnDef(columns.Parent[c]).DataType());
          } else if (const int16_t cleared = child->SetAsStringW(changed, columns.Child[c], nullptr); cleared < 0) {
            // Columns have no defaults of their own: setting the default sets NULL.
            return cleared;
          }
        }
        if (const int16_t replaced = child->ReplaceRecord(changed, original, {}, recordNo); replaced < 0) return replaced;
      }
    }
  }
  return 0;
}

int16_t TTdbCatalog::OnExecuteUpdateIntegrityRules(TTdbRelation& relation, std::span<const uint8_t> oldRecord,
                                                   std::span<const uint8_t> newRecord, int32_t /*recordNo*/) {
  return ApplyToChildren(relation, oldRecord, newRecord);
}

int16_t TTdbCatalog::OnExecuteDeleteIntegrityRules(TTdbRelation& relation, std::span<const uint8_t> oldRecord,
                                                   std::span<const uint8_t> /*newRecord*/, int32_t /*recordNo*/) {
  return ApplyToChildren(relation, oldRecord, {});
}

}  // namespace lyravox
