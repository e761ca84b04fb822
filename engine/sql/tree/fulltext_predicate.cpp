/*
 * Gives CONTAINS its parse-tree behaviour. The search text sits in the base boolean factor's left
 * expression with the contains operator, and the searched columns are kept as (table, column)
 * pairs. Copying, printing, comparing and alias replacement all work. Preparing and evaluating
 * raise ESqlCommand with kTdbErrorNotSupported.
 */
#include "sql/tree/fulltext_predicate.h"

#include <typeinfo>

#include "sql/expressions/expression.h"
#include "sql/expressions/sql_errors.h"
#include "sql/tree/name_lists.h"
#include "tables/definitions/named_def.h"

namespace lyravox {

TTdbSqlFulltextPredicate::TTdbSqlFulltextPredicate(std::unique_ptr<TTdbExpression> searchText) {
  SetExpressionLeft(std::move(searchText));
  SetComparisonOperator(TTdbComparisonOperator::tcoContains);
}

TTdbSqlFulltextPredicate::~TTdbSqlFulltextPredicate() = default;

TTdbSqlFulltextPredicate::TTdbSqlFulltextPredicate(const TTdbSqlFulltextPredicate& other)
    : TTdbBooleanFactor(other), FSearchColumnNames(other.FSearchColumnNames) {}

std::unique_ptr<TTdbBooleanFactor> TTdbSqlFulltextPredicate::CreateCopy() const {
  return std::unique_ptr<TTdbBooleanFactor>(new TTdbSqlFulltextPredicate(*this));
}

void TTdbSqlFulltextPredicate::AddSearchColumn(std::u16string tableName, std::u16string columnName) {
  FSearchColumnNames.emplace_back(std::move(tableName), std::move(columnName));
}

void TTdbSqlFulltextPredicate::Prepare(const TTdbSqlContext&, TTdbPrepareOptions, const TTdbOuterReferenceCallback&) {
  throw ESqlCommand(kTdbErrorNotSupported, {kFeature});
}

TTdbTruthValue TTdbSqlFulltextPredicate::EvaluateTruth(TTdbRltnIdxSet&) {
  throw ESqlCommand(kTdbErrorNotSupported, {kFeature});
}

std::u16string TTdbSqlFulltextPredicate::SqlText() const {
  // FIsNot, held by the base factor, puts NOT in front.
  std::u16string text = FIsNot ? u"NOT CONTAINS (" : u"CONTAINS (";
  text += FExpressionLeft->SqlText() + u" IN ";
  for (size_t i = 0; i < FSearchColumnNames.size(); ++i) {
    const auto& [table, column] = FSearchColumnNames[i];
    if (i > 0) text += u", ";
    if (!table.empty()) text += QuoteName(table) + u".";
    // Only "*" stays unquoted: ("", "*") prints *, ("T", "*") prints "T".*, and ("", "NEV") prints
    // "NEV".
    text += column == u"*" ? column : QuoteName(column);
  }
  return text + u")";
}

bool TTdbSqlFulltextPredicate::IsSyntacticallyEqual(const TTdbBooleanFactor& other) const {
  // The dynamic types must match exactly, so a derived type never equals this one. After that, the
  // base parts must match, and then the column lists must match in order.
  if (typeid(other) != typeid(*this) || !TTdbBooleanFactor::IsSyntacticallyEqual(other)) return false;
  return FSearchColumnNames == static_cast<const TTdbSqlFulltextPredicate&>(other).FSearchColumnNames;
}

void TTdbSqlFulltextPredicate::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  TTdbBooleanFactor::ReplaceAlias(alias, internalName);
  // When the alias and the internal name are the same text, the columns are left alone.
  if (alias == internalName) return;
  for (auto& [table, column] : FSearchColumnNames) {
    // Qualifiers are matched with TdbSameName, and each column qualified by the alias is renamed.
    if (TdbSameName(table, alias)) table = internalName;
  }
}

}  // namespace lyravox
