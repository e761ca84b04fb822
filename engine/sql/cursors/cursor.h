#pragma once

// TTdbCursor: what a table handle of the call interface stands for. It wraps one
// accessor on one relation of a session's catalog (a stored table, a virtual relation,
// a result set) and adds what a browsing client needs on top: a sort order by index
// (an index is made when none serves it), filters (a condition tested on every move,
// or a list of record numbers worked out once), a key range, marks, change tracking
// with a dirty flag and a callback, editing that keeps the filter lists right, and
// memo and blob values moved in chunks.
//
// Every operation answers 0 or a value on success and a negative code of the call
// interface (cursor_results.h) otherwise; the engine's error behind it is recorded in
// the session's services.
//
// A cursor belongs to one session and one thread at a time. It holds no lock between
// calls unless its client takes one (LockRelation); what other cursors of the session
// change arrives through the relation's events, what other processes change at First,
// Last and Refresh(true).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sql/expressions/relation_context.h"
#include "sql/expressions/sql_catalog.h"
#include "tables/accessor/accessor.h"
#include "tables/accessor/bookmark_list.h"
#include "tables/expressions/calculation.h"
#include "tables/expressions/rltn_idx.h"
#include "tables/relations/field_spec.h"
#include "tables/relations/relation.h"
#include "tables/relations/relation_listener.h"

namespace lyravox {

class TTdbContextCondition;

enum class TTdbFilterKind : uint8_t {
  tfkNone,
  tfkIncremental,  // a condition tested on every move
  tfkStatic,       // record numbers worked out once from a condition
  tfkBookmarks,    // record numbers the client gave
};

// Told when a record of the cursor's relation is deleted: the session's handle, the
// cursor's, the deleted record, and the record that moved into its place (0 for none).
// A heap table fills the gap with its last record, which arrives as a second call
// naming the record moved.
using TTdbTableCallback = std::function<void(int16_t sessionHdl, int16_t tableHdl, int32_t deletedRecNo,
                                             int32_t movedRecNo)>;

// Where a bulk operation stands: rows done and rows in all (-1 when not known). False
// breaks the operation off.
using TTdbProgressFunc = std::function<bool(int32_t done, int32_t total)>;

class TTdbCursor : private TTdbRelationListener {
public:
  // The capacity of a fresh user list.
  static constexpr int32_t kUserListCapacity = 10000;
  // SetAccess's names of the physical order and of the marks.
  static constexpr std::u16string_view kPhysicalAccessName = u"Nummer";
  static constexpr std::u16string_view kMarksAccessName = u"Markierung";

  // A closed cursor on the relation in slot rltnIdx of the session's catalog, its
  // accessor tagged with name ("ResultTable" for a statement's result). tableHdl is the
  // handle the cursor reports (0 until RegisterHandle gives it one). Raises ETdbEngine
  // 49 for a slot without a relation.
  TTdbCursor(int16_t tableHdl, TTdbSqlCatalog& session, TTdbRltnIdx rltnIdx, std::u16string_view name);
  // A cursor on the source's relation whose accessor is a clone of the source's (its
  // position, access path, range and filter), with the source's sort order.
  static std::unique_ptr<TTdbCursor> CreateClone(int16_t tableHdl, const TTdbCursor& source);
  ~TTdbCursor() override;
  TTdbCursor(const TTdbCursor&) = delete;
  TTdbCursor& operator=(const TTdbCursor&) = delete;

  // Takes the lowest free slot of the process's cursor table; the handle, or 0 when
  // every slot is taken. UnregisterHandle frees it; destruction does too.
  int16_t RegisterHandle();
  void UnregisterHandle();

