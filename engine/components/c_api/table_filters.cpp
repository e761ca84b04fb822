// Filters, search conditions and marks of a table handle. Conditions are SQL conditions
// over the handle's relation.

#include <algorithm>

#include "components/c_api/handle_calls.h"
#include "components/c_api/text_buffers.h"

using namespace lyravox;

namespace {

bool IsBlank(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); });
}

}  // namespace

extern "C" {

// options: the cursor's filter mode (its low four bits: 1 a list worked out at once,
// 15 a condition tested on every move, 7, 6 and 3 adding to, keeping in and removing
// from the user list); mode 0 puts the filter in force at once, any other prepares it
// for TdbTableActivateFilter.
int32_t TdbTableSetSQLFilter(TdbTableHdl tableHdl, const TdbChar* filter, int32_t options, int32_t mode) {
  return TableCall(tableHdl, TDB_ERR_INVALID_CONDITION, [&](TTdbCursor& cursor) -> int32_t {
    const std::u16string_view text = InText(filter);
    const bool background = mode != 0;
    if (IsBlank(text)) return cursor.RemoveSqlFilter(background);
    return cursor.SetUserSqlFilter(text, TTdbExpressionSyntax::tesReruvARI, options, background);
  });
}

int32_t TdbTableActivateFilter(TdbTableHdl tableHdl, int32_t active) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    return active != 0 ? cursor.ActivateFilter() : cursor.DeactivateFilter();
  });
}

int32_t TdbTableLocateRec3(TdbTableHdl tableHdl, const TdbChar* condition, int32_t mode) {
  return TableCall(tableHdl, TDB_ERR_INVALID_CONDITION, [&](TTdbCursor& cursor) -> int32_t {
    return cursor.Locate(InText(condition), TTdbExpressionSyntax::tesReruvARI, mode);
  });
}

// A record number that names no record of the relation raises, and answers
// TDB_ERR_NO_RECORD with the error stored.
int32_t TdbTableAddMark(TdbTableHdl tableHdl, int32_t recordNo) {
  return TableCall(tableHdl, TDB_ERR_NO_RECORD, [&](TTdbCursor& cursor) -> int32_t {
    cursor.AddMark(recordNo);
    return 0;
  });
}

int32_t TdbTableRemoveMark(TdbTableHdl tableHdl, int32_t recordNo) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    cursor.RemoveMark(recordNo);
    return 0;
  });
}

int32_t TdbTableUnmark(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    cursor.ClearMarks();
    return 0;
  });
}

int32_t TdbTableIsMarked(TdbTableHdl tableHdl, int32_t recordNo) {
  return TableCall(tableHdl, kCallFailed,
                   [&](TTdbCursor& cursor) -> int32_t { return cursor.IsMarked(recordNo) ? 1 : 0; });
}

int32_t TdbTableGotoMark(TdbTableHdl tableHdl, int32_t delta, int32_t restart) {
  return TableCall(tableHdl, kCallFailed,
                   [&](TTdbCursor& cursor) -> int32_t { return cursor.GotoMark(delta, restart != 0); });
}

// The records deleted; TDB_ERR_CANNOT_DELETE_RECORD when one cannot be (those before it
// stay deleted).
int32_t TdbTableDeleteMarkedRecs(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    const int32_t deleted = cursor.DeleteMarkedRecords(nullptr);
    return deleted < 0 ? TDB_ERR_CANNOT_DELETE_RECORD : deleted;
  });
}

}  // extern "C"
