// Reading through an accessor: the current record's buffer, its fields, and its memo
// and blob values through the accessor's cache, whole or in chunks.

#include <algorithm>
#include <cstring>

#include "platform/text/ansi_code_page.h"
#include "tables/accessor/accessor.h"
#include "tables/accessor/wide_bytes.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// Blob values begin with a two-byte type tag, low byte first (see GetBlobType). Size and chunk
// reads skip over it.
constexpr size_t kBlobTypeSize = 2;

}  // namespace

// True when reads should come from the work buffer. That needs no switched buffer on the stack,
// and either an append underway while no stored record is current (record number 0), or an edit
// underway on the record the work buffer was loaded from.
bool TTdbAccessor::OnEditedRecord() const noexcept {
  if (!FSwitchedRecBufs.empty()) return false;
  if (FCurrentEditState == TTdbEditState::esAppend) return FCurrentRecordNo == 0;
  return FCurrentEditState == TTdbEditState::esEdit && FCurrentRecordNo == FWorkRecordNo;
}

// Reads come from the top switched buffer first, then from the work buffer for the edited record,
// then from the current-record buffer. That last buffer is refreshed from the table when stale,
// and a failure of that refresh is not reported here: the buffer is returned as it stands.
std::span<uint8_t> TTdbAccessor::RecordPtr() {
  if (!FSwitchedRecBufs.empty()) return FSwitchedRecBufs.back();
  if (OnEditedRecord()) return FWorkRecBuf;
  if (!FCurrentRecBufUpdated) UpdateRecBuf();
  return FCurrentRecBuf;
}

int16_t TTdbAccessor::GetRecord(std::span<uint8_t> buffer) {
  // The caller's buffer must hold at least RecordSize bytes. Exactly record.size() bytes are
  // copied into its start.
  if (buffer.size() < static_cast<size_t>(FRelation.RecordSize())) {
    return Services().SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"RecBuffer")});
  }
  // The refresh is done here, ahead of RecordPtr, so that a failed read returns its negative code
  // instead of copying a stale buffer.
  if (!OnEditedRecord() && FSwitchedRecBufs.empty()) {
    if (const int16_t read = UpdateRecBuf(); read < 0) return read;
  }
  const std::span<const uint8_t> record = RecordPtr();
  std::copy(record.begin(), record.end(), buffer.begin());
  return 0;
}

// Pushes the caller's buffer, cut to RecordSize bytes, as the source of every read until
// UnswitchRecBuffer pops it. Switches nest and the last one pushed wins. The caller keeps the
// storage, which must outlive the switch.
int16_t TTdbAccessor::SwitchRecBuffer(std::span<uint8_t> buffer) {
  const auto size = static_cast<size_t>(FRelation.RecordSize());
  if (buffer.size() < size) return Services().SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"RecBuffer")});
  FSwitchedRecBufs.push_back(buffer.first(size));
  // Cached long values were read for the previous buffer, so they are dropped.
  ForgetValues();
  return 0;
}

int16_t TTdbAccessor::UnswitchRecBuffer() {
  if (FSwitchedRecBufs.empty()) {
    return Services().SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"UnswitchRecBuffer")});
  }
  FSwitchedRecBufs.pop_back();
  ForgetValues();
  return 0;
}

// An engine error thrown by the relation becomes a negative last-error code and an empty value.
int16_t TTdbAccessor::ReadInt32(int16_t fieldNo, std::optional<int32_t>& value) {
  try {
    value = FRelation.GetInt32(RecordPtr(), fieldNo);
    return 0;
  } catch (const ETdbEngine& error) {
    value.reset();
    return Services().SetLastError(error);
  }
}

// Returns 0 when the relation has no record-id field. A read error comes back as its negative code
// in the same result.
int32_t TTdbAccessor::GetRecordId() {
  if (!FRelation.HasRecordId()) return 0;
  std::optional<int32_t> recordId;
  if (const int16_t read = ReadInt32(FRelation.RecordIdFieldNo(), recordId); read < 0) return read;
  return recordId.value_or(0);
}

int16_t TTdbAccessor::UpdateRecBuf() {
  if (FCurrentRecBufUpdated) return 0;
  // A record number of 0 or below, or a deleted record, gives an initialised empty buffer instead
  // of a read. The updated flag is set only on success, so a failed read is tried again on the
  // next call.
  if (FCurrentRecordNo <= 0 || FRecordDeleted) {
    FRelation.InitRecord(FCurrentRecBuf, false);
  } else if (const int16_t result = FRelation.ReadRecord(FCurrentRecordNo, FCurrentRecBuf); result < 0) {
    return result;
  }
  FCurrentRecBufUpdated = true;
  return 0;
}

void TTdbAccessor::InvalidateRecBuf() noexcept {
  FCurrentRecBufUpdated = false;
  ForgetValues();
}

