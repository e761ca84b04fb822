#pragma once

// TRelationList: the process-wide table of relation handles. A session (handle 1 to 100)
// keeps its relations under relation indexes 1 to 254 (254 is its temporary relation);
// the handle of relation index i of session s is (s - 1) * 256 + i, so any layer finds
// the session of a relation from its handle alone.

#include <array>
#include <cstdint>
#include <mutex>

#include "tables/expressions/rltn_idx.h"

namespace lyravox {

class TTdbRelation;

class TRelationList {
public:
  static constexpr int16_t kMaxSessions = 100;
  static constexpr TTdbRltnIdx kMaxRltnIdx = 254;
  static constexpr TTdbRltnIdx kTemporaryRltnIdx = 254;
  // The handle of session 100's relation 254: the largest there is.
  static constexpr int16_t kMaxRltnHdl = (kMaxSessions - 1) * 256 + kMaxRltnIdx;

  // The process's list.
  static TRelationList& Instance();

  // A relation index of 0 or below is passed through (none, or an error code).
  static int16_t CalcRltnHdl(int16_t sessHdl, TTdbRltnIdx rltnIdx);
  static int16_t GetSessionHandle(int16_t rltnHdl) { return static_cast<int16_t>((rltnHdl >> 8) + 1); }
  static TTdbRltnIdx GetRltnIdx(int16_t rltnHdl) { return static_cast<TTdbRltnIdx>(rltnHdl & 0xFF); }
  static int16_t GetTemporaryHandle(int16_t sessHdl) { return CalcRltnHdl(sessHdl, kTemporaryRltnIdx); }

  // null when the handle names no relation.
  TTdbRelation* GetRelation(int16_t rltnHdl) const;
  TTdbRelation* GetSessionRelation(int16_t sessHdl, TTdbRltnIdx rltnIdx) const;
  // std::out_of_range for a handle outside 1..kMaxRltnHdl.
  void SetRelation(int16_t rltnHdl, TTdbRelation* relation);
  void RemoveRelation(int16_t rltnHdl);
  // Positive, within the handles of sessions 1 to 100 with relation indexes 1 to 254,
  // and naming an active relation.
  bool IsValidRltnHdl(int16_t rltnHdl) const;
  bool IsValidRelation(int16_t sessHdl, TTdbRltnIdx rltnIdx) const;

private:
  static bool InRange(int16_t rltnHdl) { return rltnHdl > 0 && rltnHdl <= kMaxRltnHdl && GetRltnIdx(rltnHdl) != 0 && GetRltnIdx(rltnHdl) != 255; }

  mutable std::mutex FMutex;
  std::array<TTdbRelation*, kMaxRltnHdl + 1> FRelations{};
};

}  // namespace lyravox
