/*
 * Implements the leaf operand of expressions: a literal, column, parameter, outer reference,
 * nested expression or function call, chosen by FType. The Create functions build each kind.
 * Prepare then gives it a data type by binding a column to its accessor and field, binding a
 * parameter or outer reference to a variable, or converting literal text. Calculate reads the
 * current value and hands it to StoreValue. SetReferenceExpression and SetParameterColumnType
 * steer how literals and parameters are typed, taking effect at the next Prepare. A column that no
 * relation holds becomes an outer reference when the callback knows its name.
 */
#include "sql/expressions/simple_factor.h"

#include "platform/text/ansi_code_page.h"
#include "sql/expressions/expression.h"
#include "sql/expressions/function.h"
#include "sql/expressions/literal_type.h"
#include "sql/expressions/sql_context.h"
#include "sql/expressions/sql_errors.h"
#include "sql/expressions/sql_text.h"
#include "tables/accessor/accessor.h"
#include "tables/errors/services.h"
#include "tables/relations/relation.h"
#include "tables/types/null_type.h"

namespace lyravox {

TTdbSimpleFactor::TTdbSimpleFactor(TTdbSimpleFactorType type) : FType(type) {}

TTdbSimpleFactor::TTdbSimpleFactor(const TTdbSimpleFactor& other)
    : TTdbFactor(other),
      FVariables(other.FVariables),
      FType(other.FType),
      FColumnNameOrLiteral(other.FColumnNameOrLiteral),
      FLiteralColumnType(other.FLiteralColumnType),
      FLiteralSize(other.FLiteralSize),
      FLiteralType(other.FLiteralType),
      FLiteralConverted(other.FLiteralConverted),
      FFromText(other.FFromText),
      FParameterName(other.FParameterName),
      FParameterColumnType(other.FParameterColumnType),
      FExpression(other.FExpression ? other.FExpression->Clone() : nullptr),
      FSqlFunction(other.FSqlFunction ? other.FSqlFunction->Clone() : nullptr),
      FVariable(other.FVariable),
      FAccessor(other.FAccessor),
      FRltnIdx(other.FRltnIdx),
      FRltnPos(other.FRltnPos),
      FFieldNo(other.FFieldNo) {
  FDataType = other.FDataType;
  // The literal value is copied through its type's CopyTo, and only when both a type and a value
  // exist; otherwise it is left default.
  if (other.FLiteralType != nullptr && !other.FLiteralValue.IsEmpty()) {
    other.FLiteralType->CopyTo(other.FLiteralValue, FLiteralValue);
  }
}

TTdbSimpleFactor::~TTdbSimpleFactor() = default;

std::unique_ptr<TTdbSimpleFactor> TTdbSimpleFactor::CreateLiteral(std::u16string text, TdbColumnType columnType) {
  std::unique_ptr<TTdbSimpleFactor> factor(new TTdbSimpleFactor(TTdbSimpleFactorType::sftLiteral));
  // The size is the text's length in UTF-16 code units; converting the text waits for
  // PrepareLiteral, once a type can be chosen.
  factor->FLiteralSize = static_cast<int32_t>(text.size());
  factor->FColumnNameOrLiteral = std::move(text);
  factor->FLiteralColumnType = columnType;
  factor->FFromText = true;
  return factor;
}

std::unique_ptr<TTdbSimpleFactor> TTdbSimpleFactor::CreateLiteral(const TTdbDataValue& value,
                                                                  const TTdbDataType& dataType) {
  std::unique_ptr<TTdbSimpleFactor> factor(new TTdbSimpleFactor(TTdbSimpleFactorType::sftLiteral));
  factor->FLiteralColumnType = dataType.ColumnType();
  // The value is converted at once into the nullable form of the type; FFromText stays false, so
  // later typing hints never reconvert it.
  factor->FLiteralType = dataType.GetNullableType(true);
  TTdbDataType::Convert(value, factor->FLiteralValue, false, *factor->FLiteralType, dataType);
  factor->FLiteralConverted = true;
  factor->FDataType = factor->FLiteralType;
  return factor;
}

std::unique_ptr<TTdbSimpleFactor> TTdbSimpleFactor::CreateDefaultValue(TdbColumnType columnType) {
  // Length 0 asks for a type just long enough for an empty text.
  const TTdbDataType& type = LiteralTypeOf(columnType, 0);
  TTdbDataValue value;
  type.GetDefault(value);
  return CreateLiteral(value, type);
}

std::unique_ptr<TTdbSimpleFactor> TTdbSimpleFactor::CreateColumn(std::u16string name) {
  std::unique_ptr<TTdbSimpleFactor> factor(new TTdbSimpleFactor(TTdbSimpleFactorType::sftColumn));
  factor->FColumnNameOrLiteral = std::move(name);
  return factor;
}

std::unique_ptr<TTdbSimpleFactor> TTdbSimpleFactor::CreateParameter(std::u16string name) {
  std::unique_ptr<TTdbSimpleFactor> factor(new TTdbSimpleFactor(TTdbSimpleFactorType::sftParameter));
  factor->FParameterName = std::move(name);
  return factor;
}

std::unique_ptr<TTdbSimpleFactor> TTdbSimpleFactor::CreateExpression(std::unique_ptr<TTdbExpression> expression) {
  std::unique_ptr<TTdbSimpleFactor> factor(new TTdbSimpleFactor(TTdbSimpleFactorType::sftExpression));
  factor->FExpression = std::move(expression);
  return factor;
}

std::unique_ptr<TTdbSimpleFactor> TTdbSimpleFactor::CreateFunction(std::unique_ptr<TTdbFunction> function) {
  std::unique_ptr<TTdbSimpleFactor> factor(new TTdbSimpleFactor(TTdbSimpleFactorType::sftFunction));
  factor->FSqlFunction = std::move(function);
  return factor;
}

std::unique_ptr<TTdbSimpleFactor> TTdbSimpleFactor::CreateOuterReference(std::u16string name,
                                                                         TTdbSqlVariable& variable) {
  std::unique_ptr<TTdbSimpleFactor> factor(new TTdbSimpleFactor(TTdbSimpleFactorType::sftOuterReference));
  factor->FColumnNameOrLiteral = std::move(name);
  // The variable is bound here, so Prepare never asks the callback for it.
  factor->FVariable = &variable;
  return factor;
}

void TTdbSimpleFactor::SetParameterColumnType(TdbColumnType columnType) {
  // A text literal drops its conversion so that the next Prepare converts under the new type; a
  // parameter keeps the type as a fallback for PrepareParameter; other kinds ignore it.
  if (FType == TTdbSimpleFactorType::sftLiteral && FFromText) {
    FLiteralColumnType = columnType;
    FLiteralConverted = false;
  } else if (FType == TTdbSimpleFactorType::sftParameter) {
    FParameterColumnType = columnType;
  }
}

std::string TTdbSimpleFactor::LiteralValueAnsi() const {
  // An unconverted or NULL literal gives an empty string.
  if (FLiteralType == nullptr || FLiteralType->IsNull(FLiteralValue)) return {};
  return Utf16ToAnsi(FLiteralType->ConvertToString(FLiteralValue));
}

void TTdbSimpleFactor::AssignValue(const TTdbDataValue& value, const TTdbDataType& dataType) {
  // Only a column bound by Prepare can be written.
  if (FAccessor == nullptr || FType != TTdbSimpleFactorType::sftColumn) {
    throw ESqlCommand(kTdbNonCriticalCode);
  }
  // Converted as a cast converts, so that '42' goes into a number column.
  TTdbDataValue converted;
  TTdbDataType::Convert(value, converted, true, *FColumnType, dataType);
  // A negative result from the accessor means the value was not stored.
  if (FAccessor->SetValue(FFieldNo, converted, *FColumnType) < 0) throw ESqlCommand(kTdbNonCriticalCode);
}

bool TTdbSimpleFactor::IsAggregated() const {
  if (FExpression) return FExpression->IsAggregated();
  if (FSqlFunction) return FSqlFunction->IsAggregation();
  return false;
}

bool TTdbSimpleFactor::IsConstant() const {
  switch (FType) {
    // Columns, parameters and outer references count as not constant.
    case TTdbSimpleFactorType::sftLiteral: return true;
    case TTdbSimpleFactorType::sftExpression: return FExpression->IsConstant();
    case TTdbSimpleFactorType::sftFunction: return FSqlFunction->IsConstant();
    default: return false;
  }
}

void TTdbSimpleFactor::CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const {
  // Only a column bound to an accessor adds its relation; outer references add none.
  if (FType == TTdbSimpleFactorType::sftColumn && FAccessor != nullptr) rltnIdxs.set(static_cast<size_t>(FRltnIdx));
  if (FExpression) FExpression->CollectInvolvedTables(rltnIdxs);
  if (FSqlFunction) FSqlFunction->CollectInvolvedTables(rltnIdxs);
}

// --- preparation -------------------------------------------------------------------------

void TTdbSimpleFactor::SetReferenceExpression(const TTdbExpression* reference) {
  if (FType == TTdbSimpleFactorType::sftLiteral || FType == TTdbSimpleFactorType::sftParameter) {
    // Only literals and parameters keep a reference. A text literal is marked for reconversion,
    // while a parameter whose variable already has a type keeps that type.
    FReferenceExpression = reference;
    if (FFromText) FLiteralConverted = false;
  }
}

void TTdbSimpleFactor::Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
                               const TTdbOuterReferenceCallback& outerReference) {
  const TTdbDataType* type = nullptr;
  switch (FType) {
    case TTdbSimpleFactorType::sftColumn:
      PrepareColumn(context, outerReference);
      type = FDataType;
      break;
    case TTdbSimpleFactorType::sftOuterReference:
      // An outer reference bound earlier keeps its variable. Otherwise the callback must bind a
      // non-null one, and on failure the pointer is cleared before the unknown-identifier error.
      if (FVariable == nullptr && (!outerReference || !outerReference(FColumnNameOrLiteral, FVariable) ||
                                   FVariable == nullptr)) {
        FVariable = nullptr;
        throw ESqlCommand(kTdbErrorUnknownIdentifier, {TdbFormatArg(FColumnNameOrLiteral)});
      }
      type = FVariable->DataType();
      break;
    case TTdbSimpleFactorType::sftParameter:
      PrepareParameter();
      // This type is nullptr when neither a reference nor a column-type hint typed the variable.
      type = FVariable->DataType();
      break;
    case TTdbSimpleFactorType::sftLiteral:
      PrepareLiteral(context, options);
      // This is nullptr when no type could be chosen for the literal.
      type = FLiteralType;
      break;
    case TTdbSimpleFactorType::sftExpression:
      FExpression->Prepare(context, options, outerReference);
      type = FExpression->DataType();
      break;
    case TTdbSimpleFactorType::sftFunction:
      FSqlFunction->Prepare(context, options, outerReference);
      type = FSqlFunction->ResultType();
      break;
    case TTdbSimpleFactorType::sftUnknown:
      break;
  }
  SetPreparedType(type);
}

