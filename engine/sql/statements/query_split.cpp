// Sub-queries of a query: operands of set operations that are not table names, and the
// sub-queries of WHERE and HAVING, handed to sub-commands whose results the query then
// reads by name; the recalculation of a correlated sub-query.

#include <vector>

#include "platform/errors/exception.h"
#include "sql/expressions/search_condition.h"
#include "sql/expressions/sql_catalog.h"
#include "sql/statements/command_list.h"
#include "sql/statements/query.h"
#include "sql/tree/select_expression.h"
#include "sql/tree/sub_query_comparison.h"
#include "sql/tree/table_expression.h"
#include "sql/tree/table_simple_primitive.h"
#include "sql/tree/table_term.h"
#include "tables/relations/relation.h"

namespace lyravox {

namespace {

// The name an operand handed to a sub-command carries until the sub-command's result
// has a name.
constexpr std::u16string_view kSplitQuery = u"SplitQuery";

// The sub-query comparisons of a condition, in the order written (those inside a
// sub-query belong to it, not to the condition).
class TSubQueryCollector final : public TTdbSyntaxNodeVisitor {
public:
  bool PerformOperation(TTdbSyntaxNode& node) override {
    if (auto* comparison = dynamic_cast<TTdbSqlSubQueryComparison*>(&node)) FFound.push_back(comparison);
    return true;
  }
  std::vector<TTdbSqlSubQueryComparison*> FFound;
};

std::vector<TTdbSqlSubQueryComparison*> SubQueriesOf(TTdbSqlSelectExpression& select) {
  TSubQueryCollector collector;
  for (TTdbSearchCondition* condition : {select.SearchCondition(), select.HavingCondition()}) {
    if (condition != nullptr) condition->TraverseDepthFirst(collector);
  }
  return collector.FFound;
}

std::unique_ptr<TTdbSqlTableExpression> ExpressionOf(std::unique_ptr<TTdbSqlTableTerm> term) {
  return std::make_unique<TTdbSqlTableExpression>(std::move(term));
}

std::unique_ptr<TTdbSqlTableTerm> TermOf(std::unique_ptr<TTdbSqlTablePrimitive> primitive) {
  return std::make_unique<TTdbSqlTableTerm>(std::move(primitive));
}

}  // namespace

int16_t TTdbQuery::Split() {
  try {
    TTdbSqlQuery& query = SqlQuery();
    // An operand stays where it is when it is a table name; anything else is handed to a
    // sub-command of its own and stands here as a placeholder.
    const auto operand = [&](std::unique_ptr<TTdbSqlTableExpression> expression) -> std::unique_ptr<TTdbSqlTablePrimitive> {
      if (expression->IsTrivial()) return expression->TableTerm().TablePrimitive().Clone();
      auto subQuery = std::make_unique<TTdbSqlQuery>(query.Catalog());
      subQuery->SetTableExpression(std::move(expression));
      // A parenthesised operand stands alone now: its parentheses go.
      subQuery->Optimize();
      subQuery->SetParentCommand(&query);
      SubCommands().Add(std::make_unique<TTdbQuery>(Catalog(), std::move(subQuery)));
      return std::make_unique<TTdbSqlTableSimplePrimitive>(std::u16string(kSplitQuery), std::u16string());
    };
    TTdbSqlTableExpression& top = query.TableExpression();
    if (top.TableExpression() != nullptr) {
      // UNION and EXCEPT bind from the left: of a chain a op1 b op2 c, the operands of
      // op2 are (a op1 b) and c.
      std::unique_ptr<TTdbSqlTableExpression> left = top.Clone();
      TTdbSqlTableExpression* beforeLast = left.get();
      while (beforeLast->TableExpression()->TableExpression() != nullptr) beforeLast = beforeLast->TableExpression();
      std::unique_ptr<TTdbSqlTableTerm> right = beforeLast->TableExpression()->TableTerm().Clone();
      const bool isUnion = beforeLast->IsUnion();
      const bool all = beforeLast->WithDuplicates();
      std::optional<TTdbNameList> corresponding = beforeLast->CorrespondingFields();
      beforeLast->SetSetOperation(true, false, std::nullopt, nullptr);
      auto rewritten = ExpressionOf(TermOf(operand(std::move(left))));
      rewritten->SetSetOperation(isUnion, all, std::move(corresponding), ExpressionOf(TermOf(operand(ExpressionOf(std::move(right))))));
      query.SetTableExpression(std::move(rewritten));
    } else if (top.TableTerm().TableTerm() != nullptr) {
      TTdbSqlTableTerm& term = top.TableTerm();
      auto left = operand(ExpressionOf(TermOf(term.TablePrimitive().Clone())));
      auto right = operand(ExpressionOf(term.TableTerm()->Clone()));
      auto rewritten = TermOf(std::move(left));
      rewritten->SetIntersect(term.All(), term.CorrespondingFields(), TermOf(std::move(right)));
      query.SetTableExpression(ExpressionOf(std::move(rewritten)));
    } else if (TTdbSqlSelectExpression* select = top.SingleSelect()) {
      for (TTdbSqlSubQueryComparison* comparison : SubQueriesOf(*select)) {
        std::unique_ptr<TTdbSqlQuery> subQuery = comparison->HandOverSubQuery();
        subQuery->SetParentCommand(&query);
        SubCommands().Add(std::make_unique<TTdbQuery>(Catalog(), std::move(subQuery)));
      }
    }
    return HasSubCommands() ? SubCommands().SplitCommands() : int16_t{0};
  } catch (...) {
    return RecordException(std::current_exception());
  }
}

void TTdbQuery::RenameSplitTables() {
  if (!HasSubCommands()) return;
  int next = 0;
  const auto nextResult = [&]() -> TTdbRelation* {
    if (next >= SubCommands().Count()) return nullptr;
    const auto& subCommand = static_cast<const TTdbQuery&>(SubCommands().GetCommand(next++));
    return Catalog().GetRelation(subCommand.ResultRltnIdx());
  };
  TTdbSqlTableExpression& top = SqlQuery().TableExpression();
  for (TTdbSqlTableExpression* expression = &top; expression != nullptr; expression = expression->TableExpression()) {
    for (TTdbSqlTableTerm* term = &expression->TableTerm(); term != nullptr; term = term->TableTerm()) {
      const auto* primitive = dynamic_cast<const TTdbSqlTableSimplePrimitive*>(&term->TablePrimitive());
      if (primitive == nullptr || primitive->TableName() != kSplitQuery) continue;
      if (TTdbRelation* result = nextResult()) {
        term->ReplaceTablePrimitive(std::make_unique<TTdbSqlTableSimplePrimitive>(result->StdName(), std::u16string()));
      }
    }
  }
  if (TTdbSqlSelectExpression* select = top.SingleSelect()) {
    for (TTdbSqlSubQueryComparison* comparison : SubQueriesOf(*select)) comparison->SetSubResultSet(nextResult(), -1);
  }
}

bool TTdbQuery::ResolveOuterReference(std::u16string_view columnName, TTdbSqlVariable*& variable) {
  TTdbSqlCommand* parent = SqlQuery().ParentCommand();
  return parent != nullptr && parent->CheckForOuterReference(SqlQuery(), columnName, variable);
}

void TTdbQuery::Recalculate() {
  // The expression that needed the result learns of the failure; the error itself is
  // recorded in the session.
  if (Execute() < 0) throw EdwException(u"Error in statement recalculation");
}

}  // namespace lyravox
