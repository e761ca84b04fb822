#pragma once

// TTdbSimpleFactor: a column, literal, parameter, function call, parenthesised
// expression or outer reference.
//
// A literal keeps its text as written and its column type until preparation converts
// it (to the type of a reference column it is compared with, where there is one). A
// column is bound at preparation to the accessor of its relation; its value is then
// read from the accessor's current row. A parameter takes its variable from the
// statement's parameter list (SetVariables); an outer reference its variable from the
// enclosing query.

#include <memory>
#include <string>

#include "sql/expressions/factor.h"
#include "sql/expressions/literal_type.h"

namespace lyravox {

class TTdbAccessor;
class TTdbFunction;

enum class TTdbSimpleFactorType : uint8_t {
  sftUnknown, sftFunction, sftExpression, sftLiteral, sftColumn, sftParameter, sftOuterReference
};

class TTdbSimpleFactor : public TTdbFactor {
public:
  ~TTdbSimpleFactor() override;

  // Literal text as written (without quotes); column type as the scanner typed it: 1
  // or 18 for strings, 20 or 3 for numbers, 6, 13 and 17 for dates and times, 5 for
  // TRUE and FALSE, TdbColumnTypes::Null for NULL; kTdbNoLiteralType for a literal that
  // takes the type of what it is compared with. Dates may be written DD.MM.YYYY,
  // YYYY.MM.DD or YYYY-MM-DD, timestamps with a blank, "T" or "_" before the time.
  static std::unique_ptr<TTdbSimpleFactor> CreateLiteral(std::u16string text, TdbColumnType columnType);
  // A literal that holds the value already.
  static std::unique_ptr<TTdbSimpleFactor> CreateLiteral(const TTdbDataValue& value,
                                                         const TTdbDataType& dataType);
  static std::unique_ptr<TTdbSimpleFactor> CreateDefaultValue(TdbColumnType columnType);
  // "NEV" or "T_Szerzo.NEV".
  static std::unique_ptr<TTdbSimpleFactor> CreateColumn(std::u16string name);
  // The name without the leading ":".
  static std::unique_ptr<TTdbSimpleFactor> CreateParameter(std::u16string name);
  static std::unique_ptr<TTdbSimpleFactor> CreateExpression(std::unique_ptr<TTdbExpression> expression);
  static std::unique_ptr<TTdbSimpleFactor> CreateFunction(std::unique_ptr<TTdbFunction> function);
  // Bound to `variable` (owned by the enclosing query's list).
  static std::unique_ptr<TTdbSimpleFactor> CreateOuterReference(std::u16string name,
                                                                TTdbSqlVariable& variable);

  TTdbSimpleFactorType Type() const noexcept { return FType; }
  // Column name, or literal text.
  const std::u16string& ColumnNameOrLiteral() const noexcept { return FColumnNameOrLiteral; }
  const std::u16string& ParameterName() const noexcept { return FParameterName; }
  TdbColumnType LiteralColumnType() const noexcept { return FLiteralColumnType; }
  TTdbExpression* Expression() const noexcept { return FExpression.get(); }
  TTdbFunction* Function() const noexcept { return FSqlFunction.get(); }
  TTdbSqlVariable* Variable() const noexcept { return FVariable; }
  TTdbAccessor* Accessor() const noexcept { return FAccessor; }
  TTdbRltnIdx RltnIdx() const noexcept { return FRltnIdx; }
  int16_t RltnPos() const noexcept { return FRltnPos; }
  int16_t FieldNo() const noexcept { return FFieldNo; }

  // The statement's parameters, which parameter factors find their variables in.
  void SetVariables(TTdbSqlVariableList* variables) noexcept { FVariables = variables; }
  // A parameter or untyped literal takes this column type at its next preparation.
  void SetParameterColumnType(TdbColumnType columnType);
  // The literal's value after preparation.
  const TTdbDataValue& LiteralValue() const noexcept { return FLiteralValue; }
  const TTdbDataType* LiteralType() const noexcept { return FLiteralType; }
  // The literal's value as single-byte text in the ANSI code page.
  std::string LiteralValueAnsi() const;
  // Writes the value, converted as a cast converts it (error 44 when it cannot be),
  // into the bound column of the record the factor's accessor edits or appends; a
  // failed write raises the non-critical error, the session holding the reason.
  void AssignValue(const TTdbDataValue& value, const TTdbDataType& dataType);

  bool IsAggregated() const override;
  bool IsColumnName() const override { return FType == TTdbSimpleFactorType::sftColumn && FSign == TSqlFactorSign::sfsNone; }
  bool IsConstant() const override;
  bool IsFunction() const override { return FType == TTdbSimpleFactorType::sftFunction; }
  bool IsParam() const override { return FType == TTdbSimpleFactorType::sftParameter; }
  bool IsLiteral() const override { return FType == TTdbSimpleFactorType::sftLiteral; }
  bool IsOuterReference() const override { return FType == TTdbSimpleFactorType::sftOuterReference; }
  void CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const override;

  void Calculate(TTdbRltnIdxSet& rltnIdxs) override;
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) override;
  void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) override;
  void SetReferenceExpression(const TTdbExpression* reference) override;
  void ConvertColumnsToOuterRefs() override;
  void Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
               const TTdbOuterReferenceCallback& outerReference) override;

protected:
  std::unique_ptr<TTdbFactor> CreateCopy() const override;
  std::u16string UnsignedSqlText() const override;
  bool IsContentEqual(const TTdbFactor& other) const override;

private:
  explicit TTdbSimpleFactor(TTdbSimpleFactorType type);
  TTdbSimpleFactor(const TTdbSimpleFactor& other);

  void PrepareColumn(const TTdbSqlContext& context, const TTdbOuterReferenceCallback& outerReference);
  void PrepareParameter();
  void PrepareLiteral(const TTdbSqlContext& context, TTdbPrepareOptions options);
  void ReadColumn(TTdbRltnIdxSet& rltnIdxs);

  TTdbSqlVariableList* FVariables = nullptr;
  TTdbSimpleFactorType FType;
  std::u16string FColumnNameOrLiteral;
  TdbColumnType FLiteralColumnType = TdbColumnTypes::Null;
  int32_t FLiteralSize = 0;
  TTdbDataValue FLiteralValue;
  const TTdbDataType* FLiteralType = nullptr;
  // The literal holds FLiteralValue for its text and reference.
  bool FLiteralConverted = false;
  // The literal came as text (not as a value).
  bool FFromText = false;
  std::u16string FParameterName;
  // The type an untyped parameter takes from a function.
  TdbColumnType FParameterColumnType = kTdbNoLiteralType;
  std::unique_ptr<TTdbExpression> FExpression;
  std::unique_ptr<TTdbFunction> FSqlFunction;
  TTdbSqlVariable* FVariable = nullptr;
  // The other operand of a comparison: a plain column gives a literal its type.
  const TTdbExpression* FReferenceExpression = nullptr;
  TTdbAccessor* FAccessor = nullptr;
  TTdbRltnIdx FRltnIdx = 0;
  int16_t FRltnPos = -1;
  int16_t FFieldNo = 0;
  // The type of the bound column's values (a memo's nullable).
  const TTdbDataType* FColumnType = nullptr;
  // The column's value: a reference into the current record, or a memo or blob value
  // loaded through the accessor (by way of a memo's text).
  TTdbDataValue FFieldValue;
  std::string FAnsiText;
  std::u16string FWideText;
};

}  // namespace lyravox
