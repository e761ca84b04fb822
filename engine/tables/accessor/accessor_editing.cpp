// Editing through an accessor: a new record or a copy of the current one in the edit
// buffer, new memo and blob values pending beside it, and Post or Cancel.

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/os/tick_count.h"
#include "platform/text/ansi_code_page.h"
#include "tables/accessor/accessor.h"
#include "tables/accessor/wide_bytes.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

constexpr auto kEditRetryPause = std::chrono::milliseconds(100);

}  // namespace

// Returns 0 in esEdit or esAppend. In browse it records kTdbErrorNotEditing through SetLastError
// and returns that result, which every setter below passes straight back to its caller.
int16_t TTdbAccessor::RequireEditing() {
  if (FCurrentEditState == TTdbEditState::esBrowse) return Services().SetLastError(kTdbErrorNotEditing);
  return 0;
}

// Starts from a blank record with no pending values. StartAppend does the rights check and cancels
// any edit in progress.
int16_t TTdbAccessor::Append() { return StartAppend(nullptr, {}); }

// The rights check comes before Cancel, so a refused call leaves an open edit as it was. The
// record checks come after Cancel, on the place Cancel returns to.
int16_t TTdbAccessor::AppendDuplicate() {
  if ((FRelation.Rights() & tarAppend) == 0) return Services().SetLastError(kTdbErrorPermissionDenied);
  if (FCurrentEditState != TTdbEditState::esBrowse) Cancel();
  if (FCurrentRecordNo <= 0 || FRecordDeleted) return Services().SetLastError(kTdbErrorRecordNotFound);
  // A negative read result is passed back with the edit state already browse and nothing new
  // started.
  if (const int16_t read = UpdateRecBuf(); read < 0) return read;
  // The long values are read now and go in as new values; the copy's references are
  // cleared so that it never shares, nor later reads, the original's chains.
  std::vector<uint8_t> copy = FCurrentRecBuf;
  TTdbBlobDataList values;
  // Returned in browse state when some long value of the current record cannot be read.
  if (!ReadLongValues(values)) return Services().SetLastError(kTdbNonCriticalCode);
  // Column numbers run from 1 to ColumnCount here and in every column loop in these files.
  for (int16_t fieldNo = 1; fieldNo <= FRelation.ColumnCount(); ++fieldNo) {
    if (IsLongColumnType(FRelation.GetDataType(fieldNo))) FRelation.SetBlockIdx(copy, fieldNo, 0);
  }
  return StartAppend(&copy, std::move(values));
}

// Collects the memo and blob values of the record RecordPtr shows. Wide memos go into the wide
// half via FromWideBytes; every other value goes into the byte half. Returns false on the first
// value LongValue cannot give, leaving values partly filled.
bool TTdbAccessor::ReadLongValues(TTdbBlobDataList& values) {
  const std::span<const uint8_t> record = RecordPtr();
  for (int16_t fieldNo = 1; fieldNo <= FRelation.ColumnCount(); ++fieldNo) {
    const TdbColumnType code = FRelation.GetDataType(fieldNo);
    if (!IsLongColumnType(code)) continue;
    // A zero reference means nothing is stored. Such a column still counts when this is the edited
    // record and it has a pending value, for example a memo set on a new record whose reference is
    // still 0.
    if (FRelation.GetBlockIdx(record, fieldNo) == 0 && !(OnEditedRecord() && HasPendingBlob(fieldNo))) continue;
    const std::string* value = LongValue(fieldNo);
    if (!value) return false;
    if (code == WideMemo) {
      values.push_back({fieldNo, {}, FromWideBytes(*value)});
    } else {
      values.push_back({fieldNo, *value, {}});
    }
  }
  return true;
}

