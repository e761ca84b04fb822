#pragma once

// How a base table reaches the parent tables of its foreign keys: through the session's
// catalog, which opens a table by its name or hands out the one it has open already.
// A table gives back each relation it was handed when it closes.

#include <string_view>

namespace lyravox {

class TTdbRelation;

class TTdbRelationOpener {
public:
  virtual ~TTdbRelationOpener() = default;
  // The table of that name (without extension, as a foreign key names its parent),
  // open and set up; null when it cannot be opened. The relation stays open at least
  // until it is given back.
  virtual TTdbRelation* OpenRelation(std::u16string_view tableName) = 0;
  // Gives back a relation OpenRelation handed out.
  virtual void ReleaseRelation(TTdbRelation& relation) noexcept = 0;
};

}  // namespace lyravox
