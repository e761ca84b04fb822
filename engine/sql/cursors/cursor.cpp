/*
 * Implements a cursor over one relation of a session: it owns an accessor, entered in its own
 * relation context under the relation's name, and registers itself with the relation so that
 * change notifications reach it. Rebuild derives the accessor's state from the cursor's settings
 * (followed master row, filter lists, sort specification, user range) and returns to the record it
 * stood on when that record is still shown; Open, UseSorting and Refresh run it through
 * TryRebuild, which turns an exception into the relation's Fail result. The change callbacks only
 * mark the cursor dirty, adjust the user bookmarks and may call the client's procedure; First and
 * Last call Refresh, which catches up only when the cursor is dirty or its master moved.
 */
#include "sql/cursors/cursor.h"

#include "sql/cursors/cursor_results.h"
#include "sql/cursors/cursor_table.h"
#include "sql/plan/context_condition.h"
#include "tables/collation/builtin_collation.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

namespace {

// The base Clone result is narrowed by static_cast, which relies on a context condition's clone
// being a context condition too; ownership moves through release.
std::unique_ptr<TTdbContextCondition> CloneCondition(const TTdbContextCondition& condition) {
  std::unique_ptr<TTdbCondition> copy = condition.Clone();
  return std::unique_ptr<TTdbContextCondition>(static_cast<TTdbContextCondition*>(copy.release()));
}

// A missing relation throws the invalid-parameter error naming "RltnIdx", so no cursor is built
// for an unknown index.
TTdbRelation& RelationIn(TTdbSqlCatalog& session, TTdbRltnIdx rltnIdx) {
  TTdbRelation* relation = session.GetRelation(rltnIdx);
  if (relation == nullptr) throw ETdbEngine(kTdbErrorInvalidParameter, {TdbFormatArg(u"RltnIdx")});
  return *relation;
}

}  // namespace

TTdbCursor::TTdbCursor(int16_t tableHdl, TTdbSqlCatalog& session, TTdbRltnIdx rltnIdx, std::u16string_view name)
    : FSession(session),
      FRltnIdx(rltnIdx),
      FDFNo(RelationIn(session, rltnIdx).GetRltnHdl()),
      FAccessor(std::make_unique<TTdbAccessor>(RelationIn(session, rltnIdx), std::u16string(name))),
      FCursorContext(std::make_unique<TTdbSqlRelationContext>(session)),
      FTableHdl(tableHdl) {
  // Entered under the relation's name in the cursor's own context; the destructor undoes the
  // AddAccessor with RemoveAccessor.
  FCursorContext->Add(Relation().Name(), *FAccessor);
  Relation().AddAccessor(*this);
}

// Builds a new cursor on the same session, relation and tag, copies the source accessor's state
// into it, then copies the cursor-level settings; the handle comes from the caller.
std::unique_ptr<TTdbCursor> TTdbCursor::CreateClone(int16_t tableHdl, const TTdbCursor& source) {
  auto cursor = std::make_unique<TTdbCursor>(tableHdl, source.FSession, source.FRltnIdx, source.FAccessor->Tag());
  cursor->FAccessor->TakeOver(*source.FAccessor, TTdbTakeOverMode::tomCopy);
  // The copied filter read the source's accessor; it reads the clone's own.
  if (std::unique_ptr<TTdbContextCondition> filter = cursor->TakeAccessorFilter()) {
    cursor->BindToCursor(*filter);
    cursor->FAccessor->SetFilter(std::move(filter));
  }
  cursor->FSorting = source.FSorting;
  cursor->FActiveFilterKind = source.FActiveFilterKind;
  if (source.FActiveCondition) cursor->FActiveCondition = CloneCondition(*source.FActiveCondition);
  cursor->FHasUserRange = source.FHasUserRange;
  cursor->FUserRangeLower = source.FUserRangeLower;
  cursor->FUserRangeUpper = source.FUserRangeUpper;
  // FOpen is copied as is, so a clone of an open cursor reports open without running Open or
  // Rebuild.
  cursor->FOpen = source.FOpen;
  return cursor;
}

