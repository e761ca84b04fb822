#pragma once

// TTdbColumnOrigin: where a result column's value comes from: copied from a column of a
// source relation, computed by an expression over the sources' current rows on every
// read, or an aggregate the statement fills in itself.

#include <cstdint>
#include <memory>

#include "sql/expressions/expression.h"
#include "tables/expressions/rltn_idx.h"

namespace lyravox {

enum class TCursorColumnKind : uint8_t { qckData, qckCalculated, qckAggregate };

struct TTdbColumnOrigin {
  TCursorColumnKind Kind = TCursorColumnKind::qckData;
  // qckData: the source relation and its column; 0 for a column without a source.
  TTdbRltnIdx RltnIdx = 0;
  int16_t FieldNo = 0;
  // qckCalculated: the expression, prepared against the result's accessors.
  std::unique_ptr<TTdbExpression> Calculation;

  static TTdbColumnOrigin Data(TTdbRltnIdx rltnIdx, int16_t fieldNo) {
    return {TCursorColumnKind::qckData, rltnIdx, fieldNo, nullptr};
  }
  static TTdbColumnOrigin Calculated(std::unique_ptr<TTdbExpression> calculation) {
    return {TCursorColumnKind::qckCalculated, 0, 0, std::move(calculation)};
  }
  static TTdbColumnOrigin Aggregate() { return {TCursorColumnKind::qckAggregate, 0, 0, nullptr}; }
};

}  // namespace lyravox