  TTdbSqlCatalog& Session() const noexcept { return FSession; }
  TTdbRltnIdx RltnIdx() const noexcept { return FRltnIdx; }
  int16_t DFNo() const noexcept { return FDFNo; }
  int16_t TableHdl() const noexcept { return FTableHdl; }
  TTdbRelation& Relation() const noexcept { return FAccessor->Relation(); }
  TTdbAccessor& Accessor() const noexcept { return *FAccessor; }
  bool IsOpen() const noexcept { return FOpen; }

  // --- opening, closing, rebuilding -------------------------------------------------
  // Clears the active filter and rebuilds: on the first row, or before it when there is
  // none. 0, or the negated engine error of the rebuild.
  virtual int16_t Open();
  // Cancels a pending edit, drops every filter (active and user) and clears the marks.
  virtual int16_t Close();

  // --- moving -------------------------------------------------------------------------
  // 1 on a row; -11 when there is none (before the first row then); -201 on another
  // error. Both first catch up with other processes' changes (Refresh(true)).
  int16_t First();
  int16_t Last();
  // 0; -11 when the move runs off either end (Next then stands after the last row,
  // MoveBy on the row at the end it ran off); -201 on another error. MoveBy(0) reads the
  // current row again.
  int16_t Next();
  int16_t MoveBy(int32_t delta);
  // -1: before the first row, 0. Below -1: -11. Otherwise the record number when it is
  // a row the cursor shows; else -11 and the cursor stays where it was.
  int32_t SetRecordNo(int32_t recordNo);
  int32_t GetRecordNo() const noexcept { return FAccessor->RecordNo(); }
  int32_t GetPhysicalRecordNo() const noexcept { return FAccessor->RecordNo(); }
  // The 1-based position among the rows the cursor shows; 0 when it stands on none.
  int32_t GetSequenceNo();
  // Goes to the row at that position: the position, or -11 (the cursor then stands
  // where it stood).
  int32_t SetSequenceNo(int32_t sequenceNo);
  // Whether record numbers are positions: the physical order of the whole relation.
  bool IsSequenced() const noexcept;
  // The rows visible through access path, range and filters (-1 when counting would
  // mean walking a large narrowed relation).
  int32_t GetRecordCount() { return FAccessor->RecordCount(); }
  int32_t GetRowCount() { return FAccessor->RecordCount(); }

  // --- reading records and columns ------------------------------------------------------
  // Copies the current record (the edit buffer while editing or appending; a blank
  // record before the first row). While editing, a memo, blob or wide-memo column with
  // a pending value and no stored one reads as reference -1. 0, or -100.
  int16_t GetRecord(std::span<uint8_t> record);
  // The record being edited or appended takes the image; its negative memo and blob
  // references count as 0. -57 outside an edit; -100 when the accessor refuses it.
  int16_t SetRecord(std::span<const uint8_t> record);
  std::span<uint8_t> GetRecordPtr() { return FAccessor->RecordPtr(); }
  int32_t GetRecordSize() const { return Relation().RecordSize(); }
  int32_t GetCountFields() const { return Relation().ColumnCount(); }
  // -10 for a column number outside the relation.
  int32_t GetDataType(int16_t fieldNo) const;
  int16_t GetFieldName(int16_t fieldNo, std::u16string& name) const;
  int16_t GetFieldSpec(int16_t fieldNo, TTdbFieldSpec& fieldSpec) const;
  // The table a link or relation column names (empty for others).
  int16_t GetLinkInfo(int16_t fieldNo, std::u16string& tableName) const;
  // The ordinal of an enumeration column's item, 0 for none; -10 for a bad column.
  int32_t GetEnumValue(int16_t fieldNo, std::u16string_view name) const;
  // A column in a generic type, of the image given or, when it is empty, of the current
  // record; answers as the relation's GetRecordField answers.
  int16_t GetRecordField(std::span<uint8_t> record, int16_t fieldNo, TTdbGenericType genericType,
                         std::span<uint8_t> buffer, int32_t& indicator);
  // Whether any of the relation's rights to append, edit or delete is given.
  bool CanModify() const noexcept;

