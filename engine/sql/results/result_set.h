#pragma once

// TTdbResultSet: the result of a query, read like a table. It keeps no column data: for
// each row it holds the record numbers of the source records (one per relation of its
// plan, see row_list.h), in result order. Reading a row moves the source accessors back
// to those records and computes the columns into the record buffer: copied from the
// source columns, or evaluated. Memo and blob columns hold the source's references, and
// their values are read from the source relation.
//
// The rows are collected by Recalc: the plan is walked and every row it finds is kept,
// in the plan's order or, with a sort order, sorted by the keys of the result's columns
// (the order and the keys of an index over them, equal keys in the order the plan found
// them), at most TopCount rows after sorting.
//
// A result over one relation that may be changed is live: appends, edits and deletes
// through it reach that relation, and deletes there (through any path) take the row out
// of the result. Its records are numbered by their position in the result.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sql/expressions/sql_context.h"
#include "sql/expressions/sql_variable.h"
#include "sql/plan/execution_plan.h"
#include "sql/results/column_origin.h"
#include "sql/results/row_list.h"
#include "tables/accessor/accessor.h"
#include "tables/keys/key_form.h"
#include "tables/relations/relation.h"
#include "tables/relations/relation_listener.h"

namespace lyravox {

class TTdbSqlCatalog;

class TTdbResultSet final : public TTdbRelation, private TTdbRelationListener {
public:
  // The result's temporary name, which is also its standard name.
  TTdbResultSet(TTdbSqlCatalog& catalog, std::u16string name);
  ~TTdbResultSet() override;

  // --- shaping -------------------------------------------------------------------------
  // One origin per column, in column order. Raises ETdbEngine 117 for a computed memo,
  // blob or wide memo column, and 49 when the counts differ.
  void SetSchema(TTdbColumnDefs columnDefs, std::vector<TTdbColumnOrigin> columnOrigins);
  // The context the plan and the computed columns were prepared against, its first
  // relation the primary one; the result keeps it as long as it lives.
  void SetAccessors(std::unique_ptr<TTdbSqlContext> accessors);
  void SetQueryExecutionPlan(std::unique_ptr<TTdbQueryExecutionPlan> plan);
  // The plan Recalc walks; null before one is set.
  const TTdbQueryExecutionPlan* QueryExecutionPlan() const noexcept { return FQEP.get(); }
  // The statement's parameters as this result's expressions see them.
  void SetVariables(std::unique_ptr<TTdbSqlVariableList> variables) { FVariables = std::move(variables); }
  TTdbSqlVariableList* Variables() const noexcept { return FVariables.get(); }
  // For each variable given, the result's own variable of that name takes its type when
  // it has none, then its value (converted to its type; no value is NULL).
  void UpdateVariableValues(const TTdbSqlVariableList& variables);
  // Result columns separated by commas, each a name (of the column or of its source
  // column, "t.c" for a source relation's column), or a column number; "-" before it
  // sorts it descending, a "$" and braces around it are dropped. 0, or -50 for an item
  // that names no column (recorded). An empty text: the order the plan finds rows in.
  int16_t SetSortOrder(std::u16string_view sortOrder);
  // At most that many rows, after sorting; a negative count is no limit.
  void SetTopCount(int32_t value) noexcept { FTopCount = value; }
  int32_t TopCount() const noexcept { return FTopCount; }

  // Collects the rows again: 0, or a negated error (recorded); -99 when the sort runs out
  // of memory.
  int16_t Recalc();

  // Writes go to the source relation.
  bool IsLive() const;
  // The source relation of the context's first accessor.
  TTdbRelation* GetPrimaryBaseRelation() const;
  const TTdbColumnOrigin& ColumnOrigin(int16_t fieldNo) const { return FColumnOrigins.at(fieldNo - 1); }
  const TTdbSortDef& SortOrder() const noexcept { return *FIndexDef; }
  // The keys of the result's order (references are positions, from 1); for callers that
  // search it with FindSortInfo.
  const TTdbKeyForm& SortKeyForm() { return KeyForm(); }
  // The record number the row (1-based) holds for the relation at its place in the
  // context; 0 or less for none.
  int32_t SourceRecordNo(int32_t recordNo, int32_t place) const { return FRowList.RecordNo(recordNo - 1, place); }

