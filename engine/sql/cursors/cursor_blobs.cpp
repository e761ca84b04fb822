// Memo and blob values moved in chunks, both ways.

#include "sql/cursors/cursor.h"
#include "sql/cursors/cursor_results.h"

namespace lyravox {

// Returns the blob's size in bytes and opens a read at offset 0; only long column types are
// accepted, and a bad column returns before the read state is touched.
int32_t TTdbCursor::InitGetBlob(int16_t fieldNo, uint16_t& blobType) {
  if (CheckFieldNo(fieldNo) < 0 || !IsLongColumnType(Relation().GetDataType(fieldNo))) return kCursorUnknownColumn;
  int32_t size = 0;
  // Cleared before the accessor is asked, so a failed start leaves no read open and ReadBlobChunk
  // answers kCursorNoTransfer.
  FBlobReadPosition = -1;
  if (FAccessor->InitGetBlob(fieldNo, size, blobType) < 0) return kCursorEngineError;
  FBlobReadPosition = 0;
  return size;
}

// Any negative accessor result becomes kCursorEngineError; otherwise it is the number of bytes the
// accessor copied from offset start.
int32_t TTdbCursor::GetBlobChunk(int32_t start, std::span<uint8_t> blob) {
  const int32_t copied = FAccessor->GetBlobChunk(start, blob);
  return copied < 0 ? kCursorEngineError : copied;
}

// Reads one chunk from offset 0 and closes the read whatever the outcome, so a later ReadBlobChunk
// finds no transfer open.
int32_t TTdbCursor::PerformGetBlob(std::span<uint8_t> blob) {
  const int32_t copied = GetBlobChunk(0, blob);
  DoneGetBlob();
  return copied;
}

int32_t TTdbCursor::ReadBlobChunk(std::span<uint8_t> chunk) {
  if (FBlobReadPosition < 0) return kCursorNoTransfer;
  const int32_t copied = GetBlobChunk(FBlobReadPosition, chunk);
  // Zero or an error closes the read. If the accessor returns 4, 4, 2 and then 0, the position
  // goes 4, 8, 10, and the fourth call closes the read and returns 0.
  if (copied <= 0) {
    DoneGetBlob();
    return copied;
  }
  FBlobReadPosition += copied;
  return copied;
}

int16_t TTdbCursor::DoneGetBlob() {
  FAccessor->DoneGetBlob();
  FBlobReadPosition = -1;
  return 0;
}

int16_t TTdbCursor::InitSetBlob(int16_t fieldNo, int32_t size) {
  if (CheckFieldNo(fieldNo) < 0) return kCursorUnknownColumn;
  const TdbColumnType type = Relation().GetDataType(fieldNo);
  if (!IsLongColumnType(type) || size < 0) return kCursorUnknownColumn;
  // A WideMemo size must be even: 7 is refused, as is any negative size, with
  // kCursorUnknownColumn.
  if (type == TdbColumnTypes::WideMemo && size % 2 != 0) return kCursorUnknownColumn;
  // Writing needs the accessor out of browse state; SetBlobChunk and DoneSetBlob check this again.
  if (FAccessor->EditState() == TTdbEditState::esBrowse) return kCursorNotEditing;
  return FAccessor->InitSetBlob(fieldNo, size) < 0 ? kCursorEngineError : int16_t{0};
}

int16_t TTdbCursor::SetBlobChunk(int32_t start, std::span<const uint8_t> chunk) {
  if (FAccessor->EditState() == TTdbEditState::esBrowse) return kCursorNotEditing;
  return FAccessor->SetBlobChunk(start, chunk) < 0 ? kCursorEngineError : int16_t{0};
}

int16_t TTdbCursor::DoneSetBlob() {
  if (FAccessor->EditState() == TTdbEditState::esBrowse) return kCursorNotEditing;
  return FAccessor->DoneSetBlob() < 0 ? kCursorEngineError : int16_t{0};
}

// The first step that fails returns its code, and the later steps are skipped.
int16_t TTdbCursor::SetBlob(int16_t fieldNo, std::span<const uint8_t> blob) {
  if (const int16_t result = InitSetBlob(fieldNo, static_cast<int32_t>(blob.size())); result < 0) return result;
  if (const int16_t result = SetBlobChunk(0, blob); result < 0) return result;
  return DoneSetBlob();
}

}  // namespace lyravox
