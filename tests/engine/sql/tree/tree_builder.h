/*
 * Small factory functions and a chainable Select builder turn short calls into command trees of
 * owned nodes. Expressions and conditions sit at the bottom, with table references above them,
 * then table primitives, terms, table expressions and finally queries. Every helper takes its
 * parts by unique_ptr and moves them into the node it makes, so each part can be used only once. A
 * Select gathers one SELECT block and hands it over either through Build or by being converted to
 * a table primitive, which lets it go straight into Query, Expr or SetOp.
 */
#pragma once

// Command trees built the way the parser builds them, written short: a SELECT block
// grows by chained calls, the set operations and queries wrap what they are given.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/text/utf16.h"
#include "sql/expressions/boolean_factor.h"
#include "sql/expressions/expression.h"
#include "sql/expressions/search_condition.h"
#include "sql/tree/query.h"
#include "sql/tree/select_expression.h"
#include "sql/tree/table_expression.h"
#include "sql/tree/table_simple_primitive.h"
#include "tables/values/column_type.h"

namespace lyravox::test {

// A column reference by name; the name is moved in, not copied.
inline std::unique_ptr<TTdbExpression> Col(std::u16string name) { return TTdbExpression::CreateColumn(std::move(name)); }
// Number literals are typed BigInt and string literals AnsiString, so the choice of helper fixes
// the literal's column type.
inline std::unique_ptr<TTdbExpression> Num(std::u16string text) {
  return TTdbExpression::CreateLiteral(std::move(text), TdbColumnTypes::BigInt);
}
inline std::unique_ptr<TTdbExpression> Str(std::u16string text) {
  return TTdbExpression::CreateLiteral(std::move(text), TdbColumnTypes::AnsiString);
}

// left op right as a whole condition.
inline std::unique_ptr<TTdbSearchCondition> Cond(std::unique_ptr<TTdbExpression> left, TTdbComparisonOperator op,
                                                 std::unique_ptr<TTdbExpression> right) {
  // The comparison becomes the only factor of the condition. Callers pass nullptr as right for
  // one-operand operators such as IS NULL and IS NOT NULL.
  return std::make_unique<TTdbSearchCondition>(
      TTdbBooleanFactor::CreateComparison(std::move(left), op, std::move(right)));
}
// The right side is always a BigInt literal, so Eq(u"w", u"1") compares w with the number 1.
inline std::unique_ptr<TTdbSearchCondition> Eq(std::u16string column, std::u16string number) {
  return Cond(Col(std::move(column)), TTdbComparisonOperator::tcoEqual, Num(std::move(number)));
}

// When no alias is given, the alias is left empty.
inline std::unique_ptr<TTdbSqlTableReference> Ref(std::u16string table, std::u16string alias = {}) {
  return std::make_unique<TTdbSqlTableReference>(std::move(table), std::move(alias));
}
// A joined reference owns both sides. The ON condition may be left out as nullptr.
inline std::unique_ptr<TTdbSqlTableReference> Join(TTdbJoinType type, std::unique_ptr<TTdbSqlTableReference> left,
                                                   std::unique_ptr<TTdbSqlTableReference> right,
                                                   std::unique_ptr<TTdbSearchCondition> on = nullptr) {
  return std::make_unique<TTdbSqlTableReference>(type, std::move(left), std::move(right), std::move(on));
}

// Each chained call adds to one SELECT block and returns the builder. Once Build or the conversion
// has moved the block out, the builder holds nothing, so each Select yields exactly one block.
class Select {
public:
  // The catalog is handed to the block unchanged; it is null unless given.
  explicit Select(TTdbSqlCatalog* catalog = nullptr) : FSelect(std::make_unique<TTdbSqlSelectExpression>(catalog)) {}

  // Star adds an element built with no argument, while StarOf adds one naming the table.
  Select& Star() { return Element(std::make_unique<TTdbSqlSelectElement>()); }
  Select& StarOf(std::u16string table) { return Element(std::make_unique<TTdbSqlSelectElement>(std::move(table))); }
  // The label is added right after its element, and only when it is not empty.
  Select& Column(std::u16string name, std::u16string label = {}) {
    Element(std::make_unique<TTdbSqlSelectElement>(Col(std::move(name))));
    if (!label.empty()) FSelect->AddLabelForSelectElement(std::move(label));
    return *this;
  }
  // Any expression, such as an outer reference, can become an element this way.
  Select& Expression(std::unique_ptr<TTdbExpression> expression) {
    return Element(std::make_unique<TTdbSqlSelectElement>(std::move(expression)));
  }
  Select& From(std::u16string table, std::u16string alias = {}) {
    return From(Ref(std::move(table), std::move(alias)));
  }
  // Each From call adds one more table reference to the block.
  Select& From(std::unique_ptr<TTdbSqlTableReference> reference) {
    FSelect->AddTableReference(std::move(reference));
    return *this;
  }
  Select& Where(std::unique_ptr<TTdbSearchCondition> condition) {
    FSelect->SetSearchCondition(std::move(condition));
    return *this;
  }
  Select& GroupBy(std::u16string column) {
    FSelect->AddGroupByExpression(Col(std::move(column)));
    return *this;
  }
  Select& Having(std::unique_ptr<TTdbSearchCondition> condition) {
    FSelect->SetHavingCondition(std::move(condition));
    return *this;
  }
  Select& Distinct() {
    FSelect->SetDistinct(true);
    return *this;
  }
  Select& Top(int32_t count) {
    FSelect->SetTopCount(count);
    return *this;
  }