void TTdbAccessor::ForgetValues() noexcept {
  // FValuesCached lets this skip the loop over every field when nothing has been cached.
  if (!FValuesCached) return;
  for (std::optional<std::string>& value : FValueCache) value.reset();
  FValuesCached = false;
}

void TTdbAccessor::GetValue(int16_t fieldNo, TTdbDataValue& value) {
  FRelation.GetValue(RecordPtr(), fieldNo, value);
}

// Returns a pointer into FValueCache that stays valid until the values are forgotten or that field
// is cached again. Wide memos are held as their UTF-16 bytes (WideBytes), so all three long types
// share one string cache.
const std::string* TTdbAccessor::LongValue(int16_t fieldNo) {
  const std::span<uint8_t> record = RecordPtr();
  // On the edited record, a pending blob for the field (set but not yet stored) takes the place of
  // the stored block.
  if (OnEditedRecord()) {
    const auto pending = std::find_if(FPendingBlobs.begin(), FPendingBlobs.end(),
                                      [fieldNo](const TTdbBlobData& blob) { return blob.FieldNo == fieldNo; });
    if (pending != FPendingBlobs.end()) {
      std::optional<std::string>& cached = FValueCache.at(static_cast<size_t>(fieldNo));
      cached = FRelation.GetDataType(fieldNo) == WideMemo ? WideBytes(pending->WideData) : pending->AnsiData;
      FValuesCached = true;
      return &*cached;
    }
  }
  std::optional<std::string>& cached = FValueCache.at(static_cast<size_t>(fieldNo));
  // Off the edited record a cached value is reused. On it, the value is always read again from the
  // block the buffer names.
  if (cached && !OnEditedRecord()) return &*cached;
  const int32_t blockIdx = FRelation.GetBlockIdx(record, fieldNo);
  std::string value;
  const TdbColumnType code = FRelation.GetDataType(fieldNo);
  int16_t result = 0;
  if (code == Memo) {
    result = FRelation.ReadMemoString(fieldNo, blockIdx, -1, false, value);
  } else if (code == WideMemo) {
    std::u16string wide;
    result = FRelation.ReadBlobDataWide(fieldNo, blockIdx, wide);
    value = WideBytes(wide);
  } else if (code == Blob) {
    result = FRelation.ReadBlobData(fieldNo, blockIdx, value);
  } else {
    // Any other column type sets a type-mismatch error naming the field and gives no value.
    Services().SetLastError(kTdbErrorTypeMismatch, {TdbFormatArg(FRelation.GetFieldName(fieldNo))});
    return nullptr;
  }
  // On a failed read the cache slot is left as it was.
  if (result < 0) return nullptr;
  cached = std::move(value);
  FValuesCached = true;
  return &*cached;
}

// Memo text is converted from the ANSI code page, and WideMemo text is decoded from its stored
// bytes. The result is 1 when the field holds a value (a nonzero block index, or a pending blob on
// the edited record) and 0 when it is empty. Other types use the relation's own conversion.
int16_t TTdbAccessor::GetAsString(int16_t fieldNo, std::u16string& text) {
  text.clear();
  const TdbColumnType code = FRelation.GetDataType(fieldNo);
  if (code == Memo || code == WideMemo) {
    const std::string* value = LongValue(fieldNo);
    if (!value) return Services().SetLastError(kTdbNonCriticalCode);
    text = code == Memo ? AnsiToUtf16(*value) : FromWideBytes(*value);
    return FRelation.GetBlockIdx(RecordPtr(), fieldNo) != 0 || (OnEditedRecord() && HasPendingBlob(fieldNo)) ? 1 : 0;
  }
  return FRelation.GetAsStringW(RecordPtr(), fieldNo, text);
}

// Only Memo is read through the cache here; a WideMemo goes to GetAsStringA like the plain types.
int16_t TTdbAccessor::GetAsString(int16_t fieldNo, std::string& text) {
  text.clear();
  if (FRelation.GetDataType(fieldNo) == Memo) {
    const std::string* value = LongValue(fieldNo);
    if (!value) return Services().SetLastError(kTdbNonCriticalCode);
    text = *value;
    return FRelation.GetBlockIdx(RecordPtr(), fieldNo) != 0 || (OnEditedRecord() && HasPendingBlob(fieldNo)) ? 1 : 0;
  }
  return FRelation.GetAsStringA(RecordPtr(), fieldNo, text);
}

int16_t TTdbAccessor::GetMemo(int16_t fieldNo, std::string& memo, int32_t maxLen) {
  const std::string* value = LongValue(fieldNo);
  if (!value) return Services().SetLastError(kTdbNonCriticalCode);
  // A negative maxLen means no limit; otherwise at most maxLen bytes are kept, e.g. maxLen 3 on
  // "abcdef" gives "abc".
  memo = maxLen < 0 ? *value : value->substr(0, static_cast<size_t>(maxLen));
  return 0;
}

