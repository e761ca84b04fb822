#pragma once

// TTdbSession: one client's connection to one database, as the session registry and
// the call interface see it. The local session (local_session.h) works in this process.

#include <cstdint>

namespace lyravox {

class TTdbSession {
public:
  virtual ~TTdbSession() = default;

  // The station the session shows to other sessions of the database.
  int32_t ConnectionId() const noexcept { return FConnectionId; }
  void SetConnectionId(int32_t value) noexcept { FConnectionId = value; }

  // Whether a database is open.
  virtual bool GetIsOpen() const = 0;
  // Takes the handle the registry gave; 0, or a negated engine error.
  virtual int16_t Initialize(int16_t sessionHdl) = 0;
  // Closes what is open and frees what Initialize made; the registry calls it before
  // it frees the session.
  virtual void Uninitialize() = 0;

protected:
  int32_t FConnectionId = 0;
};

}  // namespace lyravox
