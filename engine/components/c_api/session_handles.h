#pragma once

// Session and relation handles as the call interface receives them: a session handle
// names a registered session (1..100); a relation handle is (session - 1) * 256 plus the
// relation's index in that session's catalog. This build has no remote sessions, so a
// registered session is always a local one.

#include <cstdint>

#include "components/session/local_session.h"
#include "tables/expressions/rltn_idx.h"

namespace lyravox {

// What a session call needs of its session.
enum class TSessionNeed : uint8_t {
  Exists,  // registered, open or not
  Open,    // with an open database
};

// The session, or null when the handle names none (or it lacks the database need asks).
TTdbLocalSession* FindSession(int32_t sessHdl, TSessionNeed need);

// A relation handle resolved: its session and the relation's index there.
struct TRelationRef {
  TTdbLocalSession* Session = nullptr;
  TTdbRltnIdx RltnIdx = 0;
};

// The session of a relation handle (null when it names none or none open).
TTdbLocalSession* FindSessionOfRelation(int32_t rltnHdl);
// The open relation the handle names; Session null when there is none.
TRelationRef FindRelation(int32_t rltnHdl);

}  // namespace lyravox
