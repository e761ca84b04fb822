// Writing through a live result: its rows are records of the primary relation.

#include <algorithm>
#include <cstring>

#include "sql/results/result_set.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

// Zeroes the result buffer, lets the primary relation prepare a record of its own (preset passed
// on), and carries over each result column taken from a primary column. The bytes are copied when
// SameField holds; otherwise the value is read and converted. Columns from other relations,
// computed columns and aggregates stay zeroed. Without a primary relation the whole buffer stays
// zeroed.
void TTdbResultSet::InitRecord(std::span<uint8_t> buffer, bool preset) {
  std::fill_n(buffer.begin(), std::min<size_t>(buffer.size(), RecordSize()), uint8_t{0});
  TTdbRelation* primary = GetPrimaryBaseRelation();
  if (primary == nullptr) return;
  std::vector<uint8_t> record(static_cast<size_t>(primary->RecordSize()));
  primary->InitRecord(record, preset);
  // Place 0 of the plan is the primary relation; only data columns with this relation index and a
  // real source column are carried over.
  const TTdbRltnIdx primaryRltnIdx = FQEP->GetRltnIdx(0);
  for (int16_t fieldNo = 1; fieldNo <= ColumnCount(); ++fieldNo) {
    const TTdbColumnOrigin& origin = FColumnOrigins[fieldNo - 1];
    if (origin.Kind != TCursorColumnKind::qckData || origin.RltnIdx != primaryRltnIdx || origin.FieldNo <= 0) continue;
    const TTdbColumnDef& column = GetColumnDef(fieldNo);
    const TTdbColumnDef& source = primary->GetColumnDef(origin.FieldNo);
    if (SameField(source, column)) {
      std::memcpy(buffer.data() + column.Position(), record.data() + source.Position(), static_cast<size_t>(column.Size()));
    } else {
      TTdbDataValue value;
      primary->GetValue(record, origin.FieldNo, value);
      PutValue(buffer, fieldNo, value, source.DataType());
    }
  }
}

// Starts from a copy of the primary accessor's current record, so primary columns the result does
// not show keep their values. The shown ones are overwritten from buffer, converted with the
// result column's type when the layouts differ. The record is set before any long value. A blob
// entry for a column outside 1..ColumnCount fails the whole write, while one for a column not
// taken from the primary relation is skipped.
int16_t TTdbResultSet::TakeIntoPrimary(std::span<const uint8_t> buffer, const TTdbBlobDataList& blobs) {
  TTdbAccessor& accessor = PrimaryAccessor();
  TTdbRelation& primary = accessor.Relation();
  const TTdbRltnIdx primaryRltnIdx = FQEP->GetRltnIdx(0);
  std::vector<uint8_t> record(accessor.RecordPtr().begin(), accessor.RecordPtr().end());
  std::vector<uint8_t> own(buffer.begin(), buffer.end());
  for (int16_t fieldNo = 1; fieldNo <= ColumnCount(); ++fieldNo) {
    const TTdbColumnOrigin& origin = FColumnOrigins[fieldNo - 1];
    if (origin.Kind != TCursorColumnKind::qckData || origin.RltnIdx != primaryRltnIdx || origin.FieldNo <= 0) continue;
    const TTdbColumnDef& column = GetColumnDef(fieldNo);
    const TTdbColumnDef& target = primary.GetColumnDef(origin.FieldNo);
    if (SameField(column, target)) {
      std::memcpy(record.data() + target.Position(), own.data() + column.Position(), static_cast<size_t>(column.Size()));
    } else {
      TTdbDataValue value;
      GetValue(own, fieldNo, value);
      primary.PutValue(record, origin.FieldNo, value, column.DataType());
    }
  }
  // A failed SetRecord returns before any memo or blob is written.
  if (const int16_t result = accessor.SetRecord(record); result < 0) return result;
  for (const TTdbBlobData& blob : blobs) {
    if (blob.FieldNo < 1 || blob.FieldNo > ColumnCount()) return Services().SetLastError(kTdbErrorInvalidParameter);
    const TTdbColumnOrigin& origin = FColumnOrigins[blob.FieldNo - 1];
    if (origin.Kind != TCursorColumnKind::qckData || origin.RltnIdx != primaryRltnIdx || origin.FieldNo <= 0) continue;
    int16_t result = 0;
    // The primary column's type picks the setter; a long value for a column of any other type
    // answers a type mismatch.
    switch (primary.GetDataType(origin.FieldNo)) {
      case TdbColumnTypes::Memo: result = accessor.SetMemo(origin.FieldNo, blob.AnsiData); break;
      case TdbColumnTypes::WideMemo: result = accessor.SetWideMemo(origin.FieldNo, blob.WideData); break;
      case TdbColumnTypes::Blob: result = accessor.SetBlob(origin.FieldNo, blob.AnsiData); break;
      default: result = Services().SetLastError(kTdbErrorTypeMismatch); break;
    }
    if (result < 0) return result;
  }
  return 0;
}

