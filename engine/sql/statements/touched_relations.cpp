/*
 * Keeps three duplicate-free relation lists in first-named order, and settles them so a relation
 * ends in at most one lock list.
 */
#include "sql/statements/touched_relations.h"

#include <algorithm>

namespace lyravox {

void TTdbTouchedRelations::Add(std::vector<TTdbRltnIdx>& list, TTdbRltnIdx rltnIdx) {
  // Zero and negative indexes are ignored, and a repeat keeps its first place.
  if (rltnIdx > 0 && std::find(list.begin(), list.end(), rltnIdx) == list.end()) list.push_back(rltnIdx);
}

void TTdbTouchedRelations::Settle() {
  const auto in = [](const std::vector<TTdbRltnIdx>& list) {
    return [&list](TTdbRltnIdx rltnIdx) { return std::find(list.begin(), list.end(), rltnIdx) != list.end(); };
  };
  std::erase_if(Write, in(Managed));
  std::erase_if(Read, in(Managed));
  std::erase_if(Read, in(Write));
}

}  // namespace lyravox
