#pragma once

// TTdbSqlRelationContext: a context over relations given by their accessors, each under
// its internal name, in join order. A column name binds to the first relation that has
// the column; "internalName.column" to that relation only.

#include <string>
#include <string_view>
#include <vector>

#include "sql/expressions/sql_context.h"

namespace lyravox {

class TTdbSqlRelationContext : public TTdbSqlContext {
public:
  explicit TTdbSqlRelationContext(TTdbSqlCatalog& catalog) : FCatalog(catalog) {}

  // The accessor must outlive the context; its relation carries the relation index.
  void Add(std::u16string internalName, TTdbAccessor& accessor);

  TTdbSqlCatalog& Catalog() const override { return FCatalog; }
  bool FindField(std::u16string_view name, bool caseSensitive, TTdbRltnIdx& rltnIdx, int16_t& fieldNo) const override;
  TTdbAccessor* GetAccessor(TTdbRltnIdx rltnIdx) const override;
  int16_t RltnPos(TTdbRltnIdx rltnIdx) const override;
  int32_t RltnCount() const override { return static_cast<int32_t>(FEntries.size()); }
  TTdbRltnIdx RltnIdxAt(int32_t pos) const override;
  void SetRltnOrder(std::span<const TTdbRltnIdx> order) override;

private:
  struct TEntry {
    std::u16string InternalName;
    TTdbAccessor* Accessor;
  };
  TTdbSqlCatalog& FCatalog;
  std::vector<TEntry> FEntries;
};

}  // namespace lyravox