  // --- memo and blob values in chunks -------------------------------------------------------
  // Starts reading a memo, blob or wide memo of the current record (as shown: the edit
  // buffer's pending value while editing): its size in bytes (0 for an empty value) and
  // its blob type. -10 for a column out of range or of another type, -100 on failure.
  int32_t InitGetBlob(int16_t fieldNo, uint16_t& blobType);
  // Copies up to blob.size() bytes from start; the bytes copied, or -100.
  int32_t GetBlobChunk(int32_t start, std::span<uint8_t> blob);
  // The value from its start, then the transfer ends.
  int32_t PerformGetBlob(std::span<uint8_t> blob);
  // The next piece of the started transfer, up to chunk.size() bytes from where the
  // piece before ended: the bytes copied, 0 once the whole value is delivered (the
  // transfer then ends); -56 without a started transfer, -100 on failure.
  int32_t ReadBlobChunk(std::span<uint8_t> chunk);
  int16_t DoneGetBlob();
  // Writing a value in chunks of the record being edited or appended: -10 for a bad
  // column, one that is not Memo, Blob or WideMemo, or an odd size for WideMemo; -57
  // outside an edit; -100 when the accessor fails.
  int16_t InitSetBlob(int16_t fieldNo, int32_t size);
  int16_t SetBlobChunk(int32_t start, std::span<const uint8_t> chunk);
  int16_t DoneSetBlob();
  int16_t SetBlob(int16_t fieldNo, std::span<const uint8_t> blob);

  // --- editing ------------------------------------------------------------------------
  virtual int16_t Append();
  virtual int16_t AppendDuplicate();
  // Appends tied to another row by a link or an id text: not supported (-100, error 187).
  virtual int16_t AppendLinked(int16_t primaryHdl);
  virtual int16_t AppendWithIdInfo(std::u16string_view idInfo);
  // 0; -57 when not appending (editing); -25 when the record cannot be written.
  virtual int16_t AppendConfirm();
  virtual int16_t AppendCancel();
  // 0, or -31 when the record cannot be edited now.
  virtual int16_t Edit();
  virtual int16_t EditConfirm();
  virtual int16_t EditCancel();
  // 0, or -20.
  virtual int16_t DeleteRecord();
  bool IsEditingRecord(TTdbRltnIdx rltnIdx, int32_t recordNo) const noexcept;

  // --- sort order -----------------------------------------------------------------------
  // The order of an open index of the relation (reversed with reverse); an empty name is
  // the physical order. 0 when it is the order already in force (nothing is rebuilt);
  // -16 for an index that is not there; the negated engine error of the rebuild.
  int16_t SetIndex(std::u16string_view indexName, bool reverse);
  // An order as text ("NEV, -SZUL_EV"): an index serving it is found or made (-18 when
  // none can be) and put in force as SetIndex puts it.
  int16_t SetSortOrder(std::u16string_view sortOrder);
  // The specification of the order in force; empty for the physical order.
  const std::u16string& Sorting() const noexcept { return FSorting; }

  // --- the session's default accessor ------------------------------------------------
  // The catalog's default accessor of the relation takes the cursor's place (access
  // path, range, bookmarks, record), without its filter. 0, or -100.
  int16_t AttachTable();
  // The cursor takes the place of the context's accessor of its relation, keeping its own
  // filter. 0, or -100.
  int16_t RestoreTable(const TTdbSqlContext& context);

  // --- change tracking -----------------------------------------------------------------
  void SetOnChangeProc(TTdbTableCallback callback) { FOnChangeProc = std::move(callback); }
  bool DirtyFlag() const noexcept { return FDirtyFlag; }
  // Every relation the cursor reads catches up with other processes' changes.
  int16_t CheckModifications();
  // With checkNet, CheckModifications first; the current record is read again at the
  // next read. When the relation changed since the cursor last rebuilt, the filter lists
  // are worked out again and the answer is 1; otherwise 0.
  int16_t Refresh(bool checkNet);

