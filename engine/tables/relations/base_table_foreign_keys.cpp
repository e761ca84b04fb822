// Foreign keys of a base table: for each, the index of this table over its columns
// (found, or made as "IR_" and the key's name), the parent table reached through the
// session's catalog, and the parent's index over the parent columns.

#include <algorithm>

#include "storage/index/index_file_names.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/base_table.h"

namespace lyravox {
namespace {

// The first index of the relation that finds records by the columns of def: their
// whole keys, first and in that order, ascending. Never a temporary index, which goes
// as soon as no accessor reads through it; -1 for none.
int16_t LastingIndexOver(TTdbRelation& relation, const TTdbSortDef& def) {
  for (int16_t number = relation.FirstIndexNo(); number <= relation.LastIndexNo(); ++number) {
    const TTdbSortDef* offered = relation.GetIndexDef(number);
    if (offered == nullptr ||
        IndexKindOf(relation.GetIndexName(number), static_cast<uint16_t>(relation.Level())) == TTdbIndexKind::tikTemporary) {
      continue;
    }
    bool reverse = false;
    if (!def.Covers(*offered, false, reverse)) continue;
    const bool whole = std::equal(def.Items().begin(), def.Items().end(), offered->Items().begin(),
                                  [](const TTdbSortLevel& wanted, const TTdbSortLevel& level) {
                                    return wanted.KeySize == level.KeySize;
                                  });
    if (whole) return number;
  }
  return -1;
}

}  // namespace

std::u16string TTdbBaseTable::IntegrityIndexName(const TTdbForeignKeyDef& key) { return u"IR_" + key.Name(); }

int32_t TTdbBaseTable::IntegrityRuleCount() const { return FTableDef.ForeignKeyDefs().Count(); }

const TTdbForeignKeyDef* TTdbBaseTable::GetIntegrityRule(int32_t index) const {
  if (index < 0 || index >= IntegrityRuleCount()) return nullptr;
  return &FTableDef.ForeignKeyDefs().Get(index);
}

TTdbRelation* TTdbBaseTable::GetIntegrityRuleParent(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= FParents.size()) return nullptr;
  return FParents[static_cast<size_t>(index)];
}

void TTdbBaseTable::ResolveForeignKeys() {
  ReleaseParents();
  auto& keys = FTableDef.ForeignKeyDefs();
  try {
    // The parents first: a key that cannot be resolved leaves this table's files alone.
    std::vector<int16_t> parentIndexNos;
    for (int32_t i = 0; i < keys.Count(); ++i) {
      TTdbForeignKeyDef& key = keys.Get(i);
      key.SetResolved(-1, 0, -1);
      TTdbRelation* parent = OpenParent(key.ParentTableName());
      FParents.push_back(parent);
      // Without as many parent columns as columns, no index of the parent fits the key.
      int16_t parentIndexNo = -1;
      if (key.ParentColumnNames().size() == key.ColumnNames().size()) {
        parentIndexNo = LastingIndexOver(*parent, *parent->CalcIndexDefinition(key.ParentColumnNamesTdb(), false));
      }
      if (parentIndexNo < 0) {
        throw ETdbEngine(kTdbErrorNoSuitableIndex,
                         {TdbFormatArg(key.ParentTableName() + u"(" + TdbCommaText(key.ParentColumnNames()) + u")")});
      }
      parentIndexNos.push_back(parentIndexNo);
    }
    // Then an index of this table for each set of columns that no index covers, made
    // once whichever key asks first.
    std::vector<std::unique_ptr<TTdbSortDef>> childDefs;
    std::vector<std::pair<std::u16string, const TTdbSortDef*>> wanted;
    for (int32_t i = 0; i < keys.Count(); ++i) {
      childDefs.push_back(CalcIndexDefinition(keys.Get(i).ColumnNamesTdb(), false));
      const TTdbSortDef& def = *childDefs.back();
      const bool asked = std::any_of(wanted.begin(), wanted.end(), [&def](const auto& other) { return other.second->Equals(def); });
      if (!asked && LastingIndexOver(*this, def) < 0) wanted.emplace_back(IntegrityIndexName(keys.Get(i)), &def);
    }
    CreateWantedIndexes(wanted);
    for (int32_t i = 0; i < keys.Count(); ++i) {
      const auto index = static_cast<size_t>(i);
      keys.Get(i).SetResolved(LastingIndexOver(*this, *childDefs[index]), FParents[index]->RltnIdx(), parentIndexNos[index]);
    }
  } catch (...) {
    ReleaseParents();
    for (int32_t i = 0; i < keys.Count(); ++i) keys.Get(i).SetResolved(-1, 0, -1);
    throw;
  }
}

TTdbRelation* TTdbBaseTable::OpenParent(const std::u16string& tableName) {
  if (tableName == Name()) return this;
  TTdbRelation* parent = FSession.RelationOpener != nullptr ? FSession.RelationOpener->OpenRelation(tableName) : nullptr;
  if (parent == nullptr) throw ETdbEngine(kTdbErrorParentTable, {TdbFormatArg(tableName)});
  return parent;
}

void TTdbBaseTable::ReleaseParents() noexcept {
  for (TTdbRelation* parent : FParents) {
    if (parent != nullptr && parent != this && FSession.RelationOpener != nullptr) {
      FSession.RelationOpener->ReleaseRelation(*parent);
    }
  }
  FParents.clear();
}

}  // namespace lyravox