// The filter is cleared while the accessor still exists, and the relation stops notifying this
// cursor only as the last step.
TTdbCursor::~TTdbCursor() {
  ReleaseRelationLocks();
  UnregisterHandle();
  FAccessor->SetFilter(nullptr);
  Relation().RemoveAccessor(*this);
}

// A second call returns the handle already held. When Take answers 0, FTableHdl keeps its old
// value and the cursor stays unregistered.
int16_t TTdbCursor::RegisterHandle() {
  if (FRegistered) return FTableHdl;
  const int16_t handle = TTdbCursorTable::Take(*this);
  if (handle == 0) return 0;
  FTableHdl = handle;
  FRegistered = true;
  return handle;
}

// Guarded by FRegistered, so the destructor's call does nothing after an earlier unregister.
void TTdbCursor::UnregisterHandle() {
  if (!FRegistered) return;
  TTdbCursorTable::Free(FTableHdl, *this);
  FRegistered = false;
}

// --- opening, closing, rebuilding ---------------------------------------------------------

int16_t TTdbCursor::Open() {
  // Any active filter, with its bookmark access, is dropped before the rebuild; the answer is 0 or
  // TryRebuild's failure code.
  DropActiveFilter();
  FOpen = true;
  return TryRebuild();
}

void TTdbCursor::DropActiveFilter() {
  FAccessor->SetFilter(nullptr);
  // For static and bookmark filters the accessor is also taken off bookmark access, if it is on
  // it.
  if (FActiveFilterKind == TTdbFilterKind::tfkStatic || FActiveFilterKind == TTdbFilterKind::tfkBookmarks) {
    LeaveBookmarks();
  }
  FActiveFilterKind = TTdbFilterKind::tfkNone;
  FActiveCondition.reset();
}

void TTdbCursor::LeaveBookmarks() {
  // Does nothing unless the accessor uses bookmarks; otherwise empties the list, then switches to
  // physical order.
  if (FAccessor->AccessType() != TTdbAccessType::tatBookmarks) return;
  TTdbBookmarkList empty;
  FAccessor->SetBookmarks(empty);
  FAccessor->SetAccess(kTdbAccessPhysical);
}

int16_t TTdbCursor::Close() {
  // A pending edit is cancelled, not posted, when the cursor closes.
  if (FAccessor->EditState() != TTdbEditState::esBrowse) FAccessor->Cancel();
  DropActiveFilter();
  // Marks the client switched in as the access path go with the filters.
  LeaveBookmarks();
  // Unlike Open, Close also forgets the user's own filter, condition and bookmarks.
  FUserFilterKind = TTdbFilterKind::tfkNone;
  FUserCondition.reset();
  FUserBookmarks.Clear();
  FOpen = false;
  return 0;
}

// Any exception from Rebuild becomes the relation's Fail code, so callers see a return value
// instead of a throw.
int16_t TTdbCursor::TryRebuild() {
  try {
    Rebuild();
    return 0;
  } catch (...) {
    return Relation().Fail(std::current_exception());
  }
}

// An empty sorting means physical order. Otherwise an exact index is sought first, then FindIndex
// is asked again with tifoCreate; if neither finds one, an error naming the sort specification is
// thrown. reverse comes back from FindIndex.
int16_t TTdbCursor::SortIndex(bool& reverse) {
  reverse = false;
  if (FSorting.empty()) return kTdbAccessPhysical;
  TTdbRelation& relation = Relation();
  int16_t indexNo = relation.FindIndex(FSorting, tifoExact, reverse);
  if (indexNo < 0) indexNo = relation.FindIndex(FSorting, tifoCreate, reverse);
  if (indexNo < 0) throw ETdbEngine(kTdbErrorNoSuitableIndex, {TdbFormatArg(FSorting)});
  return indexNo;
}

void TTdbCursor::UseSortOrder() {
  bool reverse = false;
  const int16_t indexNo = SortIndex(reverse);
  // A negative answer throws, which TryRebuild turns into a return code.
  if (const int16_t result = FAccessor->SetAccess(indexNo, reverse); result < 0) {
    throw ETdbEngine(kTdbNonCriticalCode);
  }
}

