// The record image of a table handle read and written, and records appended, edited and
// deleted. A caller's buffer is never read or written past the size it gives.

#include "components/c_api/handle_calls.h"
#include "components/c_api/text_buffers.h"
#include "sql/cursors/cursor_results.h"

using namespace lyravox;

namespace {

// The caller's buffer holds a whole record image.
bool HoldsRecord(TTdbCursor& cursor, std::span<const uint8_t> buffer) {
  // A longer buffer also passes, and callers then cut it to the record size. A null buffer or a
  // size of 0 or less gives an empty span, which fails for any positive record size.
  return buffer.size() >= static_cast<size_t>(cursor.GetRecordSize());
}

}  // namespace

extern "C" {

int32_t TdbTableGetRecord(TdbTableHdl tableHdl, void* buffer, int32_t bufSize) {
  // TdbTableGetRecord and TdbTableSetRecord pass TDB_ERR_ENGINE to TableCall, where the other
  // calls here pass kCallFailed.
  return TableCall(tableHdl, TDB_ERR_ENGINE, [&](TTdbCursor& cursor) -> int32_t {
    const std::span<uint8_t> out = OutBytes(buffer, bufSize);
    if (!HoldsRecord(cursor, out)) return TDB_ERR_BUFFER_TOO_SMALL;
    // Only GetRecordSize bytes are offered for writing, so the caller's bytes past the record stay
    // untouched.
    return cursor.GetRecord(out.first(static_cast<size_t>(cursor.GetRecordSize())));
  });
}

int32_t TdbTableSetRecord(TdbTableHdl tableHdl, const void* buffer, int32_t bufSize) {
  return TableCall(tableHdl, TDB_ERR_ENGINE, [&](TTdbCursor& cursor) -> int32_t {
    const std::span<const uint8_t> in = InBytes(buffer, bufSize);
    if (!HoldsRecord(cursor, in)) return TDB_ERR_BUFFER_TOO_SMALL;
    // The cursor reads exactly one record image, and any extra bytes in the caller's buffer are
    // ignored.
    return cursor.SetRecord(in.first(static_cast<size_t>(cursor.GetRecordSize())));
  });
}

// Append starts a new record, and AppendConfirm stores it or AppendCancel drops it.
// TdbTableChangeRelEntry follows this order and writes through GetRecordPtr between Append and
// AppendConfirm.
int32_t TdbTableAppend(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.Append(); });
}

int32_t TdbTableAppendDuplicate(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.AppendDuplicate(); });
}

int32_t TdbTableAppendConfirm(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.AppendConfirm(); });
}

int32_t TdbTableAppendCancel(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.AppendCancel(); });
}

// TdbTableChangeRelEntry first moves with SetRecordNo, then calls Edit, writes through
// GetRecordPtr and finishes with EditConfirm.
int32_t TdbTableEdit(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.Edit(); });
}

int32_t TdbTableEditConfirm(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.EditConfirm(); });
}

int32_t TdbTableEditCancel(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.EditCancel(); });
}

int32_t TdbTableDeleteRecord(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.DeleteRecord(); });
}

int32_t TdbTableGetAutoNo(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    const int32_t recordId = cursor.Accessor().GetRecordId();
    // Any negative id from the accessor becomes TDB_ERR_ENGINE. Zero and positive ids are returned
    // as they are.
    return recordId < 0 ? TDB_ERR_ENGINE : recordId;
  });
}

int32_t TdbTableSetAutoNo(TdbTableHdl tableHdl, int32_t recordId) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    // A table without a record id answers 0, the same as a successful set, and the accessor is not
    // touched.
    if (!cursor.Relation().HasRecordId()) return 0;
    // The id is set only outside the browse state. In browse state kCursorNotEditing is answered
    // and nothing is written.
    if (cursor.Accessor().EditState() == TTdbEditState::esBrowse) return kCursorNotEditing;
    return cursor.Accessor().SetRecordId(recordId) < 0 ? TDB_ERR_ENGINE : 0;
  });
}

}  // extern "C"
