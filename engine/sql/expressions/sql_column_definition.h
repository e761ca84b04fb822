#pragma once

// TTdbSqlColumnDefinition: a column as CREATE TABLE, ALTER TABLE or CAST writes it: a
// name, an SQL type with its size, precision and text parameter, nullability and a
// default or computed value.

#include <cstdint>
#include <memory>
#include <string>

#include "sql/expressions/sql_type.h"
#include "tables/types/data_type.h"

namespace lyravox {

class TTdbColumnDef;
class TTdbExpression;
class TTdbExpressionFactory;
class TTdbServices;

class TTdbSqlColumnDefinition {
public:
  TTdbSqlColumnDefinition(std::u16string columnName, TTdbSqlType sqlType);
  ~TTdbSqlColumnDefinition();
  TTdbSqlColumnDefinition(const TTdbSqlColumnDefinition& other);
  TTdbSqlColumnDefinition& operator=(const TTdbSqlColumnDefinition&) = delete;
  std::unique_ptr<TTdbSqlColumnDefinition> Clone() const;

  const std::u16string& ColumnName() const noexcept { return FColumnName; }
  void SetColumnName(std::u16string name) { FColumnName = std::move(name); }
  TTdbSqlType SqlType() const noexcept { return FSqlType; }
  // Characters of a text type.
  int32_t Size() const noexcept { return FSize; }
  void SetSize(int32_t size) noexcept { FSize = size; }
  // Digits of a float, fraction digits of a time, step of an auto-increment.
  int16_t Precision() const noexcept { return FPrecision; }
  void SetPrecision(int16_t precision) noexcept { FPrecision = precision; }
  // The collation of a text type, the items of an enumeration joined by ",", the
  // target of a link or relation, the indication column of an auto-increment.
  const std::u16string& StringParam() const noexcept { return FStringParam; }
  void SetStringParam(std::u16string value) { FStringParam = std::move(value); }
  bool MayBeNull() const noexcept { return FMayBeNull; }
  void SetMayBeNull(bool value) noexcept { FMayBeNull = value; }
  // The DEFAULT value (isDefault) or the value SET on every write; nullptr for none.
  TTdbExpression* Expression() const noexcept { return FExpression.get(); }
  bool ExpressionIsDefault() const noexcept { return FExpressionIsDefault; }
  void SetExpression(std::unique_ptr<TTdbExpression> expression, bool isDefault);

  // The engine value type at a level (nullptr for sqlNone); error 138 for an unknown
  // collation.
  const TTdbDataType* GetDataType(int16_t level = kTdbExpressionLevel) const;
  // The engine column definition; its default or computed value is made by the
  // factory from the expression's SQL text (none without a factory).
  std::unique_ptr<TTdbColumnDef> CreateColumnDef(TTdbServices& services,
                                                 TTdbExpressionFactory* factory = nullptr,
                                                 int16_t tableLevel = 6) const;
  // The data type as SQL writes it: "VARCHAR(40)", "DOUBLE(4)", "ENUM(a,b)" ...
  std::u16string TypeSqlText() const;
  // Name and type as a column definition writes them, with NOT NULL and the value.
  std::u16string SqlText() const;
  bool IsSyntacticallyEqual(const TTdbSqlColumnDefinition& other) const;

private:
  std::u16string FColumnName;
  TTdbSqlType FSqlType;
  int32_t FSize = 0;
  int16_t FPrecision = 0;
  std::u16string FStringParam;
  bool FMayBeNull = true;
  std::unique_ptr<TTdbExpression> FExpression;
  bool FExpressionIsDefault = true;
};

}  // namespace lyravox
