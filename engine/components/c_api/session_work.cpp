/*
 * Destroys every statement on the session's catalog, then every table handle on that catalog.
 */
#include "components/c_api/session_work.h"

#include "components/c_api/cursor_handles.h"
#include "components/c_api/statement_list.h"

namespace lyravox {

void DeleteSessionWork(TTdbLocalSession& session) {
  TTdbStatementList::Instance().DeleteAllOf(session.Catalog());
  for (const int32_t tableHdl : CursorHandlesOf(session.Catalog())) DeleteCursorHandle(tableHdl);
}

}  // namespace lyravox