  // Every row taken out, its primary record deleted from the last record to the first
  // (so the moves of a heap table never touch a record still to be deleted). Answers the
  // count, or the first failure (recorded) when any delete failed; deleted is always the
  // count.
  int32_t ClearDat(int32_t& deleted);

  // 1-based number of the column the name stands for: a column number, "$" and a name,
  // a plain name, or "t.c" for a column c whose source relation is table t (the table's
  // standard name, or the name it is read under); -10 for none.
  int16_t FindColumn(std::u16string_view name, bool caseSensitive) const;
  // Whether every column of the two records compares equal under its collation.
  bool RecordFieldsEqual(std::span<const uint8_t> record1, std::span<const uint8_t> record2) const;

  // Drops the rows (the result stays shaped).
  void CloseFiles();

  // --- the relation ----------------------------------------------------------------------
  bool Active() const override { return FUsingRowList; }
  std::u16string Name() const override { return FName; }
  std::u16string FullName() const override { return FName; }
  int16_t Level() const override { return FTableLevel; }
  int32_t RecordCount() override { return FRowList.Count(); }

  int32_t GetFirstRecordNo() override;
  int32_t GetNextRecordNo(int32_t recordNo) override;
  int32_t GetPrevRecordNo(int32_t recordNo) override;
  int32_t GetLastRecordNo() override;
  int16_t ReadRecord(int32_t recordNo, std::span<uint8_t> buffer) override;
  void InitRecord(std::span<uint8_t> buffer, bool preset) override;
  int32_t AppendRecord(std::span<uint8_t> buffer, const TTdbBlobDataList& blobs) override;
  int16_t ReplaceRecord(std::span<uint8_t> buffer, std::span<const uint8_t> origBuffer, const TTdbBlobDataList& blobs,
                        int32_t recordNo) override;
  int16_t DeleteRecord(std::span<const uint8_t> buffer, int32_t recordNo) override;

  // Memo and blob values: from the column's source relation and column.
  int32_t GetMemoLength(int16_t fieldNo, int32_t blockIdx) override;
  int16_t ReadMemoString(int16_t fieldNo, int32_t blockIdx, int32_t maxLen, bool supressCrLf,
                         std::string& memo) override;
  int32_t GetBlobLength(int16_t fieldNo, int32_t blockIdx) override;
  int32_t GetBlobType(int16_t fieldNo, int32_t blockIdx) override;
  int16_t ReadBlobData(int16_t fieldNo, int32_t blockIdx, std::string& data) override;
  int16_t ReadBlobDataWide(int16_t fieldNo, int32_t blockIdx, std::u16string& data) override;

  // The result's own order is its physical order (kTdbPhysicalOrderIndexNo): a result
  // without an order adopts the one asked for and collects its rows again; a sorted one
  // serves the orders its own covers (reverse tells it runs the other way). -1 otherwise.
  int16_t FindIndex(const TTdbSortDef& indexDef, TTdbIndexFindOptions options, bool& reverse) override;
  TTdbSortDef NativeSortDef() const override { return *FIndexDef; }
  // A key search in the result's order: the last row whose key does not sort above
  // searchInfo's (the first row when every key does), its key with its position as
  // reference in foundInfo. 2 when the keys are equal, 1 when not, 0 for an empty result,
  // or a negated error (recorded).
  int16_t FindSortInfo(std::span<const uint8_t> searchInfo, std::vector<uint8_t>& foundInfo);
  using TTdbRelation::FindSortInfo;

  // Reading locks every source relation together; the other locks and the edit locks
  // are the primary relation's (of the row's primary record).
  int16_t BeginRead(bool wait) override;
  void EndRead() override;
  int16_t BeginUpgrade(bool wait) override;
  int16_t BeginWrite(bool wait) override;
  int16_t BeginExclusive() override;
  void EndUpgrade() override;
  void EndWrite() override;
  void EndExclusive() override;
  int16_t CheckEdit(int32_t recordNo, const TTdbRelationListener* excluded) override;
  void SwitchEdit(int32_t fromRecordNo, int32_t toRecordNo) override;
  void EndEdit(int32_t recordNo) override;
  // 1 when another process changed a source relation, 0 when none did, or the first
  // negative answer.
  int16_t CheckUpdate() override;
  uint32_t LockingTimeout() const override;

private:
  // What the primary relation tells: deletes and moves are followed.
  void RelationChanged() override {}
  void RecordDeleted(int32_t recordNo) override;
  void RecordMoved(int32_t from, int32_t to) override;
  void RelationEmptied() override;
  void IndexesChanged() override {}
  bool UsesIndex(int16_t) const override { return false; }
  bool EditsRecord(int32_t) const override { return false; }

