/*
 * Builds the plan's tree of relation and join nodes on a stack, then walks it. AddRelation and
 * AddOperator push and combine nodes in postfix order. EndBuild moves the single remaining node
 * into FRelationTree and fills FRltnIdxVector with plan order. The setters forward to that tree
 * and answer false while no tree exists. Initialize defines links and stages the test, and
 * FindNext hands the cut left by a rejected combination to the tree's next step.
 */
#include "sql/plan/execution_plan.h"

#include <algorithm>

#include "platform/errors/exception.h"
#include "sql/expressions/search_condition.h"
#include "sql/expressions/sql_catalog.h"
#include "sql/expressions/sql_context.h"
#include "sql/plan/context_condition.h"
#include "sql/plan/link_model.h"
#include "sql/plan/query_operator_node.h"
#include "sql/plan/query_relation_node.h"
#include "tables/accessor/accessor.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

TTdbQueryExecutionPlan::TTdbQueryExecutionPlan(TTdbSqlCatalog& catalog) : FCatalog(&catalog) {}

TTdbQueryExecutionPlan::~TTdbQueryExecutionPlan() = default;

// --- building --------------------------------------------------------------------------------

void TTdbQueryExecutionPlan::BeginBuild(TTdbSqlContext& context) {
  // Dropping the tree, stack and order makes the plan reusable; until EndBuild, GetAccessor
  // answers null and GetRltnPos answers -1.
  FContext = &context;
  FRelationTree.reset();
  FBuildingStack.clear();
  FRltnIdxVector.clear();
}

void TTdbQueryExecutionPlan::AddRelation(TTdbRltnIdx rltnIdx) {
  // Without a context (no BeginBuild), this throws the same as for a relation that has no
  // accessor.
  TTdbAccessor* accessor = FContext != nullptr ? FContext->GetAccessor(rltnIdx) : nullptr;
  if (accessor == nullptr) throw EdwException(u"Invalid relation");
  FBuildingStack.push_back(std::make_unique<TTdbQueryRelationNode>(*this, *accessor));
}

std::unique_ptr<TTdbQueryExecNode> TTdbQueryExecutionPlan::Pop() {
  // Precondition: the stack is not empty; AddOperator ensures two nodes through CheckOperands
  // before popping.
  std::unique_ptr<TTdbQueryExecNode> node = std::move(FBuildingStack.back());
  FBuildingStack.pop_back();
  return node;
}

void TTdbQueryExecutionPlan::CheckOperands(TTdbJoinType joinType) const {
  if (FBuildingStack.size() < 2) throw EdwException(u"Invalid join");
  // A join that records visited rows numbers them by record: its right operand must be
  // one relation.
  const bool recordsVisited = joinType == TTdbJoinType::tjtRightOuterJoin || joinType == TTdbJoinType::tjtFullOuterJoin;
  // Only the top node is checked, because it becomes the right operand.
  if (recordsVisited && dynamic_cast<TTdbQueryRelationNode*>(FBuildingStack.back().get()) == nullptr) {
    throw EdwException(u"Invalid join");
  }
}

void TTdbQueryExecutionPlan::AddOperator(TTdbJoinType joinType, TTdbSearchCondition* searchCondition) {
  CheckOperands(joinType);
  // The right operand is popped first because it is on top: a stack A, B becomes join(A, B).
  std::unique_ptr<TTdbQueryExecNode> right = Pop();
  std::unique_ptr<TTdbQueryExecNode> left = Pop();
  FBuildingStack.push_back(
      std::make_unique<TTdbQueryOperatorNode>(*this, std::move(left), joinType, std::move(right), searchCondition));
}

