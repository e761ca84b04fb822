#pragma once

// TSessionList: the process's registry of sessions. A session's handle is its slot
// plus one (1 to 100); the lowest free slot is given first, so handles stay small and a
// freed handle comes back.

#include <cstdint>
#include <memory>
#include <vector>

#include "components/session/session.h"
#include "platform/os/critical_section.h"

namespace lyravox {

class TSessionList {
public:
  static constexpr int16_t kMaxSessions = 100;

  // The process's registry.
  static TSessionList& Instance();

  TSessionList() = default;
  // Uninitializes every session still registered.
  ~TSessionList();
  TSessionList(const TSessionList&) = delete;
  TSessionList& operator=(const TSessionList&) = delete;

  // Registers the session under the lowest free handle and answers it; -1 (and the
  // session is freed) when all kMaxSessions are taken.
  int16_t AddSession(std::unique_ptr<TTdbSession> session);
  // Uninitializes the session and frees it; its handle is free again.
  void DeleteSession(int16_t sessHdl);
  // Null for a handle that names no session.
  TTdbSession* GetSession(int16_t sessHdl) const;
  bool ExistsSessionHdl(int16_t sessHdl) const;
  // A session with an open database.
  bool ValidSessionHdl(int16_t sessHdl) const;
  // The sessions registered.
  int32_t GetCount() const;

private:
  mutable TdwCriticalSection FCriticalSection;
  std::vector<std::unique_ptr<TTdbSession>> FSessions;
};

}  // namespace lyravox
