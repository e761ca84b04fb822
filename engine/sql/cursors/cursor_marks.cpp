// The client's marks (the user list), moving between them, and the access path chosen
// by name.

#include <algorithm>

#include "sql/cursors/cursor.h"
#include "sql/cursors/cursor_results.h"
#include "sql/plan/context_condition.h"
#include "tables/collation/builtin_collation.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/lock_scope.h"

namespace lyravox {

namespace {

bool SameName(std::u16string_view a, std::u16string_view b) { return BuiltinCompare(a, b, 0) == 0; }

}  // namespace

// Numbers outside 1..RecordCount throw; when RecordCount is negative every number fails. A number
// already marked is not appended again, but the filter kind is still switched to bookmarks and any
// user condition dropped.
void TTdbCursor::AddMark(int32_t recordNo) {
  if (recordNo < 1 || recordNo > Relation().RecordCount()) throw ETdbEngine(kTdbErrorRecordNotFound);
  if (FUserBookmarks.Find(recordNo) < 0) FUserBookmarks.Append(recordNo);
  FUserFilterKind = TTdbFilterKind::tfkBookmarks;
  FUserCondition.reset();
}

// No range check here. Like AddMark, it switches the filter kind to bookmarks and drops the user
// condition, even when nothing was removed.
void TTdbCursor::RemoveMark(int32_t recordNo) {
  FUserBookmarks.Delete(recordNo);
  FUserFilterKind = TTdbFilterKind::tfkBookmarks;
  FUserCondition.reset();
}

// Numbers below 1 are never marked, so they reach AddMark and throw there.
void TTdbCursor::ToggleMark(int32_t recordNo) {
  if (IsMarked(recordNo)) {
    RemoveMark(recordNo);
  } else {
    AddMark(recordNo);
  }
}

// Zero and negative numbers answer false without searching the list.
bool TTdbCursor::IsMarked(int32_t recordNo) const { return recordNo > 0 && FUserBookmarks.Find(recordNo) >= 0; }

// Unlike AddMark and RemoveMark, this leaves the filter kind and the user condition as they are.
void TTdbCursor::ClearMarks() { FUserBookmarks.Clear(); }

// Copies only as many marks as fit but returns the full count, so a caller can detect truncation:
// 5 marks into a buffer of 3 copies 3 and returns 5.
int32_t TTdbCursor::GetMarks(std::span<int32_t> buffer) const {
  const std::vector<int32_t> marks = FUserBookmarks.WriteTo();
  std::copy_n(marks.begin(), std::min(marks.size(), buffer.size()), buffer.begin());
  return static_cast<int32_t>(marks.size());
}

// An empty order sorts by record number ascending. The list is rebuilt only after a successful
// sort, so on failure it stays as it was.
int16_t TTdbCursor::SortMarks(std::u16string_view sortOrder) {
  std::vector<int32_t> marks = FUserBookmarks.WriteTo();
  if (sortOrder.empty()) {
    std::sort(marks.begin(), marks.end());
  } else if (Relation().SortBookmarks(marks, sortOrder) < 0) {
    return kCursorEngineError;
  }
  FUserBookmarks.Clear();
  for (const int32_t recordNo : marks) FUserBookmarks.Append(recordNo);
  return 0;
}

void TTdbCursor::ExchangeMarks(TTdbAccessor& accessor) { accessor.ExchangeBookmarks(FUserBookmarks); }

int16_t TTdbCursor::SetAccess(std::u16string_view name, bool switchMarks) {
  TTdbRelation& relation = Relation();
  int16_t accessId = -1;
  if (name.empty() || SameName(name, kPhysicalAccessName)) {
    // A relation that cannot count its records is read in the order of its record ids.
    accessId = relation.RecordCount() < 0 ? relation.IdIndexNo() : kTdbAccessPhysical;
  } else if (SameName(name, kMarksAccessName)) {
    // The marks path is refused unless switchMarks is set; when set, the user list is exchanged
    // with the accessor's before SetAccess runs, even if SetAccess then fails.
    if (!switchMarks) return kCursorInvalidAccess;
    FAccessor->ExchangeBookmarks(FUserBookmarks);
    accessId = kTdbAccessBookmarks;
  } else {
    // Index numbers run inclusively from FirstIndexNo to LastIndexNo; numbers without a definition
    // are skipped, and the first name match wins.
    for (int16_t indexNo = relation.FirstIndexNo(); indexNo <= relation.LastIndexNo(); ++indexNo) {
      if (relation.GetIndexDef(indexNo) != nullptr && SameName(relation.GetIndexName(indexNo), name)) {
        accessId = indexNo;
        break;
      }
    }
  }
  if (accessId < 0) return kCursorInvalidAccess;
  return FAccessor->SetAccess(accessId) < 0 ? kCursorInvalidAccess : int16_t{0};
}

// Only the sign of delta counts: 0 or more searches forward, below 0 backward; its size is
// ignored. Answers 1 when a marked record was found.
int16_t TTdbCursor::GotoMark(int32_t delta, bool restart) {
  if (FUserBookmarks.Count() == 0) return kCursorNoRecord;
  TTdbRelation& relation = Relation();
  // The read lock is awaited, and the scope object ends it on every return from here on.
  if (relation.BeginRead(true) < 0) return kCursorNoAccessNow;
  TTdbLockScope<TTdbRelation> endRead(relation, &TTdbRelation::EndRead);
  const bool forward = delta >= 0;
  // Push and Pop restore the accessor's own position; the cursor moves only through SetRecordNo,
  // and only when a mark was found.
  FAccessor->Push();
  int16_t result = 0;
  if (restart) {
    result = forward ? FAccessor->First() : FAccessor->Last();
  } else {
    result = forward ? FAccessor->Next() : FAccessor->Prior();
  }
  for (; result == 0; result = forward ? FAccessor->Next() : FAccessor->Prior()) {
    if (IsMarked(FAccessor->RecordNo())) break;
  }
  // 0 serves as "not found", which is safe because IsMarked never accepts record numbers below 1.
  const int32_t found = result == 0 ? FAccessor->RecordNo() : 0;
  FAccessor->Pop();
  if (found == 0) return kCursorNoRecord;
  SetRecordNo(found);
  return 1;
}

}  // namespace lyravox
