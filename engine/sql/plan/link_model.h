#pragma once

// TTdbSqlLinkModel: what a plan over a session's static links needs of its link model:
// the primary relation, the parent every linked relation is reached through, the
// columns of each link, and the relations shown with their parents.

#include <memory>

#include "tables/definitions/sort_def.h"
#include "tables/expressions/rltn_idx.h"

namespace lyravox {

class TTdbSqlLinkModel {
public:
  virtual ~TTdbSqlLinkModel() = default;

  virtual TTdbRltnIdx PrimaryRltnIdx() const = 0;
  // 0 for the primary relation and for a relation the model does not reach.
  virtual TTdbRltnIdx GetParentRltnIdx(TTdbRltnIdx rltnIdx) const = 0;
  // Relations joined to their parents as left outer joins (a parent shows them even
  // without a partner); the others are inner joins.
  virtual const TTdbRltnIdxSet& ShowFiles() const = 0;
  // The columns of the relation and of its parent that the link between them joins;
  // false when the relation has no parent or the link joins no columns.
  virtual bool GetLinkIndexDefs(TTdbRltnIdx rltnIdx, std::unique_ptr<TTdbSortDef>& ownIndexDef,
                                std::unique_ptr<TTdbSortDef>& parentIndexDef) const = 0;
  // The relations with the relations they are linked through, up to the primary one.
  virtual TTdbRltnIdxSet CompleteRelations(const TTdbRltnIdxSet& relations) const = 0;
};

}  // namespace lyravox