void TTdbCursor::Rebuild() {
  // Taken before ToBoT because the steps below move the accessor; ReturnTo goes back to it at the
  // end.
  const int32_t remembered = FAccessor->RecordNo();
  FAccessor->ToBoT();
  if (FParentTableHdl != 0) FollowLink();
  RebuildFilterLists();
  // Bookmark access keeps the bookmark order; every other access type gets the sort order.
  if (FAccessor->AccessType() != TTdbAccessType::tatBookmarks) UseSortOrder();
  // The user range is applied only when the access path is an index; otherwise any range is
  // cleared.
  if (FHasUserRange && FAccessor->AccessType() == TTdbAccessType::tatIndex) {
    FAccessor->SetRange(FAccessor->CurrentIndexNo(), FUserRangeLower, FUserRangeUpper);
  } else {
    FAccessor->ClearRange();
  }
  ReturnTo(remembered);
  // Reached only when no step threw, so a failed rebuild leaves the cursor dirty and Refresh tries
  // again.
  FDirtyFlag = false;
}

void TTdbCursor::ReturnTo(int32_t recordNo) {
  // A positive record number is tried first; if it is gone or hidden, the cursor goes to the first
  // row, and with no rows to the beginning.
  if (recordNo > 0 && SetRecordNo(recordNo) == recordNo) return;
  if (FAccessor->First() < 0) FAccessor->ToBoT();
}

// --- moving -------------------------------------------------------------------------------

int16_t TTdbCursor::MoveResult(int16_t accessorResult) const {
  // Non-negative means success (0); the negated record-not-found code means kCursorNoRecord; every
  // other negative is kCursorReadError.
  if (accessorResult >= 0) return 0;
  return accessorResult == -kTdbErrorRecordNotFound ? kCursorNoRecord : kCursorReadError;
}

int16_t TTdbCursor::First() {
  Refresh(true);
  const int16_t result = MoveResult(FAccessor->First());
  if (result == kCursorNoRecord) FAccessor->ToBoT();
  // First and Last answer 1 on success, while Next and MoveBy answer 0; with no row the accessor
  // waits before the first record.
  return result == 0 ? int16_t{1} : result;
}

int16_t TTdbCursor::Last() {
  Refresh(true);
  const int16_t result = MoveResult(FAccessor->Last());
  if (result == kCursorNoRecord) FAccessor->ToBoT();
  return result == 0 ? int16_t{1} : result;
}

int16_t TTdbCursor::Next() { return MoveResult(FAccessor->Next()); }

int16_t TTdbCursor::MoveBy(int32_t delta) {
  if (delta == 0) {
    // Delta 0 re-reads the current record: the buffer is invalidated and loaded again, and a
    // cursor on no record (number 0 or below) answers kCursorNoRecord.
    if (FAccessor->RecordNo() <= 0) return kCursorNoRecord;
    FAccessor->InvalidateRecBuf();
    return FAccessor->UpdateRecBuf() < 0 ? kCursorReadError : int16_t{0};
  }
  const int16_t result = MoveResult(FAccessor->MoveBy(delta));
  // A move that runs off an end leaves the cursor on the row at that end.
  if (result == kCursorNoRecord && (delta > 0 ? FAccessor->Last() : FAccessor->First()) < 0) FAccessor->ToBoT();
  // Still kCursorNoRecord, although the cursor now stands on the end row.
  return result;
}

int32_t TTdbCursor::SetRecordNo(int32_t recordNo) {
  // -1 moves before the first row and answers 0; any lower number fails.
  if (recordNo == -1) {
    FAccessor->ToBoT();
    return 0;
  }
  if (recordNo < -1) return kCursorNoRecord;
  // The record is tried where the accessor would show it; a record the path, range or
  // filter hides leaves the cursor where it stood.
  FAccessor->Push();
  // All three must hold: GotoRecord succeeded, it landed on exactly that number, and the record is
  // valid; Pop then restores the position before the real move below.
  const bool shown = FAccessor->GotoRecord(recordNo) == 0 && FAccessor->RecordNo() == recordNo &&
                     FAccessor->IsValidRecord(recordNo);
  FAccessor->Pop();
  if (!shown) return kCursorNoRecord;
  FAccessor->GotoRecord(recordNo);
  return recordNo;
}

