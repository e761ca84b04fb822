#pragma once

// Arithmetic expressions: an expression is a term, optionally followed by + or - and
// the rest of the chain; a term is a factor, optionally followed by *, /, DIV or MOD
// and the rest of its chain. Both chains are held right-nested as the parser reads
// them, and both compute from left to right: a - b + c is (a - b) + c, a / b * c is
// (a / b) * c.
//
// A tree is built unprepared, prepared once against a context (columns bound, literals
// typed, result types derived) and then calculated once per row; Value() holds the
// last result, of DataType().

#include <memory>
#include <string>
#include <string_view>

#include "sql/expressions/prepare_options.h"
#include "sql/expressions/sql_variable.h"
#include "sql/expressions/syntax_node.h"
#include "tables/expressions/rltn_idx.h"
#include "tables/types/data_type.h"
#include "tables/values/data_value.h"

namespace lyravox {

class TTdbFactor;
class TTdbSimpleFactor;
class TTdbSqlCatalog;
class TTdbSqlContext;

class TTdbTerm : public TTdbSyntaxNode {
public:
  explicit TTdbTerm(std::unique_ptr<TTdbFactor> factor);
  ~TTdbTerm() override;
  TTdbTerm& operator=(const TTdbTerm&) = delete;

  // Appends `op rest` (dboMultiply, dboDivide, dboDiv or dboMod) after the factor.
  void SetRest(TTdbDataBinaryOperator op, std::unique_ptr<TTdbTerm> rest);

  TTdbFactor& Factor() const noexcept { return *FFactor; }
  TTdbTerm* Rest() const noexcept { return FTerm.get(); }
  TTdbDataBinaryOperator Operator() const noexcept { return FOperator; }
  const TTdbDataType* DataType() const noexcept { return FDataType; }
  // After Calculate: the term's value (see TTdbExpression::Value).
  const TTdbDataValue& Value() const noexcept { return *FResult; }

  void Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
               const TTdbOuterReferenceCallback& outerReference);
  void Calculate(TTdbRltnIdxSet& rltnIdxs);
  std::u16string SqlText() const;
  std::unique_ptr<TTdbTerm> Clone() const;
  bool IsSyntacticallyEqual(const TTdbTerm& other) const;
  void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName);
  void ConvertColumnsToOuterRefs();
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor);
  bool IsAggregated() const;
  bool IsConstant() const;
  void CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const;

private:
  TTdbTerm(const TTdbTerm& other);

  std::unique_ptr<TTdbFactor> FFactor;
  std::unique_ptr<TTdbTerm> FTerm;
  TTdbDataBinaryOperator FOperator = TTdbDataBinaryOperator::dboMultiply;
  // As TTdbExpression's.
  const TTdbDataType* FDataType = nullptr;
  TTdbDataValue FValue;
  const TTdbDataValue* FResult = &FValue;
};

class TTdbExpression : public TTdbSyntaxNode {
public:
  explicit TTdbExpression(std::unique_ptr<TTdbTerm> term);
  // An expression of one factor.
  explicit TTdbExpression(std::unique_ptr<TTdbFactor> factor);
  ~TTdbExpression() override;
  TTdbExpression& operator=(const TTdbExpression&) = delete;

  // Appends `op rest` (dboPlus or dboMinus, as written) after the term. Operators are
  // kept as written: the chain computes from left to right whatever its nesting.
  void SetRest(TTdbDataBinaryOperator op, std::unique_ptr<TTdbExpression> rest);

  // Factory: a literal from its text as written ('...' without the quotes, digits, a
  // date ...) and the column type the scanner gave it (TdbColumnTypes::Null for NULL).
  static std::unique_ptr<TTdbExpression> CreateLiteral(std::u16string text, TdbColumnType columnType);
  static std::unique_ptr<TTdbExpression> CreateLiteral(const TTdbDataValue& value,
                                                       const TTdbDataType& dataType);
  // A literal holding the default value of the column type.
  static std::unique_ptr<TTdbExpression> CreateDefaultValue(TdbColumnType columnType);
  static std::unique_ptr<TTdbExpression> CreateColumn(std::u16string name);
  static std::unique_ptr<TTdbExpression> CreateParameter(std::u16string name);

  TTdbTerm& Term() const noexcept { return *FTerm; }
  TTdbExpression* Rest() const noexcept { return FExpression.get(); }
  TTdbDataBinaryOperator Operator() const noexcept { return FOperator; }
  // The single factor an expression of one factor consists of; nullptr otherwise.
  TTdbFactor* SingleFactor() const noexcept;
  // The simple factor of an expression that is nothing but one (a column, literal,
  // parameter, function or parenthesised expression, without sign); nullptr otherwise.
  TTdbSimpleFactor* SimpleFactor() const noexcept;
  // A plain column reference; its name ("NEV", "T_Szerzo.NEV").
  bool IsColumnName() const noexcept;
  std::u16string ColumnName() const;
  bool IsLiteral() const noexcept;
  bool IsParam() const noexcept;

  // The catalog of the context the expression was prepared against; nullptr before.
  TTdbSqlCatalog* Catalog() const noexcept { return FCatalog; }
  const TTdbDataType* DataType() const noexcept { return FDataType; }
  // After Calculate: the result, of DataType(). It may refer to a field of the current
  // row or to a value inside the tree: read it before the row or the tree changes.
  const TTdbDataValue& Value() const noexcept { return *FResult; }

  void Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options = 0,
               const TTdbOuterReferenceCallback& outerReference = {});
  // Computes Value() on the current rows, adding the relations read to rltnIdxs.
  // Error 161 when the result has no value, 43 on overflow.
  void Calculate(TTdbRltnIdxSet& rltnIdxs);
  void Calculate();
  // Gives a plain literal or parameter the other operand of a comparison, whose type
  // it takes at preparation.
  void SetReferenceExpression(const TTdbExpression* reference);

  std::u16string SqlText() const;
  std::unique_ptr<TTdbExpression> Clone() const;
  bool IsSyntacticallyEqual(const TTdbExpression& other) const;
  // Column names "alias.x" (alias without regard to case) become "internalName.x".
  void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName);
  // Every column factor becomes an outer reference, bound at preparation through the
  // outer-reference callback.
  void ConvertColumnsToOuterRefs();
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor);
  // Reset and CalcAggregations of every function call of the expression (conditions
  // inside CASE and PICK included), each call once.
  void ResetAggregations();
  void CalcAggregations(TTdbRltnIdxSet& rltnIdxs);
  // Holds an aggregate function.
  bool IsAggregated() const;
  // Reads no column, parameter or outer reference.
  bool IsConstant() const;
  // The relations whose columns the expression reads (after preparation).
  TTdbRltnIdxSet InvolvedTables() const;
  void CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const;

private:
  TTdbExpression(const TTdbExpression& other);
  void CalculateChain(TTdbRltnIdxSet& rltnIdxs);

  TTdbSqlCatalog* FCatalog = nullptr;
  std::unique_ptr<TTdbTerm> FTerm;
  std::unique_ptr<TTdbExpression> FExpression;
  TTdbDataBinaryOperator FOperator = TTdbDataBinaryOperator::dboPlus;
  // Of the head of a chain: the result type; of a node of its rest: the type of the
  // chain computed up to that node.
  const TTdbDataType* FDataType = nullptr;
  // Of a node of the rest: the chain's value up to that node.
  TTdbDataValue FValue;
  const TTdbDataValue* FResult = &FValue;
};

}  // namespace lyravox