void TTdbSimpleFactor::PrepareColumn(const TTdbSqlContext& context, const TTdbOuterReferenceCallback& outerReference) {
  TTdbRltnIdx rltnIdx = 0;
  int16_t fieldNo = 0;
  // Case sensitivity comes from the catalog's services.
  const bool caseSensitive = context.Catalog().Services().CaseSensitive();
  TTdbAccessor* accessor = nullptr;
  // The field is found through the context and its accessor then by relation index; if either step
  // fails, the code falls through to the outer-reference attempt.
  if (context.FindField(FColumnNameOrLiteral, caseSensitive, rltnIdx, fieldNo)) {
    accessor = context.GetAccessor(rltnIdx);
  }
  if (accessor != nullptr) {
    FAccessor = accessor;
    FRltnIdx = rltnIdx;
    // This is the relation's position in the context's join order, or -1 if it is absent.
    FRltnPos = context.RltnPos(rltnIdx);
    FFieldNo = fieldNo;
    FColumnType = &accessor->Relation().GetColumnDef(fieldNo).DataType();
    // Memo and blob values are loaded into values of their own, which may be NULL.
    if (IsLongColumnType(FColumnType->ColumnType())) FColumnType = FColumnType->GetNullableType(true);
    FDataType = FColumnType;
    return;
  }
  TTdbSqlVariable* variable = nullptr;
  if (outerReference && outerReference(FColumnNameOrLiteral, variable) && variable != nullptr) {
    // The kind changes for good: a later Prepare takes the outer-reference branch with this
    // variable.
    FType = TTdbSimpleFactorType::sftOuterReference;
    FVariable = variable;
    FDataType = variable->DataType();
    return;
  }
  throw ESqlCommand(kTdbErrorUnknownIdentifier, {TdbFormatArg(FColumnNameOrLiteral)});
}

