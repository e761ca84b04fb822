// What the link and relation columns of the open relations point to, and the columns
// that link a detail relation to its master.

#include "components/session/catalog.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

namespace {

const TTdbRelationLinks kNoLinks;

// Emptied in place: every statement checks all the slots, nearly all of them unused.
void ClearLinks(TTdbRelationLinks& links) {
  links.Linked = false;
  links.Columns.clear();
  links.DirectLinks.reset();
}

}  // namespace

// Builds the relation's link list by scanning its columns in order. A Relation column is kept only
// when its relation table is open; the first Link column of that table sets RelatedRltnIdx. Each
// Link column is always kept. Only Link columns add bits to DirectLinks.
TTdbRelationLinks TTdbCatalog::CheckLinks(TTdbRltnIdx rltnIdx) const {
  TTdbRelationLinks links;
  const TTdbRelation* relation = GetRelation(rltnIdx);
  // A slot with no relation gives an empty result whose Linked stays false.
  if (relation == nullptr) return links;
  for (int16_t fieldNo = 1; fieldNo <= relation->ColumnCount(); ++fieldNo) {
    const TdbColumnType type = relation->GetDataType(fieldNo);
    if (type == TdbColumnTypes::Relation) {
      const TTdbRltnIdx tableIdx = FindRltnIdx(RelationTableName(*relation, fieldNo));
      const TTdbRelation* relationTable = GetRelation(tableIdx);
      // A relation table that is not open drops the column from the list, not just its target.
      if (relationTable == nullptr) continue;
      TTdbColumnLink link{fieldNo, tableIdx, 0, relation->GetLinkedTableName(fieldNo), relationTable->GetSysIndexNo()};
      for (int16_t other = 1; other <= relationTable->ColumnCount(); ++other) {
        // Only the first Link column counts; any later ones in the relation table are ignored.
        if (relationTable->GetDataType(other) == TdbColumnTypes::Link) {
          link.RelatedRltnIdx = FindRltnIdx(relationTable->GetLinkedTableName(other));
          break;
        }
      }
      links.Columns.push_back(std::move(link));
      links.Linked = true;
    } else if (type == TdbColumnTypes::Link) {
      const std::u16string named = relation->GetLinkedTableName(fieldNo);
      // An empty linked-table name makes the column point back to its own relation.
      const TTdbRltnIdx linkedIdx = named.empty() ? rltnIdx : FindRltnIdx(named);
      const TTdbRelation* linked = GetRelation(linkedIdx);
      // A link holds a record id: the index that finds it is the one over the ids.
      const int16_t indexNo = linked != nullptr && linked->IdIndexNo() >= 0 ? linked->IdIndexNo() : int16_t{255};
      links.Columns.push_back(TTdbColumnLink{fieldNo, linkedIdx, 0, named, indexNo});
      // An unresolved name gives no positive index, so it adds no bit and LinkedRltnSet cannot
      // follow it.
      if (linkedIdx > 0) links.DirectLinks.set(static_cast<size_t>(linkedIdx));
      links.Linked = true;
    }
  }
  return links;
}

// Refreshes the cached FLinks that GetLinks and LinkedRltnSet read, so it must run again after
// relations open or close. Slots below `from` keep their entries, and the start is raised to at
// least 1.
void TTdbCatalog::CheckFiles(TTdbRltnIdx from) {
  for (TTdbRltnIdx i = std::max<TTdbRltnIdx>(from, 1); i <= kMaxRltnIdx; ++i) {
    TTdbRelationLinks& links = FLinks[static_cast<size_t>(i)];
    if (FRelations[static_cast<size_t>(i)]) {
      links = CheckLinks(i);
    } else {
      ClearLinks(links);
    }
  }
}

void TTdbCatalog::UncheckFiles(TTdbRltnIdx from) {
  for (TTdbRltnIdx i = std::max<TTdbRltnIdx>(from, 1); i <= kMaxRltnIdx; ++i) ClearLinks(FLinks[static_cast<size_t>(i)]);
}

