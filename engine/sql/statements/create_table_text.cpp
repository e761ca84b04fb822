/*
 * Rebuilds a stored table's CREATE TABLE text from its definitions. Each column's engine type is
 * mapped back to an SQL type, and an SQL column definition is filled from the column's concrete
 * class. A DEFAULT or SET clause is appended when the column has a calculation. Candidate and
 * foreign keys are printed by a constraints object, while checks are written out directly. All
 * elements are joined inside one pair of parentheses.
 */
#include "sql/statements/create_table_text.h"

#include "sql/expressions/sql_column_definition.h"
#include "sql/expressions/sql_text.h"
#include "sql/tree/create_table_command.h"
#include "sql/tree/name_lists.h"
#include "sql/tree/table_options.h"
#include "tables/definitions/column_def.h"
#include "tables/relations/base_table.h"

namespace lyravox {

namespace {

using enum TTdbSqlType;

// Several engine types share one SQL type: Char and AnsiString both give VARCHAR, and Blob and
// FixedBinary both give LONGVARBINARY. An unlisted code gives sqlNone.
TTdbSqlType SqlTypeOf(TdbColumnType code) {
  using namespace TdbColumnTypes;
  switch (code) {
    case Char:
    case AnsiString: return sqlVarChar;
    case WideString: return sqlVarWChar;
    case Memo: return sqlLongVarChar;
    case WideMemo: return sqlLongVarWChar;
    case Blob:
    case FixedBinary: return sqlLongVarBinary;
    case SmallInt: return sqlSmallInt;
    case Integer: return sqlInteger;
    case Byte: return sqlByte;
    case BigInt: return sqlBigInt;
    case Boolean: return sqlBoolean;
    case Date: return sqlDate;
    case Time: return sqlTime;
    case TimeStamp: return sqlTimeStamp;
    case Guid: return sqlGuid;
    case Float: return sqlDouble;
    case RecordId: return sqlAutoInc;
    case Link: return sqlLink;
    case Relation: return sqlRelation;
    case Enum: return sqlEnum;
    default: return sqlNone;
  }
}

// The column's SQL type with its size or precision and its text parameter.
TTdbSqlColumnDefinition SqlColumnOf(const TTdbColumnDef& column) {
  TTdbSqlColumnDefinition sql(column.Name(), SqlTypeOf(column.ColumnType()));
  // Text columns give size and collation, and number and time columns give a precision. Record ids
  // give their index spec and start value, links give the linked table, and enumerations give
  // their items joined by commas. Any other class adds only the type.
  if (const auto text = dynamic_cast<const TTdbTextColumnDef*>(&column)) {
    sql.SetSize(text->MaxLen());
    sql.SetStringParam(text->CollationName());
  } else if (const auto number = dynamic_cast<const TTdbNumberColumnDef*>(&column)) {
    sql.SetPrecision(number->Scale());
  } else if (const auto time = dynamic_cast<const TTdbTimeColumnDef*>(&column)) {
    sql.SetPrecision(time->Precision());
  } else if (const auto recordId = dynamic_cast<const TTdbRecordIdColumnDef*>(&column)) {
    sql.SetStringParam(recordId->IndexSpec());
    sql.SetPrecision(static_cast<int16_t>(recordId->StartValue()));
  } else if (const auto link = dynamic_cast<const TTdbAdlColumnDef*>(&column)) {
    sql.SetStringParam(link->LinkedTable());
  } else if (const auto items = dynamic_cast<const TTdbEnumColumnDef*>(&column)) {
    sql.SetStringParam(items->CalcEnumValueList(u","));
  }
  // NOT NULL in the text follows the column's Nullable flag.
  sql.SetMayBeNull(column.Nullable());
  return sql;
}

std::u16string ColumnText(const TTdbColumnDef& column) {
  std::u16string text = SqlColumnOf(column).SqlText();
  // Only a column with a calculation gets a clause, and its Computed option picks SET over
  // DEFAULT. For example, a computed column whose source is A+B gets " SET A+B" appended.
  if (column.Calculation() != nullptr) {
    const bool computed = (column.Options() & TdbColumnOption::Computed) != 0;
    text += (computed ? u" SET " : u" DEFAULT ") + column.CalculationSource();
  }
  return text;
}

}  // namespace

std::u16string TdbCreateTableText(const TTdbBaseTable& table) {
  const TTdbTableDef& definitions = table.Definitions();
  TTdbSqlTableOptions options;
  // The level and collation are printed through the same options text a CREATE TABLE command uses.
  // It receives kDefaultLevel for comparison.
  options.Level = definitions.Level();
  options.Language = definitions.CollationName();
  TTdbSqlTableConstraints constraints;
  // Each key is copied into the constraints object, which then prints them all through SqlTexts.
  for (int32_t i = 0; i < definitions.KeyDefs().Count(); ++i) {
    constraints.AddCandidateKey(std::make_unique<TTdbCandidateKeyDef>(definitions.KeyDefs().Get(i)));
  }
  for (int32_t i = 0; i < definitions.ForeignKeyDefs().Count(); ++i) {
    constraints.AddForeignKey(std::make_unique<TTdbForeignKeyDef>(definitions.ForeignKeyDefs().Get(i)));
  }
  std::u16string text = u"CREATE TABLE " + QuoteName(table.Name()) +
                        options.SqlText(temDefault, TTdbSqlCreateTableCommand::kDefaultLevel) + u" (";
  // The separator is empty for the first element and ", " afterwards. For example, columns A and B
  // plus one check give "(A, B, CHECK (...))".
  std::u16string separator;
  const auto add = [&](const std::u16string& element) {
    text += separator + element;
    separator = u", ";
  };
  for (int32_t i = 0; i < table.ColumnDefs().Count(); ++i) add(ColumnText(table.ColumnDefs().GetColumnDef(i)));
  for (const std::u16string& constraint : constraints.SqlTexts()) add(constraint);
  for (int32_t i = 0; i < definitions.CheckDefs().Count(); ++i) {
    const TTdbCheckDef& check = definitions.CheckDefs().Get(i);
    // An unnamed check is written without a CONSTRAINT prefix.
    add((check.Name().empty() ? u"" : u"CONSTRAINT " + QuoteName(check.Name()) + u" ") + u"CHECK (" +
        check.Condition().Source() + u")");
  }
  return text + u")";
}

}  // namespace lyravox