namespace {

// The column the reference expression is, or nullptr.
const TTdbSimpleFactor* ReferenceColumn(const TTdbExpression* reference) {
  if (reference == nullptr || !reference->IsColumnName()) return nullptr;
  // Only a reference that is a column name whose factor already has a type counts, so that column
  // must be prepared before this factor.
  const TTdbSimpleFactor* column = reference->SimpleFactor();
  return column != nullptr && column->DataType() != nullptr ? column : nullptr;
}

}  // namespace

void TTdbSimpleFactor::PrepareParameter() {
  if (FVariables == nullptr) {
    throw ESqlCommand(kTdbErrorUnknownIdentifier, {TdbFormatArg(FParameterName)});
  }
  // Parameters of the same name share one variable; the first factor to type it decides the type
  // for all of them.
  FVariable = &FVariables->FindOrAdd(FParameterName);
  if (FVariable->DataType() != nullptr) return;
  // The type is chosen in this order: the reference column's type, then the reference expression's
  // type, then the column-type hint; with none, the variable stays untyped.
  if (const TTdbSimpleFactor* column = ReferenceColumn(FReferenceExpression)) {
    FVariable->SetDataType(column->DataType());
  } else if (FReferenceExpression != nullptr && FReferenceExpression->DataType() != nullptr) {
    FVariable->SetDataType(FReferenceExpression->DataType());
  } else if (FParameterColumnType != kTdbNoLiteralType) {
    FVariable->SetDataType(&LiteralTypeOf(FParameterColumnType, 0));
  }
}

