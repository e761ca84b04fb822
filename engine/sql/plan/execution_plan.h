#pragma once

// TTdbQueryExecutionPlan: the row combinations of a query. It walks the records of one
// or more relations, each through the context's accessor of it, as nested loops in a
// tree of joins, and tests the search condition (or else the filter) on each
// combination. Nothing is copied: a row is the current records of the accessors when
// FindNext answers true.
//
// Built once (BeginBuild, AddRelation and AddOperator in postfix order, EndBuild) or by
// a shortcut, then walked any number of times: Reset starts a walk, FindNext advances
// it until it answers false. When a combination fails its test, the loops behind the
// last relation (in plan order) the test depended on are not continued for the
// current rows of the relations before it: the cut. The parts of a condition joined by
// AND are tested shallowest first, so that the cut falls where the first part fails.
//
// The plan owns its nodes and their settings; the context, the conditions and the
// accessors are its caller's.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sql/plan/query_exec_node.h"
#include "sql/plan/staged_condition.h"

namespace lyravox {

class TTdbAccessor;
class TTdbContextCondition;
class TTdbSearchCondition;
class TTdbSqlCatalog;
class TTdbSqlContext;
class TTdbSqlLinkModel;

class TTdbQueryExecutionPlan {
public:
  // Called before each test of a combination, so that correlated sub-queries can take
  // the values they read from the plan's current rows.
  using TTdbQueryExecPlanNeedOuterReferences = std::function<void(TTdbQueryExecutionPlan&)>;

  explicit TTdbQueryExecutionPlan(TTdbSqlCatalog& catalog);
  ~TTdbQueryExecutionPlan();
  TTdbQueryExecutionPlan(const TTdbQueryExecutionPlan&) = delete;
  TTdbQueryExecutionPlan& operator=(const TTdbQueryExecutionPlan&) = delete;

  // --- building ----------------------------------------------------------------------
  // Sets the context (which must outlive the plan's use) and drops an old tree.
  void BeginBuild(TTdbSqlContext& context);
  // Pushes a node for the context's accessor of the relation (EdwException "Invalid
  // relation" when the context has none).
  void AddRelation(TTdbRltnIdx rltnIdx);
  // Pops the two top nodes and pushes their join, the earlier one left, under the ON
  // condition (not owned; null for none). EdwException "Invalid join" without two
  // nodes, or for a right or full outer join whose right node is not one relation; the
  // stack stays as it was.
  void AddOperator(TTdbJoinType joinType, TTdbSearchCondition* searchCondition);
  // The same for a link join; the sides are swapped when the left relation lies in the
  // right operand, and EdwException "Invalid link" when neither way fits.
  void AddOperator(TTdbJoinType joinType, TTdbRltnIdx leftRltnIdx, TTdbRltnIdx rightRltnIdx,
                   const TTdbSortDef& leftIndexDef, const TTdbSortDef& rightIndexDef);
  // The tree is the node left on the stack (EdwException "Invalid join" unless exactly
  // one is left); EdwException "Could not open indexes." when an index a node needs
  // cannot be opened.
  void EndBuild();

  // A plan of one relation.
  void InitFromRelation(TTdbSqlContext& context, TTdbRltnIdx rltnIdx);
  // A plan over the static links of the model, from its primary relation, of the used
  // relations and those they link to; the context's order becomes the plan's.
  void InitFromAdlModel(TTdbSqlLinkModel& adlModel, TTdbSqlContext& context, TTdbRltnIdxSet usedRelations);

  // --- settings, each handed to the node of its relation -------------------------------
  // Each answers whether a node took it.
  bool SetFixedRecord(TTdbRltnIdx rltnIdx, int32_t recordNo);
  bool SetFilter(TTdbRltnIdx rltnIdx, int16_t indexNo, std::span<const uint8_t> firstIndexInfo,
                 std::span<const uint8_t> lastIndexInfo);
  bool SetIndex(TTdbRltnIdx rltnIdx, int16_t indexNo);
  // Expressions no node takes are dropped.
  bool SetIndexRange(TTdbRltnIdx rltnIdx, int16_t indexNo, TTdbExpressionArray expressions);
  bool SetFulltextResult(TTdbRltnIdx rltnIdx, const TTdbBookmarkList& fulltextResult);
  bool SetLink(TTdbJoinType joinType, TTdbRltnIdx leftRltnIdx, TTdbRltnIdx rightRltnIdx,
               const TTdbSortDef& leftIndexDef, const TTdbSortDef& rightIndexDef);
  bool HasLink(TTdbRltnIdx leftRltnIdx, TTdbRltnIdx rightRltnIdx) const;