int32_t TTdbCursor::GetSequenceNo() {
  const int32_t recordNo = FAccessor->RecordNo();
  // 0 stands for no position; a positive number from the accessor saves the walk.
  if (recordNo <= 0) return 0;
  if (const int32_t known = FAccessor->SequenceNo(); known > 0) return known;
  // Counted by walking the path from its first row; the accessor then goes back.
  FAccessor->Push();
  int32_t sequenceNo = 0;
  bool found = false;
  // Stops on the first row that matches or on the first nonzero result, so a record on the third
  // row answers 3 and one no longer on the path answers 0; the cost grows with the position.
  for (int16_t result = FAccessor->First(); result == 0 && !found; result = FAccessor->Next()) {
    ++sequenceNo;
    found = FAccessor->RecordNo() == recordNo;
  }
  FAccessor->Pop();
  return found ? sequenceNo : 0;
}

int32_t TTdbCursor::SetSequenceNo(int32_t sequenceNo) {
  if (sequenceNo < 1) return kCursorNoRecord;
  // Probed under Push and Pop so that a failure leaves the cursor where it was; the second
  // GotoSequenceNo moves for real and must reach the record the probe found.
  FAccessor->Push();
  if (FAccessor->GotoSequenceNo(sequenceNo) < 0) {
    FAccessor->Pop();
    return kCursorNoRecord;
  }
  const int32_t recordNo = FAccessor->RecordNo();
  FAccessor->Pop();
  FAccessor->GotoSequenceNo(sequenceNo);
  return FAccessor->RecordNo() == recordNo ? sequenceNo : kCursorNoRecord;
}

// True only for plain record-number access with no filter, range or reverse order.
bool TTdbCursor::IsSequenced() const noexcept {
  return FAccessor->AccessType() == TTdbAccessType::tatRecordNo && !FAccessor->IsFiltered() &&
         !FAccessor->HasRange() && !FAccessor->Reverse();
}

// --- reading records and columns ----------------------------------------------------------

int16_t TTdbCursor::CheckFieldNo(int16_t fieldNo) const {
  // Field numbers run from 1 to ColumnCount.
  return fieldNo < 1 || fieldNo > Relation().ColumnCount() ? kCursorUnknownColumn : int16_t{0};
}

int16_t TTdbCursor::GetRecord(std::span<uint8_t> record) {
  if (FAccessor->GetRecord(record) < 0) return kCursorEngineError;
  // In edit state, a long column whose block index is 0 or below but has a pending blob is marked
  // -1 in the caller's copy; SetRecord turns every negative index back to 0 before storing.
  if (FAccessor->EditState() == TTdbEditState::esBrowse) return 0;
  TTdbRelation& relation = Relation();
  for (int16_t fieldNo = 1; fieldNo <= relation.ColumnCount(); ++fieldNo) {
    if (!IsLongColumnType(relation.GetDataType(fieldNo))) continue;
    if (relation.GetBlockIdx(record, fieldNo) <= 0 && FAccessor->HasPendingBlob(fieldNo)) {
      relation.SetBlockIdx(record, fieldNo, -1);
    }
  }
  return 0;
}

int16_t TTdbCursor::SetRecord(std::span<const uint8_t> record) {
  if (FAccessor->EditState() == TTdbEditState::esBrowse) return kCursorNotEditing;
  TTdbRelation& relation = Relation();
  // A buffer shorter than RecordSize is refused with the error naming "RecordPtr".
  if (record.size() < static_cast<size_t>(relation.RecordSize())) {
    FSession.Services().SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"RecordPtr")});
    return kCursorEngineError;
  }
  // Exactly RecordSize bytes are copied, so resetting the -1 markers leaves the caller's buffer
  // untouched.
  std::vector<uint8_t> image(record.begin(), record.begin() + relation.RecordSize());
  for (int16_t fieldNo = 1; fieldNo <= relation.ColumnCount(); ++fieldNo) {
    if (IsLongColumnType(relation.GetDataType(fieldNo)) && relation.GetBlockIdx(image, fieldNo) < 0) {
      relation.SetBlockIdx(image, fieldNo, 0);
    }
  }
  return FAccessor->SetRecord(image) < 0 ? kCursorEngineError : int16_t{0};
}