  // --- filters ---------------------------------------------------------------------------
  // A filter in SQL syntax by the low four bits of mode: 1 a static filter, 15 an
  // incremental one, both put in force at once unless background (then they wait, as
  // the user filter, for ActivateFilter); with background, 6 keeps in the user list only
  // the records meeting the condition, 7 adds those meeting it, 3 removes them.
  // Filters in the scripting language's syntax are not supported (-100, error 187).
  // -44 when the text is no valid condition over the relation.
  int16_t SetUserSqlFilter(std::u16string_view filterExpression, TTdbExpressionSyntax syntax, int32_t mode,
                           bool background);
  // No filter: with background the user filter goes with its list; without, the filter
  // in force goes too and the cursor shows every row of its order again.
  int16_t RemoveSqlFilter(bool background);
  // Full-text word filters are not supported (-100, error 187).
  int16_t SetWordFilter(std::u16string_view filter, int32_t mode, bool background);
  // The user filter comes into force; the user side is left empty.
  int16_t ActivateFilter();
  // The filter in force goes back to the user side; the cursor shows every row of its
  // order again.
  int16_t DeactivateFilter();
  TTdbFilterKind ActiveFilterKind() const noexcept { return FActiveFilterKind; }
  TTdbFilterKind UserFilterKind() const noexcept { return FUserFilterKind; }
  // Moves to the first row (from the current one onward when the low four bits of mode
  // are 5) meeting the condition: 1, 0 when there is none, -44 when the condition is
  // invalid (recorded).
  int16_t Locate(std::u16string_view filterExpression, TTdbExpressionSyntax syntax, int32_t mode);

  // --- ranges ----------------------------------------------------------------------------
  // Narrows the index in force to the keys between the two record images: the lower key
  // made of the first fieldCountStart levels of rangeLower (all for 0 or less), the upper
  // of the first fieldCountEnd levels of rangeUpper. -15 without an index path.
  int16_t SetUserRange(std::span<const uint8_t> rangeLower, std::span<const uint8_t> rangeUpper,
                       int32_t fieldCountStart, int32_t fieldCountEnd);
  int16_t ClearUserRange();

  // --- marks -----------------------------------------------------------------------------
  // A record number outside 1..RecordCount raises ETdbEngine 19.
  void AddMark(int32_t recordNo);
  void RemoveMark(int32_t recordNo);
  void ToggleMark(int32_t recordNo);
  bool IsMarked(int32_t recordNo) const;
  void ClearMarks();
  // The live marks; GetMarks into a buffer writes as many as fit and answers the count
  // of all of them.
  std::vector<int32_t> GetMarks() const { return FUserBookmarks.WriteTo(); }
  int32_t GetMarks(std::span<int32_t> buffer) const;
  // Orders the marks by an order of the relation's columns; -100 on failure.
  int16_t SortMarks(std::u16string_view sortOrder);
  // Swaps the marks with the accessor's bookmark list.
  void ExchangeMarks(TTdbAccessor& accessor);
  // The access path by name: empty or "Nummer" the physical order, "Markierung" the
  // marks (only with switchMarks, which moves them into the accessor), otherwise the
  // index of that name. -15 for none.
  int16_t SetAccess(std::u16string_view name, bool switchMarks);
  // From the first (delta > 0) or last row with restart, else from the current one, in
  // the direction of delta, to the next marked row: 1, or -11 (also without marks); -31
  // when the relation cannot be read.
  int16_t GotoMark(int32_t delta, bool restart);

  // --- table locks held across calls ----------------------------------------------------
  // A read or a write lock on the relation that the cursor holds until UnlockRelation
  // gives it back, or until the cursor ends; locks nest. With wait, another session's
  // lock in the way is waited for as long as the locking timeout allows. 0, or -47 (the
  // cause recorded).
  int16_t LockRelation(bool write, bool wait);
  // Gives back one lock of that kind: 0, or -19 when the cursor holds none.
  int16_t UnlockRelation(bool write);

