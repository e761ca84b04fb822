// What the link and relation columns of the open relations point to.

#include "components/session/catalog.h"

namespace lyravox {

namespace {

const TTdbRelationLinks kNoLinks;

}  // namespace

TTdbRelationLinks TTdbCatalog::CheckLinks(TTdbRltnIdx rltnIdx) const {
  TTdbRelationLinks links;
  const TTdbRelation* relation = GetRelation(rltnIdx);
  if (relation == nullptr) return links;
  for (int16_t fieldNo = 1; fieldNo <= relation->ColumnCount(); ++fieldNo) {
    const TdbColumnType type = relation->GetDataType(fieldNo);
    if (type == TdbColumnTypes::Relation) {
      const TTdbRltnIdx tableIdx = FindRltnIdx(RelationTableName(*relation, fieldNo));
      const TTdbRelation* relationTable = GetRelation(tableIdx);
      if (relationTable == nullptr) continue;
      TTdbColumnLink link{fieldNo, tableIdx, 0, relation->GetLinkedTableName(fieldNo), relationTable->GetSysIndexNo()};
      for (int16_t other = 1; other <= relationTable->ColumnCount(); ++other) {
        if (relationTable->GetDataType(other) == TdbColumnTypes::Link) {
          link.RelatedRltnIdx = FindRltnIdx(relationTable->GetLinkedTableName(other));
          break;
        }
      }
      links.Columns.push_back(std::move(link));
      links.Linked = true;
    } else if (type == TdbColumnTypes::Link) {
      const std::u16string named = relation->GetLinkedTableName(fieldNo);
      const TTdbRltnIdx linkedIdx = named.empty() ? rltnIdx : FindRltnIdx(named);
      const TTdbRelation* linked = GetRelation(linkedIdx);
      // A link holds a record id: the index that finds it is the one over the ids.
      const int16_t indexNo = linked != nullptr && linked->IdIndexNo() >= 0 ? linked->IdIndexNo() : int16_t{255};
      links.Columns.push_back(TTdbColumnLink{fieldNo, linkedIdx, 0, named, indexNo});
      if (linkedIdx > 0) links.DirectLinks.set(static_cast<size_t>(linkedIdx));
      links.Linked = true;
    }
  }
  return links;
}

void TTdbCatalog::CheckFiles(TTdbRltnIdx from) {
  for (TTdbRltnIdx i = std::max<TTdbRltnIdx>(from, 1); i <= kMaxRltnIdx; ++i) {
    FLinks[static_cast<size_t>(i)] = IsValidRltnIdx(i) ? CheckLinks(i) : TTdbRelationLinks{};
  }
}

void TTdbCatalog::UncheckFiles(TTdbRltnIdx from) {
  for (TTdbRltnIdx i = std::max<TTdbRltnIdx>(from, 1); i <= kMaxRltnIdx; ++i) FLinks[static_cast<size_t>(i)] = {};
}

const TTdbRelationLinks& TTdbCatalog::GetLinks(TTdbRltnIdx rltnIdx) const {
  if (rltnIdx < 1 || rltnIdx > kMaxRltnIdx) return kNoLinks;
  return FLinks[static_cast<size_t>(rltnIdx)];
}

TTdbRltnIdxSet TTdbCatalog::LinkedRltnSet(TTdbRltnIdx rltnIdx) const {
  TTdbRltnIdxSet linked;
  if (!IsValidRltnIdx(rltnIdx)) return linked;
  linked.set(static_cast<size_t>(rltnIdx));
  for (bool grown = true; grown;) {
    grown = false;
    for (TTdbRltnIdx i = 1; i <= kMaxRltnIdx; ++i) {
      if (!linked.test(static_cast<size_t>(i)) && (FLinks[static_cast<size_t>(i)].DirectLinks & linked).any()) {
        linked.set(static_cast<size_t>(i));
        grown = true;
      }
    }
  }
  return linked;
}

}  // namespace lyravox