int32_t TTdbCursor::GetDataType(int16_t fieldNo) const {
  if (const int16_t bad = CheckFieldNo(fieldNo); bad < 0) return bad;
  return Relation().GetDataType(fieldNo);
}

int16_t TTdbCursor::GetFieldName(int16_t fieldNo, std::u16string& name) const {
  if (const int16_t bad = CheckFieldNo(fieldNo); bad < 0) return bad;
  name = Relation().GetFieldName(fieldNo);
  return 0;
}

int16_t TTdbCursor::GetFieldSpec(int16_t fieldNo, TTdbFieldSpec& fieldSpec) const {
  if (const int16_t bad = CheckFieldNo(fieldNo); bad < 0) return bad;
  fieldSpec = Relation().GetFieldSpec(fieldNo);
  return 0;
}

int16_t TTdbCursor::GetLinkInfo(int16_t fieldNo, std::u16string& tableName) const {
  if (const int16_t bad = CheckFieldNo(fieldNo); bad < 0) return bad;
  tableName = Relation().GetLinkedTableName(fieldNo);
  return 0;
}

int32_t TTdbCursor::GetEnumValue(int16_t fieldNo, std::u16string_view name) const {
  if (const int16_t bad = CheckFieldNo(fieldNo); bad < 0) return bad;
  const int32_t ordinal = Relation().GetEnumValue(fieldNo, name);
  // A negative ordinal from the relation becomes kCursorEngineError.
  return ordinal < 0 ? kCursorEngineError : ordinal;
}

int16_t TTdbCursor::GetRecordField(std::span<uint8_t> record, int16_t fieldNo, TTdbGenericType genericType,
                                   std::span<uint8_t> buffer, int32_t& indicator) {
  // An empty span means the accessor's current record buffer.
  if (record.empty()) record = FAccessor->RecordPtr();
  return Relation().GetRecordField(record, fieldNo, genericType, buffer, indicator);
}

bool TTdbCursor::CanModify() const noexcept { return (Relation().Rights() & 0x7) != 0; }

// --- sort order -----------------------------------------------------------------------------

int16_t TTdbCursor::SetIndex(std::u16string_view indexName, bool reverse) {
  // An empty name keeps the specification empty, which means physical order. Otherwise indexes are
  // searched by name with BuiltinCompare, skipping numbers without a definition, and the match
  // becomes a specification that carries reverse.
  std::u16string specification;
  if (!indexName.empty()) {
    TTdbRelation& relation = Relation();
    const TTdbSortDef* found = nullptr;
    for (int16_t indexNo = relation.FirstIndexNo(); indexNo <= relation.LastIndexNo() && !found; ++indexNo) {
      const TTdbSortDef* def = relation.GetIndexDef(indexNo);
      if (def != nullptr && BuiltinCompare(relation.GetIndexName(indexNo), indexName, 0) == 0) found = def;
    }
    if (found == nullptr) return kCursorNoIndex;
    specification = found->CalcSpecification(relation.ColumnDefs(), relation.Level(), true, reverse, 1, false);
  }
  return UseSorting(std::move(specification));
}

int16_t TTdbCursor::SetSortOrder(std::u16string_view sortOrder) {
  // Empty means physical order, through SetIndex with no name.
  if (sortOrder.empty()) return SetIndex(u"", false);
  TTdbRelation& relation = Relation();
  bool reverse = false;
  const int16_t indexNo = relation.FindIndex(sortOrder, tifoCreate, reverse);
  if (indexNo < 0) return kCursorInvalidIndexDef;
  // When FindIndex names a real index, the sorting goes through that index's name and definition.
  if (indexNo != kTdbPhysicalOrderIndexNo) return SetIndex(relation.GetIndexName(indexNo), reverse);
  // The relation's own order serves it (a result sorted so): the order stays as asked.
  try {
    return UseSorting(relation.CalcIndexSpecification(*relation.CalcIndexDefinition(sortOrder, false)));
  } catch (...) {
    // Fail's own result is dropped; the caller always sees kCursorInvalidIndexDef.
    relation.Fail(std::current_exception());
    return kCursorInvalidIndexDef;
  }
}

