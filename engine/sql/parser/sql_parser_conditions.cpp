// Search conditions: OR and AND chains, NOT, parenthesised conditions, predicates,
// sub-query predicates and CONTAINS.

#include <exception>
#include <utility>
#include <vector>

#include "sql/expressions/boolean_factor.h"
#include "sql/expressions/boolean_term.h"
#include "sql/expressions/expression.h"
#include "sql/expressions/search_condition.h"
#include "sql/expressions/value_set.h"
#include "sql/parser/sql_parser.h"
#include "sql/parser/sql_parser_nesting.h"
#include "sql/parser/sql_literals.h"
#include "sql/tree/fulltext_predicate.h"
#include "sql/tree/query.h"
#include "sql/tree/sub_query_comparison.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

using enum TSqlTokenType;

namespace {

// Maps a comparison token to its operator; any other token gives nullopt, which lets
// ParsePredicate fall through to its IN and IS branches.
std::optional<TTdbComparisonOperator> ComparisonOf(TSqlTokenType token) {
  switch (token) {
    case sqltEqual: return TTdbComparisonOperator::tcoEqual;
    case sqltNotEqual: return TTdbComparisonOperator::tcoUnequal;
    case sqltLess: return TTdbComparisonOperator::tcoLess;
    case sqltEqualOrLess: return TTdbComparisonOperator::tcoLessOrEqual;
    case sqltGreater: return TTdbComparisonOperator::tcoGreater;
    case sqltEqualOrGreater: return TTdbComparisonOperator::tcoGreaterOrEqual;
    case sqltLike: return TTdbComparisonOperator::tcoLike;
    case sqltHas: return TTdbComparisonOperator::tcoHas;
    default: return std::nullopt;
  }
}

}  // namespace

// Reads one or more boolean terms separated by OR. terms always holds at least one entry, so joins
// cannot underflow; "a OR b OR c" gives three terms and two sqltOr joins. The first lambda wraps
// each term in its own condition link, and the second hands a link the chain that follows it
// through SetRest.
std::unique_ptr<TTdbSearchCondition> TSqlParser::ParseSearchCondition() {
  std::vector<std::unique_ptr<TTdbBooleanTerm>> terms;
  TChain chain(*this);
  terms.push_back(ParseBooleanTerm());
  while (Accept(sqltOr)) {
    chain.AddOperand();
    terms.push_back(ParseBooleanTerm());
  }
  const size_t joins = terms.size() - 1;
  return NestFromTheRight<TTdbSearchCondition>(
      std::move(terms), std::vector<TSqlTokenType>(joins, sqltOr),
      [](std::unique_ptr<TTdbBooleanTerm> term) { return std::make_unique<TTdbSearchCondition>(std::move(term)); },
      [](TTdbSearchCondition& link, TSqlTokenType, std::unique_ptr<TTdbSearchCondition> rest) {
        link.SetRest(std::move(rest));
      });
}

// Each OR operand is a whole AND chain, so AND binds tighter: "a OR b AND c" reads as a OR (b AND
// c).
std::unique_ptr<TTdbBooleanTerm> TSqlParser::ParseBooleanTerm() {
  std::vector<std::unique_ptr<TTdbBooleanFactor>> factors;
  TChain chain(*this);
  factors.push_back(ParseBooleanFactor());
  while (Accept(sqltAnd)) {
    chain.AddOperand();
    factors.push_back(ParseBooleanFactor());
  }
  const size_t joins = factors.size() - 1;
  return NestFromTheRight<TTdbBooleanTerm>(
      std::move(factors), std::vector<TSqlTokenType>(joins, sqltAnd),
      [](std::unique_ptr<TTdbBooleanFactor> factor) { return std::make_unique<TTdbBooleanTerm>(std::move(factor)); },
      [](TTdbBooleanTerm& link, TSqlTokenType, std::unique_ptr<TTdbBooleanTerm> rest) {
        link.SetRest(std::move(rest));
      });
}

