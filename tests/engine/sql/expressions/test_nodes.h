/*
 * Shorthand builders for the expression and condition trees that the parser produces, used by the
 * expression tests. Each builder takes its child nodes by unique_ptr and moves them into the new
 * node, so every argument is consumed. Expressions combine into factors with Cmp, Like, Between
 * and In, factors into conditions with Cond, And and Or, and List and Factors collect arguments
 * for those calls.
 */
#pragma once

// Short hands that build expression and condition trees as the parser builds them.

#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "sql/expressions/boolean_factor.h"
#include "sql/expressions/expression.h"
#include "sql/expressions/function.h"
#include "sql/expressions/search_condition.h"
#include "sql/expressions/simple_factor.h"
#include "sql/expressions/value_set.h"

namespace lyravox::test {

using ExprPtr = std::unique_ptr<TTdbExpression>;
using FactorPtr = std::unique_ptr<TTdbBooleanFactor>;
using CondPtr = std::unique_ptr<TTdbSearchCondition>;

inline ExprPtr Col(std::u16string name) { return TTdbExpression::CreateColumn(std::move(name)); }
inline ExprPtr Num(std::u16string text) {
  // A literal counts as a float if it contains a point or an 'e'. So "1.5" becomes Float, while
  // "1" and "9223372036854775807" become BigInt, which is why Num("1") and Num("1.0") are not
  // equal.
  const bool isFloat = text.find(u'.') != std::u16string::npos || text.find(u'e') != std::u16string::npos;
  return TTdbExpression::CreateLiteral(std::move(text), isFloat ? TdbColumnTypes::Float : TdbColumnTypes::BigInt);
}
// A string literal typed as the scanner types it: wide when a character is above 255.
inline ExprPtr Str(std::u16string text) {
  bool wide = false;
  // A single character above 255 makes the whole literal wide. "Petőfi" becomes WideString, and
  // "Balaton" becomes AnsiString.
  for (const char16_t c : text) wide = wide || c > 255;
  return TTdbExpression::CreateLiteral(std::move(text), wide ? TdbColumnTypes::WideString : TdbColumnTypes::AnsiString);
}
inline ExprPtr Null() { return TTdbExpression::CreateLiteral(u"NULL", TdbColumnTypes::Null); }
inline ExprPtr Param(std::u16string name) { return TTdbExpression::CreateParameter(std::move(name)); }
// Wraps an expression as one parenthesised factor, so it can be an operand of Product.
inline ExprPtr Paren(ExprPtr inner) { return std::make_unique<TTdbExpression>(TTdbSimpleFactor::CreateExpression(std::move(inner))); }

using ChainRest = std::vector<std::pair<TTdbDataBinaryOperator, ExprPtr>>;

// first op1 e1 op2 e2 ... with + and -, operators as written.
inline ExprPtr Sum(ExprPtr first, ChainRest rest) {
  // The loop attaches each next expression as the rest of the previous one, then moves to it. For
  // A + 1 - B, the chain is A, then +1, then -B, in written order.
  TTdbExpression* last = first.get();
  for (auto& [op, next] : rest) {
    last->SetRest(op, std::move(next));
    last = last->Rest();
  }
  return first;
}

// first op1 f1 op2 f2 ... with *, /, DIV and MOD; each operand a single factor.
inline ExprPtr Product(ExprPtr first, ChainRest rest) {
  // Each operand is cloned from its single factor into a new term, so every operand must consist
  // of one factor. The ExprPtr wrappers passed in are destroyed when rest goes out of scope.
  auto head = std::make_unique<TTdbTerm>(first->SingleFactor()->Clone());
  TTdbTerm* last = head.get();
  for (auto& [op, next] : rest) {
    last->SetRest(op, std::make_unique<TTdbTerm>(next->SingleFactor()->Clone()));
    last = last->Rest();
  }
  return std::make_unique<TTdbExpression>(std::move(head));
}

inline ChainRest Rest(TTdbDataBinaryOperator op, ExprPtr next) {
  ChainRest rest;
  rest.emplace_back(op, std::move(next));
  return rest;
}
inline ChainRest Rest(TTdbDataBinaryOperator op1, ExprPtr next1, TTdbDataBinaryOperator op2, ExprPtr next2) {
  // The two pairs keep their written order, as in A + 1 - B.
  ChainRest rest = Rest(op1, std::move(next1));
  rest.emplace_back(op2, std::move(next2));
  return rest;
}

// A function call as an expression.
inline ExprPtr Fn(std::unique_ptr<TTdbFunction> function) {
  return std::make_unique<TTdbExpression>(TTdbSimpleFactor::CreateFunction(std::move(function)));
}
// A call of a TFunction made of args, with the arguments.
template <typename TFunction, typename... TArgs>
ExprPtr Call(std::vector<ExprPtr> arguments, TArgs&&... args) {
  // The extra args go to the function's constructor, such as a function id or a cast target type.
  // The arguments are then added in list order.
  auto function = std::make_unique<TFunction>(std::forward<TArgs>(args)...);
  for (ExprPtr& argument : arguments) function->AddArgument(std::move(argument));
  return Fn(std::move(function));
}

// An INTEGER variable holding value.
inline std::unique_ptr<TTdbSqlVariable> IntegerVariable(std::u16string name, int64_t value) {
  // Builds a nullable Integer variable and assigns its value through the variable's own data type.
  auto variable = std::make_unique<TTdbSqlVariable>(
      std::move(name), TTdbDataType::GetDataType(TdbColumnTypes::Integer, true, kTdbExpressionLevel));
  TTdbDataValue held;
  variable->DataType()->SetInteger(held, value);
  variable->Assign(held, *variable->DataType());
  return variable;
}

// The right operand is left null for operators that take one side only, such as IS NULL and IS NOT
// NULL.
inline FactorPtr Cmp(ExprPtr left, TTdbComparisonOperator op, ExprPtr right = nullptr) {
  return TTdbBooleanFactor::CreateComparison(std::move(left), op, std::move(right));
}
inline FactorPtr Like(ExprPtr left, ExprPtr pattern, char16_t escape = 0) {
  FactorPtr factor = Cmp(std::move(left), TTdbComparisonOperator::tcoLike, std::move(pattern));
  // An escape of 0 is stored as well, so every LIKE built here has its escape character set
  // explicitly.
  factor->SetLikeEscapeChar(escape);
  return factor;
}
inline FactorPtr Between(ExprPtr value, ExprPtr lower, ExprPtr upper) {
  return TTdbBooleanFactor::CreateBetween(std::move(value), std::move(lower), std::move(upper));
}
inline FactorPtr In(ExprPtr left, std::vector<ExprPtr> elements) {
  auto set = std::make_unique<TTdbSqlValueSet>();
  for (ExprPtr& element : elements) set->AddExpression(std::move(element));
  return TTdbBooleanFactor::CreateIn(std::move(left), std::move(set));
}
inline FactorPtr Not(FactorPtr factor) {
  // Applied to a single comparison, this gives the NOT written before it, as in "NOT A IS NULL".
  factor->ToggleNot();
  return factor;
}
inline FactorPtr Nested(CondPtr condition) { return TTdbBooleanFactor::CreateParenthesised(std::move(condition)); }

inline CondPtr Cond(FactorPtr factor) { return std::make_unique<TTdbSearchCondition>(std::move(factor)); }

// f1 AND f2 AND ...
inline std::unique_ptr<TTdbBooleanTerm> AndChain(std::vector<FactorPtr> factors) {
  std::unique_ptr<TTdbBooleanTerm> term;
  // The chain is built from the back, so each new term owns the one built before it, and the first
  // factor ends up at the head. An empty vector gives a null term.
  for (auto it = factors.rbegin(); it != factors.rend(); ++it) term = std::make_unique<TTdbBooleanTerm>(std::move(*it), std::move(term));
  return term;
}
inline CondPtr And(std::vector<FactorPtr> factors) { return std::make_unique<TTdbSearchCondition>(AndChain(std::move(factors))); }

// t1 OR t2 OR ..., each term one factor.
inline CondPtr Or(std::vector<FactorPtr> factors) {
  CondPtr condition;
  // Builds the OR chain from the back in the same way, one term per factor. An empty vector gives
  // a null condition.
  for (auto it = factors.rbegin(); it != factors.rend(); ++it) {
    condition = std::make_unique<TTdbSearchCondition>(std::make_unique<TTdbBooleanTerm>(std::move(*it)), std::move(condition));
  }
  return condition;
}

template <typename... T>
std::vector<ExprPtr> List(T... items) {
  std::vector<ExprPtr> list;
  (list.push_back(std::move(items)), ...);
  return list;
}
template <typename... T>
std::vector<FactorPtr> Factors(T... items) {
  std::vector<FactorPtr> list;
  (list.push_back(std::move(items)), ...);
  return list;
}

}  // namespace lyravox::test