// With no copy the buffer comes from InitRecord; otherwise the copy is the buffer. FSavedRecordNo
// keeps the place left, for Cancel and for TakePlaceOf.
int16_t TTdbAccessor::StartAppend(const std::vector<uint8_t>* copy, TTdbBlobDataList values) {
  if ((FRelation.Rights() & tarAppend) == 0) return Services().SetLastError(kTdbErrorPermissionDenied);
  if (FCurrentEditState != TTdbEditState::esBrowse) Cancel();
  FSavedRecordNo = FCurrentRecordNo;
  if (copy) {
    FWorkRecBuf = *copy;
  } else {
    FRelation.InitRecord(FWorkRecBuf, false);
  }
  FPendingBlobs = std::move(values);
  // A copy gets an id of its own too.
  FWorkRecordId = FRelation.HasRecordId() ? FRelation.SetAutoNum(FWorkRecBuf) : 0;
  // A negative id is an error code. The state is still browse and the pending values are dropped,
  // so no append is left half started.
  if (FWorkRecordId < 0) {
    FPendingBlobs.clear();
    return static_cast<int16_t>(FWorkRecordId);
  }
  FCurrentEditState = TTdbEditState::esAppend;
  // Record number 0 stands for the new record while appending. InvalidateRecBuf keeps the record
  // stood on before from showing through the cache.
  FWorkRecordNo = 0;
  FCurrentRecordNo = 0;
  FCurrentSequenceNo = -2;
  FRecordDeleted = false;
  InvalidateRecBuf();
  return 0;
}

int16_t TTdbAccessor::Edit() {
  if ((FRelation.Rights() & tarEdit) == 0) {
    return Services().SetLastError(kTdbErrorNoEditRight, {TdbFormatArg(FRelation.StdName())});
  }
  if (FCurrentEditState != TTdbEditState::esBrowse) Cancel();
  // Checked after Cancel, so an open append is judged by the place it returned to.
  if (FCurrentRecordNo <= 0 || FRecordDeleted) return Services().SetLastError(kTdbErrorRecordNotFound);
  // Another session may be editing the record: ask again every 100 ms until the
  // session's time-out.
  const uint32_t started = TdwTickCount();
  int16_t locked;
  // CheckEdit returns a negative code while the record is held elsewhere. Once LockingTimeout has
  // passed, that last code is returned; the pause caps retries at about one per 100 ms.
  while ((locked = FRelation.CheckEdit(FCurrentRecordNo, this)) < 0) {
    if (TdwTickCount() - started >= FRelation.LockingTimeout()) return locked;
    std::this_thread::sleep_for(kEditRetryPause);
  }
  // The record is read again after the lock is taken, not taken from a cache filled before another
  // session may have changed it.
  InvalidateRecBuf();
  if (const int16_t read = UpdateRecBuf(); read < 0) {
    // The lock CheckEdit took is given back, and the state stays browse.
    FRelation.EndEdit(FCurrentRecordNo);
    return read;
  }
  FWorkRecBuf = FCurrentRecBuf;
  FPendingBlobs.clear();
  // FWorkRecordNo ties the lock and the buffer to this record; Post, WriteTo and Cancel release
  // the lock through it.
  FWorkRecordNo = FCurrentRecordNo;
  FCurrentEditState = TTdbEditState::esEdit;
  return 0;
}

int16_t TTdbAccessor::Post() {
  if (FCurrentEditState == TTdbEditState::esEdit) {
    // The accessor must still stand on the record it locked, and that record must still exist.
    // Otherwise the edit stays open with its lock held, so the caller can still Cancel.
    if (FCurrentRecordNo != FWorkRecordNo || FWorkRecordNo > FRelation.RecordCount()) {
      return Services().SetLastError(kTdbErrorRecordNotFound);
    }
    // A failed replace leaves the edit and its lock open.
    if (const int16_t result = Replace(FWorkRecordNo, FWorkRecBuf, FPendingBlobs); result < 0) return result;
    FRelation.EndEdit(FWorkRecordNo);
  } else if (FCurrentEditState == TTdbEditState::esAppend) {
    // Returns the new record number or a negative code; on error the append stays open.
    const int32_t recordNo = FRelation.AppendRecord(FWorkRecBuf, FPendingBlobs);
    if (recordNo < 0) return static_cast<int16_t>(recordNo);
    if (FRelation.HasRecordId()) {
      // A record stored with an id other than the one handed out gives that one back and
      // raises the next id above its own.
      const std::optional<int32_t> stored = FRelation.GetInt32(FWorkRecBuf, FRelation.RecordIdFieldNo());
      // An empty optional (a NULL id) also differs. FWorkRecordId 0 means no id was handed out, so
      // nothing is given back.
      if (stored != FWorkRecordId) {
        if (FWorkRecordId > 0) FRelation.CancelAutoNum(FWorkRecordId);
        // The record is stored whatever this answers: a failure stays recorded in the
        // session, and the post is not undone by it (another would store it twice).
        FRelation.AdjustRecordId(FWorkRecBuf);
      }
    }
    // The accessor stands on the stored record. In index order its key is rebuilt so that moving
    // on continues from there.
    SetCurrent(recordNo);
    FCurrentSequenceNo = -1;
    if (FCurrentAccessType == TTdbAccessType::tatIndex) MakeCurrentKey();
  } else {
    // In browse there is nothing to post.
    return RequireEditing();
  }
  EndEditing();
  return 0;
}

