/*
 * Turns a parsed SQL column definition into an engine value type and column definition, and writes
 * it back as SQL text. GetDataType picks the type factory by SQL type family, passing size,
 * precision or text parameter only where that family uses them. CreateColumnDef builds on that
 * type, adding nullability, the computed flag, the link target or record-id settings, and a
 * calculation compiled from the expression's SQL text. TypeSqlText and SqlText write the same
 * fields back out, and IsSyntacticallyEqual compares them field by field, expressions included.
 */
#include "sql/expressions/sql_column_definition.h"

#include "platform/text/utf16.h"
#include "sql/expressions/expression.h"
#include "sql/expressions/sql_errors.h"
#include "tables/types/binary_type.h"
#include "tables/types/date_time_type.h"
#include "tables/types/enum_type.h"
#include "tables/types/numbers/float_type.h"
#include "tables/types/strings/string_type.h"
#include "sql/expressions/sql_text.h"
#include "tables/definitions/column_def.h"
#include "tables/expressions/expression_factory.h"

namespace lyravox {

namespace {

using enum TTdbSqlType;

// Decimal text of the value as UTF-16, for sizes and precisions: 40 gives u"40".
std::u16string Number(int64_t value) { return Utf8ToUtf16(std::to_string(value)); }

}  // namespace

TTdbSqlColumnDefinition::TTdbSqlColumnDefinition(std::u16string columnName, TTdbSqlType sqlType)
    : FColumnName(std::move(columnName)), FSqlType(sqlType) {}

// The expression is cloned rather than shared, so each copy owns its own tree; assignment is
// deleted, leaving this and Clone as the only ways to copy.
TTdbSqlColumnDefinition::TTdbSqlColumnDefinition(const TTdbSqlColumnDefinition& other)
    : FColumnName(other.FColumnName),
      FSqlType(other.FSqlType),
      FSize(other.FSize),
      FPrecision(other.FPrecision),
      FStringParam(other.FStringParam),
      FMayBeNull(other.FMayBeNull),
      FExpression(other.FExpression ? other.FExpression->Clone() : nullptr),
      FExpressionIsDefault(other.FExpressionIsDefault) {}

TTdbSqlColumnDefinition::~TTdbSqlColumnDefinition() = default;

std::unique_ptr<TTdbSqlColumnDefinition> TTdbSqlColumnDefinition::Clone() const {
  return std::make_unique<TTdbSqlColumnDefinition>(*this);
}

// Replaces any earlier expression; isDefault later decides between DEFAULT and SET in SqlText, and
// whether the column is marked computed.
void TTdbSqlColumnDefinition::SetExpression(std::unique_ptr<TTdbExpression> expression, bool isDefault) {
  FExpression = std::move(expression);
  FExpressionIsDefault = isDefault;
}

// The engine type code comes from the SQL type; enumerations build their type without it, and long
// binaries pass a fixed 0 as the last argument.
const TTdbDataType* TTdbSqlColumnDefinition::GetDataType(int16_t level) const {
  const TdbColumnType code = GetTdbType(FSqlType);
  switch (FSqlType) {
    case sqlNone: return nullptr;
    case sqlDouble: return TTdbDataType::GetFloatType(code, FMayBeNull, level, FPrecision);
    case sqlChar:
    case sqlVarChar:
    case sqlWChar:
    case sqlVarWChar:
    case sqlLongVarChar:
    case sqlLongVarWChar: return TTdbDataType::GetStringType(code, FMayBeNull, level, FStringParam, FSize);
    case sqlTime: return TTdbDataType::GetDateTimeType(code, FMayBeNull, level, FPrecision);
    case sqlEnum: return TTdbDataType::GetEnumType(FMayBeNull, false, level, std::nullopt, u',', FStringParam);
    case sqlLongVarBinary: return TTdbDataType::GetBinaryType(code, FMayBeNull, level, 0);
    default: return TTdbDataType::GetDataType(code, FMayBeNull, level);
  }
}

std::unique_ptr<TTdbColumnDef> TTdbSqlColumnDefinition::CreateColumnDef(TTdbServices&, TTdbExpressionFactory* factory,
                                                                        int16_t tableLevel) const {
  const TTdbDataType* type = GetDataType(tableLevel);
  // Only sqlNone yields no type here; the error names the column.
  if (type == nullptr) throw ETdbEngine(kTdbErrorTypeMismatch, {TdbFormatArg(FColumnName)});
  TdbColumnOptions options = FMayBeNull ? TdbColumnOption::Nullable : 0;
  // A DEFAULT expression leaves the column uncomputed; only a SET expression marks it Computed.
  if (FExpression && !FExpressionIsDefault) options |= TdbColumnOption::Computed;
  std::unique_ptr<TTdbColumnDef> column = TTdbColumnDef::CreateColumnDef(FColumnName, *type, options);
  // The text parameter serves as the linked table for a link column and as the index spec for a
  // record-id column; precision becomes the record id's start value only when positive.
  if (auto* link = dynamic_cast<TTdbAdlColumnDef*>(column.get())) link->SetLinkedTable(FStringParam);
  if (auto* recordId = dynamic_cast<TTdbRecordIdColumnDef*>(column.get())) {
    if (!FStringParam.empty()) recordId->SetIndexSpec(FStringParam);
    if (FPrecision > 0) recordId->SetStartValue(FPrecision);
  }
  // Both DEFAULT and SET expressions get a calculation, compiled from their SQL text at the
  // table's level; without a factory none is attached.
  if (FExpression && factory != nullptr) column->SetCalculation(factory->CreateCalculation(FExpression->SqlText(), tableLevel));
  return column;
}

std::u16string TTdbSqlColumnDefinition::TypeSqlText() const {
  std::u16string text(GetSqlTypeName(FSqlType));
  switch (FSqlType) {
    case sqlChar:
    case sqlVarChar:
    case sqlWChar:
    case sqlVarWChar:
      // Size 40 with collation X gives "(40) COLLATE X" after the type name.
      text += u"(" + Number(FSize) + u")";
      // The collation was a plain identifier of the text, and goes back as it came:
      // quoted it would no longer read as one.
      if (!FStringParam.empty()) text += u" COLLATE " + FStringParam;
      return text;
    case sqlDouble:
    case sqlTime: return text + u"(" + Number(FPrecision) + u")";
    case sqlAutoInc:
      // With an indication column the text is quoted as a string before the precision; without one
      // only the precision appears in the parentheses.
      return text + u"(" + (FStringParam.empty() ? u"" : SqlStringText(FStringParam) + u", ") + Number(FPrecision) + u")";
    case sqlLink:
    case sqlRelation: return text + u"(" + SqlWordText(FStringParam) + u")";
    case sqlEnum: {
      text += u"(";
      size_t start = 0;
      // Splits the items at commas: for "a,b" the first comma is at 1, so "a" is written, start
      // becomes 2, the next search finds none, ", b" is written and the loop ends.
      for (size_t comma = FStringParam.find(u','); ; comma = FStringParam.find(u',', start)) {
        if (start > 0) text += u", ";
        text += SqlWordText(std::u16string_view(FStringParam).substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
        if (comma == std::u16string::npos) break;
        start = comma + 1;
      }
      return text + u")";
    }
    default: return text;
  }
}

std::u16string TTdbSqlColumnDefinition::SqlText() const {
  std::u16string text = SqlWordText(FColumnName) + u" " + TypeSqlText();
  // Nullable is the default, so only the NOT NULL case is written.
  if (!FMayBeNull) text += u" NOT NULL";
  if (FExpression) text += (FExpressionIsDefault ? u" DEFAULT " : u" SET ") + FExpression->SqlText();
  return text;
}

bool TTdbSqlColumnDefinition::IsSyntacticallyEqual(const TTdbSqlColumnDefinition& other) const {
  // Column names compare under the SQL name rule, the text parameter exactly; the expressions are
  // compared only when both sides have one.
  if (!SqlSameText(FColumnName, other.FColumnName) || FSqlType != other.FSqlType || FSize != other.FSize ||
      FPrecision != other.FPrecision || FStringParam != other.FStringParam || FMayBeNull != other.FMayBeNull ||
      FExpressionIsDefault != other.FExpressionIsDefault || (FExpression == nullptr) != (other.FExpression == nullptr)) {
    return false;
  }
  return FExpression == nullptr || FExpression->IsSyntacticallyEqual(*other.FExpression);
}

}  // namespace lyravox
