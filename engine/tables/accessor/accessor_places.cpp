// Places of an accessor taken elsewhere: a clone standing where the accessor stands,
// another accessor's place taken over, the places Push saves for Pop, the place of a
// key, the first place two accessors share, and the bookmarks a condition keeps.

#include <algorithm>

#include "tables/accessor/accessor.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {
namespace {

// Returned directly as a negative code, without SetLastError.
constexpr int16_t kNotFound = -kTdbErrorRecordNotFound;

}  // namespace

// The clone gets this one's place, a copy of its filter and its bookmarks, but not its edit state.
std::unique_ptr<TTdbAccessor> TTdbAccessor::CreateClone() const {
  auto clone = std::make_unique<TTdbAccessor>(FRelation, FTag);
  clone->CopyPlaceOf(*this);
  return clone;
}

void TTdbAccessor::CopyPlaceOf(const TTdbAccessor& other) {
  TakePlaceOf(other);
  // Each accessor owns its filter, so a clone is made rather than shared.
  FFilter = other.FFilter ? other.FFilter->Clone() : nullptr;
  FBookmarks.CopyFrom(other.FBookmarks);
}

void TTdbAccessor::TakePlaceOf(const TTdbAccessor& other) {
  const bool sameRelation = &other.FRelation == &FRelation;
  FCurrentAccessType = other.FCurrentAccessType;
  FCurrentIndexNo = other.FCurrentIndexNo;
  FReverse = other.FReverse;
  FRangeLowerBound = other.FRangeLowerBound;
  FRangeUpperBound = other.FRangeUpperBound;
  FHasLower = other.FHasLower;
  FHasUpper = other.FHasUpper;
  FCurrentIndexInfo = other.FCurrentIndexInfo;
  // A bookmark slot means something only within the same relation.
  FBookmarkSlot = sameRelation ? other.FBookmarkSlot : -1;
  if (!sameRelation && FCurrentAccessType == TTdbAccessType::tatIndex) {
    // Index numbers are each relation's own: the index of the same definition serves.
    const TTdbSortDef* def = other.FRelation.GetIndexDef(other.FCurrentIndexNo);
    bool reverse = false;
    // The index with the same definition is looked up. Its key buffer gets that index's ItemSize
    // in zeros; MakeCurrentKey fills it later. With no such index, physical order is used and the
    // range is cleared.
    const int16_t indexNo = def != nullptr ? FRelation.FindIndex(*def, tifoExact, reverse) : int16_t{-1};
    const TTdbKeyForm* form = indexNo >= 0 ? FRelation.GetKeyForm(indexNo) : nullptr;
    if (form != nullptr) {
      FCurrentIndexNo = indexNo;
      FCurrentIndexInfo.assign(static_cast<size_t>(form->ItemSize()), 0);
    } else {
      FCurrentAccessType = TTdbAccessType::tatRecordNo;
      FCurrentIndexNo = kTdbNoIndex;
      ClearRange();
    }
  }
  // A new record being appended there is not there for this one: it stands where the
  // other stood before the append.
  const bool appending = other.FCurrentEditState == TTdbEditState::esAppend;
  SetCurrent(appending ? other.FSavedRecordNo : other.FCurrentRecordNo);
  FCurrentSequenceNo = appending ? -1 : other.FCurrentSequenceNo;
  FRecordDeleted = !appending && other.FRecordDeleted;
  // A record number past this relation's count, possible with another relation, sends the accessor
  // to the beginning.
  if (FCurrentRecordNo > FRelation.RecordCount()) {
    ToBoT();
  } else if ((appending || !sameRelation) && FCurrentAccessType == TTdbAccessType::tatIndex &&
             FCurrentRecordNo > 0 && !FRecordDeleted) {
    // The key is rebuilt when the other's key cannot serve: it is of another relation, or it
    // belongs to the new record.
    MakeCurrentKey();
  }
}

