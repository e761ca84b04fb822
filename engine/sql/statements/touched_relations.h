#pragma once

// TTdbTouchedRelations: the relations a statement's commands read, write and manage
// themselves, each listed once in the order first named. The statement takes write
// locks on the written ones, then read locks on the read ones; a relation a command
// manages itself is in neither.

#include <vector>

#include "tables/expressions/rltn_idx.h"

namespace lyravox {

struct TTdbTouchedRelations {
  std::vector<TTdbRltnIdx> Read;
  std::vector<TTdbRltnIdx> Write;
  std::vector<TTdbRltnIdx> Managed;

  void AddRead(TTdbRltnIdx rltnIdx) { Add(Read, rltnIdx); }
  void AddWrite(TTdbRltnIdx rltnIdx) { Add(Write, rltnIdx); }
  void AddManaged(TTdbRltnIdx rltnIdx) { Add(Managed, rltnIdx); }
  // Takes the managed relations out of the read and write lists, and the written ones
  // out of the read list (a write lock covers reading).
  void Settle();

private:
  static void Add(std::vector<TTdbRltnIdx>& list, TTdbRltnIdx rltnIdx);
};

}  // namespace lyravox