void TTdbSimpleFactor::PrepareLiteral(const TTdbSqlContext& context, TTdbPrepareOptions options) {
  // Value literals and text already converted are left alone, so repeated Prepare calls convert
  // only once.
  if (!FFromText || FLiteralConverted) return;
  const TTdbDataType* type = nullptr;
  // The type is chosen in this order: a NULL literal gets the null type; a reference column gives
  // a type built for that column; an untyped literal next to a typed expression takes that type
  // made nullable; otherwise the literal's own column type is used.
  if (FLiteralColumnType == TdbColumnTypes::Null) {
    type = TTdbDataType::GetNullType(kTdbExpressionLevel);
  } else if (const TTdbSimpleFactor* column = ReferenceColumn(FReferenceExpression)) {
    type = &LiteralTypeLike(*column->DataType(), FLiteralColumnType, FLiteralSize);
  } else if (FLiteralColumnType == kTdbNoLiteralType && FReferenceExpression != nullptr &&
             FReferenceExpression->DataType() != nullptr) {
    type = FReferenceExpression->DataType()->GetNullableType(true);
  } else if (FLiteralColumnType != kTdbNoLiteralType) {
    type = &LiteralTypeOf(FLiteralColumnType, FLiteralSize);
  }
  // Without a type the literal stays unconverted, so a later Prepare, after a reference is set,
  // can still convert it.
  if (type == nullptr) {
    FLiteralType = nullptr;
    return;
  }
  TTdbDataValue value;
  ConvertLiteralText(FColumnNameOrLiteral, *type,
                     (options & tpoLocalFormats) != 0 ? context.Catalog().GetDecimalChar() : u'.', value);
  FLiteralValue = std::move(value);
  FLiteralType = type;
  FLiteralConverted = true;
}

