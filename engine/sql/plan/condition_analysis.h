#pragma once

// What a search condition allows a plan to narrow: for each relation, the comparisons
// of its columns an index can serve (field ratings), the index that serves them best,
// and the bound expressions of that index's leading levels for an index range.
//
// Only comparisons every accepted row must pass are rated: the factors of the
// condition's AND chain (and of a parenthesised condition that is an AND chain), when
// the condition has no OR at its top. A rated comparison is column op expression (or
// expression op column) with =, <, <=, >, >= or BETWEEN, not negated, the expression
// reading no column of the column's own relation; column = column of another relation
// rates both sides, each joined to the other. An index range built from ratings admits
// every row the comparisons admit (its bounds are inclusive); the plan still tests each
// row against the whole condition.

#include <cstdint>
#include <vector>

#include "sql/plan/index_range.h"
#include "tables/expressions/rltn_idx.h"

namespace lyravox {

class TTdbRelation;
class TTdbSearchCondition;
class TTdbSqlContext;

struct TTdbFieldRating {
  // 0 when the rating is switched off.
  int16_t FieldNo = 0;
  // The other relation of a column = column comparison; 0 when the bound reads no
  // relation of the plan.
  TTdbRltnIdx JoinedRltnIdx = 0;
  // Equality rates kRatingFixed, BETWEEN kRatingRange, one side kRatingBound.
  int32_t Rating = 0;
  // An equality: both bounds are the one expression.
  bool IsFixed = false;
  // Inclusive bounds, not owned (the condition's operands); null for an open side.
  const TTdbExpression* LowerBound = nullptr;
  const TTdbExpression* UpperBound = nullptr;
};

struct TTdbTableRating {
  TTdbRltnIdx RltnIdx = 0;
  std::vector<TTdbFieldRating> FieldRatings;

  // The sum of the ratings: how much the conditions narrow the relation.
  int32_t Score() const;
};

class TTdbSqlCondition {
public:
  static constexpr int32_t kRatingFixed = 4;
  static constexpr int32_t kRatingRange = 2;
  static constexpr int32_t kRatingBound = 1;

  // Adds the field ratings the condition (prepared) gives to the relations of ratings.
  static void CalculateFieldRatings(const TTdbSearchCondition& condition, std::vector<TTdbTableRating>& ratings);
  // The open index of the relation whose leading levels the ratings bound best: more
  // equal leading levels beat fewer, a range on the level after them beats none. -1
  // when no index has a rated first level.
  static int16_t FindBestIndex(const TTdbRelation& relation, const std::vector<TTdbFieldRating>& ratings);
  // The bound expressions of the index's leading levels, prepared against the context:
  // each equal level, then the first level with a range.
  static TTdbExpressionArray CalculateIndexBounds(const TTdbRelation& relation, int16_t indexNo,
                                                  const std::vector<TTdbFieldRating>& ratings,
                                                  const TTdbSqlContext& context);
};

}  // namespace lyravox
