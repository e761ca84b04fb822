#pragma once

// TTdbBooleanFactor: one predicate of a search condition: a comparison, BETWEEN, IN,
// LIKE, HAS, IS [NOT] NULL or a parenthesised condition, optionally negated.
//
// Evaluation is three-valued: a comparison with NULL is unknown, LIKE is never unknown
// (NULL does not match), an IN list is true when an element equals, else unknown when
// any comparison was unknown, else false. NOT exchanges true and false. Each result
// comes with the set of relations whose current rows it read.
//
// Sub-query comparisons and full-text predicates derive from this class.

#include <memory>
#include <string>
#include <string_view>

#include "sql/expressions/comparison_operator.h"
#include "sql/expressions/prepare_options.h"
#include "sql/expressions/sql_variable.h"
#include "sql/expressions/syntax_node.h"
#include "sql/expressions/truth_value.h"
#include "tables/expressions/rltn_idx.h"
#include "tables/types/data_type.h"
#include "tables/values/data_value.h"

namespace lyravox {

class TTdbExpression;
class TTdbSearchCondition;
class TTdbSqlContext;
class TTdbSqlValueSet;

class TTdbBooleanFactor : public TTdbSyntaxNode {
public:
  TTdbBooleanFactor();
  ~TTdbBooleanFactor() override;
  TTdbBooleanFactor& operator=(const TTdbBooleanFactor&) = delete;

  // left op right; IS NULL and IS NOT NULL without right.
  static std::unique_ptr<TTdbBooleanFactor> CreateComparison(std::unique_ptr<TTdbExpression> left,
                                                             TTdbComparisonOperator op,
                                                             std::unique_ptr<TTdbExpression> right = nullptr);
  static std::unique_ptr<TTdbBooleanFactor> CreateBetween(std::unique_ptr<TTdbExpression> left,
                                                          std::unique_ptr<TTdbExpression> lower,
                                                          std::unique_ptr<TTdbExpression> upper);
  static std::unique_ptr<TTdbBooleanFactor> CreateIn(std::unique_ptr<TTdbExpression> left,
                                                     std::unique_ptr<TTdbSqlValueSet> valueSet);
  static std::unique_ptr<TTdbBooleanFactor> CreateParenthesised(std::unique_ptr<TTdbSearchCondition> condition);

  void SetExpressionLeft(std::unique_ptr<TTdbExpression> expression);
  // The right operand; for BETWEEN the upper bound.
  void SetExpressionRight(std::unique_ptr<TTdbExpression> expression);
  // The lower bound of BETWEEN.
  void SetExpressionRightEx(std::unique_ptr<TTdbExpression> expression);
  void SetValueSet(std::unique_ptr<TTdbSqlValueSet> valueSet);
  void SetSearchCondition(std::unique_ptr<TTdbSearchCondition> condition);
  void SetComparisonOperator(TTdbComparisonOperator op) noexcept { FComparisonOperator = op; }
  void SetIsNot(bool isNot) noexcept { FIsNot = isNot; }
  void ToggleNot() noexcept { FIsNot = !FIsNot; }
  // The ESCAPE character of LIKE; 0 for none.
  void SetLikeEscapeChar(char16_t escapeChar) noexcept { FLikeEscapeChar = escapeChar; }

  TTdbExpression* ExpressionLeft() const noexcept { return FExpressionLeft.get(); }
  TTdbExpression* ExpressionRight() const noexcept { return FExpressionRight.get(); }
  TTdbExpression* ExpressionRightEx() const noexcept { return FExpressionRightEx.get(); }
  TTdbSqlValueSet* ValueSet() const noexcept { return FValueSet.get(); }
  TTdbSearchCondition* SearchCondition() const noexcept { return FSearchCondition.get(); }
  std::unique_ptr<TTdbExpression> ReleaseExpressionLeft() noexcept;
  std::unique_ptr<TTdbSearchCondition> ReleaseSearchCondition() noexcept;
  TTdbComparisonOperator ComparisonOperator() const noexcept { return FComparisonOperator; }
  bool IsNot() const noexcept { return FIsNot; }
  char16_t LikeEscapeChar() const noexcept { return FLikeEscapeChar; }
  TTdbPrepareOptions Options() const noexcept { return FOptions; }

  // True only for the truth value true.
  bool Evaluate();
  bool Evaluate(TTdbRltnIdxSet& rltnIdxs);
  // The three-valued result; rltnIdxs becomes the relations it read.
  virtual TTdbTruthValue EvaluateTruth(TTdbRltnIdxSet& rltnIdxs);

  virtual void Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
                       const TTdbOuterReferenceCallback& outerReference);
  // Optimises a parenthesised condition.
  virtual void Normalize();
  virtual std::u16string SqlText() const;
  std::unique_ptr<TTdbBooleanFactor> Clone() const { return CreateCopy(); }
  virtual bool IsSyntacticallyEqual(const TTdbBooleanFactor& other) const;
  virtual void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName);
  virtual void ConvertColumnsToOuterRefs();
  virtual void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor);
  bool IsAggregated() const;
  void CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const;

  // The truth of a comparison operator for a comparison code of the value types
  // (0 when either side is NULL, 1 less, 2 equal, 3 greater); tcoEqualNull needs
  // bothNull for code 0.
  static TTdbTruthValue ComparisonTruth(TTdbComparisonOperator op, int compareCode, bool bothNull = false);

protected:
  TTdbBooleanFactor(const TTdbBooleanFactor& other);
  virtual std::unique_ptr<TTdbBooleanFactor> CreateCopy() const;
  // The truth without NOT.
  TTdbTruthValue EvaluateOperator(TTdbRltnIdxSet& rltnIdxs);
  // Compares two calculated operands under op.
  TTdbTruthValue Compare(TTdbComparisonOperator op, const TTdbExpression& left,
                         const TTdbExpression& right) const;
  // The SQL text of the predicate without NOT.
  std::u16string PredicateSqlText() const;

  std::unique_ptr<TTdbExpression> FExpressionRight;
  std::unique_ptr<TTdbExpression> FExpressionRightEx;
  std::unique_ptr<TTdbSqlValueSet> FValueSet;
  std::unique_ptr<TTdbSearchCondition> FSearchCondition;
  TTdbPrepareOptions FOptions = 0;
  bool FIsNot = false;
  TTdbComparisonOperator FComparisonOperator = TTdbComparisonOperator::tcoNone;
  char16_t FLikeEscapeChar = 0;
  std::unique_ptr<TTdbExpression> FExpressionLeft;

private:
  void PrepareOperands(const TTdbSqlContext& context, TTdbPrepareOptions options,
                       const TTdbOuterReferenceCallback& outerReference);
  void CheckOperandTypes() const;
  void ApplyJokers();
  TTdbTruthValue EvaluateLike() const;
  TTdbTruthValue EvaluateHas() const;
  TTdbTruthValue EvaluateIn(TTdbRltnIdxSet& rltnIdxs);
};

}  // namespace lyravox
