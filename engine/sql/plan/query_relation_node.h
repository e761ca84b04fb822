#pragma once

// TTdbQueryRelationNode: a leaf of the join tree, walking the records of one relation
// through the plan context's accessor of it.
//
// Reset sets the access path and works out the node's range: from bound expressions
// (index nested loops: an inner node is reset on each outer row, so the bounds see the
// outer relations' current records), from the key columns of a linked relation's
// current record, or from fixed bounds. FindNext then walks the range; a fixed record
// is delivered once per reset.

#include <cstdint>
#include <memory>
#include <optional>

#include "sql/plan/query_exec_node.h"
#include "tables/accessor/bookmark_list.h"

namespace lyravox {

class TTdbAccessor;

class TTdbQueryRelationNode final : public TTdbQueryExecNode {
public:
  TTdbQueryRelationNode(TTdbQueryExecutionPlan& plan, const TTdbSqlCatalog& catalog, TTdbAccessor& accessor);

  TTdbAccessor& Accessor() const noexcept { return *FAccessor; }
  TTdbRltnIdx RltnIdx() const;
  int16_t IndexNo() const noexcept { return FIndexNo; }
  // Bytes and ends of the range worked out at the last Reset.
  const TTdbKeyRange& Range() const noexcept { return FRange; }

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
  TTdbQueryRelationNode(const TTdbQueryRelationNode& other, TTdbQueryExecutionPlan& plan);

  // The range of a link: the linked relation's key columns into the index's leading
  // levels.
  TTdbKeyRange CalculateLinkRange();
  // The range of fixed bounds.
  TTdbKeyRange FilterRange() const;
  // One step along the access path inside the range; the accessor's answer.
  int16_t Step();
  bool BeyondRange() const;

  const TTdbSqlCatalog* FCatalog;
  TTdbAccessor* FAccessor;
  int16_t FIndexNo = kTdbPlanAccessAsIs;
  std::vector<uint8_t> FFirstIndexInfo;
  std::vector<uint8_t> FLastIndexInfo;
  bool FHasFilter = false;
  int32_t FFixedRecNo = 0;
  TTdbExpressionArray FExpressions;
  std::optional<TTdbBookmarkList> FFulltextResult;
  TTdbRltnIdx FLinkRltnIdx = 0;
  std::unique_ptr<TTdbSortDef> FLinkIndexDef;

  // The walk: the range of the last Reset, whether the walk entered it, whether it
  // left it.
  TTdbKeyRange FRange;
  bool FStarted = false;
  bool FAtEnd = false;
};

}  // namespace lyravox
