// Moving a table handle over its rows, and where it stands.

#include "components/c_api/handle_calls.h"

using namespace lyravox;

extern "C" {

// Each call here passes the handle, kCallFailed and a lambda to TableCall. The lambda forwards to
// one cursor method and answers its result unchanged, and no argument is checked here.
int32_t TdbTableFirst(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.First(); });
}

int32_t TdbTableLast(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.Last(); });
}

// delta reaches the cursor unchanged, so its sign and range are the cursor's to handle.
int32_t TdbTableMoveBy(TdbTableHdl tableHdl, int32_t delta) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.MoveBy(delta); });
}

int32_t TdbTableGetRecordNo(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.GetRecordNo(); });
}

// The cursor's result is answered as is. TdbTableChangeRelEntry takes a result equal to the
// requested number as reached, and TdbTableLocateRec2 takes any result above 0 as reached.
int32_t TdbTableSetRecNo(TdbTableHdl tableHdl, int32_t recordNo) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.SetRecordNo(recordNo); });
}

int32_t TdbTableGetSequenceNo(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.GetSequenceNo(); });
}

int32_t TdbTableSetSequenceNo(TdbTableHdl tableHdl, int32_t sequenceNo) {
  return TableCall(tableHdl, kCallFailed,
                   [&](TTdbCursor& cursor) -> int32_t { return cursor.SetSequenceNo(sequenceNo); });
}

// Any nonzero checkNet becomes true, so 2 and -1 both ask the cursor to check.
int32_t TdbTableRefresh(TdbTableHdl tableHdl, int32_t checkNet) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.Refresh(checkNet != 0); });
}

}  // extern "C"