  // --- a link to a master cursor ---------------------------------------------------------
  // The cursor shows only the rows of its relation linked to row parentRecNo of the
  // master cursor in slot parentHdl (the master's current row for 0 or less), in the order
  // sortBy gives (else as the link finds them), through the link text (link columns for an
  // empty one: TTdbSqlCatalog::GetLinkDefs); the left side of a text naming one table
  // twice is the detail. parentHdl 0 ends the link. -16 (error 16 recorded) for a master
  // of another session; else 0, or the negated error of the rebuild.
  int16_t SetLink(int16_t parentHdl, int32_t parentRecNo, std::u16string_view sortBy, std::u16string_view staticLink);
  int16_t ParentTableHdl() const noexcept { return FParentTableHdl; }

  // --- bulk operations ---------------------------------------------------------------------
  // Appends the cursor's rows (all of them, or with selection only the marked) through
  // destination: each column of destination takes the value of the source column the
  // map names (0 leaves it as a new record has it). The rows copied, or a negated error;
  // a failure stops at the row that failed, the rows before it stay.
  int32_t ExportInto(TTdbAccessor& destination, bool selection, const std::vector<int16_t>& sourceColumns,
                     const TTdbProgressFunc& progress);
  // Deletes every marked record; the records deleted, or a negated error.
  int32_t DeleteMarkedRecords(const TTdbProgressFunc& progress);
  // Not supported (-100, error 187).
  int32_t SearchAndReplace(std::u16string_view conditionText, std::u16string_view replacementText,
                           const TTdbProgressFunc& progress);
  int32_t FindLinkedRecordId(int16_t fieldNo, std::u16string_view idInfo, int32_t matchKind);

private:
  // --- what the relation tells ---
  void RelationChanged() override;
  void RecordDeleted(int32_t recordNo) override;
  void RecordMoved(int32_t from, int32_t to) override;
  void RelationEmptied() override;
  void IndexesChanged() override {}
  bool UsesIndex(int16_t) const override { return false; }
  bool EditsRecord(int32_t) const override { return false; }

  // Rebuilds access path, lists and range, and goes back to the record it stood on.
  // Raises what working out a list or finding the sort index raises.
  void Rebuild();
  // The filter in force goes, with its list.
  void DropActiveFilter();
  // An accessor reading by bookmarks gets an empty list and the physical order.
  void LeaveBookmarks();
  // Rebuild with what it raises recorded and answered negated.
  int16_t TryRebuild();
  // Onto the record again when the cursor shows it, else the first row, else before it.
  void ReturnTo(int32_t recordNo);
  // The index of the sort order in force, found or made, and whether it runs backwards;
  // kTdbAccessPhysical for the physical order. Raises ETdbEngine 6 when none serves it.
  int16_t SortIndex(bool& reverse);
  // The accessor on the sort order (or physical order).
  void UseSortOrder();
  // The order of that specification in force, rebuilt; 0 without a rebuild when it is
  // in force already.
  int16_t UseSorting(std::u16string specification);

  // Every lock LockRelation took goes back.
  void ReleaseRelationLocks() noexcept;

  // --- links (cursor_links.cpp) ---
  // The accessor reads by the list of the rows linked to the master's row. Raises
  // ETdbEngine.
  void FollowLink();
  // The master's record the link follows now: 0 when the master stands on none.
  int32_t MasterRecordNo() const;
  // The relation the master's side of a link to the cursor's own relation is read
  // through, opened when first needed.
  TTdbRltnIdx AliasRltnIdx();

