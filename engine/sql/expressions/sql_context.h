#pragma once

// TTdbSqlContext: what an expression or condition is prepared against. A statement
// builds one over the relations of its FROM list (their accessors, in join order); a
// stored check or computed column builds one over its own table. Preparation binds
// column names to a relation index and column number through it, and evaluation then
// reads the current row of that relation's accessor.

#include <cstdint>
#include <span>
#include <string_view>

#include "sql/expressions/sql_catalog.h"
#include "tables/expressions/rltn_idx.h"

namespace lyravox {

class TTdbAccessor;

class TTdbSqlContext {
public:
  virtual ~TTdbSqlContext() = default;

  virtual TTdbSqlCatalog& Catalog() const = 0;
  // The column `name` stands for: a column name, or an internal table name, "." and a
  // column name. False when no relation of the context has it.
  virtual bool FindField(std::u16string_view name, bool caseSensitive, TTdbRltnIdx& rltnIdx,
                         int16_t& fieldNo) const = 0;
  // The accessor whose current row a bound column reads; nullptr for a relation outside
  // the context.
  virtual TTdbAccessor* GetAccessor(TTdbRltnIdx rltnIdx) const = 0;
  // The 0-based place of the relation in the context's order; -1 when absent.
  virtual int16_t RltnPos(TTdbRltnIdx rltnIdx) const = 0;
  // The number of relations in the context's order, and the relation at a 0-based place
  // of it (0 beyond it).
  virtual int32_t RltnCount() const = 0;
  virtual TTdbRltnIdx RltnIdxAt(int32_t pos) const = 0;
  // The order becomes the given one (relations of the context it leaves out follow in
  // their old order).
  virtual void SetRltnOrder(std::span<const TTdbRltnIdx> order) = 0;
};

}  // namespace lyravox
