// Queries: set operations, SELECT blocks, FROM lists with joins, ORDER BY.

#include <cstdint>
#include <utility>

#include "sql/expressions/expression.h"
#include "sql/expressions/search_condition.h"
#include "sql/parser/sql_parser.h"
#include "sql/parser/sql_parser_nesting.h"
#include "sql/tree/query.h"
#include "sql/tree/select_element.h"
#include "sql/tree/select_expression.h"
#include "sql/tree/sort_specification.h"
#include "sql/tree/table_expression.h"
#include "sql/tree/table_simple_primitive.h"
#include "sql/tree/table_term.h"
#include "tables/errors/message_numbers.h"
#include "tables/values/number_text.h"

namespace lyravox {

using enum TSqlTokenType;

// Reads a table expression, then an optional ORDER BY. ORDER BY is read only here and not in
// ParseSelectExpression, so in A UNION B ORDER BY x it sorts the result of the whole set
// operation; after ORDER BY at least one sort specification is required.
std::unique_ptr<TTdbSqlQuery> TSqlParser::ParseQuery() {
  auto query = std::make_unique<TTdbSqlQuery>(FCatalog);
  query->SetTableExpression(ParseTableExpression());
  if (Accept(sqltOrder)) {
    Expect(sqltBy);
    do {
      query->AddSortSpecification(ParseSortSpecification());
    } while (Accept(sqltComma));
  }
  return query;
}

// Looks one token past "(" without consuming anything. The saved state is restored either way,
// which also undoes the parameter count if that token was a "?". True only for "(" followed by
// SELECT or TABLE.
bool TSqlParser::AtParenthesisedQuery() {
  if (!Is(sqltLeftParenthesis)) return false;
  const TSqlScannerState open = FScanner->State();
  Next();
  const bool query = Is(sqltSelect) || Is(sqltTable);
  FScanner->Restore(open);
  return query;
}

// The guard holds one nesting level while the inner query is parsed and releases it on return or
// on a thrown error.
std::unique_ptr<TTdbSqlQuery> TSqlParser::ParseParenthesisedQuery() {
  TNesting nesting(*this);
  Expect(sqltLeftParenthesis);
  auto query = ParseQuery();
  Expect(sqltRightParenthesis);
  return query;
}

// Three results: no value without CORRESPONDING, an empty list for CORRESPONDING alone, and the
// names after CORRESPONDING BY.
std::optional<TTdbNameList> TSqlParser::ParseCorresponding() {
  if (!Accept(sqltCorresponding)) return std::nullopt;
  if (!Accept(sqltBy)) return TTdbNameList{};
  return ParseNameList();
}

// What stands between two operands of a set operation.
struct TSqlSetOperation {
  bool IsUnion = true;
  bool All = false;
  std::optional<TTdbNameList> Corresponding;
};

TSqlSetOperation TSqlParser::ParseSetOperationOptions(bool isUnion) {
  TSqlSetOperation operation;
  operation.IsUnion = isUnion;
  operation.All = Accept(sqltAll);
  operation.Corresponding = ParseCorresponding();
  return operation;
}

// Reads UNION and EXCEPT chains of table terms, so INTERSECT, read inside each term, binds
// tighter. For A UNION B EXCEPT C the terms are A, B, C and the operations UNION, EXCEPT;
// NestFromTheRight joins B to C with EXCEPT, then A to that with UNION, giving A UNION (B EXCEPT
// C).
std::unique_ptr<TTdbSqlTableExpression> TSqlParser::ParseTableExpression() {
  std::vector<std::unique_ptr<TTdbSqlTableTerm>> terms;
  std::vector<TSqlSetOperation> operations;
  TChain chain(*this);
  terms.push_back(ParseTableTerm());
  while (Is(sqltUnion) || Is(sqltExcept)) {
    const bool isUnion = Is(sqltUnion);
    Next();
    // Each extra operand deepens the tree by one level, so it is counted before its term is read.
    chain.AddOperand();
    operations.push_back(ParseSetOperationOptions(isUnion));
    terms.push_back(ParseTableTerm());
  }
  return NestFromTheRight<TTdbSqlTableExpression>(
      std::move(terms), std::move(operations),
      [](std::unique_ptr<TTdbSqlTableTerm> term) { return std::make_unique<TTdbSqlTableExpression>(std::move(term)); },
      [](TTdbSqlTableExpression& link, TSqlSetOperation& operation, std::unique_ptr<TTdbSqlTableExpression> rest) {
        link.SetSetOperation(operation.IsUnion, operation.All, std::move(operation.Corresponding), std::move(rest));
      });
}

// Same shape as ParseTableExpression for INTERSECT chains; false is passed as the union flag,
// which SetIntersect does not take.
std::unique_ptr<TTdbSqlTableTerm> TSqlParser::ParseTableTerm() {
  std::vector<std::unique_ptr<TTdbSqlTablePrimitive>> primitives;
  std::vector<TSqlSetOperation> operations;
  TChain chain(*this);
  primitives.push_back(ParseTablePrimitive());
  while (Accept(sqltIntersect)) {
    chain.AddOperand();
    operations.push_back(ParseSetOperationOptions(false));
    primitives.push_back(ParseTablePrimitive());
  }
  return NestFromTheRight<TTdbSqlTableTerm>(
      std::move(primitives), std::move(operations),
      [](std::unique_ptr<TTdbSqlTablePrimitive> primitive) {
        return std::make_unique<TTdbSqlTableTerm>(std::move(primitive));
      },
      [](TTdbSqlTableTerm& link, TSqlSetOperation& operation, std::unique_ptr<TTdbSqlTableTerm> rest) {
        link.SetIntersect(operation.All, std::move(operation.Corresponding), std::move(rest));
      });
}

// A parenthesised table expression, TABLE name, or a SELECT block; anything else reports SELECT as
// expected. The parenthesised form allows a whole chain inside, as in (A UNION B) INTERSECT C.
std::unique_ptr<TTdbSqlTablePrimitive> TSqlParser::ParseTablePrimitive() {
  if (Is(sqltLeftParenthesis)) {
    TNesting nesting(*this);
    Next();
    auto expression = ParseTableExpression();
    Expect(sqltRightParenthesis);
    return std::make_unique<TTdbSqlTableSimplePrimitive>(std::move(expression));
  }
  if (Accept(sqltTable)) {
    return std::make_unique<TTdbSqlTableSimplePrimitive>(ParseName(), std::u16string());
  }
  if (Is(sqltSelect)) return ParseSelectExpression();
  Unexpected(sqltSelect);
}

// Clauses are taken in one fixed order: TOP, DISTINCT, select list, FROM, WHERE, GROUP BY, HAVING.
std::unique_ptr<TTdbSqlSelectExpression> TSqlParser::ParseSelectExpression() {
  auto select = std::make_unique<TTdbSqlSelectExpression>(FCatalog);
  Expect(sqltSelect);
  if (Accept(sqltTop)) {
    if (!Is(sqltNumber)) Unexpected(sqltNumber);
    // The count must read as an integer in 0..INT32_MAX, so TOP 3000000000 fails with an
    // expression syntax error; Next comes only after TokenText has been used.
    const auto count = ParseIntegerText(TokenText());
    if (!count || *count < 0 || *count > INT32_MAX) Fail(kTdbErrorExpressionSyntax, TokenText());
    select->SetTopCount(static_cast<int32_t>(*count));
    Next();
  }
  select->SetDistinct(Accept(sqltDistinct));
  if (Accept(sqltAsterisk)) {
    select->AddSelectElement(std::make_unique<TTdbSqlSelectElement>());
  } else {
    do {
      ParseSelectElement(*select);
    } while (Accept(sqltComma));
  }
  Expect(sqltFrom);
  do {
    select->AddTableReference(ParseTableReference());
  } while (Accept(sqltComma));
  if (Accept(sqltWhere)) select->SetSearchCondition(ParseSearchCondition());
  if (Accept(sqltGroup)) {
    Expect(sqltBy);
    do {
      select->AddGroupByExpression(ParseExpression());
    } while (Accept(sqltComma));
  }
  if (Accept(sqltHaving)) select->SetHavingCondition(ParseSearchCondition());
  return select;
}

// Tries name . * first; otherwise it restores the state saved at the name and reads the same text
// as an expression. For t.Name the dot is accepted and the asterisk is not, and the restore gives
// back the dot. Only expressions take an alias.
void TSqlParser::ParseSelectElement(TTdbSqlSelectExpression& select) {
  if (IsName()) {
    // name . * , else an expression from the same place.
    const TSqlScannerState start = FScanner->State();
    std::u16string table = TokenText();
    Next();
    if (Accept(sqltDot) && Accept(sqltAsterisk)) {
      select.AddSelectElement(std::make_unique<TTdbSqlSelectElement>(std::move(table)));
      return;
    }
    FScanner->Restore(start);
  }
  select.AddSelectElement(std::make_unique<TTdbSqlSelectElement>(ParseExpression()));
  select.AddLabelForSelectElement(ParseOptionalAlias());
}

// Every primary reference counts one nesting level, since a parenthesised one recurses through
// ParseTableReference.
std::unique_ptr<TTdbSqlTableReference> TSqlParser::ParseTablePrimaryReference() {
  TNesting nesting(*this);
  if (Accept(sqltLeftParenthesis)) {
    auto reference = ParseTableReference();
    Expect(sqltRightParenthesis);
    return reference;
  }
  std::u16string table = ParseName(true);
  return std::make_unique<TTdbSqlTableReference>(std::move(table), ParseOptionalAlias());
}

// Joins are built left to right in the loop, but the right operand of an inner or outer join is a
// full ParseTableReference, which stops at ON. So a JOIN b ON x JOIN c ON y gives (a JOIN b) JOIN
// c, while a JOIN b JOIN c ON x ON y gives a JOIN (b JOIN c ON x) ON y.
std::unique_ptr<TTdbSqlTableReference> TSqlParser::ParseTableReference() {
  auto reference = ParseTablePrimaryReference();
  for (;;) {
    TTdbJoinType join;
    if (Accept(sqltCross)) {
      // Without ON to end it, the right operand is one table: a CROSS JOIN b JOIN c
      // ON x is (a, b) joined with c.
      Expect(sqltJoin);
      reference = std::make_unique<TTdbSqlTableReference>(
          TTdbJoinType::tjtCrossJoin, std::move(reference), ParseTablePrimaryReference(), nullptr);
      continue;
    }
    if (Accept(sqltInner)) {
      Expect(sqltJoin);
      join = TTdbJoinType::tjtInnerJoin;
    } else if (Accept(sqltJoin)) {
      join = TTdbJoinType::tjtInnerJoin;
    } else if (Is(sqltLeft) || Is(sqltRight) || Is(sqltFull)) {
      // The kind is chosen before Next leaves the LEFT, RIGHT or FULL token; OUTER is optional, so
      // LEFT JOIN and LEFT OUTER JOIN are the same.
      join = Is(sqltLeft)    ? TTdbJoinType::tjtLeftOuterJoin
             : Is(sqltRight) ? TTdbJoinType::tjtRightOuterJoin
                             : TTdbJoinType::tjtFullOuterJoin;
      Next();
      Accept(sqltOuter);
      Expect(sqltJoin);
    } else {
      // A set operator here ends the FROM list; it belongs to the table expression.
      return reference;
    }
    auto right = ParseTableReference();
    Expect(sqltOn);
    auto condition = ParseSearchCondition();
    condition->Optimize();
    reference = std::make_unique<TTdbSqlTableReference>(join, std::move(reference), std::move(right),
                                                        std::move(condition));
  }
}

// Besides names, strings and numbers, any token whose text starts with a letter or umlaut is
// taken, so a keyword such as LEVEL can name a column.
std::u16string TSqlParser::ParseSortColumnPart() {
  // Any name, number or reserved word.
  const bool reservedWord = !TokenText().empty() && IsSqlIdentifierStart(TokenText().front());
  if (!(IsName() || Is(sqltString) || Is(sqltNumber) || reservedWord)) Unexpected(sqltReference);
  std::u16string part = TokenText();
  Next();
  return part;
}

// At most two parts, joined by a dot: t.[Order Date] DESC gives the column t.Order Date with asc
// false, since quoted tokens come without their quotes. Without DESC the order is ascending.
std::unique_ptr<TTdbSqlSortSpecification> TSqlParser::ParseSortSpecification() {
  std::u16string column = ParseSortColumnPart();
  if (Accept(sqltDot)) {
    column += u'.';
    column += ParseSortColumnPart();
  }
  bool asc = true;
  if (Accept(sqltDesc)) {
    asc = false;
  } else {
    Accept(sqltAsc);
  }
  return std::make_unique<TTdbSqlSortSpecification>(std::move(column), asc);
}

}  // namespace lyravox
