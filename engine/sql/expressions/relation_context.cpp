/*
 * Resolves column names and relation indexes for expressions against a list of accessors, each
 * stored with its internal name in the order added. Every lookup is a linear scan of that list, so
 * the first matching entry wins. SetRltnOrder can change which entry that is.
 */
#include "sql/expressions/relation_context.h"

#include <algorithm>

#include "sql/expressions/sql_text.h"
#include "tables/accessor/accessor.h"
#include "tables/relations/relation.h"

namespace lyravox {

void TTdbSqlRelationContext::Add(std::u16string internalName, TTdbAccessor& accessor) {
  FEntries.push_back({std::move(internalName), &accessor});
}

bool TTdbSqlRelationContext::FindField(std::u16string_view name, bool caseSensitive, TTdbRltnIdx& rltnIdx,
                                       int16_t& fieldNo) const {
  const bool qualified = name.find(u'.') != std::u16string_view::npos;
  for (const TEntry& entry : FEntries) {
    std::u16string_view column = name;
    if (qualified) {
      // For "o.id" only the entry named "o" is searched, for the column "id"; an unqualified name
      // tries every entry in order.
      if (!SqlHasQualifier(name, entry.InternalName)) continue;
      column = name.substr(entry.InternalName.size() + 1);
    }
    const TTdbRelation& relation = entry.Accessor->Relation();
    const int16_t found = relation.FindColumn(column, caseSensitive);
    // Only a positive column number counts as a match.
    if (found > 0) {
      rltnIdx = relation.RltnIdx();
      fieldNo = found;
      return true;
    }
  }
  return false;
}

TTdbAccessor* TTdbSqlRelationContext::GetAccessor(TTdbRltnIdx rltnIdx) const {
  for (const TEntry& entry : FEntries) {
    if (entry.Accessor->Relation().RltnIdx() == rltnIdx) return entry.Accessor;
  }
  return nullptr;
}

int16_t TTdbSqlRelationContext::RltnPos(TTdbRltnIdx rltnIdx) const {
  for (size_t i = 0; i < FEntries.size(); ++i) {
    if (FEntries[i].Accessor->Relation().RltnIdx() == rltnIdx) return static_cast<int16_t>(i);
  }
  return -1;
}

TTdbRltnIdx TTdbSqlRelationContext::RltnIdxAt(int32_t pos) const {
  // An out-of-range position gives relation index 0.
  if (pos < 0 || pos >= RltnCount()) return 0;
  return FEntries[static_cast<size_t>(pos)].Accessor->Relation().RltnIdx();
}

void TTdbSqlRelationContext::SetRltnOrder(std::span<const TTdbRltnIdx> order) {
  // A relation missing from `order` ranks order.size(), so it sorts after all listed ones, and the
  // stable sort keeps such entries in their previous order: entries 3, 5, 7 with order {7, 3}
  // become 7, 3, 5.
  const auto rank = [&order](const TEntry& entry) {
    const auto found = std::find(order.begin(), order.end(), entry.Accessor->Relation().RltnIdx());
    return found - order.begin();
  };
  std::stable_sort(FEntries.begin(), FEntries.end(),
                   [&rank](const TEntry& x, const TEntry& y) { return rank(x) < rank(y); });
}

}  // namespace lyravox
