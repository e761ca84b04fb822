// Memo and blob values of a table handle's current record: read in pieces of the size
// the caller's buffer has, and written whole.

#include "components/c_api/handle_calls.h"
#include "components/c_api/table_arguments.h"
#include "components/c_api/text_buffers.h"

using namespace lyravox;

extern "C" {

int32_t TdbTableInitGetBlob(TdbTableHdl tableHdl, int32_t fieldNo, int32_t maxSize, int32_t* blobType) {
  // The whole value is at hand once the transfer starts; maxSize limits nothing.
  (void)maxSize;
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    uint16_t type = 0;
    const int32_t size = cursor.InitGetBlob(FieldNoArg(fieldNo), type);
    if (size >= 0 && blobType != nullptr) *blobType = type;
    return size;
  });
}

int32_t TdbTablePerformGetBlob(TdbTableHdl tableHdl, void* buffer, int32_t size) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    const std::span<uint8_t> out = OutBytes(buffer, size);
    if (out.empty()) return TDB_ERR_BUFFER_TOO_SMALL;
    return cursor.ReadBlobChunk(out);
  });
}

int32_t TdbTableSetBlob(TdbTableHdl tableHdl, int32_t fieldNo, const void* buffer, int32_t size) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    if (size < 0 || (buffer == nullptr && size > 0)) return RefuseArgument(cursor.Session().Services(), u"Buffer");
    return cursor.SetBlob(FieldNoArg(fieldNo), InBytes(buffer, size));
  });
}

}  // extern "C"