// --- evaluation --------------------------------------------------------------------------

void TTdbSimpleFactor::ReadColumn(TTdbRltnIdxSet& rltnIdxs) {
  // The relation is recorded before reading, so it is reported even when the read fails.
  rltnIdxs.set(static_cast<size_t>(FRltnIdx));
  const TdbColumnType code = FColumnType->ColumnType();
  if (!IsLongColumnType(code)) {
    FAccessor->GetValue(FFieldNo, FFieldValue);
    StoreValue(FFieldValue, *FColumnType);
    return;
  }
  // The buffers keep their room from row to row.
  int16_t present = 0;
  // The read result in present means: negative is a read error, 0 is NULL and positive is a value.
  if (code == TdbColumnTypes::WideMemo) {
    present = FAccessor->GetAsString(FFieldNo, FWideText);
    if (present > 0) FColumnType->SetWideString(FFieldValue, FWideText);
  } else if (code == TdbColumnTypes::Memo) {
    present = FAccessor->GetAsString(FFieldNo, FAnsiText);
    if (present > 0) FColumnType->SetAnsiString(FFieldValue, FAnsiText);
  } else {
    std::string data;
    // An empty blob counts as NULL.
    present = FAccessor->GetBlob(FFieldNo, data) < 0 ? -1 : (data.empty() ? 0 : 1);
    if (present > 0) {
      FColumnType->SetBytes(FFieldValue, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    }
  }
  if (present < 0) throw ESqlCommand(kTdbNonCriticalCode);
  if (present == 0) FColumnType->SetNull(FFieldValue);
  StoreValue(FFieldValue, *FColumnType);
}

void TTdbSimpleFactor::Calculate(TTdbRltnIdxSet& rltnIdxs) {
  switch (FType) {
    case TTdbSimpleFactorType::sftColumn:
      ReadColumn(rltnIdxs);
      return;
    case TTdbSimpleFactorType::sftLiteral:
      StoreValue(FLiteralValue, *FLiteralType);
      return;
    case TTdbSimpleFactorType::sftParameter:
    case TTdbSimpleFactorType::sftOuterReference:
      // A parameter or outer reference without a value, or never typed, fails with its name given
      // as ":name".
      if (!FVariable->HasValue() || FVariable->DataType() == nullptr) {
        throw ESqlCommand(kTdbErrorNoValue, {TdbFormatArg(u":" + FVariable->Name())});
      }
      StoreValue(FVariable->Value(), *FVariable->DataType());
      return;
    case TTdbSimpleFactorType::sftExpression:
      FExpression->Calculate(rltnIdxs);
      StoreValue(FExpression->Value(), *FExpression->DataType());
      return;
    case TTdbSimpleFactorType::sftFunction:
      // The function is computed first, and its result is then stored as this factor's value.
      FSqlFunction->DoCalculate(rltnIdxs);
      StoreValue(FSqlFunction->Value(), *FSqlFunction->ResultType());
      return;
    case TTdbSimpleFactorType::sftUnknown:
      break;
  }
  // Only the unknown kind reaches here.
  throw ESqlCommand(kTdbErrorNoValue);
}

// --- tree operations ---------------------------------------------------------------------

void TTdbSimpleFactor::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
  if (FExpression) FExpression->TraverseDepthFirst(visitor);
  if (FSqlFunction) FSqlFunction->TraverseDepthFirst(visitor);
}