// Reads the stored image into a buffer of the edit buffer's size, so ReplaceRecord gets the old
// record beside the new one.
int16_t TTdbAccessor::Replace(int32_t recordNo, std::span<uint8_t> record, const TTdbBlobDataList& values) {
  std::vector<uint8_t> stored(record.size());
  if (const int16_t read = FRelation.ReadRecord(recordNo, stored); read < 0) return read;
  return FRelation.ReplaceRecord(record, stored, values, recordNo);
}

// Stores the edit buffer as record recordNo rather than where it came from. It ends the edit and
// leaves the accessor on recordNo.
int16_t TTdbAccessor::WriteTo(int32_t recordNo) {
  if (const int16_t editing = RequireEditing(); editing < 0) return editing;
  if (recordNo < 1 || recordNo > FRelation.RecordCount()) return Services().SetLastError(kTdbErrorRecordNotFound);
  // Writing to the record being edited is a plain post.
  if (FCurrentEditState == TTdbEditState::esEdit && recordNo == FWorkRecordNo) {
    if (const int16_t result = Replace(recordNo, FWorkRecBuf, FPendingBlobs); result < 0) return result;
    FRelation.EndEdit(recordNo);
  } else {
    // The values the record being edited shows, stored again as recordNo's own.
    if (!OnEditedRecord()) SetCurrent(FCurrentEditState == TTdbEditState::esAppend ? 0 : FWorkRecordNo);
    TTdbBlobDataList values;
    if (!ReadLongValues(values)) return Services().SetLastError(kTdbNonCriticalCode);
    std::vector<uint8_t> stored(FWorkRecBuf.size());
    if (const int16_t read = FRelation.ReadRecord(recordNo, stored); read < 0) return read;
    std::vector<uint8_t> record = FWorkRecBuf;
    // The target keeps its own references. Each target chain without a value gets an empty one, so
    // its old content does not survive.
    KeepReferencesOf(stored, record, &values);
    if (FRelation.HasRecordId()) {
      const int16_t idField = FRelation.RecordIdFieldNo();
      // The target keeps its own id.
      FRelation.SetInt32(record, idField, FRelation.GetInt32(stored, idField));
    }
    // The target is locked only for the replace, with no waiting as in Edit. If it is refused, the
    // edit stays open.
    if (const int16_t locked = FRelation.CheckEdit(recordNo, this); locked < 0) return locked;
    const int16_t result = FRelation.ReplaceRecord(record, stored, values, recordNo);
    FRelation.EndEdit(recordNo);
    if (result < 0) return result;
    // Only after success: the edited record's lock is released, or the unused id of a new record
    // goes back.
    if (FCurrentEditState == TTdbEditState::esEdit) {
      FRelation.EndEdit(FWorkRecordNo);
    } else if (FWorkRecordId > 0) {
      FRelation.CancelAutoNum(FWorkRecordId);
    }
  }
  EndEditing();
  SetCurrent(recordNo);
  FCurrentSequenceNo = -1;
  // The record is already written when MakeCurrentKey runs; its result is only about the key.
  return FCurrentAccessType == TTdbAccessType::tatIndex ? MakeCurrentKey() : int16_t{0};
}

// Releases no lock and gives back no id; callers do that first.
void TTdbAccessor::EndEditing() {
  FCurrentEditState = TTdbEditState::esBrowse;
  FWorkRecordNo = -1;
  FWorkRecordId = 0;
  FPendingBlobs.clear();
  InvalidateRecBuf();
}

