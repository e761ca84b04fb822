// What the table component does to the table behind a handle: emptying it, locking it,
// its next record id and who uses it; and the table calls of features this library
// does not have, which say so.

#include "components/c_api/handle_calls.h"
#include "sql/statements/result_rows.h"
#include "tables/relations/base_table.h"

using namespace lyravox;

namespace {

// TdbTableLock's lock types.
constexpr int32_t kReadLock = 1;
constexpr int32_t kWriteLock = 2;

}  // namespace

extern "C" {

int32_t TdbTableEmpty(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    const int16_t result = TdbDeleteAllRows(cursor.Relation());
    cursor.Refresh(false);
    return result < 0 ? TDB_ERR_CANNOT_DELETE_RECORD : 0;
  });
}

int32_t TdbTableLock(TdbTableHdl tableHdl, int32_t lockType, int32_t wait) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    if (lockType != kReadLock && lockType != kWriteLock) return RefuseArgument(cursor.Session().Services(), u"LockType");
    return cursor.LockRelation(lockType == kWriteLock, wait != 0);
  });
}

int32_t TdbTableUnlock(TdbTableHdl tableHdl, int32_t lockType) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    if (lockType != kReadLock && lockType != kWriteLock) return RefuseArgument(cursor.Session().Services(), u"LockType");
    return cursor.UnlockRelation(lockType == kWriteLock);
  });
}

int32_t TdbTableSetNextRecordId(TdbTableHdl tableHdl, int32_t recordId) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    auto* table = dynamic_cast<TTdbBaseTable*>(&cursor.Relation());
    if (table == nullptr || !table->HasRecordId()) return TDB_ERR_NO_RECORD_ID_COLUMN;
    return table->SetNextRecordId(recordId) < 0 ? TDB_ERR_ENGINE : 0;
  });
}

int32_t TdbTableGetUsage(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    // A relation that is no stored table (a result, a view of one) is this session's alone.
    auto* table = dynamic_cast<TTdbBaseTable*>(&cursor.Relation());
    return table == nullptr ? 1 : table->NetUsers();
  });
}

int32_t TdbTableMarkFullText(TdbTableHdl tableHdl, const TdbChar* words, int32_t mode) {
  (void)words;
  (void)mode;
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    return RefuseNotBuilt(cursor.Session().Services(), u"full-text search");
  });
}

int32_t TdbTableSetWordFilter(TdbTableHdl tableHdl, const TdbChar* filter, int32_t mode) {
  (void)filter;
  (void)mode;
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    return RefuseNotBuilt(cursor.Session().Services(), u"full-text search");
  });
}

int32_t TdbTableReplace(TdbTableHdl tableHdl, const TdbChar* condition, const TdbChar* replacement) {
  (void)condition;
  (void)replacement;
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    return RefuseNotBuilt(cursor.Session().Services(), u"search and replace");
  });
}

int32_t TdbTableCheckReplacement(TdbTableHdl tableHdl, const TdbChar* replacement) {
  (void)replacement;
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    return RefuseNotBuilt(cursor.Session().Services(), u"search and replace");
  });
}

}  // extern "C"
