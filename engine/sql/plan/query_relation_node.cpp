/*
 * Walks one relation's records through its accessor as a leaf of the join tree. The planner's Set
 * and DefineLink calls fix an access path (an index, physical order or bookmarks) and what bounds
 * it. Reset turns those settings into a key range in FRange, and FindNext steps through that range
 * with Step and BeyondRange, keeping FStarted and FAtEnd as the walk's state. A fixed record
 * bypasses the range altogether. In outer browse mode the node walks in physical order and skips
 * the rows that Visited reports.
 */
#include "sql/plan/query_relation_node.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "sql/expressions/sql_catalog.h"
#include "sql/plan/execution_plan.h"
#include "tables/accessor/accessor.h"
#include "tables/relations/relation.h"

namespace lyravox {

namespace {

// Step's answer when the walk has left the range or has none. FindNext turns it into tqfFailure
// and sets FAtEnd, while any other negative answer becomes tqfError.
constexpr int16_t kEnd = -19;
// A bound compared over every level of the key. FilterRange uses it for fixed bounds, and Step
// clamps it to INT32_MAX before passing it to LocateRecord2.
constexpr size_t kAllLevels = std::numeric_limits<size_t>::max();

}  // namespace

TTdbQueryRelationNode::TTdbQueryRelationNode(TTdbQueryExecutionPlan& plan, const TTdbSqlCatalog& catalog,
                                             TTdbAccessor& accessor)
    : TTdbQueryExecNode(plan), FCatalog(&catalog), FAccessor(&accessor) {}

// Copies the planner's settings into a node of another plan. The expressions are cloned against
// the new plan's context and the link index definition is cloned deeply. FStarted and FAtEnd keep
// their defaults, so the copy starts a fresh walk.
TTdbQueryRelationNode::TTdbQueryRelationNode(const TTdbQueryRelationNode& other, TTdbQueryExecutionPlan& plan)
    : TTdbQueryExecNode(plan),
      FCatalog(other.FCatalog),
      FAccessor(other.FAccessor),
      FIndexNo(other.FIndexNo),
      FFirstIndexInfo(other.FFirstIndexInfo),
      FLastIndexInfo(other.FLastIndexInfo),
      FHasFilter(other.FHasFilter),
      FFixedRecNo(other.FFixedRecNo),
      FExpressions(CloneExpressionArray(other.FExpressions, *plan.Context())),
      FFulltextResult(other.FFulltextResult),
      FLinkRltnIdx(other.FLinkRltnIdx),
      FLinkIndexDef(other.FLinkIndexDef ? other.FLinkIndexDef->CloneSortDef() : nullptr) {
  // FRltnVectorIdx belongs to the base class, which takes only the plan, so it can only be set in
  // the body.
  FRltnVectorIdx = other.FRltnVectorIdx;
}

TTdbRltnIdx TTdbQueryRelationNode::RltnIdx() const { return FAccessor->Relation().RltnIdx(); }

std::unique_ptr<TTdbQueryExecNode> TTdbQueryRelationNode::CreateCopy(TTdbQueryExecutionPlan& plan) const {
  return std::unique_ptr<TTdbQueryExecNode>(new TTdbQueryRelationNode(*this, plan));
}

// Reflects the accessor's current access, so the index appears only once an index path is active,
// e.g. after Reset.
std::u16string TTdbQueryRelationNode::GetExpressionText() const {
  TTdbRelation& relation = FAccessor->Relation();
  std::u16string text = relation.Name();
  if (FAccessor->AccessType() == TTdbAccessType::tatIndex) {
    text += u"(" + relation.GetIndexSpecification(FAccessor->CurrentIndexNo()) + u")";
  }
  return text;
}

TTdbQueryRelationNode* TTdbQueryRelationNode::FindRelation(TTdbRltnIdx rltnIdx) {
  return rltnIdx == RltnIdx() ? this : nullptr;
}

// With no index chosen (a negative number) there is nothing to check; otherwise -1 tells that the
// relation has no key form for the index.
int16_t TTdbQueryRelationNode::CheckIndexesOpen() {
  if (FIndexNo < 0) return 0;
  return FAccessor->Relation().GetKeyForm(FIndexNo) != nullptr ? 0 : -1;
}

// Only this relation's leaf takes the link. It overwrites any index chosen earlier, and from then
// on Reset builds the range from the linked relation's current record.
void TTdbQueryRelationNode::DefineLink(TTdbRltnIdx rltnIdx, int16_t indexNo, TTdbRltnIdx linkRltnIdx,
                                       const TTdbSortDef& linkIndexDef) {
  if (rltnIdx != RltnIdx()) return;
  FIndexNo = indexNo;
  FLinkRltnIdx = linkRltnIdx;
  FLinkIndexDef = linkIndexDef.CloneSortDef();
}

// A leaf holds no join, so it neither has nor takes a link.
bool TTdbQueryRelationNode::HasLink(TTdbRltnIdx, TTdbRltnIdx) const { return false; }

bool TTdbQueryRelationNode::SetLink(TTdbJoinType, TTdbRltnIdx, TTdbRltnIdx, const TTdbSortDef&, const TTdbSortDef&) {
  return false;
}

// From now on FindNext delivers this record regardless of range and cut. Zero or a negative number
// turns the setting off, because FindNext only acts on a value above 0.
bool TTdbQueryRelationNode::SetFixedRecord(TTdbRltnIdx rltnIdx, int32_t recordNo) {
  if (rltnIdx != RltnIdx()) return false;
  FFixedRecNo = recordNo;
  return true;
}

// Refused once an index has been chosen. An empty bound leaves that end of the range open (see
// FilterRange).
bool TTdbQueryRelationNode::SetFilter(TTdbRltnIdx rltnIdx, int16_t indexNo, std::span<const uint8_t> firstIndexInfo,
                                      std::span<const uint8_t> lastIndexInfo) {
  if (rltnIdx != RltnIdx() || FIndexNo >= 0) return false;
  FIndexNo = indexNo;
  FFirstIndexInfo.assign(firstIndexInfo.begin(), firstIndexInfo.end());
  FLastIndexInfo.assign(lastIndexInfo.begin(), lastIndexInfo.end());
  FHasFilter = true;
  return true;
}

// Refused once an index or a full-text result is set. The expressions are moved out of the
// caller's array into this node.
bool TTdbQueryRelationNode::SetIndexRange(TTdbRltnIdx rltnIdx, int16_t indexNo, TTdbExpressionArray& expressions) {
  if (rltnIdx != RltnIdx() || FIndexNo >= 0 || FFulltextResult) return false;
  FIndexNo = indexNo;
  FExpressions = std::move(expressions);
  return true;
}

// Unlike SetFilter and SetIndexRange, this may replace an index chosen earlier, but not once a
// full-text result has been set.
bool TTdbQueryRelationNode::SetIndex(TTdbRltnIdx rltnIdx, int16_t indexNo) {
  if (rltnIdx != RltnIdx() || FFulltextResult) return false;
  FIndexNo = indexNo;
  return true;
}

// The list is copied, and Reset hands it to the accessor on every reset before switching to
// bookmark access.
bool TTdbQueryRelationNode::SetFulltextResult(TTdbRltnIdx rltnIdx, const TTdbBookmarkList& fulltextResult) {
  if (rltnIdx != RltnIdx()) return false;
  FFulltextResult = fulltextResult;
  FIndexNo = kTdbPlanBookmarks;
  return true;
}

void TTdbQueryRelationNode::DefineLinks(const TTdbSqlCatalog&) {}

void TTdbQueryRelationNode::GetRltnIdxVector(std::vector<TTdbRltnIdx>& rltnIdxs) const {
  rltnIdxs.push_back(RltnIdx());
}

// A leaf occupies exactly one slot in the plan's relation vector. Given 2, it takes position 2 and
// returns 3 for the next node. This position is what FindNext compares with the cut.
int32_t TTdbQueryRelationNode::CalcRltnVectorIdx(int32_t rltnCountLeft) {
  FRltnVectorIdx = rltnCountLeft;
  return rltnCountLeft + 1;
}

// Clears only the walk state; the accessor and the planner's settings stay as they are.
void TTdbQueryRelationNode::Initialize() {
  FRange = {};
  FStarted = false;
  FAtEnd = false;
}

// Order matters here. The bookmarks and the access path are set before the range is worked out,
// and the key and link ranges read values from the current records. Outer browse mode ignores
// every planner setting and walks in physical order.
void TTdbQueryRelationNode::Reset() {
  FAccessor->ToBoT();
  FRange = {};
  FStarted = false;
  FAtEnd = false;
  if (FBrowseMode == TTdbQueryBrowseMode::qbmOuter) {
    FAccessor->SetAccess(kTdbAccessPhysical);
    return;
  }
  if (FFulltextResult) FAccessor->SetBookmarks(*FFulltextResult);
  if (FIndexNo >= 0) {
    FAccessor->SetAccess(FIndexNo);
  } else if (FIndexNo == kTdbPlanRecordOrder) {
    FAccessor->SetAccess(kTdbAccessPhysical);
  } else if (FIndexNo == kTdbPlanBookmarks) {
    FAccessor->SetAccess(kTdbAccessBookmarks);
  }
  // Only one source of range applies, in this priority: bound expressions, then a link, then fixed
  // bounds. Without an index the range stays as cleared above.
  if (FIndexNo >= 0) {
    if (!FExpressions.empty()) {
      FRange = CalculateKeyRange(FAccessor->Relation(), FIndexNo, FExpressions);
    } else if (FLinkIndexDef) {
      FRange = CalculateLinkRange();
    } else if (FHasFilter) {
      FRange = FilterRange();
    }
  }
  // Positions the accessor before the first record of the access path just set; the first ToBoT
  // ran under the old path.
  FAccessor->ToBoT();
}

// Leaves FRange as it is; only the path and the position return to physical order and to the
// start.
void TTdbQueryRelationNode::ToBot() {
  FAccessor->SetAccess(kTdbAccessPhysical);
  FAccessor->ToBoT();
  FStarted = false;
  FAtEnd = false;
}

bool TTdbQueryRelationNode::HasCurrentRow() const { return FAccessor->RecordNo() > 0; }

// A fixed record is delivered once per reset: the next call finds the accessor already on it and
// fails. A failing GotoRecord also counts as failure, not as an error.
TTdbQueryFindResult TTdbQueryRelationNode::FindNext(int32_t cutRltnPos) {
  using enum TTdbQueryFindResult;
  if (FFixedRecNo > 0) {
    if (FAccessor->RecordNo() == FFixedRecNo || FAccessor->GotoRecord(FFixedRecNo) != 0) return tqfFailure;
    FRowNo = FFixedRecNo;
    return tqfSuccess;
  }
  // A cut shallower than this node's position means the combination was rejected above it. The
  // node then gives up its remaining rows so that the loop at the cut advances, e.g. position 3
  // under cut 2 fails at once.
  if (cutRltnPos < FRltnVectorIdx || FAtEnd || FAccessor->RecordNo() == 0) return tqfFailure;
  while (true) {
    const int16_t result = Step();
    if (result == kEnd) {
      FAtEnd = true;
      return tqfFailure;
    }
    if (result < 0) return tqfError;
    FRowNo = FAccessor->RecordNo();
    // In outer browse mode, rows already recorded as visited are stepped over and the loop goes on
    // to the next one.
    if (FBrowseMode != TTdbQueryBrowseMode::qbmOuter || !Visited(FRowNo)) return tqfSuccess;
  }
}

// The first call positions the walk, at the lower key over LowerLevels levels or at the first
// record; later calls move with Next. Both check the upper bound afterwards, so a successful step
// past it reads as kEnd. An empty range never touches the accessor.
int16_t TTdbQueryRelationNode::Step() {
  if (FRange.Empty) return kEnd;
  if (FStarted) {
    const int16_t result = FAccessor->Next();
    return result == 0 && BeyondRange() ? kEnd : result;
  }
  FStarted = true;
  int16_t result;
  if (FRange.LowerLevels > 0) {
    const auto levels = static_cast<int32_t>(std::min<size_t>(FRange.LowerLevels, INT32_MAX));
    result = FAccessor->LocateRecord2(FIndexNo, FRange.LowerKey, levels, false);
  } else {
    result = FAccessor->First();
  }
  return result == 0 && BeyondRange() ? kEnd : result;
}

// A key equal to UpperKey over UpperLevels levels is still inside, so the upper bound is
// inclusive. Without a key form, no row counts as beyond.
bool TTdbQueryRelationNode::BeyondRange() const {
  if (FRange.UpperLevels == 0) return false;
  const TTdbKeyForm* form = FAccessor->Relation().GetKeyForm(FIndexNo);
  return form != nullptr && form->CompareKeys(FAccessor->CurrentIndexInfo(), FRange.UpperKey, FRange.UpperLevels) > 0;
}

TTdbKeyRange TTdbQueryRelationNode::FilterRange() const {
  TTdbKeyRange range;
  if (!FFirstIndexInfo.empty()) {
    range.LowerKey = FFirstIndexInfo;
    range.LowerLevels = kAllLevels;
  }
  if (!FLastIndexInfo.empty()) {
    range.UpperKey = FLastIndexInfo;
    range.UpperLevels = kAllLevels;
  }
  return range;
}

// Builds a blank record of this relation, stores the linked relation's current values into the
// columns of the index's leading levels, and computes the index info with a lower reference and a
// copy with an upper reference. The range compares only links.size() levels. For an index over
// (A,B,C) linked by two columns, it covers every key whose A and B equal the linked row's values,
// with any C. The range is empty when the index or the linked accessor is missing, or when there
// are more link columns than index levels.
TTdbKeyRange TTdbQueryRelationNode::CalculateLinkRange() {
  TTdbKeyRange range;
  TTdbRelation& relation = FAccessor->Relation();
  const TTdbSortDef* indexDef = relation.GetIndexDef(FIndexNo);
  TTdbAccessor* linked = FQueryExecPlan->GetAccessor(FLinkRltnIdx);
  const auto& links = FLinkIndexDef->Items();
  if (indexDef == nullptr || linked == nullptr || links.size() > indexDef->Items().size()) {
    range.Empty = true;
    return range;
  }
  std::vector<uint8_t> record(static_cast<size_t>(relation.RecordSize()), 0);
  relation.InitRecord(record, false);
  TTdbRelation& linkedRelation = linked->Relation();
  for (size_t level = 0; level < links.size(); ++level) {
    // An index level without a column (ColumnNo <= 0) also makes the range empty.
    const int16_t ownColumn = indexDef->Items()[level].ColumnNo;
    TTdbDataValue value;
    linked->GetValue(links[level].ColumnNo, value);
    // An equality with NULL holds for no record, nor one with a value the column cannot
    // hold exactly.
    if (ownColumn <= 0 || StoreKeyValue(relation, record, ownColumn, value,
                                        linkedRelation.GetColumnDef(links[level].ColumnNo).DataType()) !=
                              TTdbKeyValueStore::tkvExact) {
      range.Empty = true;
      return range;
    }
  }
  const TTdbKeyForm* form = relation.GetKeyForm(FIndexNo);
  if (form == nullptr) {
    range.Empty = true;
    return range;
  }
  range.LowerKey.assign(static_cast<size_t>(form->ItemSize()), 0);
  if (relation.CalcIndexInfo(record, FIndexNo, kTdbLowerKeyReference, range.LowerKey) < 0) {
    range.Empty = true;
    return range;
  }
  range.UpperKey = range.LowerKey;
  SetIndexInfoReference(range.UpperKey, kTdbUpperKeyReference);
  range.LowerLevels = range.UpperLevels = links.size();
  return range;
}

}  // namespace lyravox
