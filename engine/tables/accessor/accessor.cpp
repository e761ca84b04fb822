/*
 * Moves a cursor over a relation's records along one of three paths: physical record numbers, a
 * bookmark list, or an index's key order. An index path may be narrowed by a key range, and any
 * path by a filter. FCurrentRecordNo is -1 before the first record and 0 after the last;
 * GotoRecord accepts 0 only in the append state. Otherwise FCurrentRecordNo holds a record number,
 * and FRecordDeleted marks one that was deleted under the cursor. Moves run from Advance to Step,
 * and from there to Start or a per-path step, skipping records the filter rejects;
 * FCurrentSequenceNo holds the 1-based ordinal when it is known and -1 otherwise. The accessor
 * registers with the relation on construction and unregisters on destruction. In between, the
 * relation's calls to RecordDeleted, RecordMoved, RelationEmptied and IndexesChanged keep
 * positions, bookmarks and saved places consistent.
 */
#include "tables/accessor/accessor.h"

#include <algorithm>
#include <cstring>

#include "tables/errors/message_numbers.h"

namespace lyravox {

namespace {

// Step and its helpers return this to mean "path exhausted", which keeps it apart from other
// negative errors. The public moves hand it on as their status.
constexpr int32_t kEnd = -kTdbErrorRecordNotFound;

}  // namespace

TTdbAccessor::TTdbAccessor(TTdbRelation& relation, std::u16string tag)
    : FRelation(relation),
      FTag(std::move(tag)),
      FCurrentRecBuf(static_cast<size_t>(relation.RecordSize()), 0),
      FWorkRecBuf(static_cast<size_t>(relation.RecordSize()), 0),
      FValueCache(static_cast<size_t>(relation.ColumnCount()) + 1) {
  FRelation.AddAccessor(*this);
}

TTdbAccessor::~TTdbAccessor() {
  // An edit still open on FWorkRecordNo is ended before the accessor unregisters.
  if (FCurrentEditState == TTdbEditState::esEdit) FRelation.EndEdit(FWorkRecordNo);
  FRelation.RemoveAccessor(*this);
}

// --- the access path ---------------------------------------------------------------------

int16_t TTdbAccessor::SetAccess(int16_t accessId, bool reverse) {
  // A range belongs to one index path, so any change of path drops it.
  ClearRange();
  if (accessId == kTdbAccessPhysical) {
    FCurrentAccessType = TTdbAccessType::tatRecordNo;
    FCurrentIndexNo = kTdbNoIndex;
    FReverse = reverse;
    // The ordinal is unknown after a change of path.
    FCurrentSequenceNo = -1;
    return 0;
  }
  if (accessId == kTdbAccessBookmarks) {
    FCurrentAccessType = TTdbAccessType::tatBookmarks;
    FCurrentIndexNo = kTdbNoIndex;
    FReverse = reverse;
    // The current record is located again in the bookmark list.
    BookmarksChanged();
    return 0;
  }
  const TTdbKeyForm* form = FRelation.GetKeyForm(accessId);
  if (form == nullptr) {
    // An unknown index sets and returns an error, and the current path stays as it was.
    return Services().SetLastError(kTdbErrorIndexCorrupt, {TdbFormatArg(FRelation.GetIndexName(accessId))});
  }
  FCurrentAccessType = TTdbAccessType::tatIndex;
  FCurrentIndexNo = accessId;
  FReverse = reverse;
  // The key buffer is sized to the index's items. It is then filled from the current record, so
  // stepping can continue from that record's key.
  FCurrentIndexInfo.assign(static_cast<size_t>(form->ItemSize()), 0);
  FCurrentSequenceNo = -1;
  // A key is built only while the cursor stands on a record that is not deleted.
  return FCurrentRecordNo > 0 && !FRecordDeleted ? MakeCurrentKey() : int16_t{0};
}

int16_t TTdbAccessor::SetRange(int16_t indexNo, std::span<const uint8_t> lower, std::span<const uint8_t> upper) {
  // Switching to the index first also clears any earlier range.
  if (FCurrentAccessType != TTdbAccessType::tatIndex || FCurrentIndexNo != indexNo) {
    if (const int16_t result = SetAccess(indexNo, false); result < 0) return result;
  }
  FRangeLowerBound.assign(lower.begin(), lower.end());
  FRangeUpperBound.assign(upper.begin(), upper.end());
  // An empty bound leaves that side unbounded.
  FHasLower = !lower.empty();
  FHasUpper = !upper.empty();
  FCurrentSequenceNo = -1;
  return 0;
}

void TTdbAccessor::ClearRange() noexcept {
  FRangeLowerBound.clear();
  FRangeUpperBound.clear();
  FHasLower = false;
  FHasUpper = false;
}

void TTdbAccessor::SetFilter(std::unique_ptr<TTdbCondition> filter) {
  FFilter = std::move(filter);
  FCurrentSequenceNo = -1;
}

std::unique_ptr<TTdbCondition> TTdbAccessor::ExchangeFilter(std::unique_ptr<TTdbCondition> filter) {
  std::swap(FFilter, filter);
  FCurrentSequenceNo = -1;
  return filter;
}

void TTdbAccessor::SetBookmarks(const TTdbBookmarkList& bookmarks) {
  FBookmarks.CopyFrom(bookmarks);
  BookmarksChanged();
}

void TTdbAccessor::ExchangeBookmarks(TTdbBookmarkList& bookmarks) {
  std::swap(FBookmarks, bookmarks);
  BookmarksChanged();
}

void TTdbAccessor::BookmarksChanged() {
  // The slot is recomputed because the list changed. It is -1 at either end, or when the record is
  // not listed.
  FBookmarkSlot = FCurrentRecordNo > 0 ? FBookmarks.Find(FCurrentRecordNo) : -1;
  if (FCurrentAccessType != TTdbAccessType::tatBookmarks) return;
  if (FBookmarkSlot >= 0) {
    FCurrentSequenceNo = FBookmarks.FindSequence(FCurrentRecordNo) + 1;
  } else if (FCurrentRecordNo > 0) {
    // When the current record is no longer listed, the cursor moves to the first listed record.
    First();
  }
}

int16_t TTdbAccessor::SortBookmarks(std::u16string_view sortOrder) {
  FBookmarks.Compress();
  std::vector<int32_t> recordNos = FBookmarks.WriteTo();
  // The list is flattened into record numbers, ordered by the relation, then rebuilt. On failure
  // the bookmarks are left untouched.
  if (const int16_t sorted = FRelation.SortBookmarks(recordNos, sortOrder); sorted < 0) return sorted;
  SetBookmarkList(recordNos);
  return 0;
}

int16_t TTdbAccessor::InsertRecordIntoBookmarks(int32_t recordNo, std::u16string_view sortOrder) {
  FBookmarks.Compress();
  std::vector<int32_t> recordNos = FBookmarks.WriteTo();
  const int32_t place = FRelation.InsertRecordIntoBookmarks(recordNos, sortOrder, recordNo);
  // Any non-negative place means success and is not otherwise used.
  if (place < 0) return static_cast<int16_t>(place);
  SetBookmarkList(recordNos);
  return 0;
}

void TTdbAccessor::SetBookmarkList(const std::vector<int32_t>& recordNos) {
  FBookmarks.Clear();
  for (const int32_t recordNo : recordNos) FBookmarks.Append(recordNo);
  BookmarksChanged();
}

// --- what the relation tells ---------------------------------------------------------------

void TTdbAccessor::RelationChanged() { InvalidateRecBuf(); }

void TTdbAccessor::RecordDeleted(int32_t recordNo) {
  if (FCurrentRecordNo == recordNo) {
    // The old number is kept together with the flag, so stepping can resume from the deleted
    // record's place.
    FRecordDeleted = true;
    FCurrentSequenceNo = -1;
  }
  FBookmarks.Delete(recordNo);
  // The slot is cleared after Delete, because it no longer holds this record.
  if (FCurrentRecordNo == recordNo) FBookmarkSlot = -1;
  for (TSavedPlace& place : FSavedPlaces)
    if (place.RecordNo == recordNo) place.Deleted = true;
  InvalidateRecBuf();
}

void TTdbAccessor::RecordMoved(int32_t from, int32_t to) {
  // A deleted current record keeps its old number, which StepPhysical and StepBookmarks resume
  // from.
  if (FCurrentRecordNo == from && !FRecordDeleted) {
    FCurrentRecordNo = to;
    // An index path's key holds the record number as its reference (4 bytes or more). Updating it
    // lets StepIndex find the moved record's key.
    if (FCurrentAccessType == TTdbAccessType::tatIndex && FCurrentIndexInfo.size() >= 4) {
      SetIndexInfoReference(FCurrentIndexInfo, to);
    }
  }
  if (FWorkRecordNo == from) FWorkRecordNo = to;
  if (FSavedRecordNo == from) FSavedRecordNo = to;
  if (const int32_t slot = FBookmarks.Find(from); slot >= 0) FBookmarks.SetItem(slot, to);
  for (TSavedPlace& place : FSavedPlaces) {
    if (place.RecordNo != from || place.Deleted) continue;
    place.RecordNo = to;
    if (place.AccessType == TTdbAccessType::tatIndex && place.IndexInfo.size() >= 4) {
      SetIndexInfoReference(place.IndexInfo, to);
    }
  }
  InvalidateRecBuf();
}

void TTdbAccessor::RelationEmptied() {
  FBookmarks.Clear();
  for (TSavedPlace& place : FSavedPlaces) {
    // Every saved place returns to before the first record.
    place.RecordNo = -1;
    place.SequenceNo = 0;
    place.Deleted = false;
  }
  ToBoT();
}

void TTdbAccessor::IndexesChanged() {
  if (FCurrentAccessType == TTdbAccessType::tatIndex && FRelation.GetKeyForm(FCurrentIndexNo) == nullptr) {
    // When the path's index is gone, the cursor falls back to the physical path. The status of
    // that switch is ignored.
    SetAccess(kTdbAccessPhysical, false);
  }
}

bool TTdbAccessor::UsesIndex(int16_t indexNo) const {
  return FCurrentAccessType == TTdbAccessType::tatIndex && FCurrentIndexNo == indexNo;
}

bool TTdbAccessor::EditsRecord(int32_t recordNo) const {
  return FCurrentEditState == TTdbEditState::esEdit && FWorkRecordNo == recordNo;
}

// --- moving ------------------------------------------------------------------------------

void TTdbAccessor::SetCurrent(int32_t recordNo) noexcept {
  FCurrentRecordNo = recordNo;
  FRecordDeleted = false;
  InvalidateRecBuf();
}

bool TTdbAccessor::KeyInRange(std::span<const uint8_t> item) const {
  const TTdbKeyForm* form = FRelation.GetKeyForm(FCurrentIndexNo);
  if (form == nullptr) return false;
  // The item is compared with each bound that is set. A key below the lower bound or above the
  // upper bound is out of range.
  if (FHasLower && form->CompareKeys(item, FRangeLowerBound) < 0) return false;
  if (FHasUpper && form->CompareKeys(item, FRangeUpperBound) > 0) return false;
  return true;
}

bool TTdbAccessor::FilterAccepts() {
  if (!FFilter) return true;
  // The filter evaluates the record buffer loaded here. A failed load counts as a rejection.
  if (UpdateRecBuf() < 0) return false;
  return FFilter->Evaluate();
}

int32_t TTdbAccessor::StepPhysical(bool forward) {
  // A record deleted under the accessor took the last record into its place: going on
  // from just before it reaches that one too.
  if (FRecordDeleted && forward) {
    // For example, with records 1 to 5, deleting record 3 moves record 5 into its place.
    // GetNextRecordNo(2) then gives 3, the former record 5. A deleted record 1 resumes at the
    // first record, and a deleted record beyond the new count ends the path.
    if (FCurrentRecordNo == 1) return FRelation.GetFirstRecordNo();
    if (FCurrentRecordNo - 1 > FRelation.RecordCount()) return kEnd;
    return FRelation.GetNextRecordNo(FCurrentRecordNo - 1);
  }
  // When the current number lies beyond the count (for example, after deletions shrank the
  // relation), moving backward goes to the last record.
  if (FCurrentRecordNo > FRelation.RecordCount()) {
    return forward ? kEnd : FRelation.GetLastRecordNo();
  }
  return forward ? FRelation.GetNextRecordNo(FCurrentRecordNo) : FRelation.GetPrevRecordNo(FCurrentRecordNo);
}

int32_t TTdbAccessor::StepBookmarks(bool forward) {
  int32_t from = FBookmarkSlot;
  // The cached slot is used only while it is in bounds and still holds the current record.
  if (from < 0 || from >= FBookmarks.Size() || FBookmarks.GetItem(from) != FCurrentRecordNo) {
    // A deleted entry's slot is a hole now; stepping from it still finds its neighbours.
    from = FRecordDeleted ? from : FBookmarks.Find(FCurrentRecordNo);
  }
  if (from < 0) return kEnd;
  const int32_t slot = forward ? FBookmarks.FindNext(from) : FBookmarks.FindPrev(from);
  if (slot < 0) return kEnd;
  FBookmarkSlot = slot;
  return FBookmarks.GetItem(slot);
}

int32_t TTdbAccessor::StepIndex(bool forward) {
  std::vector<uint8_t> item = FCurrentIndexInfo;
  int16_t result = forward ? FRelation.FindNextIndexInfo(FCurrentIndexNo, item)
                           : FRelation.FindPrevIndexInfo(FCurrentIndexNo, item);
  // A result of -1 means the current key is no longer in the index.
  if (result == -1) {
    // The current key is gone (the record was deleted or changed): the keys around its
    // place are found from it.
    item = FCurrentIndexInfo;
    // FindSortInfo locates the key's place. Moving backward, a result of 0 steps once more to the
    // previous key and a result of 1 takes the last key; moving forward, the found key is used as
    // it is.
    result = FRelation.FindSortInfo(FCurrentIndexNo, item);
    if (!forward) {
      if (result == 0) {
        result = FRelation.FindPrevIndexInfo(FCurrentIndexNo, item);
      } else if (result == 1) {
        result = FRelation.FindLastIndexInfo(FCurrentIndexNo, item);
      }
    }
  }
  if (result < 0) return result;
  // A positive result or an out-of-range key ends the path.
  if (result > 0 || !KeyInRange(item)) return kEnd;
  FCurrentIndexInfo = item;
  // The record number is read from the key's reference.
  return IndexInfoReference(item);
}

int32_t TTdbAccessor::Start(bool fromFirst) {
  switch (FCurrentAccessType) {
    case TTdbAccessType::tatRecordNo:
      return fromFirst ? FRelation.GetFirstRecordNo() : FRelation.GetLastRecordNo();
    case TTdbAccessType::tatBookmarks: {
      const int32_t slot = fromFirst ? FBookmarks.FindFirst() : FBookmarks.FindLast();
      if (slot < 0) return kEnd;
      FBookmarkSlot = slot;
      return FBookmarks.GetItem(slot);
    }
    case TTdbAccessType::tatIndex: {
      std::vector<uint8_t> item(FCurrentIndexInfo.size(), 0);
      int16_t result;
      const bool bounded = fromFirst ? FHasLower : FHasUpper;
      if (bounded) {
        // Before every record of the lower key, or after every record of the upper one.
        item = fromFirst ? FRangeLowerBound : FRangeUpperBound;
        item.resize(FCurrentIndexInfo.size(), 0);
        // A reference of INT32_MIN makes the padded bound sort before every entry with that key,
        // and INT32_MAX after every one. For example, a lower bound "Smith" starts at the first
        // Smith.
        SetIndexInfoReference(item, fromFirst ? INT32_MIN : INT32_MAX);
        result = FRelation.FindSortInfo(FCurrentIndexNo, item);
        if (!fromFirst) {
          if (result == 0) {
            result = FRelation.FindPrevIndexInfo(FCurrentIndexNo, item);
          } else if (result == 1) {
            result = FRelation.FindLastIndexInfo(FCurrentIndexNo, item);
          }
        }
      } else {
        result = fromFirst ? FRelation.FindFirstIndexInfo(FCurrentIndexNo, item)
                           : FRelation.FindLastIndexInfo(FCurrentIndexNo, item);
      }
      if (result < 0) return result;
      if (result > 0 || !KeyInRange(item)) return kEnd;
      FCurrentIndexInfo = item;
      return IndexInfoReference(item);
    }
    case TTdbAccessType::tatNone:
      break;
  }
  return kEnd;
}

int32_t TTdbAccessor::Step(bool forward) {
  // A reversed path flips each move. For example, Next on a reversed index walks the keys
  // downward.
  const bool pathForward = forward != FReverse;
  // From before the first record or after the last, the first record reached is the
  // path's end in the direction of the move.
  if (FCurrentRecordNo == -1) return forward ? Start(pathForward) : kEnd;
  if (FCurrentRecordNo == 0) return forward ? kEnd : Start(pathForward);
  switch (FCurrentAccessType) {
    case TTdbAccessType::tatRecordNo: return StepPhysical(pathForward);
    case TTdbAccessType::tatBookmarks: return StepBookmarks(pathForward);
    case TTdbAccessType::tatIndex: return StepIndex(pathForward);
    case TTdbAccessType::tatNone: break;
  }
  return kEnd;
}

int16_t TTdbAccessor::Advance(bool forward) {
  for (;;) {
    const int32_t recordNo = Step(forward);
    if (recordNo < 0) {
      // Real errors are passed on unchanged; only the end of the path is handled here.
      if (recordNo != kEnd) return static_cast<int16_t>(recordNo);
      // In the append state the position is left unchanged at the end of the path.
      if (FCurrentEditState != TTdbEditState::esAppend) {
        // Past the end; before the first when moving backwards.
        FCurrentRecordNo = forward ? 0 : -1;
        FRecordDeleted = false;
        // Moving forward off the end keeps the ordinal; moving backward off the start resets it to
        // 0.
        FCurrentSequenceNo = forward ? FCurrentSequenceNo : 0;
        InvalidateRecBuf();
      }
      return static_cast<int16_t>(kEnd);
    }
    SetCurrent(recordNo);
    if (FilterAccepts()) {
      // Only a known, positive ordinal is counted along. A records the filter rejects makes the
      // loop go on from that record.
      if (FCurrentSequenceNo > 0) FCurrentSequenceNo += forward ? 1 : -1;
      return 0;
    }
  }
}

int16_t TTdbAccessor::ToBoT() {
  FCurrentRecordNo = -1;
  FCurrentSequenceNo = 0;
  FRecordDeleted = false;
  FBookmarkSlot = -1;
  InvalidateRecBuf();
  return 0;
}

int16_t TTdbAccessor::First() {
  ToBoT();
  const int16_t result = Advance(true);
  // Advance keeps a 0 ordinal, so First sets it to 1 itself.
  if (result == 0) FCurrentSequenceNo = 1;
  return result;
}

int16_t TTdbAccessor::Last() {
  // Starting from after the last record, Advance backward starts at the path's end.
  FCurrentRecordNo = 0;
  FRecordDeleted = false;
  FBookmarkSlot = -1;
  const int16_t result = Advance(false);
  if (result == 0) {
    const int32_t count = RecordCount();
    // An unavailable or empty count leaves the ordinal unknown.
    FCurrentSequenceNo = count > 0 ? count : -1;
  }
  return result;
}

int16_t TTdbAccessor::Next() { return Advance(true); }

int16_t TTdbAccessor::Prior() { return Advance(false); }

int16_t TTdbAccessor::MoveBy(int32_t delta) {
  for (; delta > 0; --delta) {
    // The first failed step stops the move, leaving the cursor where that step left it.
    if (const int16_t result = Next(); result < 0) return result;
  }
  for (; delta < 0; ++delta) {
    if (const int16_t result = Prior(); result < 0) return result;
  }
  return 0;
}

int16_t TTdbAccessor::GotoSequenceNo(int32_t sequenceNo) {
  if (sequenceNo < 1) return ToBoT();
  if (const int16_t result = First(); result < 0) return result;
  // For example, sequence number 3 is First followed by two Next calls.
  return MoveBy(sequenceNo - 1);
}

int16_t TTdbAccessor::GotoRecord(int32_t recordNo) {
  if (recordNo == -1) return ToBoT();
  if (recordNo == 0) {
    // Record number 0 is accepted only in the append state.
    if (FCurrentEditState != TTdbEditState::esAppend) return static_cast<int16_t>(kEnd);
    FCurrentRecordNo = 0;
    return 0;
  }
  // By this point -1 has been handled, so only numbers below -1 or above the count are refused.
  if (recordNo < -1 || recordNo > FRelation.RecordCount()) return static_cast<int16_t>(kEnd);
  if (FCurrentAccessType == TTdbAccessType::tatBookmarks) {
    // A bookmark path holds only its listed records.
    const int32_t slot = FBookmarks.Find(recordNo);
    if (slot < 0) return static_cast<int16_t>(kEnd);
    FBookmarkSlot = slot;
  }
  SetCurrent(recordNo);
  // The ordinal is unknown after a direct jump.
  FCurrentSequenceNo = -1;
  // On an index path the key is rebuilt from the record, so stepping continues from it.
  return FCurrentAccessType == TTdbAccessType::tatIndex ? MakeCurrentKey() : int16_t{0};
}

int16_t TTdbAccessor::MakeCurrentKey() {
  std::vector<uint8_t> record(static_cast<size_t>(FRelation.RecordSize()));
  if (const int16_t read = FRelation.ReadRecord(FCurrentRecordNo, record); read < 0) return read;
  // CalcIndexInfo fills FCurrentIndexInfo. A negative length is its error status.
  const int32_t length = FRelation.CalcIndexInfo(record, FCurrentIndexNo, FCurrentRecordNo, FCurrentIndexInfo);
  return length < 0 ? static_cast<int16_t>(length) : int16_t{0};
}

bool TTdbAccessor::IsValidRecord(int32_t recordNo) {
  // Record number 0 is valid on every path.
  if (recordNo == 0) return true;
  switch (FCurrentAccessType) {
    case TTdbAccessType::tatRecordNo:
      if (recordNo < 0 || recordNo > FRelation.RecordCount()) return false;
      break;
    case TTdbAccessType::tatBookmarks:
      if (FBookmarks.Find(recordNo) < 0) return false;
      break;
    case TTdbAccessType::tatIndex: {
      std::vector<uint8_t> record(static_cast<size_t>(FRelation.RecordSize()));
      std::vector<uint8_t> item(FCurrentIndexInfo.size());
      if (FRelation.ReadRecord(recordNo, record) < 0) return false;
      if (FRelation.CalcIndexInfo(record, FCurrentIndexNo, recordNo, item) < 0 || !KeyInRange(item)) return false;
      break;
    }
    case TTdbAccessType::tatNone:
      return false;
  }
  if (!FFilter) return true;
  // FilterAccepts evaluates only the loaded current record, so any other record passes the filter
  // check.
  if (recordNo != FCurrentRecordNo) return true;
  return FilterAccepts();
}

int32_t TTdbAccessor::RecordCount() {
  // A direct count is used only when there is no filter and no range.
  if (!FFilter && !HasRange()) {
    switch (FCurrentAccessType) {
      case TTdbAccessType::tatRecordNo: return FRelation.RecordCount();
      case TTdbAccessType::tatBookmarks: return FBookmarks.Count();
      case TTdbAccessType::tatIndex: return FRelation.IndexItemCount(FCurrentIndexNo);
      case TTdbAccessType::tatNone: return 0;
    }
  }
  // A relation too large to walk answers -1.
  if (FRelation.RecordCount() >= kTdbCountWalkLimit) return -1;
  // Counted by walking the path, from a saved position that is restored after.
  const int32_t savedRecordNo = FCurrentRecordNo;
  const int32_t savedSequenceNo = FCurrentSequenceNo;
  const int32_t savedSlot = FBookmarkSlot;
  const bool savedDeleted = FRecordDeleted;
  const std::vector<uint8_t> savedKey = FCurrentIndexInfo;
  int32_t count = 0;
  // The walk runs under a single read held by BeginRead(true). A failure to begin it sets a
  // non-critical error and returns it.
  if (FRelation.BeginRead(true) < 0) return FRelation.Services().SetLastError(kTdbNonCriticalCode);
  for (int16_t result = First(); result == 0; result = Next()) ++count;
  FRelation.EndRead();
  FCurrentRecordNo = savedRecordNo;
  FCurrentSequenceNo = savedSequenceNo;
  FBookmarkSlot = savedSlot;
  FRecordDeleted = savedDeleted;
  FCurrentIndexInfo = savedKey;
  // The walk loaded other records, so the buffer no longer matches the restored position.
  InvalidateRecBuf();
  return count;
}

}  // namespace lyravox
