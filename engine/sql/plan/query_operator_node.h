#pragma once

// TTdbQueryOperatorNode: a join of two subtrees as nested loops: for each combination
// of the left operand, the rows of the right operand that meet the ON condition (or,
// in a link join, that the right relation's index reaches from the left relation's key
// columns).
//
// Left and full outer joins deliver a left row without partner once with the right side
// before its first record (its columns NULL). Right and full outer joins record the
// right rows that found a partner and, when the left operand is exhausted, deliver the
// others with the left side NULL. Such a join walks its whole subtree whatever cut it
// is given: a right row skipped by a cut would never be recorded and would come back a
// second time, null-extended.

#include <memory>

#include "sql/plan/query_exec_node.h"

namespace lyravox {

class TTdbSearchCondition;

class TTdbQueryOperatorNode final : public TTdbQueryExecNode {
public:
  // A join under an ON condition (not owned; null for none).
  TTdbQueryOperatorNode(TTdbQueryExecutionPlan& plan, std::unique_ptr<TTdbQueryExecNode> left, TTdbJoinType joinType,
                        std::unique_ptr<TTdbQueryExecNode> right, TTdbSearchCondition* searchCondition);
  // A link join: the right relation reached through an index over rightIndexDef, keyed
  // by the columns leftIndexDef of the left relation.
  TTdbQueryOperatorNode(TTdbQueryExecutionPlan& plan, std::unique_ptr<TTdbQueryExecNode> left, TTdbJoinType joinType,
                        std::unique_ptr<TTdbQueryExecNode> right, TTdbRltnIdx leftRltnIdx, TTdbRltnIdx rightRltnIdx,
                        const TTdbSortDef& leftIndexDef, const TTdbSortDef& rightIndexDef);

  TTdbJoinType Operator() const noexcept { return FOperator; }
  TTdbQueryExecNode& LeftOperand() const noexcept { return *FLeftOperand; }
  TTdbQueryExecNode& RightOperand() const noexcept { return *FRightOperand; }
  bool IsLinkJoin() const noexcept { return FRightIndexDef != nullptr; }

  std::unique_ptr<TTdbQueryExecNode> CreateCopy(TTdbQueryExecutionPlan& plan) const override;
  std::u16string GetExpressionText() const override;
  TTdbQueryRelationNode* FindRelation(TTdbRltnIdx rltnIdx) override;
  int16_t CheckIndexesOpen() override;
  void DefineLink(TTdbRltnIdx rltnIdx, int16_t indexNo, TTdbRltnIdx linkRltnIdx,
                  const TTdbSortDef& linkIndexDef) override;
  bool HasLink(TTdbRltnIdx leftRltnIdx, TTdbRltnIdx rightRltnIdx) const override;
  bool SetLink(TTdbJoinType joinType, TTdbRltnIdx leftRltnIdx, TTdbRltnIdx rightRltnIdx,
               const TTdbSortDef& leftIndexDef, const TTdbSortDef& rightIndexDef) override;
  bool SetFixedRecord(TTdbRltnIdx rltnIdx, int32_t recordNo) override;
  bool SetFilter(TTdbRltnIdx rltnIdx, int16_t indexNo, std::span<const uint8_t> firstIndexInfo,
                 std::span<const uint8_t> lastIndexInfo) override;
  bool SetIndexRange(TTdbRltnIdx rltnIdx, int16_t indexNo, TTdbExpressionArray& expressions) override;
  bool SetIndex(TTdbRltnIdx rltnIdx, int16_t indexNo) override;
  bool SetFulltextResult(TTdbRltnIdx rltnIdx, const TTdbBookmarkList& fulltextResult) override;
  void DefineLinks(const TTdbSqlCatalog& catalog) override;
  void GetRltnIdxVector(std::vector<TTdbRltnIdx>& rltnIdxs) const override;
  int32_t CalcRltnVectorIdx(int32_t rltnCountLeft) override;
  void Initialize() override;
  void Reset() override;
  void ToBot() override;
  TTdbQueryFindResult FindNext(int32_t cutRltnPos) override;
  bool HasCurrentRow() const override;

private:
  TTdbQueryOperatorNode(const TTdbQueryOperatorNode& other, TTdbQueryExecutionPlan& plan);

  bool RecordsVisitedRows() const noexcept;
  bool KeepsUnmatchedLeftRows() const noexcept;
  // The next right row that meets the ON condition (every next one in the trailing
  // phase).
  TTdbQueryFindResult SearchRight(int32_t cutRltnPos);
  // Counts a delivered combination and records its right row.
  TTdbQueryFindResult Deliver();

  std::unique_ptr<TTdbQueryExecNode> FLeftOperand;
  TTdbJoinType FOperator;
  std::unique_ptr<TTdbQueryExecNode> FRightOperand;
  TTdbRltnIdx FLeftRltnIdx = 0;
  TTdbRltnIdx FRightRltnIdx = 0;
  std::unique_ptr<TTdbSortDef> FLeftIndexDef;
  std::unique_ptr<TTdbSortDef> FRightIndexDef;
  TTdbSearchCondition* FSearchCondition = nullptr;

  // The walk: the left operand stands on a row; the right operand has nothing more
  // for it (after the null-extended row of an outer join).
  bool FLeftDelivered = false;
  bool FRightDone = false;
};

}  // namespace lyravox
