// Places of an accessor taken elsewhere: a clone standing where the accessor stands, and
// the places Push saves for Pop.

#include "tables/accessor/accessor.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

std::unique_ptr<TTdbAccessor> TTdbAccessor::CreateClone() const {
  auto clone = std::make_unique<TTdbAccessor>(FRelation, FTag);
  clone->FCurrentAccessType = FCurrentAccessType;
  clone->FCurrentIndexNo = FCurrentIndexNo;
  clone->FReverse = FReverse;
  if (FFilter) clone->FFilter = FFilter->Clone();
  clone->FBookmarks.CopyFrom(FBookmarks);
  clone->FBookmarkSlot = FBookmarkSlot;
  clone->FRangeLowerBound = FRangeLowerBound;
  clone->FRangeUpperBound = FRangeUpperBound;
  clone->FHasLower = FHasLower;
  clone->FHasUpper = FHasUpper;
  // A new record being appended here is not there for the clone: it stands where this
  // one stood before the append.
  const bool appending = FCurrentEditState == TTdbEditState::esAppend;
  clone->FCurrentRecordNo = appending ? FSavedRecordNo : FCurrentRecordNo;
  clone->FCurrentSequenceNo = appending ? -1 : FCurrentSequenceNo;
  clone->FRecordDeleted = !appending && FRecordDeleted;
  clone->FCurrentIndexInfo = FCurrentIndexInfo;
  if (appending && clone->FCurrentAccessType == TTdbAccessType::tatIndex && clone->FCurrentRecordNo > 0) {
    clone->MakeCurrentKey();
  }
  return clone;
}

TTdbAccessor::TSavedPlace TTdbAccessor::Place() const {
  return {FCurrentAccessType, FCurrentIndexNo,  FReverse,          FRangeLowerBound,   FRangeUpperBound,
          FHasLower,          FHasUpper,        FCurrentRecordNo,  FCurrentSequenceNo, FRecordDeleted,
          FCurrentIndexInfo};
}

void TTdbAccessor::Push() { FSavedPlaces.push_back(Place()); }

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
  FBookmarkSlot = -1;
  // The record may have changed since: its key is made again, as GotoRecord does.
  if (FCurrentAccessType == TTdbAccessType::tatIndex && FCurrentRecordNo > 0 && !FRecordDeleted) {
    return MakeCurrentKey();
  }
  return 0;
}

}  // namespace lyravox