int16_t TTdbAccessor::TakeOver(TTdbAccessor& other, TTdbTakeOverMode mode) {
  // tomIgnore and taking over oneself change nothing.
  if (mode == TTdbTakeOverMode::tomIgnore || &other == this) return 0;
  if (!FRelation.HasSameLayout(other.FRelation)) {
    return Services().SetLastError(kTdbErrorTypeMismatch, {TdbFormatArg(other.FRelation.StdName())});
  }
  if (FCurrentEditState != TTdbEditState::esBrowse) Cancel();
  if (mode == TTdbTakeOverMode::tomCopy) {
    CopyPlaceOf(other);
    return 0;
  }
  // Without tomCopy the filter and bookmarks move here. The other is left in physical order at the
  // beginning with an empty list, since Clear before swap hands it an empty one.
  TakePlaceOf(other);
  FFilter = std::move(other.FFilter);
  FBookmarks.Clear();
  std::swap(FBookmarks, other.FBookmarks);
  // The other's edit is cancelled only after TakePlaceOf has read its saved place.
  if (other.FCurrentEditState != TTdbEditState::esBrowse) other.Cancel();
  other.SetAccess(kTdbAccessPhysical, false);
  other.ToBoT();
  return 0;
}

// Place records neither edit state, filter, bookmarks nor bookmark slot.
TTdbAccessor::TSavedPlace TTdbAccessor::Place() const {
  return {FCurrentAccessType, FCurrentIndexNo,  FReverse,          FRangeLowerBound,   FRangeUpperBound,
          FHasLower,          FHasUpper,        FCurrentRecordNo,  FCurrentSequenceNo, FRecordDeleted,
          FCurrentIndexInfo};
}

void TTdbAccessor::Push() { FSavedPlaces.push_back(Place()); }

// Places come back last in, first out.
int16_t TTdbAccessor::Pop() {
  if (FSavedPlaces.empty()) return Services().SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"Pop")});
  TSavedPlace place = std::move(FSavedPlaces.back());
  FSavedPlaces.pop_back();
  // An index dropped since leaves the physical order, as it does for the current path.
  if (place.AccessType == TTdbAccessType::tatIndex && FRelation.GetKeyForm(place.IndexNo) == nullptr) {
    place.AccessType = TTdbAccessType::tatRecordNo;
    place.IndexNo = kTdbNoIndex;
    place.HasLower = place.HasUpper = false;
    place.RangeLowerBound.clear();
    place.RangeUpperBound.clear();
    place.SequenceNo = -1;
  }
  FCurrentAccessType = place.AccessType;
  FCurrentIndexNo = place.IndexNo;
  FReverse = place.Reverse;
  FRangeLowerBound = std::move(place.RangeLowerBound);
  FRangeUpperBound = std::move(place.RangeUpperBound);
  FHasLower = place.HasLower;
  FHasUpper = place.HasUpper;
  SetCurrent(place.RecordNo);
  FRecordDeleted = place.Deleted;
  FCurrentSequenceNo = place.SequenceNo;
  FCurrentIndexInfo = std::move(place.IndexInfo);
  // The saved place holds no bookmark slot, so none is kept.
  FBookmarkSlot = -1;
  // The record may have changed since: its key is made again, as GotoRecord does.
  if (FCurrentAccessType == TTdbAccessType::tatIndex && FCurrentRecordNo > 0 && !FRecordDeleted) {
    return MakeCurrentKey();
  }
  return 0;
}