void TTdbQueryExecutionPlan::AddOperator(TTdbJoinType joinType, TTdbRltnIdx leftRltnIdx, TTdbRltnIdx rightRltnIdx,
                                         const TTdbSortDef& leftIndexDef, const TTdbSortDef& rightIndexDef) {
  CheckOperands(joinType);
  // Peeks without popping, so a failed check throws with the stack unchanged.
  TTdbQueryExecNode& leftTop = *FBuildingStack[FBuildingStack.size() - 2];
  TTdbQueryExecNode& rightTop = *FBuildingStack.back();
  const TTdbSortDef* leftDef = &leftIndexDef;
  const TTdbSortDef* rightDef = &rightIndexDef;
  // From AddLinkedRelations, the stack holds the parent's tree below the child's, while
  // leftRltnIdx is the child. The child is not in the left tree, so the sides swap and the
  // parent's relation and index definition become the left ones.
  if (!leftTop.FindRelation(leftRltnIdx) || !rightTop.FindRelation(rightRltnIdx)) {
    if (!leftTop.FindRelation(rightRltnIdx) || !rightTop.FindRelation(leftRltnIdx)) throw EdwException(u"Invalid link");
    std::swap(leftRltnIdx, rightRltnIdx);
    std::swap(leftDef, rightDef);
  }
  std::unique_ptr<TTdbQueryExecNode> right = Pop();
  std::unique_ptr<TTdbQueryExecNode> left = Pop();
  FBuildingStack.push_back(std::make_unique<TTdbQueryOperatorNode>(*this, std::move(left), joinType, std::move(right),
                                                                   leftRltnIdx, rightRltnIdx, *leftDef, *rightDef));
}

void TTdbQueryExecutionPlan::EndBuild() {
  // Nodes never joined would drop their relations from every row.
  if (FBuildingStack.size() != 1) throw EdwException(u"Invalid join");
  FRelationTree = std::move(FBuildingStack.front());
  FBuildingStack.clear();
  // A tree whose indexes cannot be opened is dropped, so IsBuilt answers false after the throw.
  if (FRelationTree->CheckIndexesOpen() < 0) {
    FRelationTree.reset();
    throw EdwException(u"Could not open indexes.");
  }
  // Cleared again so the vector holds only this tree's relations before CalcRltnVectorIdx runs.
  FRltnIdxVector.clear();
  FRelationTree->GetRltnIdxVector(FRltnIdxVector);
  FRelationTree->CalcRltnVectorIdx(0);
}

void TTdbQueryExecutionPlan::InitFromRelation(TTdbSqlContext& context, TTdbRltnIdx rltnIdx) {
  BeginBuild(context);
  AddRelation(rltnIdx);
  EndBuild();
}

void TTdbQueryExecutionPlan::InitFromAdlModel(TTdbSqlLinkModel& adlModel, TTdbSqlContext& context,
                                              TTdbRltnIdxSet usedRelations) {
  // The used set is widened through the model before building, so relations that link used ones
  // are joined too.
  const TTdbRltnIdxSet used = adlModel.CompleteRelations(usedRelations);
  BeginBuild(context);
  TTdbRltnIdxSet added;
  const TTdbRltnIdx primary = adlModel.PrimaryRltnIdx();
  // The primary relation and its linked descendants come first as one tree; a primary of 0 or less
  // means none.
  if (primary > 0) AddLinkedRelations(adlModel, primary, used, added);
  // Bit 0 is skipped. Each used relation that links did not reach is cross-joined onto the tree so
  // far, in index order: tree T and loose relations 3 and 5 give cross(cross(T, 3), 5).
  for (size_t rltnIdx = 1; rltnIdx < used.size(); ++rltnIdx) {
    if (!used.test(rltnIdx) || added.test(rltnIdx)) continue;
    // With an empty stack, the first loose relation starts the tree and needs no join.
    const bool first = FBuildingStack.empty();
    AddRelation(static_cast<TTdbRltnIdx>(rltnIdx));
    added.set(rltnIdx);
    if (!first) AddOperator(TTdbJoinType::tjtCrossJoin, nullptr);
  }
  EndBuild();
  context.SetRltnOrder(FRltnIdxVector);
}