  std::unique_ptr<TTdbSqlSelectExpression> Build() { return std::move(FSelect); }
  // This implicit conversion lets a Select be passed wherever a table primitive is expected, as in
  // Query(Select()...) or as the left side of SetOp.
  operator std::unique_ptr<TTdbSqlTablePrimitive>() { return std::move(FSelect); }

private:
  // All element adders go through here, so each of them returns the builder for chaining.
  Select& Element(std::unique_ptr<TTdbSqlSelectElement> element) {
    FSelect->AddSelectElement(std::move(element));
    return *this;
  }

  std::unique_ptr<TTdbSqlSelectExpression> FSelect;
};

// A named table as a primitive; the alias is optional.
inline std::unique_ptr<TTdbSqlTablePrimitive> Table(std::u16string name, std::u16string alias = {}) {
  return std::make_unique<TTdbSqlTableSimplePrimitive>(std::move(name), std::move(alias));
}
inline std::unique_ptr<TTdbSqlTableTerm> Term(std::unique_ptr<TTdbSqlTablePrimitive> primitive) {
  return std::make_unique<TTdbSqlTableTerm>(std::move(primitive));
}
// Expr wraps a primitive in a term and that term in an expression, which is the shape of a table
// expression with no set operation.
inline std::unique_ptr<TTdbSqlTableExpression> Expr(std::unique_ptr<TTdbSqlTablePrimitive> primitive) {
  return std::make_unique<TTdbSqlTableExpression>(Term(std::move(primitive)));
}
// A parenthesized table expression becomes a primitive, so it can sit wherever a named table can.
inline std::unique_ptr<TTdbSqlTablePrimitive> Paren(std::unique_ptr<TTdbSqlTableExpression> inner) {
  return std::make_unique<TTdbSqlTableSimplePrimitive>(std::move(inner));
}
// The left primitive becomes a one-term expression, and the set operation then attaches the right
// expression to it. The all flag defaults to off and the CORRESPONDING name list to absent.
inline std::unique_ptr<TTdbSqlTableExpression> SetOp(std::unique_ptr<TTdbSqlTablePrimitive> left, bool isUnion,
                                                     std::unique_ptr<TTdbSqlTableExpression> right, bool all = false,
                                                     std::optional<TTdbNameList> corresponding = std::nullopt) {
  auto expression = Expr(std::move(left));
  expression->SetSetOperation(isUnion, all, std::move(corresponding), std::move(right));
  return expression;
}
// Both sides become terms, and the intersection is set on the left term with false and no name
// list.
inline std::unique_ptr<TTdbSqlTableExpression> Intersect(std::unique_ptr<TTdbSqlTablePrimitive> left,
                                                         std::unique_ptr<TTdbSqlTablePrimitive> right) {
  auto term = Term(std::move(left));
  term->SetIntersect(false, std::nullopt, Term(std::move(right)));
  return std::make_unique<TTdbSqlTableExpression>(std::move(term));
}

// The query owns the expression; the catalog is null unless given.
inline std::unique_ptr<TTdbSqlQuery> Query(std::unique_ptr<TTdbSqlTableExpression> expression,
                                           TTdbSqlCatalog* catalog = nullptr) {
  auto query = std::make_unique<TTdbSqlQuery>(catalog);
  query->SetTableExpression(std::move(expression));
  return query;
}
// Lets a primitive, or a Select through its conversion, become a query in one call.
inline std::unique_ptr<TTdbSqlQuery> Query(std::unique_ptr<TTdbSqlTablePrimitive> primitive,
                                           TTdbSqlCatalog* catalog = nullptr) {
  return Query(Expr(std::move(primitive)), catalog);
}

// A UTF-8 copy, so names can be compared with plain strings and read in failure messages.
inline std::string Text(const std::u16string& text) { return Utf16ToUtf8(text); }

}  // namespace lyravox::test
