/*
 * Checks a query against the shapes handled without splitting. The TFindSubQuery visitor walks the
 * whole tree and flags any comparison with a sub-query. Split calls TdbNotBuiltYet for such a
 * query, for a set operation, or for a table expression that is neither one SELECT nor trivial,
 * and returns 0 otherwise. RenameSplitTables, ResolveOuterReference and Recalculate likewise call
 * TdbNotBuiltYet when sub-commands or a parent command exist, or on every call for Recalculate.
 */
#include "sql/statements/not_built.h"
#include "sql/statements/query.h"
#include "sql/tree/sub_query_comparison.h"
#include "sql/tree/table_expression.h"

namespace lyravox {

namespace {

// Whether the tree holds a comparison with a sub-query.
class TFindSubQuery final : public TTdbSyntaxNodeVisitor {
public:
  bool PerformOperation(TTdbSyntaxNode& node) override {
    if (dynamic_cast<TTdbSqlSubQueryComparison*>(&node) != nullptr) FFound = true;
    return true;
  }
  bool FFound = false;
};

}  // namespace

int16_t TTdbQuery::Split() {
  TFindSubQuery finder;
  SqlQuery().TraverseDepthFirst(finder);
  if (!SqlQuery().IsPrimitiveQuery() || finder.FFound ||
      (SqlQuery().TableExpression().SingleSelect() == nullptr && !SqlQuery().TableExpression().IsTrivial())) {
    TdbNotBuiltYet();
  }
  return 0;
}

void TTdbQuery::RenameSplitTables() {
  if (HasSubCommands()) TdbNotBuiltYet();
}

bool TTdbQuery::ResolveOuterReference(std::u16string_view, TTdbSqlVariable*&) {
  if (SqlQuery().ParentCommand() != nullptr) TdbNotBuiltYet();
  return false;
}

void TTdbQuery::Recalculate() { TdbNotBuiltYet(); }

}  // namespace lyravox
