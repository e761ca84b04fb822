// Making and deleting table handles: a cursor on a relation, and its end.

#include "components/c_api/handle_calls.h"
#include "components/c_api/text_buffers.h"

// The C types of tdb.h are global; the engine's own of the same names live in lyravox.
namespace lx = lyravox;

extern "C" {

int32_t TdbTableCreate(TdbRltnHdl rltnHdl, const TdbChar* name) {
  return lx::RelationCall(rltnHdl, lx::kCallFailed, [&](lx::TTdbLocalSession& session, lx::TTdbRltnIdx rltnIdx) {
    return lx::CreateCursorHandle(session.Catalog(), rltnIdx, lx::InText(name));
  });
}

int32_t TdbTableDelete(TdbTableHdl tableHdl) {
  return lx::TableCall(tableHdl, lx::kCallFailed, [&](lx::TTdbCursor& cursor) -> int32_t {
    lx::TTdbSqlCatalog& catalog = cursor.Session();
    const bool temporary = cursor.Relation().Temporary();
    lx::DeleteCursorHandle(tableHdl);
    // A query's result goes with its last cursor.
    if (temporary) catalog.CloseUnneededTables(true, false);
    return TDB_OK;
  });
}

}  // extern "C"
