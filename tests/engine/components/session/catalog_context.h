#pragma once

// A statement's view of some open relations of a catalog, in a given order: what SQL
// binds column names against (a column name, or a table name, "." and a column name).

#include <string_view>
#include <vector>

#include "components/session/catalog.h"
#include "sql/expressions/sql_context.h"

namespace lyravox::test {

class CatalogContext : public TTdbSqlContext {
public:
  CatalogContext(TTdbCatalog& catalog, std::vector<TTdbRltnIdx> relations)
      : FCatalog(catalog), FRelations(std::move(relations)) {}

  TTdbSqlCatalog& Catalog() const override { return FCatalog; }
  bool FindField(std::u16string_view name, bool caseSensitive, TTdbRltnIdx& rltnIdx,
                 int16_t& fieldNo) const override {
    std::u16string_view table;
    if (const size_t dot = name.rfind(u'.'); dot != std::u16string_view::npos) {
      table = name.substr(0, dot);
      name = name.substr(dot + 1);
    }
    for (const TTdbRltnIdx candidate : FRelations) {
      const TTdbRelation* relation = FCatalog.GetRelation(candidate);
      if (!table.empty() && !TTdbCatalog::IsTableNameEqual(relation->Name(), table)) continue;
      if (const int16_t found = relation->FindColumn(name, caseSensitive); found > 0) {
        rltnIdx = candidate;
        fieldNo = found;
        return true;
      }
    }
    return false;
  }
  TTdbAccessor* GetAccessor(TTdbRltnIdx rltnIdx) const override {
    return RltnPos(rltnIdx) < 0 ? nullptr : FCatalog.GetAccessor(rltnIdx);
  }
  int16_t RltnPos(TTdbRltnIdx rltnIdx) const override {
    for (size_t i = 0; i < FRelations.size(); ++i) {
      if (FRelations[i] == rltnIdx) return static_cast<int16_t>(i);
    }
    return -1;
  }

private:
  TTdbCatalog& FCatalog;
  std::vector<TTdbRltnIdx> FRelations;
};

}  // namespace lyravox::test
