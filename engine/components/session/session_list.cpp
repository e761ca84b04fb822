/*
 * Keeps each session in an owning slot of one vector, all access going through one critical
 * section, and a handle is the slot's index plus one. AddSession fills the lowest empty slot
 * before growing the vector; DeleteSession uninitializes the session and empties its slot without
 * removing it, so other handles keep their positions. Lookups answer null for any handle outside
 * the vector or naming an empty slot.
 */
#include "components/session/session_list.h"

#include <algorithm>

#include "storage/cache/page_manager.h"
#include "tables/relations/relation_list.h"

namespace lyravox {

TSessionList& TSessionList::Instance() {
  // The sessions left at exit close their tables into the page cache and the relation
  // handles, so those are made first and therefore outlive the registry.
  TdbPageManager();
  TRelationList::Instance();
  static TSessionList list;
  return list;
}

TSessionList::~TSessionList() {
  // The destructor takes no lock; every remaining session is uninitialized here, and the vector
  // then frees them.
  for (auto& session : FSessions) {
    if (session) session->Uninitialize();
  }
}

int16_t TSessionList::AddSession(std::unique_ptr<TTdbSession> session) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  // Example: slots [A, empty, C] give the new session slot 1, so it answers handle 2.
  const auto free = std::find(FSessions.begin(), FSessions.end(), nullptr);
  if (free != FSessions.end()) {
    *free = std::move(session);
    return static_cast<int16_t>(free - FSessions.begin() + 1);
  }
  // With no empty slot and 100 slots in use, the session's owning pointer is dropped on return,
  // which frees it.
  if (FSessions.size() >= static_cast<size_t>(kMaxSessions)) return -1;
  FSessions.push_back(std::move(session));
  return static_cast<int16_t>(FSessions.size());
}

void TSessionList::DeleteSession(int16_t sessHdl) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  if (!ExistsSessionHdl(sessHdl)) return;
  // ExistsSessionHdl has already confirmed that this slot is in range and not empty.
  std::unique_ptr<TTdbSession>& slot = FSessions[static_cast<size_t>(sessHdl - 1)];
  slot->Uninitialize();
  // The slot stays in the vector as null, so AddSession can hand its handle out again.
  slot.reset();
}

TTdbSession* TSessionList::GetSession(int16_t sessHdl) const {
  TdwCriticalSectionGuard guard(FCriticalSection);
  // Rejects 0, negative handles and handles past the vector; an emptied slot yields null below.
  if (sessHdl < 1 || static_cast<size_t>(sessHdl) > FSessions.size()) return nullptr;
  return FSessions[static_cast<size_t>(sessHdl - 1)].get();
}

bool TSessionList::ExistsSessionHdl(int16_t sessHdl) const { return GetSession(sessHdl) != nullptr; }

bool TSessionList::ValidSessionHdl(int16_t sessHdl) const {
  TdwCriticalSectionGuard guard(FCriticalSection);
  const TTdbSession* session = GetSession(sessHdl);
  return session != nullptr && session->GetIsOpen();
}

int32_t TSessionList::GetCount() const {
  TdwCriticalSectionGuard guard(FCriticalSection);
  // Counts only occupied slots; emptied slots still in the vector are not counted.
  return static_cast<int32_t>(std::count_if(FSessions.begin(), FSessions.end(), [](const auto& s) { return s != nullptr; }));
}

}  // namespace lyravox
