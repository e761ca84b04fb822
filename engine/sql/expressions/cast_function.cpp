/*
 * Implements CAST(x AS type) on top of the standard function base. The target column definition
 * decides the result type: CalcResultType rejects a source type that cannot be converted to it,
 * and ComputeScalar converts the single argument's value into the nullable result type.
 */
#include "sql/expressions/cast_function.h"

#include "sql/expressions/expression.h"
#include "sql/expressions/sql_errors.h"

namespace lyravox {

TSqlCastFunction::TSqlCastFunction(std::unique_ptr<TTdbSqlColumnDefinition> targetType)
    : TSqlStdFunction(TFunctionId::fnCast), FTargetType(std::move(targetType)) {}

TSqlCastFunction::TSqlCastFunction(const TSqlCastFunction& other)
    : TSqlStdFunction(other), FTargetType(other.FTargetType->Clone()) {}

TSqlCastFunction::~TSqlCastFunction() = default;

std::unique_ptr<TTdbFunction> TSqlCastFunction::CreateCopy() const {
  return std::unique_ptr<TTdbFunction>(new TSqlCastFunction(*this));
}

// Every parameter index reports the target's SQL type, so an argument given as a parameter takes
// the type it is cast to.
int TSqlCastFunction::GetParameterColumnType(size_t) const { return GetTdbType(FTargetType->SqlType()); }

const TTdbDataType* TSqlCastFunction::CalcResultType() const {
  const TTdbDataType* target = FTargetType->GetDataType();
  // The check fails both when the column definition yields no data type and when the argument's
  // type cannot be converted to it; the error names "source->target".
  if (target == nullptr || !TTdbDataType::CanConvert(ArgumentType(0), *target, true)) {
    throw ESqlCommand(kTdbErrorTypeMismatch,
                      {TdbFormatArg(ArgumentType(0).SqlName() + u"->" + FTargetType->TypeSqlText())});
  }
  return target->GetNullableType(true);
}

void TSqlCastFunction::ComputeScalar() {
  TTdbDataValue value;
  // Converts into the prepared result type with the same flag set to true that CalcResultType used
  // for its check.
  TTdbDataType::Convert(ArgumentValue(0), value, true, *FResultType, ArgumentType(0));
  FValue = std::move(value);
}

std::u16string TSqlCastFunction::SqlText() const {
  return u"CAST(" + Argument(0).SqlText() + u" AS " + FTargetType->TypeSqlText() + u")";
}

bool TSqlCastFunction::IsSyntacticallyEqual(const TTdbFunction& other) const {
  return TSqlStdFunction::IsSyntacticallyEqual(other) &&
         FTargetType->IsSyntacticallyEqual(*static_cast<const TSqlCastFunction&>(other).FTargetType);
}

}  // namespace lyravox
