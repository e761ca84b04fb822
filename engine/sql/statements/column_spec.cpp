/*
 * Turns a column into the flat spec that TTdbTableDef::AddColumn takes, and appends such a spec to
 * a table's definitions. FromSql reads a parsed column definition and picks the size by SQL type.
 * FromColumn reads an existing column and takes its size and text parameter from the column's
 * concrete class. ALTER TABLE can therefore mix kept columns and changed ones in a single list
 * before adding them all.
 */
#include "sql/statements/column_spec.h"

#include "sql/expressions/expression.h"
#include "sql/expressions/sql_column_definition.h"
#include "tables/errors/engine_error.h"

namespace lyravox {

TTdbColumnSpec TTdbColumnSpec::FromSql(const TTdbSqlColumnDefinition& column, int16_t tableLevel) {
  using enum TTdbSqlType;
  TTdbColumnSpec spec;
  spec.Name = column.ColumnName();
  spec.Code = GetTdbType(column.SqlType());
  // Text types take Size from the definition's size, and double, time and autoinc take it from its
  // precision. Every other SQL type leaves Size at 0.
  switch (column.SqlType()) {
    case sqlChar:
    case sqlVarChar:
    case sqlWChar:
    case sqlVarWChar: spec.Size = column.Size(); break;
    case sqlDouble:
    case sqlTime:
    case sqlAutoInc: spec.Size = column.Precision(); break;
    default: break;
  }
  // A column that cannot hold NULL at the level (a record id) is simply not nullable.
  if (column.MayBeNull() && TTdbColumnDef::MayBeNullable(spec.Code, tableLevel)) spec.Options |= TdbColumnOption::Nullable;
  // A default expression only fills Formula. Any other expression also marks the column Computed.
  // Either way Formula holds the expression's SQL text.
  if (column.Expression() != nullptr) {
    if (!column.ExpressionIsDefault()) spec.Options |= TdbColumnOption::Computed;
    spec.Formula = column.Expression()->SqlText();
  }
  spec.Specification = column.StringParam();
  return spec;
}

TTdbColumnSpec TTdbColumnSpec::FromColumn(const TTdbColumnDef& column) {
  TTdbColumnSpec spec;
  spec.Name = column.Name();
  spec.Code = column.ColumnType();
  // HasNullByte is cleared from the copied options; every other option bit passes through
  // unchanged.
  spec.Options = column.Options() & ~TdbColumnOption::HasNullByte;
  spec.Formula = column.CalculationSource();
  // Every branch below overwrites this value, so the column's class decides the final Size. For
  // example, a number column carries its scale, while a link or enum column carries 0.
  spec.Size = column.Size();
  if (const auto text = dynamic_cast<const TTdbTextColumnDef*>(&column)) {
    spec.Size = text->MaxLen();
    spec.Specification = text->CollationName();
  } else if (const auto number = dynamic_cast<const TTdbNumberColumnDef*>(&column)) {
    spec.Size = number->Scale();
  } else if (const auto time = dynamic_cast<const TTdbTimeColumnDef*>(&column)) {
    spec.Size = time->Precision();
  } else if (const auto recordId = dynamic_cast<const TTdbRecordIdColumnDef*>(&column)) {
    spec.Size = recordId->StartValue();
    spec.Specification = recordId->IndexSpec();
  } else if (const auto link = dynamic_cast<const TTdbAdlColumnDef*>(&column)) {
    spec.Size = 0;
    spec.Specification = link->LinkedTable();
  } else if (const auto items = dynamic_cast<const TTdbEnumColumnDef*>(&column)) {
    spec.Size = 0;
    spec.Specification = items->CalcEnumValueList(u",");
  } else {
    spec.Size = 0;
  }
  return spec;
}

void TdbAddColumn(TTdbTableDef& definitions, const TTdbColumnSpec& column, TTdbServices& services,
                  TTdbExpressionFactory& factory) {
  // Only a negative result from AddColumn throws; zero or a positive result leaves the column
  // added.
  if (definitions.AddColumn(services, factory, column.Name, column.Code, column.Size, column.Options,
                            column.Specification, column.Formula) < 0) {
    throw ETdbEngine(kTdbNonCriticalCode);
  }
}

}  // namespace lyravox
