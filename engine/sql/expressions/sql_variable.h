#pragma once

// SQL variables: the parameters of a statement (":name", or "?" as Param1, Param2 ...)
// and the variables that carry an outer query's current value into a correlated
// sub-query. A variable has a name, a value type (none until something gives it one)
// and a value (none until assigned).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tables/types/data_type.h"
#include "tables/values/data_value.h"

namespace lyravox {

class TTdbSqlVariable {
public:
  explicit TTdbSqlVariable(std::u16string name, const TTdbDataType* dataType = nullptr);
  TTdbSqlVariable(const TTdbSqlVariable&) = delete;
  TTdbSqlVariable& operator=(const TTdbSqlVariable&) = delete;

  const std::u16string& Name() const noexcept { return FName; }
  const TTdbDataType* DataType() const noexcept { return FDataType; }
  // A value already held is converted to the new type.
  void SetDataType(const TTdbDataType* dataType);
  bool HasValue() const noexcept { return FHasValue; }
  const TTdbDataValue& Value() const noexcept { return FValue; }
  // Takes the value converted to the variable's type; a variable without type takes
  // the value's type.
  void Assign(const TTdbDataValue& value, const TTdbDataType& dataType);
  void SetNull();
  void Clear() noexcept;

private:
  std::u16string FName;
  const TTdbDataType* FDataType;
  TTdbDataValue FValue;
  bool FHasValue = false;
};

// Names are compared without regard to ASCII case. Variables keep their address for
// the list's lifetime.
class TTdbSqlVariableList {
public:
  TTdbSqlVariable* Find(std::u16string_view name) const;
  TTdbSqlVariable& FindOrAdd(std::u16string_view name);
  size_t Count() const noexcept { return FVariables.size(); }
  TTdbSqlVariable& operator[](size_t index) const { return *FVariables.at(index); }

private:
  std::vector<std::unique_ptr<TTdbSqlVariable>> FVariables;
};

// Asked, during preparation, for a column name the context does not know: true, with
// the variable that carries the enclosing query's value, when the name is a column of
// an enclosing query.
using TTdbOuterReferenceCallback =
    std::function<bool(std::u16string_view columnName, TTdbSqlVariable*& variable)>;

}  // namespace lyravox