int16_t TTdbResultSet::GotoPrimaryRecord(int32_t recordNo) {
  // Liveness is checked first, so a result that is not live answers the permission error even for
  // a row that does not exist.
  if (!IsLive()) return Services().SetLastError(kTdbErrorPermissionDenied);
  const int32_t primaryRecordNo = PrimaryRecordNo(recordNo);
  if (primaryRecordNo < 0) return static_cast<int16_t>(primaryRecordNo);
  return PrimaryAccessor().GotoRecord(primaryRecordNo);
}

int32_t TTdbResultSet::AppendRecord(std::span<uint8_t> buffer, const TTdbBlobDataList& blobs) {
  // Append, fill, then Post; once Append has succeeded, any later failure cancels the pending
  // append. When rows are held, the new row carries only the primary record number (0 at every
  // other place) and goes to the end whatever the sort order. The answer is therefore its
  // position: a result of 5 rows answers 6.
  if (!IsLive()) return Services().SetLastError(kTdbErrorPermissionDenied);
  try {
    TTdbAccessor& accessor = PrimaryAccessor();
    if (int16_t result = accessor.Append(); result < 0) return result;
    if (int16_t result = TakeIntoPrimary(buffer, blobs); result < 0) {
      accessor.Cancel();
      return result;
    }
    if (int16_t result = accessor.Post(); result < 0) {
      accessor.Cancel();
      return result;
    }
    if (FUsingRowList) {
      std::vector<int32_t> row(static_cast<size_t>(FRowList.Width()), 0);
      row[0] = accessor.RecordNo();
      FRowList.Append(row);
      NotifyChanged();
    }
    return FRowList.Count();
  } catch (...) {
    return Fail(std::current_exception());
  }
}

int16_t TTdbResultSet::ReplaceRecord(std::span<uint8_t> buffer, std::span<const uint8_t>, const TTdbBlobDataList& blobs,
                                     int32_t recordNo) {
  try {
    if (const int16_t result = GotoPrimaryRecord(recordNo); result < 0) return result;
    TTdbAccessor& accessor = PrimaryAccessor();
    // The edit starts only after positioning; a failure in TakeIntoPrimary or Post cancels it, and
    // origBuffer is never consulted.
    if (int16_t result = accessor.Edit(); result < 0) return result;
    int16_t result = TakeIntoPrimary(buffer, blobs);
    if (result >= 0) result = accessor.Post();
    if (result < 0) accessor.Cancel();
    return result;
  } catch (...) {
    return Fail(std::current_exception());
  }
}

int16_t TTdbResultSet::DeleteRecord(std::span<const uint8_t>, int32_t recordNo) {
  try {
    if (const int16_t result = GotoPrimaryRecord(recordNo); result < 0) return result;
    TTdbAccessor& accessor = PrimaryAccessor();
    // Cleared just before the delete, so only the news of this delete can set it.
    FRowRemovedByNews = false;
    if (int16_t result = accessor.DeleteRecord(); result < 0) return result;
    // The primary relation's news took the row out unless it keeps its news back.
    if (!FRowRemovedByNews) RemoveRow(recordNo - 1);
    return 0;
  } catch (...) {
    return Fail(std::current_exception());
  }
}

int32_t TTdbResultSet::ClearDat(int32_t& deleted) {
  deleted = 0;
  if (!IsLive()) return Services().SetLastError(kTdbErrorPermissionDenied);
  int32_t firstFailure = 0;
  // Deletion news is not followed while deleting; the rows are dropped together at the end,
  // whether or not every delete succeeded.
  FFollowDeletions = false;
  try {
    TTdbAccessor& accessor = PrimaryAccessor();
    // Sorting by primary record number puts a record shown by several rows beside its repeats and
    // lets the loop delete from the highest number down. Primary numbers 7, 3, 7 sort to 3, 7, 7;
    // then 7 and 3 are deleted, and deleted is 2.
    FRowList.Sort([](std::span<const int32_t> x, std::span<const int32_t> y) { return x[0] < y[0]; });
    int32_t previous = 0;
    for (int32_t p = FRowList.Count() - 1; p >= 0; --p) {
      const int32_t recordNo = FRowList.RecordNo(p, 0);
      // A record shown twice is deleted once.
      if (recordNo <= 0 || recordNo == previous) continue;
      previous = recordNo;
      int16_t result = accessor.GotoRecord(recordNo);
      if (result >= 0) result = accessor.DeleteRecord();
      if (result >= 0) {
        ++deleted;
      } else if (firstFailure == 0) {
        firstFailure = result;
      }
    }
  } catch (...) {
    if (firstFailure == 0) firstFailure = Fail(std::current_exception());
  }
  // Restored, with the rows cleared and listeners told the result is empty, also after an
  // exception.
  FFollowDeletions = true;
  FRowList.Clear();
  NotifyEmptied();
  if (firstFailure < 0) {
    // The first failure is the one the session reports.
    return firstFailure;
  }
  return deleted;
}

}  // namespace lyravox
