/*
 * Joins two operand subtrees as nested loops: each left combination resets the right operand, and
 * SearchRight pulls right rows until the ON condition is true. Left outer and full joins deliver
 * an unmatched left row with the right side reset. Right outer and full joins log each right row
 * they deliver; once the left side is exhausted they switch the right operand to qbmOuter and
 * deliver the rows it never logged. FLeftDelivered and FRightDone carry the loop's position
 * between FindNext calls, and settings try the left operand before the right one.
 */
#include "sql/plan/query_operator_node.h"

#include "platform/errors/exception.h"
#include "sql/expressions/search_condition.h"
#include "sql/expressions/sql_catalog.h"
#include "sql/plan/execution_plan.h"
#include "tables/errors/services.h"
#include "tables/relations/relation.h"

namespace lyravox {

namespace {

using enum TTdbQueryFindResult;

std::u16string_view JoinText(TTdbJoinType joinType) {
  switch (joinType) {
    case TTdbJoinType::tjtInnerJoin: return u"IJ ";
    case TTdbJoinType::tjtLeftOuterJoin: return u"LJ ";
    case TTdbJoinType::tjtRightOuterJoin: return u"RJ ";
    case TTdbJoinType::tjtFullOuterJoin: return u"FJ ";
    // Cross joins, and any other join type, get no prefix.
    default: return u"";
  }
}

// Swapping the operands swaps left and right outer joins; inner, full and cross joins read the
// same either way.
TTdbJoinType Mirrored(TTdbJoinType joinType) {
  switch (joinType) {
    case TTdbJoinType::tjtLeftOuterJoin: return TTdbJoinType::tjtRightOuterJoin;
    case TTdbJoinType::tjtRightOuterJoin: return TTdbJoinType::tjtLeftOuterJoin;
    default: return joinType;
  }
}

}  // namespace

// The condition is held by pointer, and copies point at the same condition.
TTdbQueryOperatorNode::TTdbQueryOperatorNode(TTdbQueryExecutionPlan& plan, std::unique_ptr<TTdbQueryExecNode> left,
                                             TTdbJoinType joinType, std::unique_ptr<TTdbQueryExecNode> right,
                                             TTdbSearchCondition* searchCondition)
    : TTdbQueryExecNode(plan),
      FLeftOperand(std::move(left)),
      FOperator(joinType),
      FRightOperand(std::move(right)),
      FSearchCondition(searchCondition) {}

// A link join; the index definitions are cloned, so the caller keeps its own.
TTdbQueryOperatorNode::TTdbQueryOperatorNode(TTdbQueryExecutionPlan& plan, std::unique_ptr<TTdbQueryExecNode> left,
                                             TTdbJoinType joinType, std::unique_ptr<TTdbQueryExecNode> right,
                                             TTdbRltnIdx leftRltnIdx, TTdbRltnIdx rightRltnIdx,
                                             const TTdbSortDef& leftIndexDef, const TTdbSortDef& rightIndexDef)
    : TTdbQueryExecNode(plan),
      FLeftOperand(std::move(left)),
      FOperator(joinType),
      FRightOperand(std::move(right)),
      FLeftRltnIdx(leftRltnIdx),
      FRightRltnIdx(rightRltnIdx),
      FLeftIndexDef(leftIndexDef.CloneSortDef()),
      FRightIndexDef(rightIndexDef.CloneSortDef()) {}

TTdbQueryOperatorNode::TTdbQueryOperatorNode(const TTdbQueryOperatorNode& other, TTdbQueryExecutionPlan& plan)
    : TTdbQueryExecNode(plan),
      FLeftOperand(other.FLeftOperand->CreateCopy(plan)),
      FOperator(other.FOperator),
      FRightOperand(other.FRightOperand->CreateCopy(plan)),
      FLeftRltnIdx(other.FLeftRltnIdx),
      FRightRltnIdx(other.FRightRltnIdx),
      FLeftIndexDef(other.FLeftIndexDef ? other.FLeftIndexDef->CloneSortDef() : nullptr),
      FRightIndexDef(other.FRightIndexDef ? other.FRightIndexDef->CloneSortDef() : nullptr),
      FSearchCondition(other.FSearchCondition) {
  // The plan numbering is kept, so a copy needs no new CalcRltnVectorIdx call.
  FRltnVectorIdx = other.FRltnVectorIdx;
}

std::unique_ptr<TTdbQueryExecNode> TTdbQueryOperatorNode::CreateCopy(TTdbQueryExecutionPlan& plan) const {
  return std::unique_ptr<TTdbQueryExecNode>(new TTdbQueryOperatorNode(*this, plan));
}

std::u16string TTdbQueryOperatorNode::GetExpressionText() const {
  return FLeftOperand->GetExpressionText() + u"\n" + std::u16string(JoinText(FOperator)) +
         FRightOperand->GetExpressionText();
}

TTdbQueryRelationNode* TTdbQueryOperatorNode::FindRelation(TTdbRltnIdx rltnIdx) {
  if (TTdbQueryRelationNode* node = FLeftOperand->FindRelation(rltnIdx)) return node;
  return FRightOperand->FindRelation(rltnIdx);
}

int16_t TTdbQueryOperatorNode::CheckIndexesOpen() {
  if (FLeftOperand->CheckIndexesOpen() < 0) return -1;
  return FRightOperand->CheckIndexesOpen();
}

void TTdbQueryOperatorNode::DefineLink(TTdbRltnIdx rltnIdx, int16_t indexNo, TTdbRltnIdx linkRltnIdx,
                                       const TTdbSortDef& linkIndexDef) {
  FLeftOperand->DefineLink(rltnIdx, indexNo, linkRltnIdx, linkIndexDef);
  FRightOperand->DefineLink(rltnIdx, indexNo, linkRltnIdx, linkIndexDef);
}

bool TTdbQueryOperatorNode::HasLink(TTdbRltnIdx leftRltnIdx, TTdbRltnIdx rightRltnIdx) const {
  // Either orientation of the pair counts, since SetLink may have mirrored it.
  if (FOperator != TTdbJoinType::tjtCrossJoin && IsLinkJoin() &&
      ((FLeftRltnIdx == leftRltnIdx && FRightRltnIdx == rightRltnIdx) ||
       (FLeftRltnIdx == rightRltnIdx && FRightRltnIdx == leftRltnIdx))) {
    return true;
  }
  return FLeftOperand->HasLink(leftRltnIdx, rightRltnIdx) || FRightOperand->HasLink(leftRltnIdx, rightRltnIdx);
}

bool TTdbQueryOperatorNode::SetLink(TTdbJoinType joinType, TTdbRltnIdx leftRltnIdx, TTdbRltnIdx rightRltnIdx,
                                    const TTdbSortDef& leftIndexDef, const TTdbSortDef& rightIndexDef) {
  // The operands are asked first, so the deepest cross join that holds both relations takes the
  // link.
  if (FLeftOperand->SetLink(joinType, leftRltnIdx, rightRltnIdx, leftIndexDef, rightIndexDef) ||
      FRightOperand->SetLink(joinType, leftRltnIdx, rightRltnIdx, leftIndexDef, rightIndexDef)) {
    return true;
  }
  // Only a cross join can become a link join; any other join refuses.
  if (FOperator != TTdbJoinType::tjtCrossJoin) return false;
  if (FLeftOperand->FindRelation(leftRltnIdx) && FRightOperand->FindRelation(rightRltnIdx)) {
    FOperator = joinType;
    FLeftRltnIdx = leftRltnIdx;
    FRightRltnIdx = rightRltnIdx;
    FLeftIndexDef = leftIndexDef.CloneSortDef();
    FRightIndexDef = rightIndexDef.CloneSortDef();
    return true;
  }
  if (FLeftOperand->FindRelation(rightRltnIdx) && FRightOperand->FindRelation(leftRltnIdx)) {
    // The relations lie the other way round in this subtree, so the index definitions swap and the
    // join type mirrors: e.g. a left outer link becomes a right outer join.
    FOperator = Mirrored(joinType);
    FLeftRltnIdx = rightRltnIdx;
    FRightRltnIdx = leftRltnIdx;
    FLeftIndexDef = rightIndexDef.CloneSortDef();
    FRightIndexDef = leftIndexDef.CloneSortDef();
    return true;
  }
  return false;
}

bool TTdbQueryOperatorNode::SetFixedRecord(TTdbRltnIdx rltnIdx, int32_t recordNo) {
  return FLeftOperand->SetFixedRecord(rltnIdx, recordNo) || FRightOperand->SetFixedRecord(rltnIdx, recordNo);
}

bool TTdbQueryOperatorNode::SetFilter(TTdbRltnIdx rltnIdx, int16_t indexNo, std::span<const uint8_t> firstIndexInfo,
                                      std::span<const uint8_t> lastIndexInfo) {
  return FLeftOperand->SetFilter(rltnIdx, indexNo, firstIndexInfo, lastIndexInfo) ||
         FRightOperand->SetFilter(rltnIdx, indexNo, firstIndexInfo, lastIndexInfo);
}

bool TTdbQueryOperatorNode::SetIndexRange(TTdbRltnIdx rltnIdx, int16_t indexNo, TTdbExpressionArray& expressions) {
  return FLeftOperand->SetIndexRange(rltnIdx, indexNo, expressions) ||
         FRightOperand->SetIndexRange(rltnIdx, indexNo, expressions);
}

bool TTdbQueryOperatorNode::SetIndex(TTdbRltnIdx rltnIdx, int16_t indexNo) {
  return FLeftOperand->SetIndex(rltnIdx, indexNo) || FRightOperand->SetIndex(rltnIdx, indexNo);
}

bool TTdbQueryOperatorNode::SetFulltextResult(TTdbRltnIdx rltnIdx, const TTdbBookmarkList& fulltextResult) {
  return FLeftOperand->SetFulltextResult(rltnIdx, fulltextResult) ||
         FRightOperand->SetFulltextResult(rltnIdx, fulltextResult);
}

void TTdbQueryOperatorNode::DefineLinks(const TTdbSqlCatalog& catalog) {
  FLeftOperand->DefineLinks(catalog);
  FRightOperand->DefineLinks(catalog);
  // The operands are handled first, so link joins nested inside get their indexes before this one.
  if (FOperator == TTdbJoinType::tjtCrossJoin || !IsLinkJoin()) return;
  TTdbRelation* right = catalog.GetRelation(FRightRltnIdx);
  if (right == nullptr) throw EdwException(u"Could not create index.");
  bool reverse = false;
  // tifoNoReverse is added to the services' auto-create option for this lookup.
  const int16_t indexNo =
      right->FindIndex(*FRightIndexDef, catalog.Services().GetAutoCreateIndexesOption() | tifoNoReverse, reverse);
  // Record order is not an index that can key a link.
  if (indexNo < 0 || indexNo == kTdbPhysicalOrderIndexNo) throw EdwException(u"Could not create index.");
  // The right relation's node then keys each range by the left relation's current record.
  FRightOperand->DefineLink(FRightRltnIdx, indexNo, FLeftRltnIdx, *FLeftIndexDef);
}

void TTdbQueryOperatorNode::GetRltnIdxVector(std::vector<TTdbRltnIdx>& rltnIdxs) const {
  FLeftOperand->GetRltnIdxVector(rltnIdxs);
  FRightOperand->GetRltnIdxVector(rltnIdxs);
}

int32_t TTdbQueryOperatorNode::CalcRltnVectorIdx(int32_t rltnCountLeft) {
  // Example: starting at 0 with two relations on the left and one on the right, the left answers
  // 2, the right answers 3, and this node takes 2, the position of its last relation.
  const int32_t count = FRightOperand->CalcRltnVectorIdx(FLeftOperand->CalcRltnVectorIdx(rltnCountLeft));
  FRltnVectorIdx = count - 1;
  return count;
}

void TTdbQueryOperatorNode::Initialize() {
  FLeftOperand->Initialize();
  FRightOperand->Initialize();
  FLeftDelivered = false;
  FRightDone = false;
}

void TTdbQueryOperatorNode::Reset() {
  // The mode is set before the operands reset, so a right or full outer join starts a fresh log of
  // visited rows for the new pass.
  FRightOperand->SetBrowseMode(RecordsVisitedRows() ? TTdbQueryBrowseMode::qbmLog : TTdbQueryBrowseMode::qbmNormal);
  FLeftOperand->Reset();
  FRightOperand->Reset();
  FRowNo = 0;
  FLeftDelivered = false;
  FRightDone = false;
}

void TTdbQueryOperatorNode::ToBot() {
  FLeftOperand->ToBot();
  FRightOperand->ToBot();
  FLeftDelivered = false;
  FRightDone = false;
}

bool TTdbQueryOperatorNode::HasCurrentRow() const {
  // In the trailing phase the left side is before its first record, so the right side decides.
  return FLeftOperand->HasCurrentRow() || FRightOperand->HasCurrentRow();
}

bool TTdbQueryOperatorNode::RecordsVisitedRows() const noexcept {
  return FOperator == TTdbJoinType::tjtRightOuterJoin || FOperator == TTdbJoinType::tjtFullOuterJoin;
}

bool TTdbQueryOperatorNode::KeepsUnmatchedLeftRows() const noexcept {
  return FOperator == TTdbJoinType::tjtLeftOuterJoin || FOperator == TTdbJoinType::tjtFullOuterJoin;
}

TTdbQueryFindResult TTdbQueryOperatorNode::FindNext(int32_t cutRltnPos) {
  // In the trailing phase the left side is NULL throughout, so a test that depended on
  // it alone fails on every remaining row: the cut holds.
  if (FRightOperand->BrowseMode() == TTdbQueryBrowseMode::qbmOuter) {
    const TTdbQueryFindResult result = SearchRight(cutRltnPos);
    return result == tqfSuccess ? Deliver() : result;
  }
  // Before it, a join that records visited rows must see every pair ON accepts.
  if (RecordsVisitedRows()) cutRltnPos = kTdbNoCut;
  // A left row already delivered resumes its right search; with a padded left row (FRightDone) or
  // no left row yet, the loop moves on to the next left row.
  TTdbQueryFindResult result = FLeftDelivered && !FRightDone ? SearchRight(cutRltnPos) : tqfFailure;
  while (result == tqfFailure) {
    const TTdbQueryFindResult left = FLeftOperand->FindNext(cutRltnPos);
    if (left != tqfSuccess) {
      FLeftDelivered = false;
      // An error, or the end of the left side in a join that logs nothing, ends the walk here.
      if (left != tqfFailure || FRightOperand->BrowseMode() != TTdbQueryBrowseMode::qbmLog) return left;
      // The trailing phase: the right rows that never found a partner, the left side
      // before its first record.
      FRightOperand->SetBrowseMode(TTdbQueryBrowseMode::qbmOuter);
      FRightOperand->Reset();
      FLeftOperand->ToBot();
      result = SearchRight(kTdbNoCut);
      return result == tqfSuccess ? Deliver() : result;
    }
    FLeftDelivered = true;
    FRightDone = false;
    FRightOperand->Reset();
    // The cut was given for the previous combination, so the first right row of a new left row is
    // searched without it.
    result = SearchRight(kTdbNoCut);
    if (result == tqfFailure && KeepsUnmatchedLeftRows()) {
      // Resetting leaves the right side on no row, so the left row is delivered without a partner
      // and Deliver logs nothing.
      FRightOperand->Reset();
      FRightDone = true;
      result = tqfSuccess;
    }
  }
  return result == tqfSuccess ? Deliver() : result;
}

TTdbQueryFindResult TTdbQueryOperatorNode::SearchRight(int32_t cutRltnPos) {
  // In the trailing phase the ON condition is not tested, since those right rows matched no left
  // row.
  const bool testOn = FRightOperand->BrowseMode() != TTdbQueryBrowseMode::qbmOuter && FSearchCondition != nullptr;
  while (true) {
    const TTdbQueryFindResult result = FRightOperand->FindNext(cutRltnPos);
    if (result != tqfSuccess || !testOn) return result;
    TTdbRltnIdxSet read;
    // False and unknown both skip the row.
    if (FSearchCondition->EvaluateTruth(read) == TTdbTruthValue::tvTrue) return tqfSuccess;
  }
}

TTdbQueryFindResult TTdbQueryOperatorNode::Deliver() {
  ++FRowNo;
  // Only a real right row is logged; a padded left row leaves the right operand without one.
  if (FRightOperand->BrowseMode() == TTdbQueryBrowseMode::qbmLog && FRightOperand->HasCurrentRow()) {
    FRightOperand->MarkVisited();
  }
  return tqfSuccess;
}

}  // namespace lyravox
