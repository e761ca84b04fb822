#pragma once

// TTdbStagedCondition: how a plan tests its condition on a combination so that the cut
// falls as shallow as possible. A condition whose parts are joined by AND (nested
// parenthesised ANDs included) is tested part by part in the order of the deepest
// relation each part reads, in plan order: a combination is rejected by its shallowest
// part that is not true (false or unknown), so the loops behind that part's relations
// are skipped, as if the part were tested at the level of the join tree that binds its
// columns. Any other condition is tested whole.
//
// The cut comes from the relations the deciding outcome read. A part that may read
// relations its evaluation does not report (a sub-query through outer references, a
// full-text test through its index) is tested last, and when it decides, nothing is cut.

#include <cstdint>
#include <vector>

#include "tables/expressions/rltn_idx.h"

namespace lyravox {

class TTdbBooleanFactor;
class TTdbBooleanTerm;
class TTdbSearchCondition;

class TTdbStagedCondition {
public:
  // The condition (not owned; null for none) over relations in the plan order given.
  void Stage(TTdbSearchCondition* condition, const std::vector<TTdbRltnIdx>& planOrder);
  // Whether the condition is true on the current rows (always without a condition).
  // When it is not, cut becomes the deepest plan position the rejection depended on (0
  // for none), or kTdbNoCut when that is not known.
  bool Accepts(int32_t& cut);

private:
  struct TPart {
    TTdbBooleanFactor* Factor;
    int32_t Level;
    bool Unreported;
  };
  void AddParts(TTdbBooleanTerm& term);
  int32_t DeepestPosition(const TTdbRltnIdxSet& rltnIdxs) const;
  int32_t CutAfter(const TTdbRltnIdxSet& rltnIdxs, bool unreported) const;
  static bool HasUnreportedDependencies(TTdbBooleanFactor& factor);

  TTdbSearchCondition* FWhole = nullptr;
  bool FWholeUnreported = false;
  std::vector<TPart> FParts;
  std::vector<TTdbRltnIdx> FPlanOrder;
};

}  // namespace lyravox
