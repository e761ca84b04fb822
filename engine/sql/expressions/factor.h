#pragma once

// TTdbFactor: the operand of a term, with an optional sign. The kinds are the simple
// factor (column, literal, parameter, function, parenthesised expression, outer
// reference) and the CASE operation.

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

class TTdbExpression;
class TTdbSqlContext;

enum class TSqlFactorSign : uint8_t { sfsNone, sfsMinus, sfsPlus };

class TTdbFactor : public TTdbSyntaxNode {
public:
  ~TTdbFactor() override;
  TTdbFactor& operator=(const TTdbFactor&) = delete;

  TSqlFactorSign Sign() const noexcept { return FSign; }
  void SetSign(TSqlFactorSign sign) noexcept { FSign = sign; }
  const TTdbDataType* DataType() const noexcept { return FDataType; }
  // After Calculate: the factor's value, sign applied. It may be a value inside the
  // tree or a field of the current row (see TTdbExpression::Value).
  const TTdbDataValue& Value() const noexcept { return *FResult; }

  virtual bool IsAggregated() const { return false; }
  virtual bool IsColumnName() const { return false; }
  virtual bool IsConstant() const = 0;
  virtual bool IsFunction() const { return false; }
  virtual bool IsParam() const { return false; }
  virtual bool IsCaseOperation() const { return false; }
  virtual bool IsLiteral() const { return false; }
  virtual bool IsOuterReference() const { return false; }
  virtual void CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const = 0;

  // Computes Value() on the current rows, adding the relations read to rltnIdxs.
  virtual void Calculate(TTdbRltnIdxSet& rltnIdxs) = 0;
  // The text as SQL writes it, sign included.
  std::u16string SqlText() const;
  std::unique_ptr<TTdbFactor> Clone() const { return CreateCopy(); }
  virtual void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) = 0;
  // Same kind, sign and content.
  bool IsSyntacticallyEqual(const TTdbFactor& other) const;
  virtual void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) = 0;
  // Only plain literals and parameters take a reference expression.
  virtual void SetReferenceExpression(const TTdbExpression* reference);
  virtual void ConvertColumnsToOuterRefs() = 0;
  virtual void Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
                       const TTdbOuterReferenceCallback& outerReference) = 0;

protected:
  TTdbFactor() = default;
  TTdbFactor(const TTdbFactor& other);

  virtual std::unique_ptr<TTdbFactor> CreateCopy() const = 0;
  // The text without the sign.
  virtual std::u16string UnsignedSqlText() const = 0;
  // Content equality; `other` is of the same class.
  virtual bool IsContentEqual(const TTdbFactor& other) const = 0;
  // The factor's type after preparation: the sign's result type for `dataType`.
  void SetPreparedType(const TTdbDataType* dataType);
  // Makes `value`, of the factor's unsigned type, its Value(): without sign the value
  // itself (it must outlive the read), with a minus its negation.
  void StoreValue(const TTdbDataValue& value, const TTdbDataType& dataType);

  TSqlFactorSign FSign = TSqlFactorSign::sfsNone;
  const TTdbDataType* FDataType = nullptr;
  TTdbDataValue FValue;
  const TTdbDataValue* FResult = &FValue;
};

}  // namespace lyravox
