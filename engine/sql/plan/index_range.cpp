#include "sql/plan/index_range.h"

#include "sql/expressions/expression.h"
#include "tables/relations/relation.h"

namespace lyravox {

TTdbExpressionArray CloneExpressionArray(const TTdbExpressionArray& expressions) {
  TTdbExpressionArray copy;
  copy.reserve(expressions.size());
  for (const TTdbIndexBound& bound : expressions) {
    copy.push_back({bound.Lower ? bound.Lower->Clone() : nullptr, bound.Upper ? bound.Upper->Clone() : nullptr});
  }
  return copy;
}

TTdbIndexInfoResult CalculateIndexInfo(TTdbRelation& relation, int16_t indexNo, const TTdbExpressionArray& expressions,
                                       int32_t reference, std::vector<uint8_t>& item, size_t& levels) {
  levels = 0;
  const TTdbSortDef* indexDef = relation.GetIndexDef(indexNo);
  const TTdbKeyForm* form = relation.GetKeyForm(indexNo);
  if (indexDef == nullptr || form == nullptr || indexDef->IsCalculated()) return TTdbIndexInfoResult::tiiKey;
  const bool lowerSide = reference == kTdbLowerKeyReference;
  std::vector<uint8_t> record(static_cast<size_t>(relation.RecordSize()), 0);
  relation.InitRecord(record, false);
  size_t bound = 0;
  for (size_t level = 0; level < expressions.size() && level < indexDef->Items().size(); ++level) {
    const TTdbSortLevel& sortLevel = indexDef->Items()[level];
    const TTdbIndexBound& bounds = expressions[level];
    // Along a descending level the index meets the upper bound first.
    TTdbExpression* expression = (lowerSide != sortLevel.Descending) ? bounds.Lower.get() : bounds.Upper.get();
    if (expression == nullptr || sortLevel.ColumnNo <= 0) break;
    TTdbRltnIdxSet read;
    expression->Calculate(read);
    const TTdbDataType* type = expression->DataType();
    if (type == nullptr || type->IsNull(expression->Value())) return TTdbIndexInfoResult::tiiEmpty;
    try {
      relation.PutValue(record, sortLevel.ColumnNo, expression->Value(), *type);
    } catch (...) {
      // An equality with a value the column cannot hold holds for none of its records;
      // a one-sided bound the column cannot hold leaves the side open from here on.
      if (bounds.Lower && bounds.Upper && bounds.Lower->IsSyntacticallyEqual(*bounds.Upper)) {
        return TTdbIndexInfoResult::tiiEmpty;
      }
      break;
    }
    bound = level + 1;
  }
  if (bound == 0) return TTdbIndexInfoResult::tiiKey;
  item.assign(static_cast<size_t>(form->ItemSize()), 0);
  if (relation.CalcIndexInfo(record, indexNo, reference, item) < 0) return TTdbIndexInfoResult::tiiKey;
  levels = bound;
  return TTdbIndexInfoResult::tiiKey;
}

TTdbKeyRange CalculateKeyRange(TTdbRelation& relation, int16_t indexNo, const TTdbExpressionArray& expressions) {
  TTdbKeyRange range;
  if (CalculateIndexInfo(relation, indexNo, expressions, kTdbLowerKeyReference, range.LowerKey, range.LowerLevels) ==
          TTdbIndexInfoResult::tiiEmpty ||
      CalculateIndexInfo(relation, indexNo, expressions, kTdbUpperKeyReference, range.UpperKey, range.UpperLevels) ==
          TTdbIndexInfoResult::tiiEmpty) {
    range = {};
    range.Empty = true;
  }
  return range;
}

}  // namespace lyravox