// Reads an optional leading NOT, then picks the form by the next token: "(" goes to the
// condition-or-predicate choice, CONTAINS and EXISTS go to their own forms, and anything else is
// read as a predicate.
std::unique_ptr<TTdbBooleanFactor> TSqlParser::ParseBooleanFactor() {
  TNesting nesting(*this);
  const bool isNot = Accept(sqltNot);
  std::unique_ptr<TTdbBooleanFactor> factor;
  if (Is(sqltLeftParenthesis)) {
    factor = ParseParenthesisedConditionOrPredicate();
  } else if (Is(sqltContains)) {
    factor = ParseContains();
  } else if (Accept(sqltExists)) {
    factor = TTdbSqlSubQueryComparison::CreateExists(ParseParenthesisedQuery());
  } else {
    factor = ParsePredicate();
  }
  // The NOT is applied after the form is built, so it covers EXISTS, CONTAINS and parenthesised
  // conditions alike. In "NOT a NOT IN (1, 2)" ToggleNot is called twice, once by ParsePredicate
  // and once here.
  if (isNot) factor->ToggleNot();
  return factor;
}

std::unique_ptr<TTdbBooleanFactor> TSqlParser::ParseParenthesisedConditionOrPredicate() {
  // "(a + b) > c" opens like a parenthesised condition: try the condition first and
  // read a predicate from the same place when that fails.
  const TSqlScannerState open = FScanner->State();
  // Both are taken at the "(" itself. The state lets the predicate reading restart from there, and
  // the position keys the memo of failed condition readings.
  const size_t position = static_cast<size_t>(FScanner->TokenPos());
  std::exception_ptr conditionError;
  int32_t conditionErrorRow = 0;
  int32_t conditionErrorColumn = 0;
  // A position already in FFailedConditions skips the condition attempt and goes straight to the
  // predicate, with conditionError left empty. This stops an outer retry that reaches the same "("
  // from repeating a reading already known to fail.
  if (!FFailedConditions.contains(position)) {
    try {
      // In "(a + b) > c" the condition reading parses a + b as a predicate's left side and fails
      // on ")", where it needs a comparison. The predicate reading then takes (a + b) as a
      // parenthesised expression.
      Next();
      auto condition = ParseSearchCondition();
      Expect(sqltRightParenthesis);
      return TTdbBooleanFactor::CreateParenthesised(std::move(condition));
    } catch (const ESqlParser& e) {
      // A nesting-limit failure is rethrown at once rather than retried as a predicate.
      if (FNestingExceeded) throw;
      conditionError = std::current_exception();
      conditionErrorRow = e.ErrorLineNo();
      conditionErrorColumn = e.ErrorCharNo();
      FFailedConditions.insert(position);
    }
    // This is reached only after a failed condition attempt, because a successful one returns from
    // inside the try.
    FScanner->Restore(open);
  }
  try {
    return ParsePredicate();
  } catch (const ESqlParser& e) {
    // Report the reading that got further into the text.
    const bool conditionGotFurther =
        conditionError && (conditionErrorRow > e.ErrorLineNo() ||
                           (conditionErrorRow == e.ErrorLineNo() && conditionErrorColumn > e.ErrorCharNo()));
    // Rows compare first, then columns. A condition error at row 1 column 12 beats a predicate
    // error at row 1 column 8, while at equal positions the predicate error is thrown.
    if (conditionGotFurther) std::rethrow_exception(conditionError);
    throw;
  }
}

// Reads CONTAINS ( text IN columns ). The search text is a string literal or a parameter, and the
// column list has at least one entry.
std::unique_ptr<TTdbBooleanFactor> TSqlParser::ParseContains() {
  Expect(sqltContains);
  Expect(sqltLeftParenthesis);
  std::unique_ptr<TTdbExpression> searchText;
  if (Is(sqltString)) {
    searchText = TTdbExpression::CreateLiteral(TokenText(), SqlStringLiteralType(TokenText()));
  } else if (Is(sqltParameter)) {
    searchText = TTdbExpression::CreateParameter(TokenText());
  } else {
    Unexpected(sqltString);
  }
  Next();
  Expect(sqltIn);
  auto predicate = std::make_unique<TTdbSqlFulltextPredicate>(std::move(searchText));
  // Each entry is stored as a table part and a column: "*" and a bare name get an empty table
  // part, "t.*" keeps t with "*", and "t.c" keeps both names.
  do {
    if (Accept(sqltAsterisk)) {
      predicate->AddSearchColumn(std::u16string(), u"*");
      continue;
    }
    std::u16string name = ParseName();
    if (!Accept(sqltDot)) {
      predicate->AddSearchColumn(std::u16string(), std::move(name));
    } else if (Accept(sqltAsterisk)) {
      predicate->AddSearchColumn(std::move(name), u"*");
    } else {
      predicate->AddSearchColumn(std::move(name), ParseName());
    }
  } while (Accept(sqltComma));
  Expect(sqltRightParenthesis);
  return predicate;
}