void TTdbSimpleFactor::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  if ((FType == TTdbSimpleFactorType::sftColumn || FType == TTdbSimpleFactorType::sftOuterReference) &&
      SqlHasQualifier(FColumnNameOrLiteral, alias)) {
    // Only the qualifier is swapped: alias "o" with internal name "t1" turns "o.id" into "t1.id".
    FColumnNameOrLiteral = std::u16string(internalName) + FColumnNameOrLiteral.substr(alias.size());
  }
  if (FExpression) FExpression->ReplaceAlias(alias, internalName);
  if (FSqlFunction) FSqlFunction->ReplaceAlias(alias, internalName);
}

void TTdbSimpleFactor::ConvertColumnsToOuterRefs() {
  // The name stays and the binding is cleared, so the next Prepare resolves the name through the
  // outer-reference callback.
  if (FType == TTdbSimpleFactorType::sftColumn) {
    FType = TTdbSimpleFactorType::sftOuterReference;
    FAccessor = nullptr;
    FVariable = nullptr;
    FRltnIdx = 0;
    FRltnPos = -1;
    FFieldNo = 0;
  }
  if (FExpression) FExpression->ConvertColumnsToOuterRefs();
  if (FSqlFunction) FSqlFunction->ConvertColumnsToOuterRefs();
}

std::unique_ptr<TTdbFactor> TTdbSimpleFactor::CreateCopy() const {
  return std::unique_ptr<TTdbFactor>(new TTdbSimpleFactor(*this));
}

std::u16string TTdbSimpleFactor::UnsignedSqlText() const {
  switch (FType) {
    case TTdbSimpleFactorType::sftColumn:
    case TTdbSimpleFactorType::sftOuterReference:
      return SqlNameText(FColumnNameOrLiteral);
    case TTdbSimpleFactorType::sftParameter:
      return u":" + FParameterName;
    case TTdbSimpleFactorType::sftExpression:
      return u"(" + FExpression->SqlText() + u")";
    case TTdbSimpleFactorType::sftFunction:
      return FSqlFunction->SqlText();
    case TTdbSimpleFactorType::sftLiteral:
      // A text literal is written from its original text and column type; a value literal is
      // written from its value converted to text.
      if (FFromText) return LiteralSqlText(FColumnNameOrLiteral, FLiteralColumnType);
      if (FLiteralType->IsNull(FLiteralValue)) return u"NULL";
      return LiteralSqlText(FLiteralType->ConvertToString(FLiteralValue), FLiteralType->ColumnType());
    case TTdbSimpleFactorType::sftUnknown:
      break;
  }
  // The unknown kind writes nothing.
  return {};
}

bool TTdbSimpleFactor::IsContentEqual(const TTdbFactor& otherFactor) const {
  // The cast takes `other` to be a simple factor; the kinds are compared first.
  const auto& other = static_cast<const TTdbSimpleFactor&>(otherFactor);
  if (FType != other.FType) return false;
  switch (FType) {
    case TTdbSimpleFactorType::sftColumn:
    case TTdbSimpleFactorType::sftOuterReference:
      // Names and parameter names compare with SqlSameText; literals compare by their SQL text, so
      // a text literal and a value literal that print the same are equal.
      return SqlSameText(FColumnNameOrLiteral, other.FColumnNameOrLiteral);
    case TTdbSimpleFactorType::sftParameter:
      return SqlSameText(FParameterName, other.FParameterName);
    case TTdbSimpleFactorType::sftExpression:
      return FExpression->IsSyntacticallyEqual(*other.FExpression);
    case TTdbSimpleFactorType::sftFunction:
      return FSqlFunction->IsSyntacticallyEqual(*other.FSqlFunction);
    case TTdbSimpleFactorType::sftLiteral:
      return UnsignedSqlText() == other.UnsignedSqlText();
    case TTdbSimpleFactorType::sftUnknown:
      break;
  }
  // Two factors of the unknown kind are equal.
  return true;
}

}  // namespace lyravox