void TTdbQueryExecutionPlan::AddLinkedRelations(TTdbSqlLinkModel& adlModel, TTdbRltnIdx rltnIdx,
                                                const TTdbRltnIdxSet& used, TTdbRltnIdxSet& added) {
  AddRelation(rltnIdx);
  added.set(static_cast<size_t>(rltnIdx));
  // A child is a used, not yet added relation whose model parent is rltnIdx. A child without link
  // index definitions is skipped here and is later cross-joined by InitFromAdlModel.
  for (size_t child = 1; child < used.size(); ++child) {
    const auto childIdx = static_cast<TTdbRltnIdx>(child);
    if (!used.test(child) || added.test(child) || adlModel.GetParentRltnIdx(childIdx) != rltnIdx) continue;
    std::unique_ptr<TTdbSortDef> childDef;
    std::unique_ptr<TTdbSortDef> parentDef;
    if (!adlModel.GetLinkIndexDefs(childIdx, childDef, parentDef)) continue;
    // The recursion pushes the child's whole subtree first, so it becomes the right operand of the
    // link join.
    AddLinkedRelations(adlModel, childIdx, used, added);
    // After the swap in AddOperator the parent is left, so a left outer join keeps parent rows
    // that have no matching child.
    const TTdbJoinType joinType =
        adlModel.ShowFiles().test(child) ? TTdbJoinType::tjtLeftOuterJoin : TTdbJoinType::tjtInnerJoin;
    AddOperator(joinType, childIdx, rltnIdx, *childDef, *parentDef);
  }
}

// --- settings --------------------------------------------------------------------------------

bool TTdbQueryExecutionPlan::SetFixedRecord(TTdbRltnIdx rltnIdx, int32_t recordNo) {
  // Each setter answers false before a tree is built.
  return FRelationTree && FRelationTree->SetFixedRecord(rltnIdx, recordNo);
}

bool TTdbQueryExecutionPlan::SetFilter(TTdbRltnIdx rltnIdx, int16_t indexNo, std::span<const uint8_t> firstIndexInfo,
                                       std::span<const uint8_t> lastIndexInfo) {
  return FRelationTree && FRelationTree->SetFilter(rltnIdx, indexNo, firstIndexInfo, lastIndexInfo);
}

bool TTdbQueryExecutionPlan::SetIndex(TTdbRltnIdx rltnIdx, int16_t indexNo) {
  return FRelationTree && FRelationTree->SetIndex(rltnIdx, indexNo);
}

bool TTdbQueryExecutionPlan::SetIndexRange(TTdbRltnIdx rltnIdx, int16_t indexNo, TTdbExpressionArray expressions) {
  return FRelationTree && FRelationTree->SetIndexRange(rltnIdx, indexNo, expressions);
}

bool TTdbQueryExecutionPlan::SetFulltextResult(TTdbRltnIdx rltnIdx, const TTdbBookmarkList& fulltextResult) {
  return FRelationTree && FRelationTree->SetFulltextResult(rltnIdx, fulltextResult);
}

bool TTdbQueryExecutionPlan::SetLink(TTdbJoinType joinType, TTdbRltnIdx leftRltnIdx, TTdbRltnIdx rightRltnIdx,
                                     const TTdbSortDef& leftIndexDef, const TTdbSortDef& rightIndexDef) {
  return FRelationTree && FRelationTree->SetLink(joinType, leftRltnIdx, rightRltnIdx, leftIndexDef, rightIndexDef);
}

bool TTdbQueryExecutionPlan::HasLink(TTdbRltnIdx leftRltnIdx, TTdbRltnIdx rightRltnIdx) const {
  return FRelationTree && FRelationTree->HasLink(leftRltnIdx, rightRltnIdx);
}

// --- queries ---------------------------------------------------------------------------------

TTdbAccessor* TTdbQueryExecutionPlan::GetAccessor(TTdbRltnIdx rltnIdx) const {
  TTdbQueryRelationNode* node = FRelationTree ? FRelationTree->FindRelation(rltnIdx) : nullptr;
  return node != nullptr ? &node->Accessor() : nullptr;
}