  // The WHERE condition (not owned; null for none), prepared against the context. It
  // and the filter take effect at the next Initialize or Reset.
  void SetSearchCondition(TTdbSearchCondition* searchCondition) noexcept { FSearchCondition = searchCondition; }
  TTdbSearchCondition* SearchCondition() const noexcept { return FSearchCondition; }
  // Tested when there is no search condition (not owned; null for none).
  void SetFilterCondition(TTdbContextCondition* filter) noexcept { FFilter = filter; }
  void SetOnNeedOuterReferences(TTdbQueryExecPlanNeedOuterReferences event) { FOnNeedOuterReferences = std::move(event); }

  // --- queries -----------------------------------------------------------------------
  TTdbSqlCatalog& Catalog() const noexcept { return *FCatalog; }
  TTdbSqlContext* Context() const noexcept { return FContext; }
  // The accessor of the relation's node; null for a relation outside the plan.
  TTdbAccessor* GetAccessor(TTdbRltnIdx rltnIdx) const;
  // The relation's position in plan order; -1 outside the plan.
  int32_t GetRltnPos(TTdbRltnIdx rltnIdx) const;
  // The relations of the plan in plan order.
  const std::vector<TTdbRltnIdx>& RltnIdxVector() const noexcept { return FRltnIdxVector; }
  // The accessors of the context, in the context's own order (not necessarily the
  // plan's).
  int32_t GetRltnIdxCount() const;
  TTdbRltnIdx GetRltnIdx(int32_t index) const;
  TTdbRltnIdxSet GetRltnIdxSet() const;
  // Combinations produced since Initialize, accepted or not.
  int32_t RowAccessCount() const noexcept { return FRowAccessCount; }
  // The tree as text: relations, each join's kind before its right operand.
  std::u16string GetExpressionText() const;
  bool IsBuilt() const noexcept { return FRelationTree != nullptr; }

  // --- the walk ------------------------------------------------------------------------
  void Initialize();
  void Reset();
  // The next combination that passes the test; false at the end (or at a node's
  // error, recorded in the session). Raises ETdbEngine 114 when the session's user asks
  // to break off (TTdbSqlCatalog::UserBreak), checked at every combination, and what
  // evaluating the test raises.
  bool FindNext();

  // A deep copy of the tree and its settings over the same context and conditions.
  std::unique_ptr<TTdbQueryExecutionPlan> CreateCopy() const;

private:
  std::unique_ptr<TTdbQueryExecNode> Pop();
  // EdwException "Invalid join" unless the stack holds two operands for the join.
  void CheckOperands(TTdbJoinType joinType) const;
  // Adds the relation and, recursively, its children in the link model.
  void AddLinkedRelations(TTdbSqlLinkModel& adlModel, TTdbRltnIdx rltnIdx, const TTdbRltnIdxSet& used,
                          TTdbRltnIdxSet& added);

  TTdbSqlCatalog* FCatalog;
  TTdbQueryExecPlanNeedOuterReferences FOnNeedOuterReferences;
  std::unique_ptr<TTdbQueryExecNode> FRelationTree;
  std::vector<std::unique_ptr<TTdbQueryExecNode>> FBuildingStack;
  TTdbSearchCondition* FSearchCondition = nullptr;
  TTdbContextCondition* FFilter = nullptr;
  TTdbSqlContext* FContext = nullptr;
  std::vector<TTdbRltnIdx> FRltnIdxVector;
  int32_t FRowAccessCount = 0;
  // The search condition or else the filter, staged at Initialize.
  TTdbStagedCondition FTest;
};

}  // namespace lyravox
