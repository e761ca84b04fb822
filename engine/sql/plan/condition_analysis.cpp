/*
 * Finds, for each relation of a plan, the comparisons of its columns that an index could serve,
 * then picks an index and builds that index's bound expressions. CalculateFieldRatings walks the
 * condition's top-level AND chain, with RateCondition and RateFactor calling each other for
 * parenthesised chains. It appends a TTdbFieldRating to the TTdbTableRating of the column's
 * relation, and a relation with no entry in the vector is skipped. FindBestIndex and
 * CalculateIndexBounds then read those ratings level by level through BoundsOf, so both stop at
 * the same level. The ratings point into the condition, so the condition must outlive them.
 */
#include "sql/plan/condition_analysis.h"

#include <typeinfo>

#include "sql/expressions/boolean_factor.h"
#include "sql/expressions/boolean_term.h"
#include "sql/expressions/expression.h"
#include "sql/expressions/search_condition.h"
#include "sql/expressions/simple_factor.h"
#include "tables/definitions/sort_def.h"
#include "tables/relations/relation.h"

namespace lyravox {

namespace {

using Op = TTdbComparisonOperator;

// The column an operand is, bound; nullptr for any other operand.
const TTdbSimpleFactor* BoundColumn(const TTdbExpression* expression) {
  if (expression == nullptr || !expression->IsColumnName()) return nullptr;
  const TTdbSimpleFactor* factor = expression->SimpleFactor();
  // Both numbers must be above 0, so a column name not bound to a relation and field is treated
  // like any other operand.
  return factor != nullptr && factor->RltnIdx() > 0 && factor->FieldNo() > 0 ? factor : nullptr;
}

// The operator as seen from the right operand: a < b is b > a.
Op Mirrored(Op op) {
  // For 5 < t.a, RateFactor passes (t.a, >, 5): the column is greater than 5, so 5 becomes its
  // lower bound. Equality and unrated operators pass through unchanged.
  switch (op) {
    case Op::tcoLess: return Op::tcoGreater;
    case Op::tcoLessOrEqual: return Op::tcoGreaterOrEqual;
    case Op::tcoGreater: return Op::tcoLess;
    case Op::tcoGreaterOrEqual: return Op::tcoLessOrEqual;
    default: return op;
  }
}

// Linear search; nullptr when the caller gave no entry for the relation, which leaves its
// comparisons unrated.
TTdbTableRating* RatingOf(std::vector<TTdbTableRating>& ratings, TTdbRltnIdx rltnIdx) {
  for (TTdbTableRating& rating : ratings) {
    if (rating.RltnIdx == rltnIdx) return &rating;
  }
  return nullptr;
}

// Rates column op bound, when the bound reads nothing of the column's relation.
void RateComparison(const TTdbSimpleFactor& column, Op op, const TTdbExpression& bound,
                    std::vector<TTdbTableRating>& ratings) {
  TTdbTableRating* rating = RatingOf(ratings, column.RltnIdx());
  if (rating == nullptr) return;
  const TTdbRltnIdxSet involved = bound.InvolvedTables();
  // A bound that reads the column's own relation, as in t.a = t.b + 1, cannot be computed before
  // the row is read, so it gives no index bound.
  if (involved.test(static_cast<size_t>(column.RltnIdx()))) return;
  TTdbFieldRating field;
  field.FieldNo = column.FieldNo();
  if (involved.any()) {
    // Only a column of one other relation joins; any other expression over relations
    // is left to the test.
    const TTdbSimpleFactor* other = BoundColumn(&bound);
    // t.a = u.b joins t to u; t.a = u.b + v.c (two relations) and t.a = u.b + 1 (no bare column)
    // are not rated.
    if (other == nullptr || involved.count() != 1) return;
    field.JoinedRltnIdx = other->RltnIdx();
  }
  // a = 10 rates 4 with both bounds on one expression; a <= 10 rates 1 with only an upper bound.
  switch (op) {
    case Op::tcoEqual:
      field.Rating = TTdbSqlCondition::kRatingFixed;
      field.IsFixed = true;
      field.LowerBound = field.UpperBound = &bound;
      break;
    case Op::tcoLess:
    case Op::tcoLessOrEqual:
      field.Rating = TTdbSqlCondition::kRatingBound;
      field.UpperBound = &bound;
      break;
    case Op::tcoGreater:
    case Op::tcoGreaterOrEqual:
      field.Rating = TTdbSqlCondition::kRatingBound;
      field.LowerBound = &bound;
      break;
    // Other operators, such as <>, give no bound, and the field rating is discarded.
    default:
      return;
  }
  rating->FieldRatings.push_back(field);
}

void RateFactor(const TTdbBooleanFactor& factor, std::vector<TTdbTableRating>& ratings);

// The factors of a condition that every accepted row passes: its AND chain, when the
// condition is a single term.
void RateCondition(const TTdbSearchCondition& condition, std::vector<TTdbTableRating>& ratings) {
  // A non-null Rest means an OR at the top: no single factor holds for every accepted row, so
  // nothing is rated.
  if (condition.IsEmpty() || condition.Rest() != nullptr) return;
  for (const TTdbBooleanTerm* term = &condition.Term(); term != nullptr && !term->IsEmpty(); term = term->Rest()) {
    RateFactor(term->Factor(), ratings);
  }
}

void RateFactor(const TTdbBooleanFactor& factor, std::vector<TTdbTableRating>& ratings) {
  // Sub-query comparisons and full-text predicates test what their own classes know.
  if (typeid(factor) != typeid(TTdbBooleanFactor) || factor.IsNot()) return;
  // tcoNone marks a parenthesised condition, which is rated only when it is itself a single AND
  // chain.
  const Op op = factor.ComparisonOperator();
  if (op == Op::tcoNone) {
    if (factor.SearchCondition() != nullptr) RateCondition(*factor.SearchCondition(), ratings);
    return;
  }
  const TTdbExpression* left = factor.ExpressionLeft();
  const TTdbExpression* right = factor.ExpressionRight();
  if (left == nullptr || right == nullptr) return;
  // x BETWEEN lo AND hi needs a bound column on the left, and neither lo nor hi may read any
  // relation, so a BETWEEN never joins. It gives one entry rated 2 that holds both bounds.
  if (op == Op::tcoBetween) {
    const TTdbSimpleFactor* column = BoundColumn(left);
    const TTdbExpression* upper = factor.ExpressionRightEx();
    if (column == nullptr || upper == nullptr) return;
    TTdbTableRating* rating = RatingOf(ratings, column->RltnIdx());
    if (rating == nullptr) return;
    TTdbRltnIdxSet involved = right->InvolvedTables();
    involved |= upper->InvolvedTables();
    if (involved.any()) return;
    TTdbFieldRating field;
    field.FieldNo = column->FieldNo();
    field.Rating = TTdbSqlCondition::kRatingRange;
    field.LowerBound = right;
    field.UpperBound = upper;
    rating->FieldRatings.push_back(field);
    return;
  }
  if (op != Op::tcoEqual && op != Op::tcoLess && op != Op::tcoLessOrEqual && op != Op::tcoGreater &&
      op != Op::tcoGreaterOrEqual) {
    return;
  }
  // Both sides are tried: t.a = u.b rates t.a joined to u and u.b joined to t, using the mirrored
  // operator for the right side.
  if (const TTdbSimpleFactor* column = BoundColumn(left)) RateComparison(*column, op, *right, ratings);
  if (const TTdbSimpleFactor* column = BoundColumn(right)) RateComparison(*column, Mirrored(op), *left, ratings);
}

// What the ratings give one field: an equality, or the first lower and upper bounds.
struct TFieldBounds {
  const TTdbExpression* Fixed = nullptr;
  const TTdbExpression* Lower = nullptr;
  const TTdbExpression* Upper = nullptr;
};

// Only ratings of this field with Rating above 0 count. The first equality wins, while Lower and
// Upper each come from the first rating that has them: a <= 9 then a >= 3 give Lower 3 and Upper
// 9.
TFieldBounds BoundsOf(int16_t fieldNo, const std::vector<TTdbFieldRating>& ratings) {
  TFieldBounds bounds;
  for (const TTdbFieldRating& rating : ratings) {
    if (rating.FieldNo != fieldNo || rating.Rating <= 0) continue;
    if (rating.IsFixed) {
      if (bounds.Fixed == nullptr) bounds.Fixed = rating.LowerBound;
      continue;
    }
    if (bounds.Lower == nullptr) bounds.Lower = rating.LowerBound;
    if (bounds.Upper == nullptr) bounds.Upper = rating.UpperBound;
  }
  return bounds;
}

// Each call makes its own clone prepared against the context, so the result owns it apart from the
// condition; a null side stays null, meaning an open side.
std::unique_ptr<TTdbExpression> PreparedClone(const TTdbExpression* expression, const TTdbSqlContext& context) {
  if (expression == nullptr) return nullptr;
  std::unique_ptr<TTdbExpression> clone = expression->Clone();
  clone->Prepare(context);
  return clone;
}

}  // namespace

int32_t TTdbTableRating::Score() const {
  int32_t score = 0;
  for (const TTdbFieldRating& rating : FieldRatings) score += rating.Rating;
  return score;
}

void TTdbSqlCondition::CalculateFieldRatings(const TTdbSearchCondition& condition,
                                             std::vector<TTdbTableRating>& ratings) {
  RateCondition(condition, ratings);
}

int16_t TTdbSqlCondition::FindBestIndex(const TTdbRelation& relation, const std::vector<TTdbFieldRating>& ratings) {
  int16_t best = -1;
  int32_t bestScore = 0;
  for (int16_t indexNo = relation.FirstIndexNo(); indexNo <= relation.LastIndexNo(); ++indexNo) {
    const TTdbSortDef* def = relation.GetIndexDef(indexNo);
    if (def == nullptr || def->IsCalculated()) continue;
    // Each leading equal level adds 2, the first non-equal level adds 1 when it has a bound, and
    // counting stops there.
    int32_t equalLevels = 0;
    bool range = false;
    for (const TTdbSortLevel& level : def->Items()) {
      const TFieldBounds bounds = BoundsOf(level.ColumnNo, ratings);
      if (bounds.Fixed != nullptr) {
        ++equalLevels;
        continue;
      }
      range = bounds.Lower != nullptr || bounds.Upper != nullptr;
      break;
    }
    // Index (a, b, c) with a = 1 and b > 5 scores 2 + 1 = 3 and beats index (b), which scores 1. A
    // tie keeps the lower index number, and a score of 0 leaves -1.
    const int32_t score = equalLevels * 2 + (range ? 1 : 0);
    if (score > bestScore) {
      best = indexNo;
      bestScore = score;
    }
  }
  return best;
}

TTdbExpressionArray TTdbSqlCondition::CalculateIndexBounds(const TTdbRelation& relation, int16_t indexNo,
                                                           const std::vector<TTdbFieldRating>& ratings,
                                                           const TTdbSqlContext& context) {
  // Empty for an unknown index number, or when the first level has no rating.
  TTdbExpressionArray bounds;
  const TTdbSortDef* def = relation.GetIndexDef(indexNo);
  if (def == nullptr) return bounds;
  for (const TTdbSortLevel& level : def->Items()) {
    const TFieldBounds field = BoundsOf(level.ColumnNo, ratings);
    if (field.Fixed != nullptr) {
      // An equal level gets two separate clones of the same expression, one for each side of the
      // range.
      bounds.push_back({PreparedClone(field.Fixed, context), PreparedClone(field.Fixed, context)});
      continue;
    }
    if (field.Lower != nullptr || field.Upper != nullptr) {
      bounds.push_back({PreparedClone(field.Lower, context), PreparedClone(field.Upper, context)});
    }
    // Stops at the first level without an equality, exactly where FindBestIndex stops counting.
    break;
  }
  return bounds;
}

}  // namespace lyravox
