/*
 * Gives each table call of tdb.h a C entry point that refuses without doing any work. Each call
 * passes its table handle and lyravox::kCallFailed to lyravox::TableCall, together with a lambda
 * that receives the handle's cursor. The lambda reaches the cursor's session services to store a
 * not-built message naming the call, and returns whatever RefuseNotBuilt answers. Every argument
 * except the handle is cast to void and never read, so output pointers keep what the caller put
 * there and the cursor's position and record stay as they were.
 */
#include "components/c_api/handle_calls.h"

// The table calls yet to come: each still answers -19 with "not built yet" stored.

// The C types of tdb.h are global; the engine's own of the same names live in lyravox.

extern "C" {

// Answers the refusal rather than a field count, so a caller must check for a negative result
// before using it as a number of fields.
int32_t TdbTableGetNumFields(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableGetNumFields: not built yet"); });
}

// fieldNo is not range-checked and spec is never written, so the caller's TTdbFieldSpec keeps its
// earlier contents, and a null spec meets the same refusal.
int32_t TdbTableGetFieldSpec(TdbTableHdl tableHdl, int32_t fieldNo, TTdbFieldSpec* spec) {
  (void)fieldNo;
  (void)spec;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableGetFieldSpec: not built yet"); });
}

// An out-of-range fieldNo gets the same refusal as a valid one, and the result is never a data
// type code.
int32_t TdbTableGetDataType(TdbTableHdl tableHdl, int32_t fieldNo) {
  (void)fieldNo;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableGetDataType: not built yet"); });
}

// No byte count comes back, so a record buffer cannot be sized from this call.
int32_t TdbTableGetRecordSize(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableGetRecordSize: not built yet"); });
}

// Returns no relation handle; tableHdl, passed to TableCall, is the only handle this call reads.
int32_t TdbTableGetRltnHdl(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableGetRltnHdl: not built yet"); });
}

// The message is stored through cursor.Session().Services(), the same path that every call in this
// file takes.
int32_t TdbTableGetRltnVersion(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableGetRltnVersion: not built yet"); });
}

// buffer, maxLen and flag are unread, so buffer is neither filled nor terminated and must not be
// read as a name after this call.
int32_t TdbTableGetRltnName(TdbTableHdl tableHdl, TdbChar* buffer, int32_t maxLen, int32_t flag) {
  (void)buffer;
  (void)maxLen;
  (void)flag;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableGetRltnName: not built yet"); });
}

// Answers the refusal in place of a yes/no flag, whatever rights the table was opened with.
int32_t TdbTableCanModify(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableCanModify: not built yet"); });
}

// Like TdbTableCanModify, it answers the refusal instead of a flag, and its own name goes into the
// stored message.
int32_t TdbTableIsSequenced(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableIsSequenced: not built yet"); });
}

// callback is neither stored nor invoked, so no change notice reaches it, and a null callback is
// handled the same as a real one.
int32_t TdbTableSetChangeCallback(TdbTableHdl tableHdl, TTdbChangeCallback callback) {
  (void)callback;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableSetChangeCallback: not built yet"); });
}

// The cursor is read only for its session; no rows are counted.
int32_t TdbTableGetRowCount(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableGetRowCount: not built yet"); });
}

// The cursor is not moved, so a later record read would still refer to wherever it was before.
int32_t TdbTableFirst(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableFirst: not built yet"); });
}

// As with TdbTableFirst, the position stays where it was.
int32_t TdbTableLast(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableLast: not built yet"); });
}

// delta is ignored for every value, including 0 and negative steps, so no boundary case arises
// here.
int32_t TdbTableMoveBy(TdbTableHdl tableHdl, int32_t delta) {
  (void)delta;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableMoveBy: not built yet"); });
}

// Returns the refusal where a record number is expected.
int32_t TdbTableGetRecordNo(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableGetRecordNo: not built yet"); });
}

// recordNo is not checked against the table, so any value, valid or not, gets the same answer.
int32_t TdbTableSetRecNo(TdbTableHdl tableHdl, int32_t recordNo) {
  (void)recordNo;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableSetRecNo: not built yet"); });
}

// Gives no sequence number; the refusal is the result.
int32_t TdbTableGetSequenceNo(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableGetSequenceNo: not built yet"); });
}

// sequenceNo is unread and the position does not change.
int32_t TdbTableSetSequenceNo(TdbTableHdl tableHdl, int32_t sequenceNo) {
  (void)sequenceNo;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableSetSequenceNo: not built yet"); });
}

// buffer is not filled and bufSize is not compared with any record size, so a short or null buffer
// gets the same refusal.
int32_t TdbTableGetRecord(TdbTableHdl tableHdl, void* buffer, int32_t bufSize) {
  (void)buffer;
  (void)bufSize;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableGetRecord: not built yet"); });
}

// The record bytes are never read, so nothing from buffer reaches the table.
int32_t TdbTableSetRecord(TdbTableHdl tableHdl, const void* buffer, int32_t bufSize) {
  (void)buffer;
  (void)bufSize;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableSetRecord: not built yet"); });
}

// checkNet is unread, and neither value refreshes the cursor.
int32_t TdbTableRefresh(TdbTableHdl tableHdl, int32_t checkNet) {
  (void)checkNet;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableRefresh: not built yet"); });
}

// No append is begun, so a later TdbTableAppendConfirm or TdbTableAppendCancel has no pending
// record to act on.
int32_t TdbTableAppend(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableAppend: not built yet"); });
}

// No copy of the current record is started; the refusal does not depend on call order.
int32_t TdbTableAppendDuplicate(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableAppendDuplicate: not built yet"); });
}

// Refuses whether or not TdbTableAppend came first, because no append state is kept between calls.
int32_t TdbTableAppendConfirm(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableAppendConfirm: not built yet"); });
}

// There is nothing to cancel; this gives the same answer as the other append steps.
int32_t TdbTableAppendCancel(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableAppendCancel: not built yet"); });
}

// No edit is begun, so the confirm and cancel calls below never find a record in edit.
int32_t TdbTableEdit(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableEdit: not built yet"); });
}

// Refuses the same way with or without a prior TdbTableEdit.
int32_t TdbTableEditConfirm(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableEditConfirm: not built yet"); });
}

// Leaves the cursor's record as it was, since no edit buffer exists.
int32_t TdbTableEditCancel(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableEditCancel: not built yet"); });
}

// No record is removed; apart from the stored message, the refusal is the whole effect.
int32_t TdbTableDeleteRecord(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableDeleteRecord: not built yet"); });
}

// Returns the refusal, not an auto-number.
int32_t TdbTableGetAutoNo(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableGetAutoNo: not built yet"); });
}

// recordId is unread, so the table's next auto-number is not touched.
int32_t TdbTableSetAutoNo(TdbTableHdl tableHdl, int32_t recordId) {
  (void)recordId;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableSetAutoNo: not built yet"); });
}

// blobType is never written and keeps the caller's value, and no blob read is prepared for
// TdbTablePerformGetBlob.
int32_t TdbTableInitGetBlob(TdbTableHdl tableHdl, int32_t fieldNo, int32_t maxSize, int32_t* blobType) {
  (void)fieldNo;
  (void)maxSize;
  (void)blobType;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableInitGetBlob: not built yet"); });
}

// Refuses on its own, whether or not TdbTableInitGetBlob ran first; buffer gets no bytes.
int32_t TdbTablePerformGetBlob(TdbTableHdl tableHdl, void* buffer, int32_t size) {
  (void)buffer;
  (void)size;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTablePerformGetBlob: not built yet"); });
}

// No blob data is read from buffer, whatever size is given.
int32_t TdbTableSetBlob(TdbTableHdl tableHdl, int32_t fieldNo, const void* buffer, int32_t size) {
  (void)fieldNo;
  (void)buffer;
  (void)size;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableSetBlob: not built yet"); });
}

// buffer stays as the caller left it, and recordId is not looked up.
int32_t TdbTableGetLinkInfo1(TdbTableHdl tableHdl, int32_t fieldNo, int32_t recordId, TdbChar* buffer, int32_t maxLen) {
  (void)fieldNo;
  (void)recordId;
  (void)buffer;
  (void)maxLen;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableGetLinkInfo1: not built yet"); });
}

// No relation table is created and no handle is returned; record and fieldName are unread.
int32_t TdbTableCreateRelTable(TdbTableHdl tableHdl, const void* record, int32_t recordSize, const TdbChar* fieldName) {
  (void)record;
  (void)recordSize;
  (void)fieldName;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableCreateRelTable: not built yet"); });
}

// The three ids are not compared or validated, so equal oldId and newId get the same refusal.
int32_t TdbTableChangeRelEntry(TdbTableHdl tableHdl, int32_t recordId, int32_t oldId, int32_t newId) {
  (void)recordId;
  (void)oldId;
  (void)newId;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableChangeRelEntry: not built yet"); });
}

// The filter text is not parsed, so a malformed filter cannot produce any other error than a
// well-formed one.
int32_t TdbTableSetSQLFilter(TdbTableHdl tableHdl, const TdbChar* filter, int32_t options, int32_t mode) {
  (void)filter;
  (void)options;
  (void)mode;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableSetSQLFilter: not built yet"); });
}

// Neither value of active changes which records the cursor sees.
int32_t TdbTableActivateFilter(TdbTableHdl tableHdl, int32_t active) {
  (void)active;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableActivateFilter: not built yet"); });
}

// condition is not parsed, and the cursor stays put.
int32_t TdbTableLocateRec3(TdbTableHdl tableHdl, const TdbChar* condition, int32_t mode) {
  (void)condition;
  (void)mode;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableLocateRec3: not built yet"); });
}

// Returns the refusal, not an ordering of the two record numbers; indexName is not looked up.
int32_t TdbTableCompareBookmarks(TdbTableHdl tableHdl, const TdbChar* indexName, int32_t recordNo1, int32_t recordNo2) {
  (void)indexName;
  (void)recordNo1;
  (void)recordNo2;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableCompareBookmarks: not built yet"); });
}

// text is not matched against any enumeration, so no value is produced.
int32_t TdbTableGetEnumValue(TdbTableHdl tableHdl, int32_t fieldNo, const TdbChar* text) {
  (void)fieldNo;
  (void)text;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableGetEnumValue: not built yet"); });
}

// The cursor gets no new mark; recordNo is unread.
int32_t TdbTableAddMark(TdbTableHdl tableHdl, int32_t recordNo) {
  (void)recordNo;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableAddMark: not built yet"); });
}

// Refuses even for a record that was never marked, since no mark set is consulted.
int32_t TdbTableRemoveMark(TdbTableHdl tableHdl, int32_t recordNo) {
  (void)recordNo;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableRemoveMark: not built yet"); });
}

// Clears nothing, because these calls keep no marks.
int32_t TdbTableUnmark(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableUnmark: not built yet"); });
}

// Answers the refusal rather than 0 or 1 for recordNo.
int32_t TdbTableIsMarked(TdbTableHdl tableHdl, int32_t recordNo) {
  (void)recordNo;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableIsMarked: not built yet"); });
}

// Neither string is parsed and no record changes.
int32_t TdbTableReplace(TdbTableHdl tableHdl, const TdbChar* condition, const TdbChar* replacement) {
  (void)condition;
  (void)replacement;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableReplace: not built yet"); });
}

// replacement is not checked, so the answer does not tell a valid replacement from an invalid one.
int32_t TdbTableCheckReplacement(TdbTableHdl tableHdl, const TdbChar* replacement) {
  (void)replacement;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableCheckReplacement: not built yet"); });
}

// indexName is not looked up and reverse is unread, so the active order stays as it was.
int32_t TdbTableSetIndex(TdbTableHdl tableHdl, const TdbChar* indexName, int32_t reverse) {
  (void)indexName;
  (void)reverse;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableSetIndex: not built yet"); });
}

// The sort order text is not parsed.
int32_t TdbTableSetSortOrder(TdbTableHdl tableHdl, const TdbChar* sortOrder) {
  (void)sortOrder;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableSetSortOrder: not built yet"); });
}

// No record is searched for; record and its size are unread.
int32_t TdbTableLocateRec2(TdbTableHdl tableHdl, const void* record, int32_t recordSize, int32_t fieldCount) {
  (void)record;
  (void)recordSize;
  (void)fieldCount;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableLocateRec2: not built yet"); });
}

// Both bounds and all three counts are unread, so even a lower bound above the upper one is not
// detected.
int32_t TdbTableSetRange(TdbTableHdl tableHdl, const void* lower, const void* upper, int32_t recordSize, int32_t fieldCountStart, int32_t fieldCountEnd) {
  (void)lower;
  (void)upper;
  (void)recordSize;
  (void)fieldCountStart;
  (void)fieldCountEnd;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableSetRange: not built yet"); });
}

// Refuses even when no range was set.
int32_t TdbTableClearRange(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableClearRange: not built yet"); });
}

// The table is not emptied and no rows are touched.
int32_t TdbTableEmpty(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableEmpty: not built yet"); });
}

// No records are deleted, marked or not.
int32_t TdbTableDeleteMarkedRecs(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableDeleteMarkedRecs: not built yet"); });
}

// write is ignored, so read and write locks are refused alike and no lock is taken.
int32_t TdbTableLock(TdbTableHdl tableHdl, int32_t write) {
  (void)write;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableLock: not built yet"); });
}

// Refuses even after a refused TdbTableLock, with nothing held to release.
int32_t TdbTableUnlock(TdbTableHdl tableHdl, int32_t write) {
  (void)write;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableUnlock: not built yet"); });
}

// The next record id stays as it was.
int32_t TdbTableSetNextRecordId(TdbTableHdl tableHdl, int32_t recordId) {
  (void)recordId;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableSetNextRecordId: not built yet"); });
}

// Returns the refusal in place of any usage figure.
int32_t TdbTableGetUsage(TdbTableHdl tableHdl) {
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableGetUsage: not built yet"); });
}

// parentHdl is never resolved, so an invalid parent goes unnoticed; only tableHdl is passed to
// TableCall.
int32_t TdbTableLink(TdbTableHdl tableHdl, TdbTableHdl parentHdl, const TdbChar* sortBy, const TdbChar* staticLink) {
  (void)parentHdl;
  (void)sortBy;
  (void)staticLink;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableLink: not built yet"); });
}

// words is not split or searched and no marks are set.
int32_t TdbTableMarkFullText(TdbTableHdl tableHdl, const TdbChar* words, int32_t mode) {
  (void)words;
  (void)mode;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableMarkFullText: not built yet"); });
}

// The word filter text is unread.
int32_t TdbTableSetWordFilter(TdbTableHdl tableHdl, const TdbChar* filter, int32_t mode) {
  (void)filter;
  (void)mode;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableSetWordFilter: not built yet"); });
}

// Neither delta nor restart moves the cursor.
int32_t TdbTableGotoMark(TdbTableHdl tableHdl, int32_t delta, int32_t restart) {
  (void)delta;
  (void)restart;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableGotoMark: not built yet"); });
}

// matchKind is never written, so the caller must not read it after a refusal.
int32_t TdbTableFindLinkedRecordId(TdbTableHdl tableHdl, int32_t fieldNo, const TdbChar* idInfo, int32_t* matchKind) {
  (void)fieldNo;
  (void)idInfo;
  (void)matchKind;
  return lyravox::TableCall(tableHdl, lyravox::kCallFailed, [&](lyravox::TTdbCursor& cursor) { return lyravox::RefuseNotBuilt(cursor.Session().Services(), u"TdbTableFindLinkedRecordId: not built yet"); });
}

}  // extern "C"