// SeekIndexInfo finds the first entry at or after indexInfo on its first levels items, returning
// positive when none is found. From there, every failure restores the place through Pop. Success
// drops the saved place and keeps the new one.
int16_t TTdbAccessor::LocateRecord2(int16_t indexNo, std::span<const uint8_t> indexInfo, int32_t itemCount,
                                    bool exact) {
  const TTdbKeyForm* form = FRelation.GetKeyForm(indexNo);
  if (form == nullptr) {
    return Services().SetLastError(kTdbErrorIndexCorrupt, {TdbFormatArg(FRelation.GetIndexName(indexNo))});
  }
  const size_t levels = static_cast<size_t>(std::max(itemCount, 0));
  std::vector<uint8_t> candidate;
  const int16_t sought = FRelation.SeekIndexInfo(indexNo, indexInfo, levels, candidate);
  if (sought < 0) return sought;
  if (sought > 0) return kNotFound;

  Push();
  const auto notFound = [this] {
    Pop();
    return kNotFound;
  };
  if (FCurrentAccessType != TTdbAccessType::tatIndex || FCurrentIndexNo != indexNo) {
    if (const int16_t switched = SetAccess(indexNo, false); switched < 0) {
      Pop();
      return switched;
    }
  }
  // Forward from there to the first record the range and the filter let through.
  for (;;) {
    // Entries are sorted, so the first one whose prefix differs ends an exact search. With 1
    // level, only entries sharing the first item qualify.
    if (exact && form->CompareKeys(candidate, indexInfo, levels) != 0) return notFound();
    // Past the range top ends the search. Below the range bottom, the search moves on.
    if (FHasUpper && form->CompareKeys(candidate, FRangeUpperBound) > 0) return notFound();
    if (!FHasLower || form->CompareKeys(candidate, FRangeLowerBound) >= 0) {
      // The place is set before FilterAccepts, which judges the current record.
      SetCurrent(IndexInfoReference(candidate));
      FCurrentIndexInfo = candidate;
      FCurrentSequenceNo = -1;
      FBookmarkSlot = -1;
      if (FilterAccepts()) break;
    }
    const int16_t result = FRelation.FindNextIndexInfo(indexNo, candidate);
    if (result < 0) {
      Pop();
      return result;
    }
    if (result > 0) return notFound();
  }
  FSavedPlaces.pop_back();
  return 0;
}

int16_t TTdbAccessor::LocateRecord(int16_t indexNo, std::u16string_view values, char16_t separator) {
  std::vector<uint8_t> key;
  // Returns the number of key items the text gave, or a negative code.
  const int32_t levels = FRelation.CalcIndexInfoFromText(indexNo, values, separator, key);
  if (levels < 0) return static_cast<int16_t>(levels);
  return LocateRecord2(indexNo, key, levels, true);
}

// Walks this accessor from First, or from the current record, to the first record the other
// accepts. The other is moved to each record tried. On failure this accessor's place is restored.
int16_t TTdbAccessor::FindFirstCommonRecord(TTdbAccessor& other, bool fromCurrent) {
  Push();
  const bool onRecord = FCurrentRecordNo > 0 && !FRecordDeleted;
  int16_t result = fromCurrent && onRecord ? int16_t{0} : First();
  // A current record this accessor does not accept is skipped.
  if (fromCurrent && onRecord && !IsValidRecord(FCurrentRecordNo)) result = Next();
  for (; result == 0; result = Next()) {
    const int32_t recordNo = FCurrentRecordNo;
    if (other.GotoRecord(recordNo) == 0 && other.IsValidRecord(recordNo)) {
      FSavedPlaces.pop_back();
      return 0;
    }
  }
  Pop();
  return result;
}

// Keeps only the bookmarks whose record meets the condition. The condition is evaluated after each
// record is made current and read, so it reads this accessor's record.
int16_t TTdbAccessor::IntersectBookmarks(TTdbCondition& condition) {
  Push();
  std::vector<int32_t> refused;
  for (int32_t slot = FBookmarks.FindFirst(); slot >= 0; slot = FBookmarks.FindNext(slot)) {
    const int32_t recordNo = FBookmarks.GetItem(slot);
    // A bookmark past the record count is removed.
    if (recordNo > FRelation.RecordCount()) {
      refused.push_back(recordNo);
      continue;
    }
    SetCurrent(recordNo);
    if (const int16_t read = UpdateRecBuf(); read < 0) {
      Pop();
      return read;
    }
    if (!condition.Evaluate()) refused.push_back(recordNo);
  }
  // Removal waits for the loop to end, so the walk over slots is not disturbed.
  for (const int32_t recordNo : refused) FBookmarks.Delete(recordNo);
  Pop();
  BookmarksChanged();
  return 0;
}

}  // namespace lyravox
