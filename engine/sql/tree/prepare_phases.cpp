// The two preparation phases of a command's tree: the first replaces aliases and binds
// what a result's columns are made of, the second binds the conditions once the
// statement's relations and their context stand.

#include "sql/expressions/sql_errors.h"
#include "sql/tree/command.h"
#include "sql/tree/query.h"
#include "sql/tree/select_expression.h"
#include "sql/tree/table_expression.h"
#include "sql/tree/table_reference.h"
#include "sql/tree/table_simple_primitive.h"
#include "sql/tree/table_term.h"

namespace lyravox {

namespace {

// The ON conditions of a FROM item, its joins recursively, left before right.
void PrepareJoinConditions(TTdbSqlTableReference& reference, TTdbSqlContext& context, TTdbPrepareOptions options,
                           const TTdbOuterReferenceCallback& outerReference) {
  // A plain table reference has no ON condition, and the recursion ends here.
  if (!reference.IsJoinedTable()) return;
  PrepareJoinConditions(*reference.Left(), context, options, outerReference);
  PrepareJoinConditions(*reference.Right(), context, options, outerReference);
  // The ON condition is prepared only after both sides, so the conditions of nested joins come
  // before that of the enclosing join.
  if (TTdbSearchCondition* on = reference.JoinCondition()) on->Prepare(context, options, outerReference);
}

}  // namespace

// The base command has nothing to bind in the first phase.
void TTdbSqlCommand::PreparePhase1(TTdbSqlContext&, TTdbPrepareOptions, const TTdbOuterReferenceCallback&) {}

// This records the context and marks the command prepared. Derived phase-two methods call it after
// their own children are bound.
void TTdbSqlCommand::PreparePhase2(TTdbSqlContext& context, TTdbPrepareOptions, const TTdbOuterReferenceCallback&) {
  FContext = &context;
  FIsPrepared = true;
}

void TTdbSqlQuery::PreparePhase1(TTdbSqlContext& context, TTdbPrepareOptions options,
                                 const TTdbOuterReferenceCallback& outerReference) {
  // Aliases become internal names before anything is prepared, so the expressions are bound
  // against internal names only.
  ReplaceAliases();
  FTableExpression->PreparePhase1(context, options, outerReference);
}

void TTdbSqlQuery::PreparePhase2(TTdbSqlContext& context, TTdbPrepareOptions options,
                                 const TTdbOuterReferenceCallback& outerReference) {
  FTableExpression->PreparePhase2(context, options, outerReference);
  // The query counts as prepared only after its whole table expression has been bound.
  TTdbSqlCommand::PreparePhase2(context, options, outerReference);
  // Every preparation invalidates any earlier result, so the query is computed again before it is
  // next read.
  FMustRecalc = true;
}

void TTdbSqlTableExpression::PreparePhase1(TTdbSqlContext& context, TTdbPrepareOptions options,
                                           const TTdbOuterReferenceCallback& outerReference) {
  FTableTerm->PreparePhase1(context, options, outerReference);
  // Set operations form a chain: this term first, then the rest of the expression, recursively.
  if (FTableExpression) FTableExpression->PreparePhase1(context, options, outerReference);
}

void TTdbSqlTableExpression::PreparePhase2(TTdbSqlContext& context, TTdbPrepareOptions options,
                                           const TTdbOuterReferenceCallback& outerReference) {
  FTableTerm->PreparePhase2(context, options, outerReference);
  if (FTableExpression) FTableExpression->PreparePhase2(context, options, outerReference);
}

void TTdbSqlTableTerm::PreparePhase1(TTdbSqlContext& context, TTdbPrepareOptions options,
                                     const TTdbOuterReferenceCallback& outerReference) {
  FTablePrimitive->PreparePhase1(context, options, outerReference);
  // Terms chain in the same way: the primitive first, then the remaining term.
  if (FTableTerm) FTableTerm->PreparePhase1(context, options, outerReference);
}

void TTdbSqlTableTerm::PreparePhase2(TTdbSqlContext& context, TTdbPrepareOptions options,
                                     const TTdbOuterReferenceCallback& outerReference) {
  FTablePrimitive->PreparePhase2(context, options, outerReference);
  if (FTableTerm) FTableTerm->PreparePhase2(context, options, outerReference);
}

void TTdbSqlTableSimplePrimitive::PreparePhase1(TTdbSqlContext& context, TTdbPrepareOptions options,
                                                const TTdbOuterReferenceCallback& outerReference) {
  // Only a primitive that wraps a table expression has anything to prepare here.
  if (FTableExpression) FTableExpression->PreparePhase1(context, options, outerReference);
}

void TTdbSqlTableSimplePrimitive::PreparePhase2(TTdbSqlContext& context, TTdbPrepareOptions options,
                                                const TTdbOuterReferenceCallback& outerReference) {
  if (FTableExpression) FTableExpression->PreparePhase2(context, options, outerReference);
}

void TTdbSqlSelectExpression::PreparePhase1(TTdbSqlContext& context, TTdbPrepareOptions options,
                                            const TTdbOuterReferenceCallback& outerReference) {
  for (auto& element : FSelectElements) {
    TTdbExpression* expression = element->ScalarExpression();
    // Asterisk elements carry no expression and are skipped.
    if (expression == nullptr) continue;
    expression->Prepare(context, options, outerReference);
    // An expression whose type is still unknown after Prepare stops the whole preparation, and its
    // SQL text goes into the error.
    if (expression->DataType() == nullptr) {
      throw ESqlCommand(kTdbErrorTypeNotKnown, {expression->SqlText()});
    }
  }
  // GROUP BY expressions are prepared in this phase too, but without the type check.
  for (auto& expression : FGroupByExpressions) expression->Prepare(context, options, outerReference);
}

void TTdbSqlSelectExpression::PreparePhase2(TTdbSqlContext& context, TTdbPrepareOptions options,
                                            const TTdbOuterReferenceCallback& outerReference) {
  // This phase binds the conditions: the ON conditions of each FROM item in order, then WHERE,
  // then HAVING. The GROUP BY raster expressions are not prepared here.
  for (int r = 0; r < FTableReferences.Count(); ++r) {
    PrepareJoinConditions(FTableReferences[r], context, options, outerReference);
  }
  if (FSearchCondition) FSearchCondition->Prepare(context, options, outerReference);
  if (FHavingCondition) FHavingCondition->Prepare(context, options, outerReference);
}

}  // namespace lyravox