int16_t TTdbAccessor::GetWideMemo(int16_t fieldNo, std::u16string& memo, int32_t maxLen) {
  const std::string* value = LongValue(fieldNo);
  if (!value) return Services().SetLastError(kTdbNonCriticalCode);
  memo = FromWideBytes(*value);
  // Here maxLen counts UTF-16 code units after decoding, not bytes.
  if (maxLen >= 0 && memo.size() > static_cast<size_t>(maxLen)) memo.resize(static_cast<size_t>(maxLen));
  return 0;
}

int16_t TTdbAccessor::GetBlob(int16_t fieldNo, std::string& data, int32_t maxLen) {
  const std::string* value = LongValue(fieldNo);
  if (!value) return Services().SetLastError(kTdbNonCriticalCode);
  data = maxLen < 0 ? *value : value->substr(0, static_cast<size_t>(maxLen));
  return 0;
}

// The tag is the first two bytes, low byte first: bytes 0x34 0x12 give 0x1234. Non-blob fields and
// values shorter than two bytes give 0, and a read failure gives its negative code.
int32_t TTdbAccessor::GetBlobType(int16_t fieldNo) {
  if (FRelation.GetDataType(fieldNo) != Blob) return 0;
  const std::string* value = LongValue(fieldNo);
  if (!value) return Services().SetLastError(kTdbNonCriticalCode);
  if (value->size() < kBlobTypeSize) return 0;
  return static_cast<uint8_t>((*value)[0]) | static_cast<uint8_t>((*value)[1]) << 8;
}

int32_t TTdbAccessor::GetBlobSize(int16_t fieldNo) {
  const std::string* value = LongValue(fieldNo);
  if (!value) return Services().SetLastError(kTdbNonCriticalCode);
  if (FRelation.GetDataType(fieldNo) == Blob) {
    // A blob's size leaves out the tag: a 10-byte value reports 8. Memo sizes are byte counts, so
    // a wide memo counts 2 per code unit.
    return static_cast<int32_t>(value->size() < kBlobTypeSize ? 0 : value->size() - kBlobTypeSize);
  }
  return static_cast<int32_t>(value->size());
}

// Starts a chunked read. It caches the value, records the field, and sets an offset past the tag,
// so that start 0 in GetBlobChunk is the first content byte. A value shorter than the tag gets
// offset 0, and its size is its raw length. transient makes DoneGetBlob drop the cached copy.
int16_t TTdbAccessor::InitGetBlob(int16_t fieldNo, int32_t& size, uint16_t& blobType, bool transient) {
  const std::string* value = LongValue(fieldNo);
  if (!value) return Services().SetLastError(kTdbNonCriticalCode);
  const bool blob = FRelation.GetDataType(fieldNo) == Blob;
  FBlobTransferFieldNo = fieldNo;
  FBlobTransferTransient = transient;
  FBlobTransferOffset = blob && value->size() >= kBlobTypeSize ? kBlobTypeSize : 0;
  blobType = static_cast<uint16_t>(blob ? GetBlobType(fieldNo) : 0);
  size = static_cast<int32_t>(value->size() - FBlobTransferOffset);
  return 0;
}

// Needs InitGetBlob first (field 0 means no transfer) and the cached value still present; anything
// that forgets values in between makes this fail. Returns the count of bytes copied, or 0 at or
// past the end: with 10 content bytes, start 6 and an 8-byte buffer, it copies 4.
int32_t TTdbAccessor::GetBlobChunk(int32_t start, std::span<uint8_t> data) {
  if (FBlobTransferFieldNo == 0) return Services().SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"GetBlobChunk")});
  const std::optional<std::string>& cached = FValueCache.at(static_cast<size_t>(FBlobTransferFieldNo));
  if (!cached) return Services().SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"GetBlobChunk")});
  const size_t content = cached->size() - FBlobTransferOffset;
  if (start < 0 || static_cast<size_t>(start) >= content) return 0;
  const size_t count = std::min(data.size(), content - static_cast<size_t>(start));
  std::memcpy(data.data(), cached->data() + FBlobTransferOffset + start, count);
  return static_cast<int32_t>(count);
}

// Ends the transfer, dropping the cached value only when it was started as transient.
void TTdbAccessor::DoneGetBlob() {
  if (FBlobTransferFieldNo != 0 && FBlobTransferTransient) {
    FValueCache.at(static_cast<size_t>(FBlobTransferFieldNo)).reset();
  }
  FBlobTransferFieldNo = 0;
  FBlobTransferTransient = false;
  FBlobTransferOffset = 0;
}

}  // namespace lyravox