  // Whether a column of `from` lies in a record exactly as one of `to` does, so that its
  // bytes can be copied.
  static bool SameField(const TTdbColumnDef& from, const TTdbColumnDef& to) noexcept {
    return from.ColumnType() == to.ColumnType() && from.Size() == to.Size() && from.HasNullByte() == to.HasNullByte();
  }
  TTdbAccessor& PrimaryAccessor() const;
  TTdbAccessor* SourceAccessor(const TTdbColumnOrigin& origin) const;
  // The relation a memo or blob column's values are read from, and the column there.
  TTdbRelation& SourceOfLongColumn(int16_t fieldNo, int16_t& sourceFieldNo) const;
  // read(source relation, source column) for a memo or blob column; what it raises is
  // recorded and answered as its negated code.
  template <class TRead>
  auto ReadFromSource(int16_t fieldNo, TRead read);
  // The row's primary record number; -19 recorded when the row does not exist or has
  // none.
  int32_t PrimaryRecordNo(int32_t recordNo);
  // The primary accessor onto the row's primary record, for a write through a live
  // result: 0, or a negated error (34 when the result is not live, 19 for no row).
  int16_t GotoPrimaryRecord(int32_t recordNo);
  // The accessors onto the row's records (before the first where it has none).
  int16_t GotoRow(int32_t position);
  // The columns computed from the accessors' current rows into buffer; with onlySorted,
  // only the columns of the sort order.
  void ComputeRow(std::span<uint8_t> buffer, bool onlySorted);
  void ComputeColumn(int16_t fieldNo, std::span<uint8_t> buffer);
  // The result record's columns whose source is the primary relation, written into the
  // primary accessor's record being edited or appended, with the pending long values.
  int16_t TakeIntoPrimary(std::span<const uint8_t> buffer, const TTdbBlobDataList& blobs);
  // The walk of Recalc, under the read lock: each row the plan finds, its record
  // numbers in the context's order, until take answers false.
  void WalkPlan(const std::function<bool(std::span<const int32_t> row)>& take);
  void CollectRows();
  void CollectSorted();
  // Every context accessor back to record-number order without range or bookmarks.
  void ResetAccessors();
  void ListenTo(TTdbRelation* relation);
  const TTdbKeyForm& KeyForm();
  // The sort order's column for one item of SetSortOrder; 0 for none.
  int16_t FindSortColumn(std::u16string_view item) const;
  // Removes the row and tells this relation's accessors.
  void RemoveRow(int32_t position);

  TTdbSqlCatalog& FCatalog;
  std::u16string FName;
  int16_t FTableLevel = 6;
  int32_t FTopCount = -1;
  std::vector<TTdbColumnOrigin> FColumnOrigins;
  std::unique_ptr<TTdbSqlContext> FAccessors;
  std::unique_ptr<TTdbSqlVariableList> FVariables = std::make_unique<TTdbSqlVariableList>();
  std::unique_ptr<TTdbQueryExecutionPlan> FQEP;
  // Never null; without levels: the order the plan finds rows in.
  std::unique_ptr<TTdbSortDef> FIndexDef = std::make_unique<TTdbSortDef>();
  std::unique_ptr<TTdbKeyForm> FKeyForm;
  // The columns of the sort order, for computing keys.
  std::vector<int16_t> FSortedColumns;
  bool FUsingRowList = false;
  TTdbRowList FRowList;
  TTdbRltnIdxSet FReadLockRelations;
  // The relation whose deletes and moves the rows follow; null before the first Recalc.
  TTdbRelation* FListenedRelation = nullptr;
  bool FFollowDeletions = true;
  // A delete through this result: whether the primary relation's news took the row out.
  bool FRowRemovedByNews = false;
};

}  // namespace lyravox