// Can be called in any state and always returns 0. In browse it only resets the edit fields.
int16_t TTdbAccessor::Cancel() {
  if (FCurrentEditState == TTdbEditState::esEdit) {
    FRelation.EndEdit(FWorkRecordNo);
  } else if (FCurrentEditState == TTdbEditState::esAppend) {
    if (FWorkRecordId > 0) FRelation.CancelAutoNum(FWorkRecordId);
    FCurrentEditState = TTdbEditState::esBrowse;
    // A saved number of 0 or less is not a record, so it is set without GotoRecord.
    if (FSavedRecordNo > 0) {
      GotoRecord(FSavedRecordNo);
    } else {
      SetCurrent(FSavedRecordNo);
    }
  }
  EndEditing();
  return 0;
}

int16_t TTdbAccessor::DeleteRecord() {
  if ((FRelation.Rights() & tarDelete) == 0) return Services().SetLastError(kTdbErrorPermissionDenied);
  if (FCurrentEditState != TTdbEditState::esBrowse) Cancel();
  if (FCurrentRecordNo <= 0 || FRecordDeleted) return Services().SetLastError(kTdbErrorRecordNotFound);
  if (const int16_t read = UpdateRecBuf(); read < 0) return read;
  FWorkRecBuf = FCurrentRecBuf;
  const int32_t recordNo = FCurrentRecordNo;
  // On failure the accessor goes back to the record so its buffer and place are read again. On
  // success it stays on the deleted record.
  if (const int16_t result = FRelation.DeleteRecord(FWorkRecBuf, recordNo); result < 0) {
    GotoRecord(recordNo);
    return result;
  }
  // The relation told every accessor; this one is on the deleted record until it moves.
  return 0;
}

// --- values of the edit buffer ---------------------------------------------------------

int16_t TTdbAccessor::InitSetBlob(int16_t fieldNo, int32_t size) {
  // InitSetBlob, SetBlobChunk and DoneSetBlob write one value in chunks into a zero-filled buffer
  // of the given size. Only one transfer exists at a time, so calling InitSetBlob again discards
  // the earlier transfer.
  if (const int16_t editing = RequireEditing(); editing < 0) return editing;
  if (fieldNo < 1 || fieldNo > FRelation.ColumnCount()) {
    return Services().SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"FieldNo")});
  }
  const TdbColumnType code = FRelation.GetDataType(fieldNo);
  if (code != Memo && code != WideMemo && code != Blob) return Services().SetLastError(kTdbErrorBlobExpected);
  // Wide memo bytes come two per character: 6 bytes are 3 characters, and 5 are refused.
  if (size < 0 || (code == WideMemo && size % 2 != 0)) {
    return Services().SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"Size")});
  }
  FBlobTransferFieldNo = fieldNo;
  FBlobTransferWriting = true;
  FBlobTransferValue.assign(static_cast<size_t>(size), '\0');
  return 0;
}

int16_t TTdbAccessor::SetBlobChunk(int32_t start, std::span<const uint8_t> data) {
  if (!FBlobTransferWriting) return Services().SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"SetBlobChunk")});
  // The check start + size ≤ length is written as a subtraction so it cannot overflow. With 10
  // bytes, start 8 takes 2 bytes but not 3; start 10 with no data passes.
  if (start < 0 || static_cast<size_t>(start) > FBlobTransferValue.size() ||
      data.size() > FBlobTransferValue.size() - static_cast<size_t>(start)) {
    return Services().SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"Start")});
  }
  std::copy(data.begin(), data.end(), FBlobTransferValue.begin() + start);
  return 0;
}

int16_t TTdbAccessor::DoneSetBlob() {
  if (!FBlobTransferWriting) return Services().SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"DoneSetBlob")});
  const int16_t fieldNo = FBlobTransferFieldNo;
  // The transfer is reset before the editing check, so one whose edit ended in between is dropped
  // rather than left open.
  std::string value = std::move(FBlobTransferValue);
  FBlobTransferValue.clear();
  FBlobTransferWriting = false;
  FBlobTransferFieldNo = 0;
  if (const int16_t editing = RequireEditing(); editing < 0) return editing;
  // Assumes FBlobTransferFieldNo was set by InitSetBlob.
  if (FRelation.GetDataType(fieldNo) == WideMemo) {
    SetPending(fieldNo, {}, FromWideBytes(value));
  } else {
    SetPending(fieldNo, std::move(value), {});
  }
  return 0;
}

