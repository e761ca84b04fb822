/*
 * Turns the call interface's integer handles into the local session, or the session and relation
 * index, that they name. Anything out of range, unregistered, uninitialized or not open gives null
 * or an empty reference. Relation lookups always go through the session lookup with an open
 * database required.
 */
#include "components/c_api/session_handles.h"

#include "components/session/session_list.h"
#include "tables/relations/relation_list.h"

namespace lyravox {

TTdbLocalSession* FindSession(int32_t sessHdl, TSessionNeed need) {
  // The range check comes before narrowing to int16_t, so a 32-bit handle cannot wrap into a
  // registered one.
  if (sessHdl < 1 || sessHdl > TSessionList::kMaxSessions) return nullptr;
  auto* session = dynamic_cast<TTdbLocalSession*>(TSessionList::Instance().GetSession(static_cast<int16_t>(sessHdl)));
  if (session == nullptr || !session->IsInitialized()) return nullptr;
  if (need == TSessionNeed::Open && !session->GetIsOpen()) return nullptr;
  return session;
}

TTdbLocalSession* FindSessionOfRelation(int32_t rltnHdl) {
  if (rltnHdl < 1 || rltnHdl > TRelationList::kMaxRltnHdl) return nullptr;
  return FindSession(TRelationList::GetSessionHandle(static_cast<int16_t>(rltnHdl)), TSessionNeed::Open);
}

TRelationRef FindRelation(int32_t rltnHdl) {
  TTdbLocalSession* session = FindSessionOfRelation(rltnHdl);
  if (session == nullptr) return {};
  const TTdbRltnIdx rltnIdx = TRelationList::GetRltnIdx(static_cast<int16_t>(rltnHdl));
  // The index must also be one the session's catalog still holds; otherwise the result is an empty
  // reference.
  if (rltnIdx < 1 || rltnIdx > TRelationList::kMaxRltnIdx || !session->Catalog().IsValidRltnIdx(rltnIdx)) return {};
  return {session, rltnIdx};
}

}  // namespace lyravox
