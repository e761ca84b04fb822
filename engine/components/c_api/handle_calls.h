#pragma once

// How every exported call runs: it resolves its handle (an invalid one answers that
// kind's code and stores nothing), then does its work under the call guard of the
// handle's session (last error cleared; an exception becomes failureCode with the
// error stored).

#include <cstdint>

#include "components/c_api/call_guard.h"
#include "components/c_api/cursor_handles.h"
#include "components/c_api/include/lyravox/tdb.h"
#include "components/c_api/session_handles.h"
#include "components/c_api/statement_list.h"
#include "sql/expressions/sql_catalog.h"

namespace lyravox {

// What a call answers when its work throws and the call names no other code.
inline constexpr int32_t kCallFailed = TDB_ERR_ENGINE_FAILURE;

// work(TTdbLocalSession&) on the session the handle names.
template <class Work>
int32_t SessionCall(int32_t sessHdl, TSessionNeed need, int32_t failureCode, Work&& work) noexcept {
  return GuardCall(nullptr, TDB_ERR_INVALID_SESSION, [&]() -> int32_t {
    TTdbLocalSession* session = FindSession(sessHdl, need);
    if (session == nullptr) return TDB_ERR_INVALID_SESSION;
    return GuardCall(&session->Services(), failureCode, [&] { return work(*session); });
  });
}

// work(TTdbLocalSession&, TTdbRltnIdx) on the open relation the handle names.
template <class Work>
int32_t RelationCall(int32_t rltnHdl, int32_t failureCode, Work&& work) noexcept {
  return GuardCall(nullptr, TDB_ERR_INVALID_RELATION, [&]() -> int32_t {
    const TRelationRef relation = FindRelation(rltnHdl);
    if (relation.Session == nullptr) return TDB_ERR_INVALID_RELATION;
    return GuardCall(&relation.Session->Services(), failureCode,
                     [&] { return work(*relation.Session, relation.RltnIdx); });
  });
}

// work(TTdbCursor&) on the cursor the table handle names.
template <class Work>
int32_t TableCall(int32_t tableHdl, int32_t failureCode, Work&& work) noexcept {
  return GuardCall(nullptr, TDB_ERR_INVALID_TABLE, [&]() -> int32_t {
    TTdbCursor* cursor = FindCursorHandle(tableHdl);
    if (cursor == nullptr) return TDB_ERR_INVALID_TABLE;
    return GuardCall(&cursor->Session().Services(), failureCode, [&] { return work(*cursor); });
  });
}

// work(TTdbStatement&) on the statement the handle names.
template <class Work>
int32_t StatementCall(int32_t stmtHdl, int32_t failureCode, Work&& work) noexcept {
  return GuardCall(nullptr, TDB_ERR_INVALID_STATEMENT, [&]() -> int32_t {
    TTdbStatement* statement = TTdbStatementList::Instance().Find(stmtHdl);
    if (statement == nullptr) return TDB_ERR_INVALID_STATEMENT;
    return GuardCall(&statement->Catalog().Services(), failureCode, [&] { return work(*statement); });
  });
}

}  // namespace lyravox