int16_t TTdbCursor::UseSorting(std::u16string specification) {
  // An unchanged specification answers 0 without a rebuild.
  if (specification == FSorting) return 0;
  FSorting = std::move(specification);
  return TryRebuild();
}

// --- the session's default accessor ----------------------------------------------------------

int16_t TTdbCursor::AttachTable() {
  // Copies this cursor's accessor state into the session's default accessor for FRltnIdx; a
  // missing default accessor or a failed copy answers kCursorEngineError.
  TTdbAccessor* defaultAccessor = FSession.GetAccessor(FRltnIdx);
  if (defaultAccessor == nullptr || defaultAccessor->TakeOver(*FAccessor, TTdbTakeOverMode::tomCopy) < 0) {
    return kCursorEngineError;
  }
  // The cursor's filter reads the cursor's accessor; the default one goes unfiltered.
  defaultAccessor->SetFilter(nullptr);
  return 0;
}

int16_t TTdbCursor::RestoreTable(const TTdbSqlContext& context) {
  TTdbAccessor* source = context.GetAccessor(FRltnIdx);
  if (source == nullptr) {
    FSession.Services().SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"Context")});
    return kCursorEngineError;
  }
  // The cursor's filter is taken out before TakeOver and set back after it, even when TakeOver
  // fails, so copying the context's state never replaces it.
  std::unique_ptr<TTdbCondition> filter = FAccessor->ExchangeFilter(nullptr);
  const int16_t result = FAccessor->TakeOver(*source, TTdbTakeOverMode::tomCopy);
  FAccessor->SetFilter(std::move(filter));
  return result < 0 ? kCursorEngineError : int16_t{0};
}

// --- change tracking ------------------------------------------------------------------------

void TTdbCursor::RelationChanged() { FDirtyFlag = true; }

void TTdbCursor::RecordDeleted(int32_t recordNo) {
  FDirtyFlag = true;
  FUserBookmarks.Delete(recordNo);
  // The client procedure gets the session handle, the table handle, the deleted record and 0.
  if (FOnChangeProc) FOnChangeProc(FSession.Services().SessionHdl(), FTableHdl, recordNo, 0);
}

void TTdbCursor::RecordMoved(int32_t from, int32_t to) {
  FDirtyFlag = true;
  // A bookmark on the old number is rewritten in place to the new one; the procedure then gets the
  // new number before the old.
  if (const int32_t slot = FUserBookmarks.Find(from); slot >= 0) FUserBookmarks.SetItem(slot, to);
  if (FOnChangeProc) FOnChangeProc(FSession.Services().SessionHdl(), FTableHdl, to, from);
}

void TTdbCursor::RelationEmptied() {
  FDirtyFlag = true;
  FUserBookmarks.Clear();
}

int16_t TTdbCursor::CheckModifications() {
  TTdbRelation& relation = Relation();
  // Only an active relation is checked; positive answers from CheckUpdate are folded to 0.
  if (!relation.Active()) return 0;
  const int16_t result = relation.CheckUpdate();
  return result < 0 ? result : int16_t{0};
}

int16_t TTdbCursor::Refresh(bool checkNet) {
  if (checkNet) CheckModifications();
  FAccessor->InvalidateRecBuf();
  // A detail cursor also follows its master to another row.
  const bool masterMoved = FParentTableHdl != 0 && MasterRecordNo() != FFollowedRecNo;
  if (!FDirtyFlag && !masterMoved) return 0;
  // A detail cursor needs the full rebuild, which follows the link again; any other cursor only
  // refreshes its filter lists.
  const int16_t result = FParentTableHdl != 0 ? TryRebuild() : RefreshFilterLists();
  if (result < 0) return result;
  FDirtyFlag = false;
  // 1 means something was redone, 0 that nothing was dirty and the master had not moved, a
  // negative value a failure.
  return 1;
}

}  // namespace lyravox
