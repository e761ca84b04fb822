/*
 * Turns a plan's per-level bound expressions into index keys. CalculateKeyRange calls
 * CalculateIndexInfo once for each side, or only once when every level is an equality, and then
 * copies that key to the upper side. CalculateIndexInfo builds a scratch record level by level,
 * stores each computed bound through StoreKeyValue, and lets the relation turn the record into an
 * index item. A NULL bound or an impossible equality makes the whole range empty; any other value
 * that cannot be keyed only shortens a side.
 */
#include "sql/plan/index_range.h"

#include <algorithm>

#include "platform/errors/exception.h"
#include "sql/expressions/expression.h"
#include "tables/relations/relation.h"

namespace lyravox {

TTdbExpressionArray CloneExpressionArray(const TTdbExpressionArray& expressions, const TTdbSqlContext& context) {
  const auto clone = [&context](const std::unique_ptr<TTdbExpression>& expression) {
    std::unique_ptr<TTdbExpression> copy = expression ? expression->Clone() : nullptr;
    if (copy) copy->Prepare(context);
    return copy;
  };
  TTdbExpressionArray copy;
  copy.reserve(expressions.size());
  // Null bounds stay null, and the new TTdbIndexBound works out Equality again from the clones.
  for (const TTdbIndexBound& bound : expressions) copy.push_back({clone(bound.Lower), clone(bound.Upper)});
  return copy;
}

TTdbIndexInfoResult CalculateIndexInfo(TTdbRelation& relation, int16_t indexNo, const TTdbExpressionArray& expressions,
                                       int32_t reference, std::vector<uint8_t>& item, size_t& levels) {
  // Every early tiiKey return leaves levels at 0, which means an open side.
  levels = 0;
  const TTdbSortDef* indexDef = relation.GetIndexDef(indexNo);
  const TTdbKeyForm* form = relation.GetKeyForm(indexNo);
  // A calculated index, or one the relation cannot describe, gets no key: the side stays open
  // rather than empty.
  if (indexDef == nullptr || form == nullptr || indexDef->IsCalculated()) return TTdbIndexInfoResult::tiiKey;
  const bool lowerSide = reference == kTdbLowerKeyReference;
  std::vector<uint8_t> record(static_cast<size_t>(relation.RecordSize()), 0);
  relation.InitRecord(record, false);
  size_t bound = 0;
  // Expressions beyond the index's own levels are ignored.
  for (size_t level = 0; level < expressions.size() && level < indexDef->Items().size(); ++level) {
    const TTdbSortLevel& sortLevel = indexDef->Items()[level];
    const TTdbIndexBound& bounds = expressions[level];
    // Along a descending level the index meets the upper bound first.
    const bool valueLower = lowerSide != sortLevel.Descending;
    // Example: on the upper side an ascending level takes Upper and a descending level takes
    // Lower.
    TTdbExpression* expression = valueLower ? bounds.Lower.get() : bounds.Upper.get();
    if (sortLevel.ColumnNo <= 0) break;
    if (expression == nullptr) {
      // Only an upper bound: NULL meets none, so the smallest value bounds from below.
      if (!valueLower || bounds.Upper == nullptr) break;
      const TTdbDataType& valueType = *relation.GetColumnDef(sortLevel.ColumnNo).DataType().GetNullableType(false);
      TTdbDataValue minimum;
      valueType.GetMinimum(minimum);
      relation.PutValue(record, sortLevel.ColumnNo, minimum, valueType);
      // The level counts as bound, so later levels can still narrow the key.
      bound = level + 1;
      continue;
    }
    TTdbRltnIdxSet read;
    expression->Calculate(read);
    // A bound that computed to no data type empties the range, as a NULL does.
    if (expression->DataType() == nullptr) return TTdbIndexInfoResult::tiiEmpty;
    const TTdbKeyValueStore stored =
        StoreKeyValue(relation, record, sortLevel.ColumnNo, expression->Value(), *expression->DataType());
    if (stored == TTdbKeyValueStore::tkvNull) return TTdbIndexInfoResult::tiiEmpty;
    // Order matters: an equality that fails or converts inexactly empties the range before
    // tkvFailed could merely end the side.
    if (stored != TTdbKeyValueStore::tkvExact && bounds.Equality) return TTdbIndexInfoResult::tiiEmpty;
    if (stored == TTdbKeyValueStore::tkvFailed) break;
    // An inexact one-sided value still binds this level, and later levels go on.
    bound = level + 1;
  }
  // No level was bound, so the side is open.
  if (bound == 0) return TTdbIndexInfoResult::tiiKey;
  item.assign(static_cast<size_t>(form->ItemSize()), 0);
  // A negative result from CalcIndexInfo leaves the side open, with levels still 0.
  if (relation.CalcIndexInfo(record, indexNo, reference, item) < 0) return TTdbIndexInfoResult::tiiKey;
  // Example: an ascending index (A, B) with A = 5 and B <= 10 gives levels 2 on both sides, and
  // the lower key holds B's minimum.
  levels = bound;
  return TTdbIndexInfoResult::tiiKey;
}

TTdbKeyValueStore StoreKeyValue(TTdbRelation& relation, std::span<uint8_t> record, int16_t fieldNo,
                                const TTdbDataValue& value, const TTdbDataType& dataType) {
  if (dataType.IsNull(value)) return TTdbKeyValueStore::tkvNull;
  const TTdbDataType& columnType = relation.GetColumnDef(fieldNo).DataType();
  try {
    // The value is stored unconverted only when its type is the very column type object, compared
    // by address.
    if (&dataType == &columnType) {
      relation.PutValue(record, fieldNo, value, columnType);
    } else {
      TTdbDataValue converted;
      TTdbDataType::Convert(value, converted, true, columnType, dataType);
      relation.PutValue(record, fieldNo, converted, columnType);
    }
    TTdbDataValue field;
    relation.GetValue(record, fieldNo, field);
    // Reading the field back and comparing it with the original value shows whether conversion
    // lost anything, e.g. a rounded fraction compares unequal.
    return TTdbDataType::Compare(field, value, 0, dataType, columnType) == kTdbCompareEqual
               ? TTdbKeyValueStore::tkvExact
               : TTdbKeyValueStore::tkvInexact;
  } catch (const EdwException&) {
    return TTdbKeyValueStore::tkvFailed;
  }
}

namespace {

// Whether every level is bound by an equality: then both sides have the same key, and
// only their references differ.
bool OnlyEqualities(const TTdbExpressionArray& expressions) {
  // all_of holds on an empty array, so callers test for emptiness first.
  return std::all_of(expressions.begin(), expressions.end(),
                     [](const TTdbIndexBound& bounds) { return bounds.Equality; });
}

}  // namespace

TTdbKeyRange CalculateKeyRange(TTdbRelation& relation, int16_t indexNo, const TTdbExpressionArray& expressions) {
  TTdbKeyRange range;
  // With only equalities, one key serves both sides and only the reference changes.
  if (!expressions.empty() && OnlyEqualities(expressions)) {
    if (CalculateIndexInfo(relation, indexNo, expressions, kTdbLowerKeyReference, range.LowerKey, range.LowerLevels) ==
        TTdbIndexInfoResult::tiiEmpty) {
      // Resetting drops any partial key before the range is marked empty.
      range = {};
      range.Empty = true;
    } else if (range.LowerLevels > 0) {
      range.UpperKey = range.LowerKey;
      range.UpperLevels = range.LowerLevels;
      SetIndexInfoReference(range.UpperKey, kTdbUpperKeyReference);
    }
    return range;
  }
  // Short-circuit: an empty lower side skips computing the upper one.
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
