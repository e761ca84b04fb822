#pragma once

// TTdbQueryExecNode: a node of a plan's join tree. A relation node walks the records of
// one relation through its accessor; an operator node joins the combinations of its
// left operand with the rows of its right operand, as nested loops.
//
// A node answers FindNext with the next combination of its subtree. The cut it is given
// is a relation position in plan order: the last test of the plan depended on no
// relation after it, so every node behind that position has nothing better to offer
// for the current rows of the nodes before it and answers failure at once.
//
// The settings a plan hands down (index, range, fixed record, link) go to the node of
// the relation they name; an operator passes each to its left operand and, when that
// did not take it, to its right operand, and answers whether some node took it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sql/plan/bit_array.h"
#include "sql/plan/index_range.h"
#include "sql/tree/table_reference.h"
#include "tables/definitions/sort_def.h"
#include "tables/expressions/rltn_idx.h"

namespace lyravox {

class TTdbBookmarkList;
class TTdbQueryExecutionPlan;
class TTdbQueryRelationNode;
class TTdbSqlCatalog;

// How a node delivers its rows: normally; recording each delivered row in its visited
// rows (the right operand of a right or full outer join); or only the rows it never
// recorded (that join's trailing phase).
enum class TTdbQueryBrowseMode : uint8_t { qbmNormal, qbmLog, qbmOuter };

enum class TTdbQueryFindResult : uint8_t { tqfError, tqfSuccess, tqfFailure };

// The index numbers of SetIndex that are no index: record-number order, the accessor's
// bookmarks, and the accessor's access path as it is (a new node's).
inline constexpr int16_t kTdbPlanRecordOrder = -1;
inline constexpr int16_t kTdbPlanBookmarks = -2;
inline constexpr int16_t kTdbPlanAccessAsIs = -3;

// The cut that cuts nothing.
inline constexpr int32_t kTdbNoCut = 32767;

class TTdbQueryExecNode {
public:
  explicit TTdbQueryExecNode(TTdbQueryExecutionPlan& plan) : FQueryExecPlan(&plan) {}
  virtual ~TTdbQueryExecNode() = default;
  TTdbQueryExecNode(const TTdbQueryExecNode&) = delete;
  TTdbQueryExecNode& operator=(const TTdbQueryExecNode&) = delete;

  // A deep copy belonging to plan: settings, bounds and operands copied, the walk's
  // state (visited rows, position) not.
  virtual std::unique_ptr<TTdbQueryExecNode> CreateCopy(TTdbQueryExecutionPlan& plan) const = 0;
  // The relation's name (with its index in parentheses when read through one), or the
  // operator's operands one per line, the right one after "IJ ", "LJ ", "RJ " or "FJ ".
  virtual std::u16string GetExpressionText() const = 0;
  virtual TTdbQueryRelationNode* FindRelation(TTdbRltnIdx rltnIdx) = 0;
  // 0, or -1 when an index a relation node reads through cannot be opened.
  virtual int16_t CheckIndexesOpen() = 0;

  // --- settings ------------------------------------------------------------------------
  // The node of rltnIdx reads through index indexNo, each range keyed by the columns
  // linkIndexDef of linkRltnIdx's current record.
  virtual void DefineLink(TTdbRltnIdx rltnIdx, int16_t indexNo, TTdbRltnIdx linkRltnIdx,
                          const TTdbSortDef& linkIndexDef) = 0;
  virtual bool HasLink(TTdbRltnIdx leftRltnIdx, TTdbRltnIdx rightRltnIdx) const = 0;
  virtual bool SetLink(TTdbJoinType joinType, TTdbRltnIdx leftRltnIdx, TTdbRltnIdx rightRltnIdx,
                       const TTdbSortDef& leftIndexDef, const TTdbSortDef& rightIndexDef) = 0;
  virtual bool SetFixedRecord(TTdbRltnIdx rltnIdx, int32_t recordNo) = 0;
  // Fixed bounds: index items (an empty one leaves that side open).
  virtual bool SetFilter(TTdbRltnIdx rltnIdx, int16_t indexNo, std::span<const uint8_t> firstIndexInfo,
                         std::span<const uint8_t> lastIndexInfo) = 0;
  // The node taking them moves the expressions out of `expressions`.
  virtual bool SetIndexRange(TTdbRltnIdx rltnIdx, int16_t indexNo, TTdbExpressionArray& expressions) = 0;
  virtual bool SetIndex(TTdbRltnIdx rltnIdx, int16_t indexNo) = 0;
  virtual bool SetFulltextResult(TTdbRltnIdx rltnIdx, const TTdbBookmarkList& fulltextResult) = 0;
  // Link joins find (or create) the index their right relation is reached through.
  virtual void DefineLinks(const TTdbSqlCatalog& catalog) = 0;

  // --- plan order ------------------------------------------------------------------------
  // Appends the relations of the subtree, left to right.
  virtual void GetRltnIdxVector(std::vector<TTdbRltnIdx>& rltnIdxs) const = 0;
  // Numbers the relations of the subtree from rltnCountLeft on; answers the count after.
  virtual int32_t CalcRltnVectorIdx(int32_t rltnCountLeft) = 0;

  // --- the walk --------------------------------------------------------------------------
  virtual void Initialize() = 0;
  virtual void Reset() = 0;
  // Record-number order, before the first record.
  virtual void ToBot() = 0;
  virtual TTdbQueryFindResult FindNext(int32_t cutRltnPos) = 0;

  int32_t RltnVectorIdx() const noexcept { return FRltnVectorIdx; }
  int32_t RowNo() const noexcept { return FRowNo; }
  TTdbQueryBrowseMode BrowseMode() const noexcept { return FBrowseMode; }
  // qbmLog starts a new record of visited rows: every bit clear, the row count 0.
  void SetBrowseMode(TTdbQueryBrowseMode mode);
  // Records the current row as visited (in qbmLog mode).
  void MarkVisited();
  // Whether the node stands on a row (not before the first or after the last).
  virtual bool HasCurrentRow() const = 0;

protected:
  bool Visited(int32_t rowNo) const noexcept { return FVisitedRows && FVisitedRows->Test(rowNo); }

  int32_t FRltnVectorIdx = 0;
  // Allocated when a join first records visited rows in this node.
  std::unique_ptr<TTdbBitArray> FVisitedRows;
  TTdbQueryBrowseMode FBrowseMode = TTdbQueryBrowseMode::qbmNormal;
  int32_t FRowNo = 0;
  TTdbQueryExecutionPlan* FQueryExecPlan;
};

}  // namespace lyravox