bool TTdbAccessor::HasPendingBlob(int16_t fieldNo) const {
  return std::any_of(FPendingBlobs.begin(), FPendingBlobs.end(),
                     [fieldNo](const TTdbBlobData& blob) { return blob.FieldNo == fieldNo; });
}

// Keeps at most one pending value per field, the latest one. The field's cache entry is reset so
// the next read shows it; at() throws for a field past the cache.
void TTdbAccessor::SetPending(int16_t fieldNo, std::string ansi, std::u16string wide) {
  std::erase_if(FPendingBlobs, [fieldNo](const TTdbBlobData& blob) { return blob.FieldNo == fieldNo; });
  FPendingBlobs.push_back({fieldNo, std::move(ansi), std::move(wide)});
  FValueCache.at(static_cast<size_t>(fieldNo)).reset();
}

// Copies the reference of each long column from owner into record. When values is given, each
// nonzero reference without a value gets an empty one, so that chain is emptied when stored.
void TTdbAccessor::KeepReferencesOf(std::span<const uint8_t> owner, std::span<uint8_t> record,
                                    TTdbBlobDataList* values) const {
  // A reference in a record is its owner's; a new value comes only as a pending value,
  // so a copied reference never shares another record's chain.
  for (int16_t fieldNo = 1; fieldNo <= FRelation.ColumnCount(); ++fieldNo) {
    if (!IsLongColumnType(FRelation.GetDataType(fieldNo))) continue;
    const int32_t reference = FRelation.GetBlockIdx(owner, fieldNo);
    FRelation.SetBlockIdx(record, fieldNo, reference);
    if (values == nullptr || reference == 0) continue;
    const bool given = std::any_of(values->begin(), values->end(),
                                   [fieldNo](const TTdbBlobData& value) { return value.FieldNo == fieldNo; });
    if (!given) values->push_back({fieldNo, {}, {}});
  }
}

// Only the first FWorkRecBuf.size() bytes of the caller's buffer are taken. References in them are
// ignored: the buffer's own stay, and pending values are untouched.
int16_t TTdbAccessor::SetRecord(std::span<const uint8_t> buffer) {
  if (const int16_t editing = RequireEditing(); editing < 0) return editing;
  if (buffer.size() < FWorkRecBuf.size()) {
    return Services().SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"RecBuffer")});
  }
  std::vector<uint8_t> record(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(FWorkRecBuf.size()));
  KeepReferencesOf(FWorkRecBuf, record, nullptr);
  FWorkRecBuf = std::move(record);
  return 0;
}

int16_t TTdbAccessor::InitRecord(bool preset) {
  if (const int16_t editing = RequireEditing(); editing < 0) return editing;
  std::vector<uint8_t> record(FWorkRecBuf.size());
  FRelation.InitRecord(record, false);
  if (FRelation.HasRecordId()) {
    const int16_t idField = FRelation.RecordIdFieldNo();
    // Appending without preset leaves the id as InitRecord sets it. FWorkRecordId still holds the
    // id handed out, which Post gives back if the stored id differs.
    if (FCurrentEditState == TTdbEditState::esEdit) {
      // A stored record keeps its id: records elsewhere may name it.
      FRelation.SetInt32(record, idField, FRelation.GetInt32(FWorkRecBuf, idField));
    } else if (preset) {
      // A new id is taken before the old one goes back; if this fails, the buffer and ids are
      // unchanged.
      const int32_t recordId = FRelation.SetAutoNum(record);
      if (recordId < 0) return static_cast<int16_t>(recordId);
      // The id handed out before goes back unless a later one was taken since.
      if (FWorkRecordId > 0) FRelation.CancelAutoNum(FWorkRecordId);
      FWorkRecordId = recordId;
    }
  }
  // Memo and blob values become empty: the references stay the edited record's, and an
  // empty pending value replaces what they hold.
  FPendingBlobs.clear();
  for (int16_t fieldNo = 1; fieldNo <= FRelation.ColumnCount(); ++fieldNo) {
    if (!IsLongColumnType(FRelation.GetDataType(fieldNo))) continue;
    const int32_t reference = FRelation.GetBlockIdx(FWorkRecBuf, fieldNo);
    FRelation.SetBlockIdx(record, fieldNo, reference);
    FValueCache.at(static_cast<size_t>(fieldNo)).reset();
    // A zero reference gets no pending value: there is nothing stored to empty.
    if (reference != 0) SetPending(fieldNo, {}, {});
  }
  FWorkRecBuf = std::move(record);
  return 0;
}