// Reads the left expression and an optional NOT, then exactly one of BETWEEN, a comparison, IN or
// IS [NOT] NULL. The NOT applies to whichever form follows.
std::unique_ptr<TTdbBooleanFactor> TSqlParser::ParsePredicate() {
  auto left = ParseExpression();
  const bool isNot = Accept(sqltNot);
  std::unique_ptr<TTdbBooleanFactor> factor;
  if (Accept(sqltBetween)) {
    auto lower = ParseExpression();
    // ParseExpression stops at AND because expressions only chain + and -. So this AND belongs to
    // BETWEEN and is not read as a boolean AND.
    Expect(sqltAnd);
    auto upper = ParseExpression();
    factor = TTdbBooleanFactor::CreateBetween(std::move(left), std::move(lower), std::move(upper));
  } else if (const auto op = ComparisonOf(Token())) {
    Next();
    // ANY and SOME give the same quantified comparison; isAll is true only for ALL.
    if (Is(sqltAll) || Is(sqltAny) || Is(sqltSome)) {
      const bool isAll = Is(sqltAll);
      Next();
      factor = TTdbSqlSubQueryComparison::CreateQuantified(std::move(left), *op, isAll,
                                                           ParseParenthesisedQuery());
    } else if (AtParenthesisedQuery()) {
      // x = (SELECT ...): a sub-query of one column and at most one row.
      factor = TTdbSqlSubQueryComparison::CreateSingleRow(std::move(left), *op, ParseParenthesisedQuery());
    } else {
      factor = TTdbBooleanFactor::CreateComparison(std::move(left), *op, ParseExpression());
      if (*op == TTdbComparisonOperator::tcoLike && Accept(sqltEscape)) {
        if (!Is(sqltString)) Unexpected(sqltString);
        // The escape token's text must be exactly one character long; any other length fails with
        // the expression-syntax error.
        if (TokenText().size() != 1) Fail(kTdbErrorExpressionSyntax, TokenText());
        factor->SetLikeEscapeChar(TokenText().front());
        Next();
      }
    }
  } else if (Accept(sqltIn)) {
    // A sub-query is told apart from a value list before the "(" is consumed. The list form needs
    // at least one expression.
    if (AtParenthesisedQuery()) {
      factor = TTdbSqlSubQueryComparison::CreateIn(std::move(left), ParseParenthesisedQuery());
    } else {
      Expect(sqltLeftParenthesis);
      auto values = std::make_unique<TTdbSqlValueSet>();
      do {
        values->AddExpression(ParseExpression());
      } while (Accept(sqltComma));
      Expect(sqltRightParenthesis);
      factor = TTdbBooleanFactor::CreateIn(std::move(left), std::move(values));
    }
  } else if (Accept(sqltIs)) {
    const bool isNotNull = Accept(sqltNot);
    Expect(sqltNull);
    // IS NULL and IS NOT NULL become comparisons with no right operand. The NOT inside IS is
    // separate from the predicate-level NOT read above.
    factor = TTdbBooleanFactor::CreateComparison(
        std::move(left), isNotNull ? TTdbComparisonOperator::tcoIsNotNull : TTdbComparisonOperator::tcoIsNull);
  } else {
    Unexpected(sqltEqual);
  }
  if (isNot) factor->ToggleNot();
  return factor;
}

}  // namespace lyravox
