/*
 * Keeps static links, each joining columns of two relations and written "LEFT[cols]=RIGHT[cols]".
 * From these links and the catalog's direct links it builds a tree of relations rooted at the
 * primary relation. Links before FMarker are lasting and links after it are temporary, and
 * RemoveTemporaryStaticLinks cuts the temporary ones off. Each change to the links or the primary
 * relation runs Recalc, which rebuilds FModel (each relation's parent) and FActiveRelations (the
 * relations reached). GetParentRltnIdx, GetLinkIndexDefs and CompleteRelations read that tree.
 */
#include "components/session/adl_model.h"

#include <deque>

#include "components/session/catalog.h"
#include "tables/errors/message_numbers.h"
#include "tables/types/data_type.h"

namespace lyravox {

namespace {

// Only spaces are trimmed; tabs and other white space stay in the text.
std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

// "TABLE[COLUMNS]" at the start of text: the two parts and what follows.
bool SplitSide(std::u16string_view& text, std::u16string& table, std::u16string& columns) {
  // For example, "ORDERS [ CUST_ID ] = ..." gives the table "ORDERS", the columns "CUST_ID" and
  // the rest " = ...". The column list is not split here, so any commas stay in it.
  const size_t open = text.find(u'[');
  if (open == std::u16string_view::npos) return false;
  const size_t close = text.find(u']', open);
  if (close == std::u16string_view::npos) return false;
  table = std::u16string(Trimmed(text.substr(0, open)));
  columns = std::u16string(Trimmed(text.substr(open + 1, close - open - 1)));
  // The text moves past the ']' even when an empty part then makes the function return false.
  text.remove_prefix(close + 1);
  return !table.empty() && !columns.empty();
}

}  // namespace

TTdbAdlModel::TTdbAdlModel(TTdbCatalog& catalog) : FCatalog(catalog) {}

TTdbAdlModel::~TTdbAdlModel() = default;

std::u16string TTdbAdlModel::ComposeLink(std::u16string_view leftTable, std::u16string_view leftColumns,
                                         std::u16string_view rightTable, std::u16string_view rightColumns) {
  // Written without spaces as the counterpart of SplitLink: ("A","X","B","Y") gives "A[X]=B[Y]".
  return std::u16string(leftTable) + u"[" + std::u16string(leftColumns) + u"]=" + std::u16string(rightTable) + u"[" +
         std::u16string(rightColumns) + u"]";
}

bool TTdbAdlModel::SplitLink(std::u16string_view text, TTdbLinkParts& parts) {
  std::u16string_view rest = Trimmed(text);
  if (!SplitSide(rest, parts.LeftTable, parts.LeftColumns)) return false;
  rest = Trimmed(rest);
  if (rest.empty() || rest.front() != u'=') return false;
  rest.remove_prefix(1);
  if (!SplitSide(rest, parts.RightTable, parts.RightColumns)) return false;
  // Anything other than spaces after the second ']' rejects the whole text.
  return Trimmed(rest).empty();
}

// Returns 0 on success; on any failure it returns what SetLastError returns. Both table names must
// resolve in the catalog, and both column lists must give index definitions with the same number
// of levels. Each pair of levels must name real columns (ColumnNo > 0) whose data types can be
// compared.
int16_t TTdbAdlModel::ParseLink(std::u16string_view text, TStaticLink& link) const {
  TTdbServices& services = FCatalog.Services();
  TTdbLinkParts parts;
  if (!SplitLink(text, parts)) return services.SetLastError(kTdbErrorExpressionSyntax, {TdbFormatArg(std::u16string(text))});
  link.LeftRltnIdx = FCatalog.FindRltnIdx(parts.LeftTable);
  link.RightRltnIdx = FCatalog.FindRltnIdx(parts.RightTable);
  const TTdbRelation* left = FCatalog.GetRelation(link.LeftRltnIdx);
  const TTdbRelation* right = FCatalog.GetRelation(link.RightRltnIdx);
  if (left == nullptr || right == nullptr) return services.SetLastError(kTdbErrorLinkedTableMissing);
  try {
    link.LeftIndexDef = left->CalcIndexDefinition(parts.LeftColumns, false);
    link.RightIndexDef = right->CalcIndexDefinition(parts.RightColumns, false);
  } catch (const ETdbEngine& error) {
    return services.SetLastError(error);
  }
  const auto& leftLevels = link.LeftIndexDef->Items();
  const auto& rightLevels = link.RightIndexDef->Items();
  bool compatible = leftLevels.size() == rightLevels.size();
  for (size_t i = 0; compatible && i < leftLevels.size(); ++i) {
    compatible = leftLevels[i].ColumnNo > 0 && rightLevels[i].ColumnNo > 0 &&
                 TTdbDataType::CanCompare(left->GetColumnDef(leftLevels[i].ColumnNo).DataType(),
                                          right->GetColumnDef(rightLevels[i].ColumnNo).DataType());
  }
  if (!compatible) return services.SetLastError(kTdbErrorIncompatibleJoin, {TdbFormatArg(std::u16string(text))});
  // Untested is cleared only after every check has passed.
  link.Untested = false;
  return 0;
}

void TTdbAdlModel::SetPrimaryRltnIdx(TTdbRltnIdx rltnIdx) {
  FPrimaryRltnIdx = rltnIdx;
  Recalc();
}

int16_t TTdbAdlModel::SetStaticLink(std::u16string_view text, bool /*test*/) {
  // The columns are checked at once whatever test asks: a link that cannot join is
  // never stored.
  if (StaticLinkCount() >= kMaxStaticLinks) return FCatalog.Services().SetLastError(kTdbErrorOutOfMemory);
  auto link = std::make_unique<TStaticLink>();
  if (const int16_t result = ParseLink(text, *link); result < 0) return result;
  // Lasting links stay before the temporary ones.
  FStaticLinks.insert(FStaticLinks.begin() + FMarker++, std::move(link));
  Recalc();
  return 0;
}

int16_t TTdbAdlModel::AppendStaticLink(std::u16string_view text) {
  if (StaticLinkCount() >= kMaxStaticLinks) return FCatalog.Services().SetLastError(kTdbErrorOutOfMemory);
  auto link = std::make_unique<TStaticLink>();
  if (const int16_t result = ParseLink(text, *link); result < 0) return result;
  // Appended links go after the marker, which makes them temporary.
  FStaticLinks.push_back(std::move(link));
  Recalc();
  return 0;
}

void TTdbAdlModel::RemoveTemporaryStaticLinks() {
  // When there are no temporary links, nothing is cut and the tree is not recomputed.
  if (static_cast<int32_t>(FStaticLinks.size()) <= FMarker) return;
  FStaticLinks.resize(static_cast<size_t>(FMarker));
  Recalc();
}

void TTdbAdlModel::DeleteStaticLinks(TTdbRltnIdx rltnIdx) {
  // The loop walks backwards so each erase leaves the indexes still to be visited unchanged. Every
  // removed lasting link lowers the marker by one: for [L1,L2,T1] with marker 2, removing L1
  // leaves [L2,T1] with marker 1.
  for (size_t i = FStaticLinks.size(); i-- > 0;) {
    if (FStaticLinks[i]->LeftRltnIdx == rltnIdx || FStaticLinks[i]->RightRltnIdx == rltnIdx) {
      FStaticLinks.erase(FStaticLinks.begin() + static_cast<std::ptrdiff_t>(i));
      if (static_cast<int32_t>(i) < FMarker) --FMarker;
    }
  }
  // The tree is only recomputed if the relation was part of it.
  if (FModel[static_cast<size_t>(rltnIdx)] != 0 || FActiveRelations.test(static_cast<size_t>(rltnIdx))) Recalc();
}

void TTdbAdlModel::ClearStaticLinks() {
  // Recalc is not called, so the tree stays empty, primary included, until the primary is set
  // again or a link is added.
  FStaticLinks.clear();
  FMarker = 0;
  FModel.fill(0);
  FActiveRelations.reset();
}

const TStaticLink* TTdbAdlModel::GetStaticLink(int32_t index) const {
  if (index < 0 || index >= StaticLinkCount()) return nullptr;
  return FStaticLinks[static_cast<size_t>(index)].get();
}

std::u16string TTdbAdlModel::GetStaticLinkStr(int32_t index) const {
  const TStaticLink* link = GetStaticLink(index);
  if (link == nullptr) return {};
  const TTdbRelation* left = FCatalog.GetRelation(link->LeftRltnIdx);
  const TTdbRelation* right = FCatalog.GetRelation(link->RightRltnIdx);
  if (left == nullptr || right == nullptr) return {};
  // The text is rebuilt from the relations' current names and index specifications, so it can be
  // spelled differently from the text that was parsed. If either relation is gone, the result is
  // empty.
  return ComposeLink(left->StdName(), left->CalcIndexSpecification(*link->LeftIndexDef), right->StdName(),
                     right->CalcIndexSpecification(*link->RightIndexDef));
}

void TTdbAdlModel::Recalc() {
  FModel.fill(0);
  FActiveRelations.reset();
  // An invalid primary leaves the tree empty and FActiveRelations with nothing set.
  if (!FCatalog.IsValidRltnIdx(FPrimaryRltnIdx)) return;
  // Breadth first from the primary relation: each relation's parent is the one it is
  // first reached from.
  const auto neighbours = [this](TTdbRltnIdx from) {
    // Neighbours are relations linked in either direction, by the catalog's direct links or by
    // static links. Outer relations and index 0 are excluded.
    TTdbRltnIdxSet next = FCatalog.GetLinks(from).DirectLinks;
    for (TTdbRltnIdx i = 1; i <= TTdbCatalog::kMaxRltnIdx; ++i) {
      if (FCatalog.GetLinks(i).DirectLinks.test(static_cast<size_t>(from))) next.set(static_cast<size_t>(i));
    }
    for (const auto& link : FStaticLinks) {
      if (link->LeftRltnIdx == from) next.set(static_cast<size_t>(link->RightRltnIdx));
      if (link->RightRltnIdx == from) next.set(static_cast<size_t>(link->LeftRltnIdx));
    }
    next &= ~FOuterRelations;
    next.reset(0);
    return next;
  };
  // The primary counts as reached before the search starts. Its parent stays 0, which marks it as
  // the root.
  std::deque<TTdbRltnIdx> queue{FPrimaryRltnIdx};
  FActiveRelations.set(static_cast<size_t>(FPrimaryRltnIdx));
  while (!queue.empty()) {
    const TTdbRltnIdx from = queue.front();
    queue.pop_front();
    const TTdbRltnIdxSet next = neighbours(from);
    for (TTdbRltnIdx i = 1; i <= TTdbCatalog::kMaxRltnIdx; ++i) {
      if (!next.test(static_cast<size_t>(i)) || FActiveRelations.test(static_cast<size_t>(i))) continue;
      // Indexes the catalog does not consider valid are never reached or given a parent.
      if (!FCatalog.IsValidRltnIdx(i)) continue;
      FActiveRelations.set(static_cast<size_t>(i));
      FModel[static_cast<size_t>(i)] = from;
      queue.push_back(i);
    }
  }
  // Each shown relation's ancestors become shown too, and the pass repeats until nothing changes.
  // For the chain 1←4←7 with only 7 shown, the first pass sets 4, the second sets 1, and the third
  // finds nothing new. FShowFiles is only ever added to here, never cleared.
  for (bool grown = true; grown;) {
    grown = false;
    for (TTdbRltnIdx i = 1; i <= TTdbCatalog::kMaxRltnIdx; ++i) {
      const TTdbRltnIdx parent = FModel[static_cast<size_t>(i)];
      if (FShowFiles.test(static_cast<size_t>(i)) && parent != 0 && !FShowFiles.test(static_cast<size_t>(parent))) {
        FShowFiles.set(static_cast<size_t>(parent));
        grown = true;
      }
    }
  }
}

TTdbRltnIdx TTdbAdlModel::GetParentRltnIdx(TTdbRltnIdx rltnIdx) const {
  // Out-of-range indexes, the root and unreached relations all give 0.
  if (rltnIdx < 1 || rltnIdx > TTdbCatalog::kMaxRltnIdx) return 0;
  return FModel[static_cast<size_t>(rltnIdx)];
}

bool TTdbAdlModel::GetLinkIndexDefs(TTdbRltnIdx rltnIdx, std::unique_ptr<TTdbSortDef>& ownIndexDef,
                                    std::unique_ptr<TTdbSortDef>& parentIndexDef) const {
  const TTdbRltnIdx parentIdx = GetParentRltnIdx(rltnIdx);
  const TTdbRelation* own = FCatalog.GetRelation(rltnIdx);
  const TTdbRelation* parent = FCatalog.GetRelation(parentIdx);
  // With no parent (the root or an unreached relation), the result is false and both outputs stay
  // untouched.
  if (parentIdx == 0 || own == nullptr || parent == nullptr) return false;
  // The first static link joining the relation to its parent wins, whichever side each relation is
  // on; the two definitions are swapped so that ownIndexDef always belongs to rltnIdx.
  for (const auto& link : FStaticLinks) {
    if (link->LeftRltnIdx == rltnIdx && link->RightRltnIdx == parentIdx) {
      ownIndexDef = link->LeftIndexDef->CloneSortDef();
      parentIndexDef = link->RightIndexDef->CloneSortDef();
      return true;
    }
    if (link->LeftRltnIdx == parentIdx && link->RightRltnIdx == rltnIdx) {
      ownIndexDef = link->RightIndexDef->CloneSortDef();
      parentIndexDef = link->LeftIndexDef->CloneSortDef();
      return true;
    }
  }
  // A link column holds the record id of the record it names.
  const auto linkColumn = [this](TTdbRltnIdx from, TTdbRltnIdx to) -> int16_t {
    for (const TTdbColumnLink& column : FCatalog.GetLinks(from).Columns) {
      // Only entries whose RelatedRltnIdx is 0 count.
      if (column.LinkedRltnIdx == to && column.RelatedRltnIdx == 0) return column.FieldNo;
    }
    return 0;
  };
  const auto columnDef = [](const TTdbRelation& relation, int16_t fieldNo) {
    return relation.CalcIndexDefinition(relation.GetFieldName(fieldNo), false);
  };
  // A column of the relation that points at the parent is tried first, paired with the parent's
  // record id. Failing that, a column of the parent that points at the relation is paired with the
  // relation's own record id.
  if (const int16_t fieldNo = linkColumn(rltnIdx, parentIdx); fieldNo > 0 && parent->HasRecordId()) {
    ownIndexDef = columnDef(*own, fieldNo);
    parentIndexDef = columnDef(*parent, parent->RecordIdFieldNo());
    return true;
  }
  if (const int16_t fieldNo = linkColumn(parentIdx, rltnIdx); fieldNo > 0 && own->HasRecordId()) {
    ownIndexDef = columnDef(*own, own->RecordIdFieldNo());
    parentIndexDef = columnDef(*parent, fieldNo);
    return true;
  }
  return false;
}

// Adds every ancestor of each given relation to the set. With the parents 7→4→1 and primary 1, the
// input {7} gives {1,4,7}, while an empty input stays empty.
TTdbRltnIdxSet TTdbAdlModel::CompleteRelations(const TTdbRltnIdxSet& relations) const {
  TTdbRltnIdxSet complete = relations;
  for (TTdbRltnIdx i = 1; i <= TTdbCatalog::kMaxRltnIdx; ++i) {
    if (!relations.test(static_cast<size_t>(i))) continue;
    // The walk stops at a relation already in the set, so paths that are shared are walked only
    // once and the loop always ends.
    for (TTdbRltnIdx parent = GetParentRltnIdx(i); parent != 0 && !complete.test(static_cast<size_t>(parent));
         parent = GetParentRltnIdx(parent)) {
      complete.set(static_cast<size_t>(parent));
    }
  }
  // The primary joins the result whenever it is not empty, even when the primary was never
  // reached.
  if (FPrimaryRltnIdx > 0 && complete.any()) complete.set(static_cast<size_t>(FPrimaryRltnIdx));
  return complete;
}

}  // namespace lyravox