// PutValue reports failure by throwing ETdbEngine, turned here into an error code; other
// exceptions pass through.
int16_t TTdbAccessor::SetValue(int16_t fieldNo, const TTdbDataValue& value, const TTdbDataType& dataType) {
  if (const int16_t editing = RequireEditing(); editing < 0) return editing;
  try {
    FRelation.PutValue(FWorkRecBuf, fieldNo, value, dataType);
    return 0;
  } catch (const ETdbEngine& error) {
    return Services().SetLastError(error);
  }
}

// A null pointer means NULL. For memos, NULL and empty text both become an empty pending value.
// Text for a blob goes on to SetAsStringW, which decides.
int16_t TTdbAccessor::SetAsString(int16_t fieldNo, const std::u16string* text) {
  if (const int16_t editing = RequireEditing(); editing < 0) return editing;
  const TdbColumnType code = FRelation.GetDataType(fieldNo);
  // Utf16ToAnsi converts through the ANSI code page.
  if (code == Memo) return SetMemo(fieldNo, text ? Utf16ToAnsi(*text) : std::string());
  if (code == WideMemo) return SetWideMemo(fieldNo, text ? *text : std::u16string());
  // A blob has no text form, but NULL goes into every column.
  if (code == Blob && text == nullptr) return SetBlob(fieldNo, {});
  return FRelation.SetAsStringW(FWorkRecBuf, fieldNo, text);
}

int16_t TTdbAccessor::SetAsString(int16_t fieldNo, const std::string* text) {
  if (const int16_t editing = RequireEditing(); editing < 0) return editing;
  const TdbColumnType code = FRelation.GetDataType(fieldNo);
  if (code == Memo) return SetMemo(fieldNo, text ? *text : std::string());
  if (code == WideMemo) return SetWideMemo(fieldNo, text ? AnsiToUtf16(*text) : std::u16string());
  if (code == Blob && text == nullptr) return SetBlob(fieldNo, {});
  return FRelation.SetAsStringA(FWorkRecBuf, fieldNo, text);
}

int16_t TTdbAccessor::WriteInt32(int16_t fieldNo, std::optional<int32_t> value) {
  if (const int16_t editing = RequireEditing(); editing < 0) return editing;
  try {
    FRelation.SetInt32(FWorkRecBuf, fieldNo, value);
    return 0;
  } catch (const ETdbEngine& error) {
    return Services().SetLastError(error);
  }
}

// Goes through WriteInt32, so an edit must be open. On append, Post then handles the id handed out
// before.
int16_t TTdbAccessor::SetRecordId(int32_t recordId) {
  if (!FRelation.HasRecordId()) return Services().SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"RecordId")});
  return WriteInt32(FRelation.RecordIdFieldNo(), recordId);
}

int16_t TTdbAccessor::SetMemo(int16_t fieldNo, std::string memo) {
  if (const int16_t editing = RequireEditing(); editing < 0) return editing;
  if (FRelation.GetDataType(fieldNo) != Memo) return Services().SetLastError(kTdbErrorMemoExpected);
  // The value stays pending until Post or WriteTo; the buffer's reference is not touched.
  SetPending(fieldNo, std::move(memo), {});
  return 0;
}

int16_t TTdbAccessor::SetWideMemo(int16_t fieldNo, std::u16string memo) {
  if (const int16_t editing = RequireEditing(); editing < 0) return editing;
  if (FRelation.GetDataType(fieldNo) != WideMemo) return Services().SetLastError(kTdbErrorMemoExpected);
  SetPending(fieldNo, {}, std::move(memo));
  return 0;
}

int16_t TTdbAccessor::SetBlob(int16_t fieldNo, std::string data) {
  if (const int16_t editing = RequireEditing(); editing < 0) return editing;
  if (FRelation.GetDataType(fieldNo) != Blob) return Services().SetLastError(kTdbErrorBlobExpected);
  SetPending(fieldNo, std::move(data), {});
  return 0;
}

}  // namespace lyravox
