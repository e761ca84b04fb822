/*
 * Holds the state every parsed command shares: its catalog, its table name, the statement's
 * context and variables, and the outer references handed to correlated sub-queries. A query
 * binding a sub-query's column calls AddOuterReference, which makes or reuses a variable among the
 * statement's variables. Before the sub-query uses the current row, UpdateOuterReferences copies
 * the row's values into those variables and tells the sub-query when one has changed. SetContext
 * must come before either call, since both read the context and AddOuterReference also reads the
 * variables.
 */
#include "sql/tree/command.h"

#include <string>

#include "platform/text/utf16.h"
#include "sql/expressions/sql_catalog.h"
#include "sql/expressions/sql_context.h"
#include "sql/tree/query.h"
#include "tables/accessor/accessor.h"
#include "tables/collation/builtin_collation.h"
#include "tables/definitions/named_def.h"
#include "tables/relations/relation.h"

namespace lyravox {

TTdbSqlCommand::TTdbSqlCommand(TTdbSqlCatalog* catalog, std::u16string tableName)
    : FCatalog(catalog), FTableName(std::move(tableName)) {}

// The copy takes only the catalog and the table name. Context, variables and outer references
// start empty, and the copy starts unprepared.
TTdbSqlCommand::TTdbSqlCommand(const TTdbSqlCommand& other)
    : TTdbSyntaxNode(other), FCatalog(other.FCatalog), FTableName(other.FTableName) {}

TTdbSqlCommand::~TTdbSqlCommand() = default;

void TTdbSqlCommand::SetContext(TTdbSqlContext* context, TTdbSqlVariableList* variables) noexcept {
  FContext = context;
  FVariables = variables;
}

bool TTdbSqlCommand::NamesSameTable(std::u16string_view name1, std::u16string_view name2) const {
  // Without a catalog, names match only as exact text, so "t_szerzo" and "T_Szerzo" count as
  // different tables.
  return FCatalog != nullptr ? FCatalog->NamesSameTable(name1, name2) : name1 == name2;
}

bool TTdbSqlCommand::UsesTable(std::u16string_view tableName) const { return NamesSameTable(FTableName, tableName); }

void TTdbSqlCommand::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) { visitor.PerformOperation(*this); }

bool TTdbSqlCommand::CheckForOuterReference(TTdbSqlQuery&, std::u16string_view, TTdbSqlVariable*&) { return false; }

bool TTdbSqlCommand::GetTdbColumnType(std::u16string_view columnName, TdbColumnType& columnType) const {
  if (FCatalog == nullptr) return false;
  // Braces are stripped first, so "{T.NEV}" is looked up as "T.NEV".
  if (columnName.size() >= 2 && columnName.front() == u'{' && columnName.back() == u'}') {
    columnName = columnName.substr(1, columnName.size() - 2);
  }
  std::u16string_view qualifier;
  // The last dot splits off the qualifier: "Data.T.NEV" gives qualifier "Data.T" and column "NEV".
  const size_t dot = columnName.rfind(u'.');
  if (dot != std::u16string_view::npos) {
    qualifier = columnName.substr(0, dot);
    columnName = columnName.substr(dot + 1);
  }
  const TTdbNameList tables = TableNames();
  const TTdbNameList aliases = AliasNames();
  for (size_t i = 0; i < tables.size(); ++i) {
    // With a qualifier, a table is tried only when the qualifier names it or matches its alias at
    // the same index. The first table holding the column wins.
    if (!qualifier.empty() && !NamesSameTable(tables[i], qualifier) &&
        !(i < aliases.size() && TdbSameName(aliases[i], qualifier))) {
      continue;
    }
    const TTdbRelation* relation = FCatalog->FindRelation(tables[i]);
    if (relation == nullptr) continue;
    // Only a positive field number counts as found.
    if (const int16_t fieldNo = relation->FindColumn(columnName, false); fieldNo > 0) {
      columnType = relation->GetColumnDef(fieldNo).ColumnType();
      return true;
    }
  }
  return false;
}

TTdbSqlVariable& TTdbSqlCommand::AddOuterReference(TTdbSqlQuery& source, std::u16string_view columnName,
                                                   TTdbRltnIdx rltnIdx, int16_t fieldNo) {
  // A repeated request for the same sub-query, relation and field returns the variable made the
  // first time.
  for (const TSqlOuterReference& reference : FOuterReferences) {
    if (reference.FSubQuery == &source && reference.FRltnIdx == rltnIdx && reference.FFieldNo == fieldNo) {
      return *reference.FVariable;
    }
  }
  // A variable of its own, even where a parameter or another outer reference has the
  // column's name already.
  std::u16string name(columnName);
  // Example: if "NEV" and "NEV#2" already exist, the new variable is named "NEV#3".
  for (int n = 2; FVariables->Find(name) != nullptr; ++n) {
    name = std::u16string(columnName) + u"#" + Utf8ToUtf16(std::to_string(n));
  }
  TTdbSqlVariable& variable = FVariables->FindOrAdd(name);
  const TTdbDataType& columnType = FContext->GetAccessor(rltnIdx)->Relation().GetColumnDef(fieldNo).DataType();
  // The variable takes the column's type made nullable, at expression level, so it can also carry
  // a NULL row value.
  variable.SetDataType(columnType.GetNullableType(true)->GetLevelType(kTdbExpressionLevel));
  FOuterReferences.push_back({&source, rltnIdx, fieldNo, &variable});
  return variable;
}

void TTdbSqlCommand::UpdateOuterReferences() {
  // Any difference counts, even one the column's collation would overlook.
  constexpr TdbCompareOptions kExactly =
      CollationCaseSensitive | CollationLigatureSensitive | CollationAccentSensitive | CompareForOrdering;
  for (const TSqlOuterReference& reference : FOuterReferences) {
    TTdbAccessor& accessor = *FContext->GetAccessor(reference.FRltnIdx);
    const TTdbDataType& columnType = accessor.Relation().GetColumnDef(reference.FFieldNo).DataType();
    TTdbDataValue value;
    accessor.GetValue(reference.FFieldNo, value);
    TTdbSqlVariable& variable = *reference.FVariable;
    bool same = false;
    // A variable with no value yet always counts as changed.
    if (variable.HasValue()) {
      const TTdbDataType& variableType = *variable.DataType();
      const bool valueNull = columnType.IsNull(value);
      const bool variableNull = variableType.IsNull(variable.Value());
      // Two NULLs count as equal and a NULL against a non-NULL as different. Only two non-NULL
      // values are actually compared.
      same = valueNull || variableNull
                 ? valueNull == variableNull
                 : columnType.CompareTo(value, variable.Value(), kExactly, variableType) == kTdbCompareEqual;
    }
    if (same) continue;
    // Only a changed value is assigned and reported, so the sub-query is told only about real
    // changes.
    variable.Assign(value, columnType);
    reference.FSubQuery->OuterReferenceModified();
  }
}

}  // namespace lyravox