// Returns the cached entry without recomputing it. An index outside 1..kMaxRltnIdx gets the shared
// empty kNoLinks, so the reference stays valid.
const TTdbRelationLinks& TTdbCatalog::GetLinks(TTdbRltnIdx rltnIdx) const {
  if (rltnIdx < 1 || rltnIdx > kMaxRltnIdx) return kNoLinks;
  return FLinks[static_cast<size_t>(rltnIdx)];
}

// Grows the set to a fixed point: it holds rltnIdx, every relation that links to it, every
// relation that links to those, and so on. Example: with 3 linking to 5 and 7 linking to 3,
// starting from 5 gives {5, 3, 7}. A pass that adds nothing ends the loop. Relations that 5 itself
// links to are not added.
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

int16_t TTdbCatalog::GetLinkDefs(std::u16string_view linkText, TTdbRltnIdx detailRltnIdx, TTdbRltnIdx masterRltnIdx,
                                 std::unique_ptr<TTdbSortDef>& detailDef, std::unique_ptr<TTdbSortDef>& masterDef) {
  const TTdbRelation* detail = GetRelation(detailRltnIdx);
  const TTdbRelation* master = GetRelation(masterRltnIdx);
  if (detail == nullptr || master == nullptr) return FServices.SetLastError(kTdbErrorLinkedTableMissing);
  if (!linkText.empty()) {
    TStaticLink link;
    if (const int16_t result = FAdlModel.ParseLink(linkText, link); result < 0) return result;
    // Link text may name the two sides in either order; each side's index definition goes to
    // whichever relation it names.
    if (link.LeftRltnIdx == detailRltnIdx && link.RightRltnIdx == masterRltnIdx) {
      detailDef = std::move(link.LeftIndexDef);
      masterDef = std::move(link.RightIndexDef);
    } else if (link.LeftRltnIdx == masterRltnIdx && link.RightRltnIdx == detailRltnIdx) {
      detailDef = std::move(link.RightIndexDef);
      masterDef = std::move(link.LeftIndexDef);
    } else {
      return FServices.SetLastError(kTdbErrorLinkedTableMissing);
    }
    return 0;
  }
  // A link column holds the record id of the row it names.
  const auto linkColumn = [this](TTdbRltnIdx from, TTdbRltnIdx to) -> int16_t {
    const TTdbRelation* relation = GetRelation(from);
    // Uses CheckLinks rather than the cached FLinks, so this works even when CheckFiles has not
    // run. The type test skips Relation columns, and 0 means no column was found, since field
    // numbers start at 1.
    for (const TTdbColumnLink& column : CheckLinks(from).Columns) {
      if (column.LinkedRltnIdx == to && relation->GetDataType(column.FieldNo) == TdbColumnTypes::Link) {
        return column.FieldNo;
      }
    }
    return 0;
  };
  const auto definition = [](const TTdbRelation& relation, int16_t fieldNo) {
    return relation.CalcIndexDefinition(relation.GetFieldName(fieldNo), false);
  };
  try {
    // First tries a detail column holding the master's record id; the master is then searched on
    // its record id field.
    if (const int16_t fieldNo = linkColumn(detailRltnIdx, masterRltnIdx); fieldNo > 0 && master->HasRecordId()) {
      detailDef = definition(*detail, fieldNo);
      masterDef = definition(*master, master->RecordIdFieldNo());
      return 0;
    }
    // Otherwise the master holds the detail's id, so the two sides swap roles.
    if (const int16_t fieldNo = linkColumn(masterRltnIdx, detailRltnIdx); fieldNo > 0 && detail->HasRecordId()) {
      detailDef = definition(*detail, detail->RecordIdFieldNo());
      masterDef = definition(*master, fieldNo);
      return 0;
    }
  } catch (const ETdbEngine& error) {
    return FServices.SetLastError(error);
  }
  // Reached when neither relation has a Link column to the other with a record id to match.
  return FServices.SetLastError(kTdbErrorLinkedTableMissing);
}

}  // namespace lyravox