  // --- filters (cursor_filters.cpp) ---
  // The static lists worked out again: the user list, and the active list handed to
  // the accessor, which then reads by it. Raises what evaluating raises.
  void RebuildFilterLists();
  // RebuildFilterLists for Refresh: the cursor stays on its record when it can. 0, or
  // the negated error.
  int16_t RefreshFilterLists();
  // The records of the relation (of within, when given) for which the condition is
  // true, ordered by the sort in force, else by record number.
  TTdbBookmarkList ComputeList(TTdbContextCondition& condition, const TTdbBookmarkList* within);
  void SortList(TTdbBookmarkList& list);
  // Whether the condition holds for the record.
  bool RecordMeets(TTdbContextCondition& condition, int32_t recordNo);
  // The text as a condition over the relation, prepared against the scratch context;
  // raises what parsing and preparing raise, ETdbEngine 187 for the scripting syntax.
  std::unique_ptr<TTdbContextCondition> CompileFilter(std::u16string_view text, TTdbExpressionSyntax syntax);
  // The context whose accessor conditions are evaluated on for lists, made when first
  // needed; and the condition bound to it, or to the cursor's own accessor to filter it.
  TTdbSqlContext& ScratchContext();
  void BindToScratch(TTdbContextCondition& condition);
  void BindToCursor(TTdbContextCondition& condition);
  // The user filter as a plain list (kind tfkBookmarks).
  void UserFilterToList();
  // The condition the accessor filters by, taken off it.
  std::unique_ptr<TTdbContextCondition> TakeAccessorFilter();

  // --- editing (cursor_editing.cpp) ---
  // After a post: the filter lists follow the record.
  void FollowPostedRecord(int32_t recordNo, bool appended);
  void FollowInLists(int32_t recordNo, bool appended);
  // After a post or delete: onto a valid row, else before the first.
  void SettleOnValidRow();

  // -10 when fieldNo names no column of the relation, else 0.
  int16_t CheckFieldNo(int16_t fieldNo) const;
  int16_t MoveResult(int16_t accessorResult) const;

  TTdbSqlCatalog& FSession;
  TTdbRltnIdx FRltnIdx;
  int16_t FDFNo;
  std::unique_ptr<TTdbAccessor> FAccessor;
  // Incremental filters read the cursor's accessor through this context.
  std::unique_ptr<TTdbSqlRelationContext> FCursorContext;
  // Lists of static filters are worked out on an accessor of their own.
  std::unique_ptr<TTdbAccessor> FScratchAccessor;
  std::unique_ptr<TTdbSqlRelationContext> FScratchContext;
  TTdbTableCallback FOnChangeProc;
  // Where ReadBlobChunk goes on; -1 while no transfer is started.
  int32_t FBlobReadPosition = -1;
  // The locks LockRelation took and UnlockRelation has not given back.
  int32_t FHeldReadLocks = 0;
  int32_t FHeldWriteLocks = 0;
  bool FDirtyFlag = false;
  bool FOpen = false;
  bool FRegistered = false;

  int16_t FTableHdl;
  int16_t FParentTableHdl = 0;
  int32_t FParentRecNo = 0;
  // The master's record the link list was made for.
  int32_t FFollowedRecNo = 0;
  std::u16string FLinkSortBy;
  std::u16string FStaticLink;
  // The relation that shows the cursor's own under another name, for a link of the
  // relation to itself; 0 until one is needed.
  TTdbRltnIdx FAliasRltnIdx = 0;
  std::u16string FSorting;

  TTdbFilterKind FActiveFilterKind = TTdbFilterKind::tfkNone;
  std::unique_ptr<TTdbContextCondition> FActiveCondition;
  TTdbFilterKind FUserFilterKind = TTdbFilterKind::tfkNone;
  std::unique_ptr<TTdbContextCondition> FUserCondition;
  TTdbBookmarkList FUserBookmarks{kUserListCapacity};

  std::vector<uint8_t> FUserRangeLower;
  std::vector<uint8_t> FUserRangeUpper;
  bool FHasUserRange = false;
};

}  // namespace lyravox
