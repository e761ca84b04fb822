#pragma once

// TTdbSqlSubQueryComparison: a predicate over the result of a sub-query:
//   EXISTS (query)                      operator tcoExists, no left operand
//   x IN (query)                        tcoIn
//   x op ALL|ANY|SOME (query)           a comparison, quantified (IsAll for ALL)
//   x op (query)                        a comparison with a single-row sub-query:
//                                       one column; more than one row is an error
//                                       when the statement runs
// Normalisation (run with the condition's) turns x = ANY (query) into IN and orders an
// IN sub-query's result by its first column, where values are looked up.
//
// The statement that runs the command hands the sub-query to a command of its own
// (HandOverSubQuery) and gives the predicate the relation that command fills
// (SetSubResultSet). Preparing binds the left operand and checks it against the
// result's first column; without a result it raises ESqlCommand 52, for nothing else
// may stand in for the rows. Evaluation first lets a sub-query marked for
// recalculation (a correlated one whose outer values changed) compute its result again,
// then reads the result's rows with SQL's three values:
//   EXISTS        true when there is a row
//   x IN          true when a row equals x; else unknown when x or a row is NULL
//                 (and there is a row); else false
//   x op ANY      true when op holds for a row; else unknown when it was unknown for
//                 one; else false (so false without rows)
//   x op ALL      false when op fails for a row; else unknown when it was unknown for
//                 one; else true (so true without rows)
//   x op (query)  op with the one value, unknown without a row; more than one row is
//                 ESqlCommand 52
// The relations it reports are those of its left operand and those of the enclosing
// query whose values the sub-query reads.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sql/expressions/boolean_factor.h"
#include "sql/tree/query.h"

namespace lyravox {

class TTdbRelation;

class TTdbSqlSubQueryComparison : public TTdbBooleanFactor {
public:
  // The feature named by error 187 for TOP and ORDER BY in an IN sub-query.
  static constexpr std::u16string_view kTopInSubQuery = u"TOP in sub-query";

  TTdbSqlSubQueryComparison();
  ~TTdbSqlSubQueryComparison() override;

  static std::unique_ptr<TTdbSqlSubQueryComparison> CreateExists(std::unique_ptr<TTdbSqlQuery> subQuery);
  static std::unique_ptr<TTdbSqlSubQueryComparison> CreateIn(std::unique_ptr<TTdbExpression> left,
                                                             std::unique_ptr<TTdbSqlQuery> subQuery);
  // left op ALL (query) with isAll, left op ANY (query) without.
  static std::unique_ptr<TTdbSqlSubQueryComparison> CreateQuantified(std::unique_ptr<TTdbExpression> left,
                                                                     TTdbComparisonOperator op, bool isAll,
                                                                     std::unique_ptr<TTdbSqlQuery> subQuery);
  // left op (query), the query giving one value.
  static std::unique_ptr<TTdbSqlSubQueryComparison> CreateSingleRow(std::unique_ptr<TTdbExpression> left,
                                                                    TTdbComparisonOperator op,
                                                                    std::unique_ptr<TTdbSqlQuery> subQuery);

  void SetSubQuery(std::unique_ptr<TTdbSqlQuery> subQuery);
  void SetIsAll(bool value) noexcept { FIsAll = value; }
  // The sub-query stands for one value: x op (query) without ALL, ANY or SOME.
  void SetIsSingleRow(bool value) noexcept { FIsSingleRow = value; }

  TTdbSqlQuery& SubQuery() const { return *FSubQuery; }
  // Ownership of the sub-query goes to the command that computes its result; the
  // predicate keeps using it, so that command must outlive the predicate's use.
  std::unique_ptr<TTdbSqlQuery> HandOverSubQuery();
  bool IsAll() const noexcept { return FIsAll; }
  bool IsSingleRow() const noexcept { return FIsSingleRow; }
  // The relation holding the sub-query's result, and the index values are looked up
  // in (negative: none); set by the statement that runs the command.
  TTdbRelation* SubResultSet() const noexcept { return FSubResultSet; }
  int16_t SubResultSetIndexNo() const noexcept { return FSubResultSetIndexNo; }
  void SetSubResultSet(TTdbRelation* resultSet, int16_t indexNo) noexcept;

  // How many rows of the sub-query's result the predicate reads (0: all): one tells
  // EXISTS, two tell a single-row sub-query from one of more rows; IN and the
  // quantified comparisons need every row.
  int32_t SubResultRowLimit() const noexcept;

  void Normalize() override;
  void Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
               const TTdbOuterReferenceCallback& outerReference) override;
  TTdbTruthValue EvaluateTruth(TTdbRltnIdxSet& rltnIdxs) override;
  // "EXISTS (q)", "x IN (q)", "x >= ALL (q)", "x = ANY (q)", "x = (q)", each after
  // "NOT " when negated.
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TTdbBooleanFactor& other) const override;
  // In the own operands, and inside the sub-query where its own tables do not hide
  // the alias.
  void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) override;

protected:
  TTdbSqlSubQueryComparison(const TTdbSqlSubQueryComparison& other);
  std::unique_ptr<TTdbBooleanFactor> CreateCopy() const override;

private:
  // The truth without NOT, from the rows of the result.
  TTdbTruthValue EvaluateRows();
  // op between the left operand's value and a value of the result's first column.
  TTdbTruthValue CompareWithRow(TTdbComparisonOperator op, const TTdbDataValue& rowValue,
                                const TTdbDataType& rowType) const;

  bool FIsAll = false;
  bool FIsSingleRow = false;
  // Owned until handed over; FSubQuery always points to it.
  std::unique_ptr<TTdbSqlQuery> FOwnedSubQuery;
  TTdbSqlQuery* FSubQuery = nullptr;
  TTdbRelation* FSubResultSet = nullptr;
  int16_t FSubResultSetIndexNo = -1;
  // Normalize has ordered an IN sub-query by its first column; it does so once.
  bool FOrderedForLookUp = false;
};

}  // namespace lyravox
