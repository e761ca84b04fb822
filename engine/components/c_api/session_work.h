#pragma once

// What a session's handles hold: closing the database or deleting the session first
// deletes the session's statements, then its table handles, so that nothing outlives
// the catalog it works on.

#include "components/session/local_session.h"

namespace lyravox {

void DeleteSessionWork(TTdbLocalSession& session);

}  // namespace lyravox
