/*
 * Implements the SQL variable and the list that owns variables by name. A variable always stores
 * the nullable form of its type. Values are converted into that type when assigned, and converted
 * again when the type changes. The list hands out stable pointers because every variable lives in
 * its own unique_ptr, so growing the vector does not move it.
 */
#include "sql/expressions/sql_variable.h"

#include <algorithm>

#include "sql/expressions/sql_text.h"
#include "tables/types/null_type.h"

namespace lyravox {

// A given type is stored as its nullable form so that the variable can hold NULL; a null pointer
// leaves the variable untyped.
TTdbSqlVariable::TTdbSqlVariable(std::u16string name, const TTdbDataType* dataType)
    : FName(std::move(name)), FDataType(dataType != nullptr ? dataType->GetNullableType(true) : nullptr) {}

void TTdbSqlVariable::SetDataType(const TTdbDataType* dataType) {
  if (dataType != nullptr) dataType = dataType->GetNullableType(true);
  // The comparison is made after taking the nullable form, so setting the same type again keeps
  // the value untouched.
  if (dataType == FDataType) return;
  // A held value survives only when both the old and the new type exist, and it is converted from
  // the old type to the new one. Otherwise the value is dropped and HasValue becomes false.
  if (FHasValue && FDataType != nullptr && dataType != nullptr) {
    TTdbDataValue converted;
    TTdbDataType::Convert(FValue, converted, false, *dataType, *FDataType);
    FValue = std::move(converted);
  } else {
    FValue.Clear();
    FHasValue = false;
  }
  FDataType = dataType;
}

void TTdbSqlVariable::Assign(const TTdbDataValue& value, const TTdbDataType& dataType) {
  if (FDataType == nullptr) FDataType = dataType.GetNullableType(true);
  TTdbDataValue converted;
  // A NULL input is not converted. The variable's own type writes its NULL form instead.
  if (dataType.IsNull(value)) {
    FDataType->SetNull(converted);
  } else {
    TTdbDataType::Convert(value, converted, false, *FDataType, dataType);
  }
  FValue = std::move(converted);
  FHasValue = true;
}

void TTdbSqlVariable::SetNull() {
  // An untyped variable set to NULL takes the expression-level null type as its type.
  if (FDataType == nullptr) FDataType = TTdbDataType::GetNullType(kTdbExpressionLevel);
  FDataType->SetNull(FValue);
  FHasValue = true;
}

// The type is kept; only the value and the HasValue flag are reset.
void TTdbSqlVariable::Clear() noexcept {
  FValue.Clear();
  FHasValue = false;
}

// The scan is linear and case-free, and the first match wins. Find never adds a variable.
TTdbSqlVariable* TTdbSqlVariableList::Find(std::u16string_view name) const {
  const auto found = std::find_if(FVariables.begin(), FVariables.end(),
                                  [&](const auto& variable) { return SqlSameText(variable->Name(), name); });
  return found == FVariables.end() ? nullptr : found->get();
}

TTdbSqlVariable& TTdbSqlVariableList::FindOrAdd(std::u16string_view name) {
  if (TTdbSqlVariable* variable = Find(name)) return *variable;
  // A new variable is added untyped and without a value. Its first Assign or SetDataType gives it
  // a type.
  return *FVariables.emplace_back(std::make_unique<TTdbSqlVariable>(std::u16string(name)));
}

}  // namespace lyravox
