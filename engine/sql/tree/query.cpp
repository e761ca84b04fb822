/*
 * Implements the query node: a table expression plus its ORDER BY list, with the result set, the
 * recalculation event and the recalculation flag held as shared state. ReplaceAliases rewrites the
 * table expression first and then the sort list, pairing aliases with internal names by position.
 * Recalc runs the event set by SetOnRecalc and clears the flag only if the event returns, while
 * PreparePhase2 and OuterReferenceModified set it again. CheckForOuterReference binds a column in
 * this query's context and registers it through AddOuterReference.
 */
#include "sql/tree/query.h"

#include "sql/expressions/sql_catalog.h"
#include "sql/expressions/sql_context.h"
#include "sql/expressions/sql_errors.h"
#include "sql/tree/visitors.h"

namespace lyravox {

TTdbSqlQuery::TTdbSqlQuery(TTdbSqlCatalog* catalog) : TTdbSqlCommand(catalog) {}

TTdbSqlQuery::~TTdbSqlQuery() = default;

// The copy keeps the parent pointer, clones the table expression and copies the sort list. The
// result set, the recalculation event and the flag keep their defaults, so a copy must be
// recomputed.
TTdbSqlQuery::TTdbSqlQuery(const TTdbSqlQuery& other)
    : TTdbSqlCommand(other),
      FParentCommand(other.FParentCommand),
      FTableExpression(other.FTableExpression ? other.FTableExpression->Clone() : nullptr),
      FSortSpecificationList(other.FSortSpecificationList) {}

std::unique_ptr<TTdbSqlCommand> TTdbSqlQuery::CreateCopy() const {
  return std::unique_ptr<TTdbSqlCommand>(new TTdbSqlQuery(*this));
}

std::unique_ptr<TTdbSqlQuery> TTdbSqlQuery::CloneQuery() const { return std::unique_ptr<TTdbSqlQuery>(new TTdbSqlQuery(*this)); }

void TTdbSqlQuery::SetTableExpression(std::unique_ptr<TTdbSqlTableExpression> tableExpression) {
  FTableExpression = std::move(tableExpression);
}

void TTdbSqlQuery::AddSortSpecification(std::unique_ptr<TTdbSqlSortSpecification> specification) {
  FSortSpecificationList.AddSortSpecification(std::move(specification));
}

bool TTdbSqlQuery::IsPrimitiveQuery() const {
  // This requires a table expression. It is true only when there is neither a second expression
  // nor a second term.
  return FTableExpression->TableExpression() == nullptr && FTableExpression->TableTerm().TableTerm() == nullptr;
}

bool TTdbSqlQuery::IsCorrelated() {
  TTdbCheckCorrelatedVisitor visitor;
  TraverseDepthFirst(visitor);
  return visitor.IsCorrelated();
}

void TTdbSqlQuery::Recalc() {
  // Without an event this throws and FMustRecalc stays true.
  if (!FOnRecalc) throw ESqlCommand(kTdbUnknownErrorCode, {u"the query's result cannot be computed"});
  FOnRecalc(*this);
  FMustRecalc = false;
}

void TTdbSqlQuery::ReplaceAliases() {
  FTableExpression->ReplaceAliases();
  const TTdbNameList internalNames = FTableExpression->InternalNames();
  const TTdbNameList aliases = FTableExpression->AliasNames();
  // Pairs are taken by position and stop at the shorter list.
  for (size_t i = 0; i < aliases.size() && i < internalNames.size(); ++i) {
    FSortSpecificationList.ReplaceAlias(aliases[i], internalNames[i]);
  }
}

std::u16string TTdbSqlQuery::SqlText() const {
  std::u16string text = FTableExpression->SqlText();
  if (!FSortSpecificationList.IsEmpty()) text += u" ORDER BY " + FSortSpecificationList.GetSqlText();
  return text;
}

bool TTdbSqlQuery::UsesTable(std::u16string_view tableName) const {
  const TTdbNameList tables = FTableExpression->TableNames();
  const TTdbNameList aliases = FTableExpression->AliasNames();
  const TTdbNameList internalNames = FTableExpression->InternalNames();
  // A match in any of the three lists is enough, and each comparison goes through NamesSameTable.
  for (const TTdbNameList* names : {&tables, &aliases, &internalNames}) {
    for (const std::u16string& name : *names) {
      if (NamesSameTable(name, tableName)) return true;
    }
  }
  return false;
}

void TTdbSqlQuery::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
  FTableExpression->TraverseDepthFirst(visitor);
}

bool TTdbSqlQuery::CheckForOuterReference(TTdbSqlQuery& source, std::u16string_view columnName,
                                          TTdbSqlVariable*& variable) {
  // Without a context or a variable list nothing is bound: the method returns false and leaves
  // variable untouched.
  if (Context() == nullptr || Variables() == nullptr) return false;
  TTdbRltnIdx rltnIdx = 0;
  int16_t fieldNo = 0;
  // A column the context cannot find gives false, and no outer reference is recorded.
  if (!Context()->FindField(columnName, false, rltnIdx, fieldNo)) return false;
  variable = &AddOuterReference(source, columnName, rltnIdx, fieldNo);
  return true;
}

void TTdbSqlQuery::Optimize() { FTableExpression->Optimize(); }

}  // namespace lyravox
