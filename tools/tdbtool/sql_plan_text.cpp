/*
 * Builds the text of the shell's .plan from a prepared statement. The last query among the
 * statement's commands is found, and its result relation and then its intermediate relation are
 * looked up in the statement's catalog. Each gets one line naming what it is. A result set's line
 * is followed by its execution plan's expression text, one output line per text line.
 */
#include "tdbtool/sql_plan_text.h"

#include <algorithm>

#include "platform/text/utf16.h"
#include "sql/expressions/sql_catalog.h"
#include "sql/plan/execution_plan.h"
#include "sql/results/result_set.h"
#include "sql/statements/query.h"
#include "sql/statements/statement.h"

namespace lyravox {

namespace {

// Index numbers from here on name no index of a result.
constexpr int16_t kFirstNonIndexNo = 128;

// Keeps the last command that is a query, so earlier commands of the statement are passed over;
// nullptr when there is none.
const TTdbQuery* LastQuery(TTdbStatement& statement) {
  const TTdbQuery* query = nullptr;
  for (int i = 0; i < statement.Commands().Count(); ++i)
    if (const auto* command = dynamic_cast<const TTdbQuery*>(&statement.Commands().GetCommand(i))) query = command;
  return query;
}

std::string IndexText(const TTdbRelation& relation, int16_t indexNo) {
  // A negative number, or one from 128 on, adds nothing, so the intermediate relation, passed -1,
  // never shows an index.
  if (indexNo < 0 || indexNo >= kFirstNonIndexNo) return {};
  std::string text = ", read through index " + Utf16ToUtf8(relation.GetIndexName(indexNo));
  const std::u16string key = relation.GetIndexSpecification(indexNo);
  if (!key.empty()) text += " (" + Utf16ToUtf8(key) + ")";
  return text;
}

// The relation's own line, and for a result set the lines of its plan below it.
std::string RelationLines(const TTdbRelation& relation, const std::string& role, int16_t indexNo) {
  std::string text = "plan: " + role;
  const auto* resultSet = dynamic_cast<const TTdbResultSet*>(&relation);
  if (resultSet != nullptr) {
    text += "result set " + Utf16ToUtf8(relation.Name());
    if (resultSet->SortOrder().LevelCount() > 0)
      text += ", ordered by " + Utf16ToUtf8(relation.CalcIndexSpecification(resultSet->SortOrder()));
  } else if (const TTdbRelation* base = relation.BaseRelation()) {
    text += "live view of " + Utf16ToUtf8(base->Name());
  } else {
    text += "table " + Utf16ToUtf8(relation.Name());
  }
  text += IndexText(relation, indexNo) + "\n";
  if (resultSet != nullptr && resultSet->QueryExecutionPlan() != nullptr) {
    const std::string plan = Utf16ToUtf8(resultSet->QueryExecutionPlan()->GetExpressionText());
    size_t start = 0;
    // Each line of the plan text gets a prefixed line of its own. "A\nB" gives "A", then "B", and
    // stops at start 4. An empty text still gives one line with nothing after the prefix.
    while (start <= plan.size()) {
      const size_t end = std::min(plan.find('\n', start), plan.size());
      text += "plan:   " + plan.substr(start, end - start) + "\n";
      start = end + 1;
    }
  }
  return text;
}

}  // namespace

std::string SqlShellPlanText(TTdbStatement& statement) {
  const TTdbQuery* query = LastQuery(statement);
  if (query == nullptr) return {};
  TTdbSqlCatalog& catalog = statement.Catalog();
  std::string text;
  if (const TTdbRelation* result = catalog.GetRelation(query->ResultRltnIdx()))
    text += RelationLines(*result, "", query->LiveResultIndexNo());
  if (const TTdbRelation* rows = catalog.GetRelation(query->IntermediateRltnIdx()))
    text += RelationLines(*rows, "from the ", -1);
  return text;
}

}  // namespace lyravox
