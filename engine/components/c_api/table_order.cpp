// The order a table handle shows its rows in, the key range it is narrowed to, and its
// link to a master handle.

#include "components/c_api/handle_calls.h"
#include "components/c_api/table_arguments.h"
#include "components/c_api/text_buffers.h"

using namespace lyravox;

extern "C" {

// InText turns a null indexName into the empty text before SetIndex sees it. Any nonzero reverse
// becomes true.
int32_t TdbTableSetIndex(TdbTableHdl tableHdl, const TdbChar* indexName, int32_t reverse) {
  return TableCall(tableHdl, kCallFailed,
                   [&](TTdbCursor& cursor) -> int32_t { return cursor.SetIndex(InText(indexName), reverse != 0); });
}

int32_t TdbTableSetSortOrder(TdbTableHdl tableHdl, const TdbChar* sortOrder) {
  return TableCall(tableHdl, kCallFailed,
                   [&](TTdbCursor& cursor) -> int32_t { return cursor.SetSortOrder(InText(sortOrder)); });
}

int32_t TdbTableSetRange(TdbTableHdl tableHdl, const void* lower, const void* upper, int32_t recordSize,
                         int32_t fieldCountStart, int32_t fieldCountEnd) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    const std::span<const uint8_t> lowerImage = InBytes(lower, recordSize);
    const std::span<const uint8_t> upperImage = InBytes(upper, recordSize);
    const auto size = static_cast<size_t>(cursor.GetRecordSize());
    // recordSize is the size of both buffers. With a record size of 40, a recordSize of 32 answers
    // TDB_ERR_BUFFER_TOO_SMALL before the cursor is touched.
    if (lowerImage.size() < size || upperImage.size() < size) return TDB_ERR_BUFFER_TOO_SMALL;
    // Only the first record-size bytes of each image are passed on. With a record size of 40 and a
    // recordSize of 64, the cursor sees 40 bytes of each.
    return cursor.SetUserRange(lowerImage.first(size), upperImage.first(size), fieldCountStart, fieldCountEnd);
  });
}

int32_t TdbTableClearRange(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.ClearUserRange(); });
}

int32_t TdbTableLink(TdbTableHdl tableHdl, TdbTableHdl parentHdl, int32_t parentRecNo, const TdbChar* staticLink,
                     const TdbChar* sortBy) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    // A nonzero parentHdl must name a live cursor handle or TDB_ERR_INVALID_TABLE is answered. A
    // parentHdl of 0 skips this lookup.
    if (parentHdl != 0 && FindCursorHandle(parentHdl) == nullptr) return TDB_ERR_INVALID_TABLE;
    // SetLink takes sortBy before staticLink, the reverse of this call's parameter order. A null
    // text reaches it as the empty text.
    return cursor.SetLink(TableHdlArg(parentHdl), parentRecNo, InText(sortBy), InText(staticLink));
  });
}

}  // extern "C"
