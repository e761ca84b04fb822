#pragma once

// What a session may do with an open relation: the access rights of the catalog's
// OpenTable. The four low bits are the rights the table needs for each kind of change;
// a relation without any of them is read-only.

#include <cstdint>

namespace lyravox {

using TTdbAccessRights = uint16_t;

inline constexpr TTdbAccessRights tarAppend = 0x01;
inline constexpr TTdbAccessRights tarEdit = 0x02;
inline constexpr TTdbAccessRights tarDelete = 0x04;
inline constexpr TTdbAccessRights tarIndex = 0x08;
inline constexpr TTdbAccessRights kTdbAllRights = tarAppend | tarEdit | tarDelete | tarIndex;
// The table is opened exclusively: no other session, no lock file.
inline constexpr TTdbAccessRights kTdbRightExclusive = 0x100;
// Every change is written through at once.
inline constexpr TTdbAccessRights kTdbRightDeepFlush = 0x200;
// The database is shared read-only: nobody writes, so no lock file is kept.
inline constexpr TTdbAccessRights kTdbRightSharedReadOnly = 0x400;

}  // namespace lyravox
