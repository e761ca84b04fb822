#pragma once

// TSqlOuterReference: a column of an enclosing query that a correlated sub-query reads.
// The variable carries the column's value of the enclosing query's current row into
// the sub-query; it belongs to the statement's variable list.

#include <cstdint>

#include "tables/expressions/rltn_idx.h"

namespace lyravox {

class TTdbSqlQuery;
class TTdbSqlVariable;

struct TSqlOuterReference {
  TTdbSqlQuery* FSubQuery = nullptr;
  // The enclosing query's relation and its column.
  TTdbRltnIdx FRltnIdx = 0;
  int16_t FFieldNo = 0;
  TTdbSqlVariable* FVariable = nullptr;
};

}  // namespace lyravox