int32_t TTdbQueryExecutionPlan::GetRltnPos(TTdbRltnIdx rltnIdx) const {
  // Linear search in plan order; -1 also before EndBuild, when the vector is empty.
  const auto found = std::find(FRltnIdxVector.begin(), FRltnIdxVector.end(), rltnIdx);
  return found == FRltnIdxVector.end() ? -1 : static_cast<int32_t>(found - FRltnIdxVector.begin());
}

int32_t TTdbQueryExecutionPlan::GetRltnIdxCount() const { return FContext != nullptr ? FContext->RltnCount() : 0; }

TTdbRltnIdx TTdbQueryExecutionPlan::GetRltnIdx(int32_t index) const {
  return FContext != nullptr ? FContext->RltnIdxAt(index) : 0;
}

TTdbRltnIdxSet TTdbQueryExecutionPlan::GetRltnIdxSet() const {
  TTdbRltnIdxSet set;
  for (int32_t i = 0; i < GetRltnIdxCount(); ++i) {
    const TTdbRltnIdx rltnIdx = GetRltnIdx(i);
    // Indexes of 0 or less are left out of the set.
    if (rltnIdx > 0) set.set(static_cast<size_t>(rltnIdx));
  }
  return set;
}

std::u16string TTdbQueryExecutionPlan::GetExpressionText() const {
  return FRelationTree ? FRelationTree->GetExpressionText() : std::u16string();
}

// --- the walk --------------------------------------------------------------------------------

void TTdbQueryExecutionPlan::Initialize() {
  // The count restarts even when there is no tree.
  FRowAccessCount = 0;
  if (!FRelationTree) return;
  // Checked again at each walk, not only at EndBuild.
  if (FRelationTree->CheckIndexesOpen() < 0) throw EdwException(u"Could not open indexes.");
  FRelationTree->DefineLinks(*FCatalog);
  FRelationTree->Initialize();
  // The search condition takes precedence over the filter; the test is staged along plan order.
  FTest.Stage(FSearchCondition != nullptr ? FSearchCondition
              : FFilter != nullptr        ? &FFilter->PreparedCondition()
                                          : nullptr,
              FRltnIdxVector);
}

void TTdbQueryExecutionPlan::Reset() {
  Initialize();
  if (FRelationTree) FRelationTree->Reset();
}

bool TTdbQueryExecutionPlan::FindNext() {
  if (!FRelationTree) return false;
  // kTdbNoCut for the first step, since no combination has failed yet.
  int32_t cut = kTdbNoCut;
  while (true) {
    // Any result other than success, a node's error included, ends the walk with false.
    if (FRelationTree->FindNext(cut) != TTdbQueryFindResult::tqfSuccess) return false;
    ++FRowAccessCount;
    if (FCatalog->UserBreak()) throw ETdbEngine(kTdbErrorOperationCanceled);
    if (FOnNeedOuterReferences) FOnNeedOuterReferences(*this);
    // A rejected combination leaves cut as the test set it, and the loop passes it to the tree's
    // next FindNext.
    if (FTest.Accepts(cut)) return true;
  }
}

// The context and conditions are shared by pointer, not copied. The tree is copied against the new
// plan, while the stack, FTest and the row count are not; the test is staged at the copy's
// Initialize.
std::unique_ptr<TTdbQueryExecutionPlan> TTdbQueryExecutionPlan::CreateCopy() const {
  auto copy = std::make_unique<TTdbQueryExecutionPlan>(*FCatalog);
  copy->FOnNeedOuterReferences = FOnNeedOuterReferences;
  copy->FSearchCondition = FSearchCondition;
  copy->FFilter = FFilter;
  copy->FContext = FContext;
  copy->FRltnIdxVector = FRltnIdxVector;
  if (FRelationTree) copy->FRelationTree = FRelationTree->CreateCopy(*copy);
  return copy;
}

}  // namespace lyravox
