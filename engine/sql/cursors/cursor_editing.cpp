// Appending, editing and deleting through the cursor, with the filter lists following
// each posted record.

#include <algorithm>

#include "sql/cursors/cursor.h"
#include "sql/cursors/cursor_results.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

// An accessor failure becomes kCursorCannotWrite; the new row stays pending until AppendConfirm or
// AppendCancel.
int16_t TTdbCursor::Append() { return FAccessor->Append() < 0 ? kCursorCannotWrite : int16_t{0}; }

int16_t TTdbCursor::AppendDuplicate() { return FAccessor->AppendDuplicate() < 0 ? kCursorCannotWrite : int16_t{0}; }

int16_t TTdbCursor::AppendLinked(int16_t) {
  FSession.Services().SetLastError(kTdbErrorNotSupported, {TdbFormatArg(u"AppendLinked")});
  return kCursorEngineError;
}

int16_t TTdbCursor::AppendWithIdInfo(std::u16string_view) {
  FSession.Services().SetLastError(kTdbErrorNotSupported, {TdbFormatArg(u"AppendWithIdInfo")});
  return kCursorEngineError;
}

// Only a pending append is posted; the stored record is then run through the filter lists and the
// cursor moved onto a readable row.
int16_t TTdbCursor::AppendConfirm() {
  if (FAccessor->EditState() != TTdbEditState::esAppend) return kCursorNotEditing;
  if (FAccessor->Post() < 0) return kCursorCannotWrite;
  FollowPostedRecord(FAccessor->RecordNo(), true);
  return 0;
}

int16_t TTdbCursor::AppendCancel() {
  if (FAccessor->EditState() != TTdbEditState::esAppend) return kCursorNotEditing;
  FAccessor->Cancel();
  return 0;
}

int16_t TTdbCursor::Edit() { return FAccessor->Edit() < 0 ? kCursorNoAccessNow : int16_t{0}; }

// Same as AppendConfirm for an edit, except that an edited record is not added to a bookmark list
// it was missing from.
int16_t TTdbCursor::EditConfirm() {
  if (FAccessor->EditState() != TTdbEditState::esEdit) return kCursorNotEditing;
  if (FAccessor->Post() < 0) return kCursorCannotWrite;
  FollowPostedRecord(FAccessor->RecordNo(), false);
  return 0;
}

// Always returns 0, also when nothing was being edited.
int16_t TTdbCursor::EditCancel() {
  if (FAccessor->EditState() == TTdbEditState::esEdit) FAccessor->Cancel();
  return 0;
}

// After the delete the cursor is moved to a row it can still show.
int16_t TTdbCursor::DeleteRecord() {
  if (FAccessor->DeleteRecord() < 0) return kCursorCannotDelete;
  SettleOnValidRow();
  return 0;
}

// True only for this cursor's relation and the record its accessor is editing now.
bool TTdbCursor::IsEditingRecord(TTdbRltnIdx rltnIdx, int32_t recordNo) const noexcept {
  return rltnIdx == FRltnIdx && FAccessor->EditState() == TTdbEditState::esEdit && FAccessor->RecordNo() == recordNo;
}

// A record number of zero or less skips the list update.
void TTdbCursor::FollowPostedRecord(int32_t recordNo, bool appended) {
  try {
    if (recordNo > 0) FollowInLists(recordNo, appended);
  } catch (...) {
    // The record is stored; a condition that cannot be evaluated on it leaves the
    // lists as they were, with the cause recorded.
    Relation().Fail(std::current_exception());
  }
  // Runs even when the list update failed, so the cursor always ends on a readable row or before
  // the first.
  SettleOnValidRow();
}

// The user side is updated first, then the active list the accessor reads.
void TTdbCursor::FollowInLists(int32_t recordNo, bool appended) {
  switch (FUserFilterKind) {
    case TTdbFilterKind::tfkStatic:
      // A static user filter re-tests the record: one that now meets it is added once, and one
      // that fails it drops out.
      if (RecordMeets(*FUserCondition, recordNo)) {
        if (FUserBookmarks.Find(recordNo) < 0) FUserBookmarks.Append(recordNo);
      } else {
        FUserBookmarks.Delete(recordNo);
      }
      break;
    case TTdbFilterKind::tfkBookmarks:
      // A bookmark user list takes appended records only; an edited record keeps whatever
      // membership it had.
      if (appended) FUserBookmarks.Append(recordNo);
      break;
    default:
      break;
  }
  TTdbBookmarkList& active = FAccessor->Bookmarks();
  const bool listed = active.Find(recordNo) >= 0;
  bool keep = listed;
  switch (FActiveFilterKind) {
    case TTdbFilterKind::tfkStatic:
      keep = RecordMeets(*FActiveCondition, recordNo);
      break;
    case TTdbFilterKind::tfkBookmarks:
      // For a bookmark filter an appended record joins, and an edited one stays as it was.
      keep = listed || appended;
      break;
    default:
      break;
  }
  if (keep && !listed) {
    // Unsorted lists keep record numbers ascending: inserting 7 into 3, 5, 9 at its upper bound
    // gives 3, 5, 7, 9, in a list one larger than the count.
    if (FSorting.empty()) {
      std::vector<int32_t> recordNos = active.WriteTo();
      recordNos.insert(std::upper_bound(recordNos.begin(), recordNos.end(), recordNo), recordNo);
      TTdbBookmarkList list(static_cast<int32_t>(recordNos.size()) + 1);
      for (const int32_t listedNo : recordNos) list.Append(listedNo);
      FAccessor->SetBookmarks(list);
    } else {
      FAccessor->InsertRecordIntoBookmarks(recordNo, FSorting);
    }
    // The cursor lands on the record it has just listed.
    FAccessor->GotoRecord(recordNo);
  } else if (!keep && listed) {
    // The row after it (else before it) takes its place.
    const int32_t slot = active.Find(recordNo);
    // From 3, 5, 9, removing 5 leaves the cursor on 9, and removing 9 leaves it on 5; a list
    // holding only this record gives -1.
    int32_t neighbour = active.FindNext(slot);
    if (neighbour < 0) neighbour = active.FindPrev(slot);
    const int32_t standIn = neighbour >= 0 ? active.GetItem(neighbour) : -1;
    active.Delete(recordNo);
    FAccessor->BookmarksChanged();
    FAccessor->GotoRecord(standIn);
  }
}

// Tries the current record, then the next, the prior and the first, and otherwise goes before the
// first row.
void TTdbCursor::SettleOnValidRow() {
  const int32_t recordNo = FAccessor->RecordNo();
  // The current record is kept only if SetRecordNo lands on that same number.
  if (recordNo > 0 && SetRecordNo(recordNo) == recordNo) return;
  if (FAccessor->Next() == 0) return;
  if (FAccessor->Prior() == 0) return;
  if (FAccessor->First() == 0) return;
  FAccessor->ToBoT();
}

}  // namespace lyravox
