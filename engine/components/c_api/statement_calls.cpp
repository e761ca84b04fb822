// The statement calls: SQL text and its parameters, preparing and executing, and the
// table handle on a query's result.

#include <string_view>

#include "components/c_api/handle_calls.h"
#include "components/c_api/text_buffers.h"

// The C types of tdb.h are global; the engine's own of the same names live in lyravox.
namespace lx = lyravox;

namespace {

// Index numbers from 128 up name no index: the result is read in its own order.
constexpr int16_t kFirstNonIndexNo = 128;

}  // namespace

extern "C" {

// SetText's own result goes back to the caller unchanged.
int32_t TdbStmtSetSqlText(TdbStmtHdl stmtHdl, const TdbChar* sqlText) {
  return lx::StatementCall(stmtHdl, TDB_ERR_ENGINE_FAILURE, [&](lx::TTdbStatement& statement) -> int32_t {
    return statement.SetText(lx::InText(sqlText));
  });
}

// Either out pointer may be null; only the ones given are written, both from the statement's last
// error.
int32_t TdbStmtGetErrorPos(TdbStmtHdl stmtHdl, int32_t* row, int32_t* col) {
  return lx::StatementCall(stmtHdl, lx::kCallFailed, [&](lx::TTdbStatement& statement) -> int32_t {
    if (row != nullptr) *row = statement.LastErrorRow();
    if (col != nullptr) *col = statement.LastErrorCol();
    return TDB_OK;
  });
}

int32_t TdbStmtClearParams(TdbStmtHdl stmtHdl) {
  return lx::StatementCall(stmtHdl, lx::kCallFailed, [&](lx::TTdbStatement& statement) -> int32_t {
    statement.ClearParams();
    return TDB_OK;
  });
}

// engineType is checked against the int16_t range before narrowing, so an out-of-range code is
// refused rather than wrapped into another type. Any negative result from AddParameter becomes
// TDB_ERR_ENGINE.
int32_t TdbStmtAddParam(TdbStmtHdl stmtHdl, const TdbChar* name, int32_t engineType, int32_t size) {
  return lx::StatementCall(stmtHdl, lx::kCallFailed, [&](lx::TTdbStatement& statement) -> int32_t {
    if (engineType < INT16_MIN || engineType > INT16_MAX)
      return lx::RefuseArgument(statement.Catalog().Services(), u"EngineType");
    return statement.AddParameter(lx::InText(name), static_cast<int16_t>(engineType), size) < 0 ? TDB_ERR_ENGINE
                                                                                               : TDB_OK;
  });
}

int32_t TdbStmtSetParam(TdbStmtHdl stmtHdl, const TdbChar* name, const TdbChar* valueText, int32_t size) {
  return lx::StatementCall(stmtHdl, lx::kCallFailed, [&](lx::TTdbStatement& statement) -> int32_t {
    // Sizes below -1 are refused, as is a positive size with no value to read.
    if (size < -1 || (size > 0 && valueText == nullptr))
      return lx::RefuseArgument(statement.Catalog().Services(), u"Size");
    int16_t result = 0;
    // size picks the form. With -1 the parameter gets no value (an empty span and size -1). With 2
    // or more and a leading zero character it gets bytes: size 6 gives 4 bytes starting one
    // character past valueText. Anything else is text.
    if (size == -1) {
      result = statement.SetParamValue(lx::InText(name), {}, -1);
    } else if (size >= 2 && valueText[0] == u'\0') {
      // Bytes: a zero character, then size - 2 bytes.
      result = statement.SetParamValue(lx::InText(name), lx::InBytes(valueText + 1, size - 2), size - 2);
    } else {
      const std::u16string_view text = lx::InText(valueText);
      // substr keeps at most size characters: a shorter text is kept whole, and size 0 gives empty
      // text.
      result = statement.SetParamText(lx::InText(name), text.substr(0, static_cast<size_t>(size)));
    }
    // Any negative result from either setter becomes TDB_ERR_ENGINE.
    return result < 0 ? TDB_ERR_ENGINE : TDB_OK;
  });
}

int32_t TdbStmtPrepare(TdbStmtHdl stmtHdl, int32_t cursorType) {
  return lx::StatementCall(stmtHdl, TDB_ERR_ENGINE_FAILURE, [&](lx::TTdbStatement& statement) -> int32_t {
    // Only the three cursor type codes are accepted; any other is refused before Prepare runs.
    switch (cursorType) {
      case TDB_CURSOR_STATIC: statement.SetRequestedCursorType(lx::TTdbCursorType::tctStatic); break;
      case TDB_CURSOR_KEYSET: statement.SetRequestedCursorType(lx::TTdbCursorType::tctKeySet); break;
      case TDB_CURSOR_LIVE: statement.SetRequestedCursorType(lx::TTdbCursorType::tctLiveResult); break;
      default: return lx::RefuseArgument(statement.Catalog().Services(), u"CursorType");
    }
    // A failing Prepare answers TDB_ERR_CANNOT_PREPARE whatever its own code was.
    return statement.Prepare() < 0 ? TDB_ERR_CANNOT_PREPARE : TDB_OK;
  });
}

int32_t TdbStmtExecute(TdbStmtHdl stmtHdl) {
  return lx::StatementCall(stmtHdl, TDB_ERR_ENGINE_FAILURE,
                           [&](lx::TTdbStatement& statement) -> int32_t { return statement.Execute(); });
}

int32_t TdbStmtCreateResultTableHdl(TdbStmtHdl stmtHdl) {
  return lx::StatementCall(stmtHdl, lx::kCallFailed, [&](lx::TTdbStatement& statement) -> int32_t {
    const lx::TTdbRltnIdx result = statement.GetResultRltnIdx();
    // 0, not an error, when the statement has no result relation.
    if (result <= 0) return 0;
    const int32_t tableHdl = lx::CreateCursorHandle(statement.Catalog(), result, u"ResultTable");
    if (tableHdl < 0) return tableHdl;
    const int16_t indexNo = statement.GetResultIndexNo();
    // Index numbers 0 to 127 set that index on the new cursor. If setting it fails, the handle is
    // deleted again so no half-made handle is left, and the cursor's error goes back.
    if (indexNo >= 0 && indexNo < kFirstNonIndexNo) {
      lx::TTdbCursor& cursor = *lx::FindCursorHandle(tableHdl);
      if (const int16_t set = cursor.SetIndex(cursor.Relation().GetIndexName(indexNo), false); set < 0) {
        lx::DeleteCursorHandle(tableHdl);
        return set;
      }
    }
    return tableHdl;
  });
}

int32_t TdbStmtUnprepare(TdbStmtHdl stmtHdl) {
  return lx::StatementCall(stmtHdl, lx::kCallFailed, [&](lx::TTdbStatement& statement) -> int32_t {
    statement.Unprepare();
    return TDB_OK;
  });
}

int32_t TdbStmtDelete(TdbStmtHdl stmtHdl) {
  // The statement is not used here; Delete empties its entry and destroys it, so nothing may touch
  // the reference afterwards.
  return lx::StatementCall(stmtHdl, lx::kCallFailed, [&](lx::TTdbStatement&) -> int32_t {
    lx::TTdbStatementList::Instance().Delete(stmtHdl);
    return TDB_OK;
  });
}

}  // extern "C"
