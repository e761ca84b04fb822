#pragma once

// Index ranges worked out from bound expressions: the keys between which the records a
// condition can accept lie in an index, recomputed whenever the expressions may have
// changed (an inner node of a join on each outer row).
//
// TTdbIndexBound bounds one index level by a lower and an upper expression (an
// equality gives the same value to both), both inclusive; a null one leaves that side
// open. The levels of a TTdbExpressionArray are the index's leading levels in order.
// A key range holds the records whose leading levels lie between the lower and the
// upper key, each compared on as many leading levels as it binds: exactly the records
// that meet the bounds when every bounded level but the last is an equality, and the
// records of the smallest such range otherwise (the condition they came from is still
// tested on each row).

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "sql/expressions/expression.h"

namespace lyravox {

class TTdbRelation;

struct TTdbIndexBound {
  TTdbIndexBound(std::unique_ptr<TTdbExpression> lower, std::unique_ptr<TTdbExpression> upper)
      : Lower(std::move(lower)),
        Upper(std::move(upper)),
        Equality(Lower && Upper && Lower->IsSyntacticallyEqual(*Upper)) {}

  std::unique_ptr<TTdbExpression> Lower;
  std::unique_ptr<TTdbExpression> Upper;
  // Both bounds are the same expression: worked out once, as the range is computed
  // again for every row of an outer relation.
  bool Equality;
};
using TTdbExpressionArray = std::vector<TTdbIndexBound>;

// Deep copies, the clones prepared against the context.
TTdbExpressionArray CloneExpressionArray(const TTdbExpressionArray& expressions, const TTdbSqlContext& context);

// The record references keys of a range are made with.
inline constexpr int32_t kTdbLowerKeyReference = 1;
inline constexpr int32_t kTdbUpperKeyReference = 2147483647;

// A range of an index: each side a key (an index item) that counts on its first
// Levels levels; 0 levels leaves that side open. Empty: no record can qualify.
struct TTdbKeyRange {
  bool Empty = false;
  std::vector<uint8_t> LowerKey;
  size_t LowerLevels = 0;
  std::vector<uint8_t> UpperKey;
  size_t UpperLevels = 0;

  bool Bounded() const noexcept { return Empty || LowerLevels > 0 || UpperLevels > 0; }
};

// What CalculateIndexInfo made of one side.
enum class TTdbIndexInfoResult : uint8_t {
  tiiKey,    // item holds the key, counting on `levels` levels (0: the side is open)
  tiiEmpty,  // a bound is NULL, or an equality holds a value the column cannot: no record
};

// Computes the expressions (on the current rows of the relations they read) and fills
// item with the key of index indexNo of the relation for the lower side (reference
// kTdbLowerKeyReference) or the upper side (any other reference): the bounds of that
// side in the index's order (a descending level takes the other side's bound). A level
// with an upper bound alone is bounded from below by the column's smallest value, as
// NULL meets no bound. An equality the column cannot hold exactly holds for none of its
// records; a one-sided bound the column cannot hold ends the side at its level (a wider
// range), and one it holds only converted bounds as converted (the records meeting it
// are still inside).
// Raises what computing an expression raises.
TTdbIndexInfoResult CalculateIndexInfo(TTdbRelation& relation, int16_t indexNo, const TTdbExpressionArray& expressions,
                                       int32_t reference, std::vector<uint8_t>& item, size_t& levels);

// What StoreKeyValue made of a value.
enum class TTdbKeyValueStore : uint8_t {
  tkvExact,     // the field holds the value
  tkvInexact,   // the field holds the value converted (rounded, cut short)
  tkvNull,      // the value is NULL: it meets no bound
  tkvFailed,    // the column cannot hold the value at all
};

// Stores the value, converted as a cast converts it, into field fieldNo of record.
TTdbKeyValueStore StoreKeyValue(TTdbRelation& relation, std::span<uint8_t> record, int16_t fieldNo,
                                const TTdbDataValue& value, const TTdbDataType& dataType);

// Both sides at once.
TTdbKeyRange CalculateKeyRange(TTdbRelation& relation, int16_t indexNo, const TTdbExpressionArray& expressions);

}  // namespace lyravox
