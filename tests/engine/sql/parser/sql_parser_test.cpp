// The parser: the trees it builds for each grammar rule, and the faults it reports
// with code, message, row and column.

#include "sql/parser/sql_parser.h"
#include "sql/parser/sql_parser_nesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/utf16.h"
#include "sql/expressions/boolean_factor.h"
#include "sql/expressions/boolean_term.h"
#include "sql/expressions/case_operation.h"
#include "sql/expressions/cast_function.h"
#include "sql/expressions/current_record_id_function.h"
#include "sql/expressions/data_function.h"
#include "sql/expressions/expression.h"
#include "sql/expressions/extract_function.h"
#include "sql/expressions/search_condition.h"
#include "sql/expressions/simple_factor.h"
#include "sql/expressions/sql_column_definition.h"
#include "sql/expressions/std_function.h"
#include "sql/expressions/trim_function.h"
#include "sql/expressions/value_set.h"
#include "sql/tree/alter_table_command.h"
#include "sql/tree/create_table_command.h"
#include "sql/tree/delete_command.h"
#include "sql/tree/fulltext_predicate.h"
#include "sql/tree/index_commands.h"
#include "sql/tree/insert_command.h"
#include "sql/tree/query.h"
#include "sql/tree/select_expression.h"
#include "sql/tree/sub_query_comparison.h"
#include "sql/tree/table_simple_primitive.h"
#include "sql/tree/update_command.h"

namespace lyravox {
namespace {

using enum TTdbComparisonOperator;

// Parses the whole text with ParseStatements and throws logic_error unless exactly one command
// comes back. A text that splits into two statements, or into none, stops the test at once instead
// of being checked against the wrong command. The single command is moved out of the vector, so
// the caller becomes its only owner.
std::unique_ptr<TTdbSqlCommand> ParseOne(std::u16string text, TSqlParserOptions options = {}) {
  TSqlParser parser(std::move(text), options);
  auto commands = parser.ParseStatements(nullptr);
  if (commands.size() != 1) throw std::logic_error("not one statement");
  return std::move(commands.front());
}

template <class T>
std::unique_ptr<T> ParseAs(std::u16string text, TSqlParserOptions options = {}) {
  auto command = ParseOne(std::move(text), options);
  // The cast is tried while `command` still owns the object. If it fails, the throw leaves
  // `command` to delete it, so nothing leaks on the failure path.
  auto* typed = dynamic_cast<T*>(command.get());
  if (typed == nullptr) throw std::logic_error("another kind of command");
  // Ownership is released only after the cast has succeeded. Wrapping `typed` before releasing
  // would leave two owners of one object and delete it twice.
  command.release();
  return std::unique_ptr<T>(typed);
}

// The one SELECT of a query.
TTdbSqlSelectExpression& SelectOf(const TTdbSqlQuery& query) {
  // SingleSelect gives null when the query's table expression is not one lone SELECT. Turning that
  // into an exception stops a test before it dereferences null.
  TTdbSqlSelectExpression* select = query.TableExpression().SingleSelect();
  if (select == nullptr) throw std::logic_error("no single SELECT");
  return *select;
}

std::unique_ptr<TTdbSearchCondition> Condition(std::u16string text) {
  // Unlike the expression tests, no InitParsing call comes before ParseCondition here; the
  // condition is read with no statement around it.
  TSqlParser parser(std::move(text));
  auto condition = parser.ParseCondition(nullptr);
  // ParseEnd makes any text left after the condition a fault. Without it, "a = 1 b" would pass by
  // reading only its first factor.
  parser.ParseEnd();
  return condition;
}

// The single factor of a condition of one factor.
const TTdbBooleanFactor& OnlyFactor(const TTdbSearchCondition& condition) {
  // A condition is a chain of OR terms linked through Rest, and each term is a chain of AND
  // factors linked through Term().Rest(). Both links must be null for the condition to hold
  // exactly one factor.
  if (condition.Rest() != nullptr || condition.Term().Rest() != nullptr) throw std::logic_error("more than one factor");
  return condition.Term().Factor();
}

// Converting to UTF-8 lets the checks compare against narrow literals and lets gtest print
// readable text in failures and traces.
std::string Utf8(const std::u16string& text) { return Utf16ToUtf8(text); }

// --- the application's statements ---------------------------------------------------------

TEST(SqlParser, TheLexiconsStatements) {
  // The line break before ORDER BY is ordinary whitespace. With no alias written, the alias equals
  // the table name. The sort list renders each key as ${name}.
  auto all = ParseAs<TTdbSqlQuery>(u"select * from T_Szerzo\norder by NEV");
  TTdbSqlSelectExpression& select = SelectOf(*all);
  ASSERT_EQ(select.SelectElementCount(), 1);
  EXPECT_TRUE(select.SelectElement(0).IsUnqualifiedAsterisk());
  ASSERT_EQ(select.TableReferences().Count(), 1);
  EXPECT_EQ(select.TableReferences()[0].TableName(), u"T_Szerzo");
  EXPECT_EQ(select.TableReferences()[0].TableAlias(), u"T_Szerzo");
  EXPECT_EQ(Utf8(all->SortSpecificationList().GetTdbText()), "${NEV}");

  // Keywords match in any letter case. The identifier after the table name becomes its alias, and
  // the table name itself is kept.
  auto aliased = ParseAs<TTdbSqlQuery>(u"Select * FROM T_Szerzo Data ORDER By NEV");
  EXPECT_EQ(SelectOf(*aliased).TableReferences()[0].TableAlias(), u"Data");
  EXPECT_EQ(SelectOf(*aliased).TableReferences()[0].TableName(), u"T_Szerzo");

  // Five LIKE predicates joined by OR give five terms with one factor each.
  auto search = ParseAs<TTdbSqlQuery>(
      u"SELECT * FROM T_Szerzo WHERE NEV LIKE '%Pet\u0151fi%' OR LEIRAS LIKE '%Pet\u0151fi%' OR "
      u"SZUL_HELY LIKE '%Pet\u0151fi%' OR ELH_HELY LIKE '%Pet\u0151fi%' OR TEVEKENYSEG LIKE '%x%' ORDER By NEV");
  const TTdbSearchCondition* where = SelectOf(*search).SearchCondition();
  ASSERT_NE(where, nullptr);
  EXPECT_EQ(where->TermCount(), 5u);
  // The first term of the chain is the first predicate as written, so the condition is held in
  // text order.
  const TTdbBooleanFactor& first = where->Term().Factor();
  EXPECT_EQ(first.ComparisonOperator(), tcoLike);
  EXPECT_EQ(first.ExpressionLeft()->ColumnName(), u"NEV");
  // A pattern with a character above 255 is a wide string literal; one below, narrow.
  EXPECT_EQ(first.ExpressionRight()->SimpleFactor()->LiteralColumnType(), TdbColumnTypes::WideString);
  // Walking Rest to the end reaches the last term. Its pattern '%x%' has only characters below
  // 256, so it is a narrow string literal.
  const TTdbSearchCondition* last = where;
  while (last->Rest() != nullptr) last = last->Rest();
  EXPECT_EQ(last->Term().Factor().ExpressionRight()->SimpleFactor()->LiteralColumnType(),
            TdbColumnTypes::AnsiString);
}

// --- faults ------------------------------------------------------------------------------

struct FaultCase {
  // The input text as UTF-16; each case is parsed on its own.
  std::u16string Text;
  // The numeric fault code the exception carries. The table pairs code 56 with "expected but"
  // messages, 25 with "Syntax error in expression", 45 with disallowed characters and 50 with
  // unknown identifiers.
  int16_t Code;
  // The expected message in UTF-8, compared whole.
  const char* Message;
  // The 1-based row of the fault; a CRLF pair counts as one line break.
  int32_t Row;
  // The 1-based column of the fault. At the end of the text it is one past the last character: "
  // \n  " faults at row 2, column 3.
  int32_t Column;
};

TEST(SqlParser, FaultsCarryCodeMessageRowAndColumn) {
  // Columns count characters on the fault's own row. In "select * from a b c", b is taken as the
  // alias and the stray c sits at column 19. In "insert into t (a) values (1, 2)", the surplus
  // value 2 is at column 30. After "; " the second statement's misspelt keyword is still measured
  // from the start of the line, at column 18.
  const std::vector<FaultCase> cases = {
      {u"", 56, "\"SELECT\" expected but \"<end of statement>\" found", 1, 1},
      {u"  \n  ", 56, "\"SELECT\" expected but \"<end of statement>\" found", 2, 3},
      {u"select * from a b c", 56, "\"<end of statement>\" expected but \"c\" found", 1, 19},
      {u"select * from a\n  where x", 56, "\"=\" expected but \"<end of statement>\" found", 2, 10},
      {u"select * from a where x y", 56, "\"=\" expected but \"y\" found", 1, 25},
      {u"select top x * from a", 56, "\"<number>\" expected but \"x\" found", 1, 12},
      {u"select top 1.5 * from a", 25, "Syntax error in expression \"1.5\"", 1, 12},
      {u"select * from a where x like 'a' escape 'ab'", 25, "Syntax error in expression \"ab\"", 1, 41},
      {u"select extract(eon from d) from a", 50, "Unknown identifier \"eon\"", 1, 16},
      {u"create table t encryption Rot13 (a integer)", 50, "Unknown identifier \"Rot13\"", 1, 27},
      {u"insert into t (a) values (1, 2)", 150, "The value list contains more items the the column list", 1, 30},
      {u"select * from a where d = 2018.02.30", 158, "\"2018.02.30\" is not a valid timestamp", 1, 27},
      {u"select * from a where d = 1.2.3.4", 41, "Expression not complete", 1, 27},
      {u"select * from a where d = 1e999", 46, "\"1e999\" is not a valid number", 1, 27},
      {u"select 12abc from a", 45, "The character \"a\" is not allowed here", 1, 8},
      {u"select * from a where x = 1 |", 45, "The character \"|\" is not allowed here", 1, 29},
      {u"select * from a where x = 'abc", 56, "\"'\" expected but \"<end of statement>\" found", 1, 27},
      {u"select round(x) from a", 56, "\",\" expected but \")\" found", 1, 15},
      {u"select abs(x, y) from a", 56, "\")\" expected but \",\" found", 1, 13},
      {u"select date from a", 56, "\"<string>\" expected but \"from\" found", 1, 13},
      {u"select a as from t", 56, "\"<name of table, index, column etc.>\" expected but \"from\" found", 1, 13},
      {u"select * from (a", 56, "\")\" expected but \"<end of statement>\" found", 1, 17},
      {u"select * from a where", 56, "\"<identifier>\" expected but \"<end of statement>\" found", 1, 22},
      {u"select count(*), sum(*) from a", 56, "\"<identifier>\" expected but \"*\" found", 1, 22},
      {u"drop view v", 56, "\"TABLE\" expected but \"view\" found", 1, 6},
      {u"create view v", 56, "\"TABLE\" expected but \"view\" found", 1, 8},
      {u"create table t (constraint c check)", 56, "\"(\" expected but \")\" found", 1, 35},
      {u"create table t (constraint c x)", 56, "\"PRIMARY\" expected but \"x\" found", 1, 30},
      {u"create table t (a blob)", 56, "\"<data type>\" expected but \"blob\" found", 1, 19},
      {u"create table t (a 5)", 56, "\"<identifier>\" expected but \"5\" found", 1, 19},
      {u"create table t encryption AES (a integer)", 56, "\"PASSWORD\" expected but \"(\" found", 1, 31},
      {u"create table t password 'k' (a integer)", 56, "\"ENCRYPTION\" expected but \"(\" found", 1, 29},
      {u"insert into t (a + 1) values (1)", 56, "\")\" expected but \"+\" found", 1, 18},
      {u"insert into t (1) values (1)", 56, "\"<name of table, index, column etc.>\" expected but \"1\" found", 1, 16},
      {u"select currentrecordid(1) from a", 135, "Argument to CurrentRecordId must be a table name literal", 1, 25},
      {u"select * from a; selec * from b", 56, "\"SELECT\" expected but \"selec\" found", 1, 18},
      {u"select a from t\r\nwhere a = 1\r\n  and b = ?", 45, "The character \"?\" is not allowed here", 3, 11},
  };
  // Every case uses a fresh parser. SCOPED_TRACE names the text in any failure, and ADD_FAILURE
  // keeps the loop going so that the remaining cases still run.
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(Utf8(c.Text));
    try {
      TSqlParser parser(c.Text);
      parser.ParseStatements(nullptr);
      ADD_FAILURE() << "no fault";
    } catch (const ESqlParser& e) {
      EXPECT_EQ(e.Code(), c.Code);
      EXPECT_EQ(Utf8(e.Message()), c.Message);
      EXPECT_EQ(e.ErrorLineNo(), c.Row);
      EXPECT_EQ(e.ErrorCharNo(), c.Column);
    }
  }
}

TEST(SqlParser, TheLineOfAFaultIsReportedWithoutItsLineEnd) {
  try {
    // The stray "c" on the middle row is the fault. The rows end in CRLF so that the check shows
    // both characters are removed from ErrorLine.
    TSqlParser parser(u"select *\r\nfrom a b c\r\nwhere x = 1");
    parser.ParseStatements(nullptr);
    FAIL() << "no fault";
  } catch (const ESqlParser& e) {
    EXPECT_EQ(e.ErrorLine(), u"from a b c");
    EXPECT_EQ(e.ErrorLineNo(), 2);
    // "from a b c" puts c at column 10, counted on that row alone.
    EXPECT_EQ(e.ErrorCharNo(), 10);
  }
}

// A text whose second statement is faulty gives no command at all: the first is not
// left behind for the caller to run.
TEST(SqlParser, AFaultAnywhereLeavesNoCommandOfTheText) {
  TSqlParser good(u"select * from a; select * from b;");
  // A semicolon after the last statement is accepted and adds no empty command.
  EXPECT_EQ(good.ParseStatements(nullptr).size(), 2u);
  TSqlParser bad(u"delete from a; select * from");
  // The vector is declared outside the throwing call so that its state can be checked afterwards.
  // ParseStatements throws before the assignment happens, and the unfinished "from" is reported as
  // an unexpected token.
  std::vector<std::unique_ptr<TTdbSqlCommand>> commands;
  EXPECT_THROW(commands = bad.ParseStatements(nullptr), ETdbSqlUnexpectedToken);
  EXPECT_TRUE(commands.empty());
  TSqlParser one(u"select * from a");
  // Statements can also be taken one at a time. ParseNextStatement returns null once the text
  // holds no more.
  EXPECT_NE(one.ParseFirstStatement(nullptr), nullptr);
  EXPECT_EQ(one.ParseNextStatement(nullptr), nullptr);
}

// --- queries -------------------------------------------------------------------------------

TEST(SqlParser, SelectBlocks) {
  // TOP comes before DISTINCT. A label may follow AS, follow the expression bare, or be a quoted
  // name whose dot is kept as part of the label. ORDER BY 2 DESC renders as -${2}, and an explicit
  // ASC renders like the default.
  auto query = ParseAs<TTdbSqlQuery>(
      u"select top 5 distinct t.*, a + 1 as x, b y, c \"z.w\" from t, u as v "
      u"where a = 1 group by a, b having count(*) > 1 order by 2 desc, t.a asc, b");
  TTdbSqlSelectExpression& select = SelectOf(*query);
  EXPECT_EQ(select.TopCount(), 5);
  EXPECT_TRUE(select.Distinct());
  ASSERT_EQ(select.SelectElementCount(), 4);
  EXPECT_TRUE(select.SelectElement(0).IsQualifiedAsterisk());
  EXPECT_EQ(select.SelectElement(0).TableName(), u"t");
  // Label indices follow the select list, so index 1 is "a + 1 as x".
  EXPECT_EQ(select.Label(1), u"x");
  EXPECT_EQ(select.Label(2), u"y");
  EXPECT_EQ(select.Label(3), u"z.w");
  ASSERT_EQ(select.TableReferences().Count(), 2);
  EXPECT_EQ(select.TableReferences()[1].TableAlias(), u"v");
  EXPECT_EQ(select.GroupByExpressionCount(), 2);
  ASSERT_NE(select.HavingCondition(), nullptr);
  EXPECT_EQ(Utf8(query->SortSpecificationList().GetTdbText()), "-${2}, ${t.a}, ${b}");
}

TEST(SqlParser, JoinsNestToTheLeft) {
  // Each join takes everything parsed before it as its left side. The outermost node is therefore
  // the last join written, the inner join with g.
  auto query = ParseAs<TTdbSqlQuery>(
      u"select * from a join b on a.x = b.x left outer join c on b.y = c.y "
      u"cross join (d right join e on d.z = e.z) full join f on f.q = a.q inner join g on 1 = 1");
  const TTdbSqlTableReference& top = SelectOf(*query).TableReferences()[0];
  EXPECT_EQ(top.JoinType(), TTdbJoinType::tjtInnerJoin);
  // TableList lists every table under the node, each in double quotes, in text order.
  EXPECT_EQ(Utf8(top.TableList()), "\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\"");
  const TTdbSqlTableReference* full = top.Left();
  EXPECT_EQ(full->JoinType(), TTdbJoinType::tjtFullOuterJoin);
  const TTdbSqlTableReference* cross = full->Left();
  EXPECT_EQ(cross->JoinType(), TTdbJoinType::tjtCrossJoin);
  // A CROSS JOIN carries no ON condition, so its condition pointer is null.
  EXPECT_EQ(cross->JoinCondition(), nullptr);
  // The parenthesised right join stays one unit and becomes the cross join's right operand.
  EXPECT_EQ(cross->Right()->JoinType(), TTdbJoinType::tjtRightOuterJoin);
  EXPECT_EQ(cross->Left()->JoinType(), TTdbJoinType::tjtLeftOuterJoin);
  EXPECT_EQ(cross->Left()->Left()->JoinType(), TTdbJoinType::tjtInnerJoin);
  EXPECT_EQ(Utf8(cross->Left()->Left()->TableList()), "\"a\",\"b\"");
}

// A set operator ends the FROM list: it joins two queries, never two tables.
TEST(SqlParser, ASetOperatorAfterAJoinIsNoJoin) {
  // Here the union joins the whole joined FROM clause to a second SELECT.
  auto query = ParseAs<TTdbSqlQuery>(u"select * from a join b on a.x = b.x union select * from c");
  ASSERT_NE(query->TableExpression().TableExpression(), nullptr);
  EXPECT_TRUE(query->TableExpression().IsUnion());
  // A bare table name after the set operator is refused, because a full query is expected there.
  for (const char16_t* text : {u"select * from a join b on a.x = b.x union c",
                               u"select * from a join b on a.x = b.x intersect d"}) {
    SCOPED_TRACE(Utf8(text));
    try {
      ParseOne(text);
      ADD_FAILURE() << "no fault";
    } catch (const ETdbSqlUnexpectedToken& e) {
      // Only the first 21 characters are compared, which is exactly the text `"SELECT" expected
      // but`. What follows depends on each input.
      EXPECT_EQ(Utf8(e.Message()).substr(0, 21), "\"SELECT\" expected but");
    }
  }
  // The same rule holds inside parentheses in the FROM list.
  EXPECT_THROW(ParseOne(u"select * from (a join b on a.x = b.x union c)"), ETdbSqlUnexpectedToken);
}

TEST(SqlParser, SetOperationsWithCorresponding) {
  // Each set operation keeps its right operand in the TableExpression chain. "union all
  // corresponding by (a, b)" sets the union, duplicate and field flags of the first node.
  auto query = ParseAs<TTdbSqlQuery>(
      u"select a from t union all corresponding by (a, b) table u "
      u"except corresponding (select a from v intersect all select a from w) intersect table x");
  const TTdbSqlTableExpression& first = query->TableExpression();
  EXPECT_TRUE(first.IsUnion());
  EXPECT_TRUE(first.WithDuplicates());
  // CORRESPONDING BY with a column list gives those names.
  ASSERT_TRUE(first.CorrespondingFields().has_value());
  EXPECT_EQ(*first.CorrespondingFields(), (TTdbNameList{u"a", u"b"}));
  const TTdbSqlTableExpression& second = *first.TableExpression();
  EXPECT_FALSE(second.IsUnion());
  EXPECT_FALSE(second.WithDuplicates());
  // CORRESPONDING with no BY gives a list that is present but empty, which differs from having no
  // CORRESPONDING at all.
  ASSERT_TRUE(second.CorrespondingFields().has_value());
  EXPECT_TRUE(second.CorrespondingFields()->empty());
  // TABLE u renders as TABLE with the quoted name.
  EXPECT_EQ(Utf8(second.TableTerm().TablePrimitive().SqlText()), "TABLE \"u\"");
  const TTdbSqlTableExpression& third = *second.TableExpression();
  // INTERSECT binds inside a term, so the "intersect table x" after the parenthesised query hangs
  // from this term rather than from the expression.
  ASSERT_NE(third.TableTerm().TableTerm(), nullptr);
  auto* parenthesised = dynamic_cast<TTdbSqlTableSimplePrimitive*>(&third.TableTerm().TablePrimitive());
  ASSERT_NE(parenthesised, nullptr);
  ASSERT_NE(parenthesised->TableExpression(), nullptr);
  // The parenthesised query keeps its own table expression, and its INTERSECT ALL marks that
  // term's All flag.
  EXPECT_TRUE(parenthesised->TableExpression()->TableTerm().All());
}

// --- conditions ------------------------------------------------------------------------------

TEST(SqlParser, AndBindsTighterThanOr) {
  // "a = 1 | b = 2 and c = 3 | not d = 4" splits into three OR terms. The middle term holds two
  // AND factors, and NOT stays on the factor of the last term.
  auto condition = Condition(u"a = 1 or b = 2 and c = 3 or not d = 4");
  EXPECT_EQ(condition->TermCount(), 3u);
  EXPECT_EQ(condition->Term().FactorCount(), 1u);
  EXPECT_EQ(condition->Rest()->Term().FactorCount(), 2u);
  EXPECT_TRUE(condition->Rest()->Rest()->Term().Factor().IsNot());
}

TEST(SqlParser, Predicates) {
  struct Case {
    std::u16string Text;
    TTdbComparisonOperator Op;
    bool IsNot;
  };
  // "is not null" is an operator of its own, while a leading NOT sets IsNot on the factor. In "not
  // a not in (1)" the two negations cancel, leaving IsNot false.
  const std::vector<Case> cases = {
      {u"a = b", tcoEqual, false},           {u"a != b", tcoUnequal, false},
      {u"a <> b", tcoUnequal, false},        {u"a < b", tcoLess, false},
      {u"a <= b", tcoLessOrEqual, false},    {u"a > b", tcoGreater, false},
      {u"a >= b", tcoGreaterOrEqual, false}, {u"a like 'x%'", tcoLike, false},
      {u"a not like 'x%'", tcoLike, true},   {u"a has 'x'", tcoHas, false},
      {u"a is null", tcoIsNull, false},      {u"a is not null", tcoIsNotNull, false},
      {u"not a is null", tcoIsNull, true},   {u"a between 1 and 2", tcoBetween, false},
      {u"a not between 1 and 2", tcoBetween, true},
      {u"a in (1, 2, 3)", tcoIn, false},     {u"a not in (1)", tcoIn, true},
      {u"not a not in (1)", tcoIn, false},
  };
  // Every case must reduce to exactly one factor, so the checks see one predicate, not a chain.
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.Text));
    auto condition = Condition(c.Text);
    const TTdbBooleanFactor& factor = OnlyFactor(*condition);
    EXPECT_EQ(factor.ComparisonOperator(), c.Op);
    EXPECT_EQ(factor.IsNot(), c.IsNot);
  }
  // BETWEEN keeps the lower bound as its second right operand.
  auto between = Condition(u"x between 1 and 9");
  EXPECT_EQ(OnlyFactor(*between).ExpressionRight()->SimpleFactor()->ColumnNameOrLiteral(), u"9");
  EXPECT_EQ(OnlyFactor(*between).ExpressionRightEx()->SimpleFactor()->ColumnNameOrLiteral(), u"1");
  // An IN list may mix literals and column names; the three entries give a count of three.
  auto in = Condition(u"x in (1, 'a', y)");
  EXPECT_EQ(OnlyFactor(*in).ValueSet()->Count(), 3u);
  // ESCAPE stores the single escape character. A longer escape string is a fault, as the fault
  // table shows.
  auto escaped = Condition(u"x like 'a!%b' escape '!'");
  EXPECT_EQ(OnlyFactor(*escaped).LikeEscapeChar(), u'!');
}

TEST(SqlParser, SubQueryPredicates) {
  struct Case {
    std::u16string Text;
    TTdbComparisonOperator Op;
    bool IsAll;
    bool IsSingleRow;
  };
  // ANY and SOME both give IsAll false, and only ALL sets it. A sub-query may carry its own ORDER
  // BY.
  const std::vector<Case> cases = {
      {u"exists (select * from t)", tcoExists, false, false},
      {u"x in (select c from t)", tcoIn, false, false},
      {u"x in (table t)", tcoIn, false, false},
      {u"x >= all (select c from t)", tcoGreaterOrEqual, true, false},
      {u"x = any (select c from t)", tcoEqual, false, false},
      {u"x < some (select c from t order by c)", tcoLess, false, false},
      // x = (SELECT ...): the sub-query stands for one value.
      {u"x = (select max(c) from t)", tcoEqual, false, true},
      {u"x <> (select c from t where d = 1)", tcoUnequal, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.Text));
    auto condition = Condition(c.Text);
    // Sub-query predicates are a kind of boolean factor, and the cast to that kind tells them
    // apart from plain predicates.
    auto* sub = dynamic_cast<const TTdbSqlSubQueryComparison*>(&OnlyFactor(*condition));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->ComparisonOperator(), c.Op);
    EXPECT_EQ(sub->IsAll(), c.IsAll);
    EXPECT_EQ(sub->IsSingleRow(), c.IsSingleRow);
  }
  // A parenthesised expression after = is no sub-query.
  auto plain = Condition(u"x = (y + 1)");
  EXPECT_EQ(dynamic_cast<const TTdbSqlSubQueryComparison*>(&OnlyFactor(*plain)), nullptr);
}

TEST(SqlParser, Contains) {
  // CONTAINS takes a search text and, after IN, a list of columns. The leading NOT sets IsNot on
  // the predicate.
  auto condition = Condition(u"not contains('Pet\u0151fi' in *, NEV, T.*, T.LEIRAS)");
  auto* contains = dynamic_cast<const TTdbSqlFulltextPredicate*>(&OnlyFactor(*condition));
  ASSERT_NE(contains, nullptr);
  EXPECT_TRUE(contains->IsNot());
  using Pair = std::pair<std::u16string, std::u16string>;
  // Each search column is a pair of table and column. An unqualified name gets an empty table
  // part, and * is allowed both bare and qualified.
  EXPECT_EQ(contains->SearchColumnNames(),
            (std::vector<Pair>{{u"", u"*"}, {u"", u"NEV"}, {u"T", u"*"}, {u"T", u"LEIRAS"}}));
  // The search text may be a parameter, which is held as the left expression.
  auto parameter = Condition(u"contains(:phrase in NEV)");
  ASSERT_NE(OnlyFactor(*parameter).ExpressionLeft(), nullptr);
  EXPECT_TRUE(OnlyFactor(*parameter).ExpressionLeft()->IsParam());
}

// "(a + b) > c" opens like a parenthesised condition; the parser falls back to a
// predicate, also when parentheses nest on either side.
TEST(SqlParser, ParenthesesOpenConditionsOrExpressions) {
  for (const char16_t* text : {u"(a + b) > c", u"((a) + b) > c", u"((a + b)) > c", u"(a) = (b)",
                               u"((a = 1)) and (b = 2 or (c) = 3)", u"not ((a) = 1)", u"(((a))) is null"}) {
    SCOPED_TRACE(Utf8(text));
    EXPECT_NO_THROW(Condition(text));
  }
  // Surplus parentheses around the left expression still leave ">" as the operator of the only
  // factor.
  auto condition = Condition(u"((a + b)) > c");
  EXPECT_EQ(OnlyFactor(*condition).ComparisonOperator(), tcoGreater);
  // Of two failed readings, the fault reported is the one further into the text.
  try {
    Condition(u"(a = 1 and b = )");
    FAIL() << "no fault";
  } catch (const ETdbSqlUnexpectedToken& e) {
    EXPECT_EQ(Utf8(e.Message()), "\"<identifier>\" expected but \")\" found");
    // Column 16 is the closing parenthesis, where a value was needed after the second "=".
    EXPECT_EQ(e.ErrorCharNo(), 16);
  }
}

// Each parenthesis is tried as a condition once at most: without that, the text below
// would take 2^30 readings, each level reading its inner levels twice.
TEST(SqlParser, NestedParenthesesAreReadOnceAsAConditionAtMost) {
  // Builds `depth` opening parentheses, then `inner`, then as many closing ones.
  const auto nested = [](int depth, std::u16string inner) {
    return std::u16string(depth, u'(') + inner + std::u16string(depth, u')');
  };
  std::u16string text = u"a";
  // Each of the 30 rounds wraps the text so far in "(case when ... = 1 then 1 end)", so every
  // level opens a parenthesis that could start a condition. The check only looks for the absence
  // of a fault; a reading that grows with depth would show up as a test that never ends.
  for (int level = 0; level < 30; ++level) text = u"(case when " + text + u" = 1 then 1 end)";
  EXPECT_NO_THROW(Condition(text + u" = 1"));
  // 100 plain levels stay below the bound of 128 levels checked in the next test.
  EXPECT_NO_THROW(Condition(nested(100, u"a") + u" = 1"));
}

// Text nested beyond the bound is refused before any recursion runs out of stack, and
// no other reading of it is tried.
TEST(SqlParser, NestingIsBounded) {
  const auto nested = [](int depth, std::u16string inner) {
    return std::u16string(depth, u'(') + inner + std::u16string(depth, u')');
  };
  // The texts cover parentheses around a column (1000 levels), a nested IN list (1000), nested
  // sub-queries (200), and 130 levels placed after an AND. The last one lies just above the 128
  // named in the message and shows that the bound also holds past earlier text.
  for (const std::u16string& text : {nested(1000, u"a") + u" = 1", u"a in " + nested(1000, u"1"),
                                     u"exists " + nested(200, u"select * from t"),
                                     u"a = 1 and " + nested(130, u"a") + u" = 1"}) {
    try {
      Condition(text);
      ADD_FAILURE() << "no fault";
    } catch (const ESqlParser& e) {
      // Every shape gives the same code and message, rather than running out of stack or faulting
      // with another message.
      EXPECT_EQ(e.Code(), 25);
      EXPECT_EQ(Utf8(e.Message()), "Syntax error in expression \"nested deeper than 128 levels\"");
    }
  }
}

// A chain (x OR y OR ..., a + b + ...) is held nested from the right, so its length is
// the depth of the tree: the walks over it (copies, texts, evaluation, destruction)
// recurse once per operand. Chains are bounded like nesting, also when one sits inside
// another.
TEST(SqlParser, ChainsAreBounded) {
  // Repeats `operand` `operands` times with `joint` between them; chain(3, u"1", u" + ") gives "1
  // + 1 + 1".
  const auto chain = [](int operands, std::u16string_view operand, std::u16string_view joint) {
    std::u16string text(operand);
    for (int i = 1; i < operands; ++i) text.append(joint).append(operand);
    return text;
  };
  // The longest chain allowed parses without fault. Rendering it, parsing the rendering again and
  // cloning it all walk its full depth, and the rendered text must survive the round trip
  // unchanged.
  const std::u16string longest = chain(kSqlMaxChainLength, u"a = 1", u" or ");
  std::unique_ptr<TTdbSearchCondition> condition = Condition(longest);
  const std::u16string text = condition->SqlText();
  EXPECT_EQ(Condition(text)->SqlText(), text);
  EXPECT_NE(condition->Clone(), nullptr);

  // half holds one more operand than half the bound, so each half alone is within the bound but
  // the two together exceed it. With the 4096 of the message, that is 2049 + 2049 = 4098. The
  // parenthesised chain counts toward the chain around it.
  const std::u16string half = chain(kSqlMaxChainLength / 2 + 1, u"a = 1", u" or ");
  // OR, AND, additive and multiplicative chains are each tested one operand past the bound. The
  // 200,000-operand text must still give the bound's fault and not run out of stack.
  for (const std::u16string& tooLong :
       {chain(kSqlMaxChainLength + 1, u"a = 1", u" or "), chain(kSqlMaxChainLength + 1, u"a = 1", u" and "),
        u"a = " + chain(kSqlMaxChainLength + 1, u"1", u" + "), u"a = " + chain(kSqlMaxChainLength + 1, u"1", u" * "),
        half + u" or (" + half + u")", chain(200'000, u"a = 1", u" or ")}) {
    try {
      Condition(tooLong);
      ADD_FAILURE() << "no fault for a chain of " << tooLong.size() << " characters";
    } catch (const ESqlParser& e) {
      EXPECT_EQ(e.Code(), 25);
      EXPECT_EQ(Utf8(e.Message()), "Syntax error in expression \"more than 4096 operands in a row\"");
    }
  }
  // Chains of UNION or INTERSECT one query past the bound are refused too; only the exception type
  // is checked.
  const std::u16string unions = chain(kSqlMaxChainLength + 1, u"select a from t", u" union ");
  EXPECT_THROW(ParseOne(unions), ESqlParser);
  const std::u16string intersections = chain(kSqlMaxChainLength + 1, u"select a from t", u" intersect ");
  EXPECT_THROW(ParseOne(intersections), ESqlParser);
}

// --- expressions ----------------------------------------------------------------------------

TEST(SqlParser, ChainsKeepTheirOperatorsAsWritten) {
  // Additive operators split the text into a - b + (c * d / e mod f % g div h). Each node keeps
  // the operator that joins it to its Rest.
  TSqlParser parser(u"a - b + c * d / e mod f % g div h");
  parser.InitParsing(nullptr);
  auto expression = parser.ParseExpression();
  parser.ParseEnd();
  EXPECT_EQ(expression->Operator(), TTdbDataBinaryOperator::dboMinus);
  ASSERT_NE(expression->Rest(), nullptr);
  EXPECT_EQ(expression->Rest()->Operator(), TTdbDataBinaryOperator::dboPlus);
  const TTdbTerm& term = expression->Rest()->Rest()->Term();
  std::vector<TTdbDataBinaryOperator> operators;
  // The loop stops at the last node, whose Rest is null. The six operands c through h therefore
  // yield five operators.
  for (const TTdbTerm* t = &term; t->Rest() != nullptr; t = t->Rest()) operators.push_back(t->Operator());
  using enum TTdbDataBinaryOperator;
  // MOD and % both become dboMod.
  EXPECT_EQ(operators, (std::vector<TTdbDataBinaryOperator>{dboMultiply, dboDivide, dboMod, dboMod, dboDiv}));
}

TEST(SqlParser, FactorsAndLiterals) {
  struct Case {
    std::u16string Text;
    TTdbSimpleFactorType Type;
    std::u16string NameOrLiteral;
    TdbColumnType LiteralType;
  };
  using enum TTdbSimpleFactorType;
  // Dotted dates such as 2018.12.10 are held as 10.12.2018, and a time without seconds gains
  // ":00". A keyword-typed literal keeps its string as written. A doubled quote in a string is
  // read as one quote.
  const std::vector<Case> cases = {
      {u"10", sftLiteral, u"10", TdbColumnTypes::BigInt},
      {u"1.5", sftLiteral, u"1.5", TdbColumnTypes::Float},
      {u"2018.12.10", sftLiteral, u"10.12.2018", TdbColumnTypes::Date},
      {u"12:30", sftLiteral, u"12:30:00", TdbColumnTypes::Time},
      {u"2018.12.10_12:30", sftLiteral, u"10.12.2018 12:30:00", TdbColumnTypes::TimeStamp},
      {u"date '2018-12-10'", sftLiteral, u"2018-12-10", TdbColumnTypes::Date},
      {u"Time '12:30'", sftLiteral, u"12:30", TdbColumnTypes::Time},
      {u"TIMESTAMP '10.12.2018 12:30'", sftLiteral, u"10.12.2018 12:30", TdbColumnTypes::TimeStamp},
      {u"'O''Brien'", sftLiteral, u"O'Brien", TdbColumnTypes::AnsiString},
      {u"true", sftLiteral, u"TRUE", TdbColumnTypes::Boolean},
      {u"NULL", sftLiteral, u"NULL", TdbColumnTypes::Null},
      {u"NEV", sftColumn, u"NEV", 0},
      {u"[order]", sftColumn, u"order", 0},
      {u"\"order\"", sftColumn, u"order", 0},
      {u"$NEV", sftColumn, u"NEV", 0},
      {u"x-1", sftColumn, u"x-1", 0},
      {u"T.NEV", sftColumn, u"T.NEV", 0},
      {u"\"C:\\data\\T_Szerzo.dat\".NEV", sftColumn, u"T_Szerzo.NEV", 0},
      {u"\"/data/T_Szerzo.DAT\".NEV", sftColumn, u"T_Szerzo.NEV", 0},
      // Written as one name, the same column.
      {u"\"C:\\data\\T_Szerzo.NEV\"", sftColumn, u"T_Szerzo.NEV", 0},
      {u"\"C:\\d.e\\T\".NEV", sftColumn, u"T.NEV", 0},
      // Names of functions that need arguments name columns when no "(" follows.
      {u"Year", sftColumn, u"Year", 0},
      {u"Count", sftColumn, u"Count", 0},
      {u"(a)", sftExpression, u"", 0},
      {u"abs(a)", sftFunction, u"", 0},
      {u"today", sftFunction, u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.Text));
    TSqlParser parser(c.Text);
    parser.InitParsing(nullptr);
    auto expression = parser.ParseExpression();
    parser.ParseEnd();
    TTdbSimpleFactor* factor = expression->SimpleFactor();
    ASSERT_NE(factor, nullptr);
    EXPECT_EQ(factor->Type(), c.Type);
    // Only literals and columns carry a name or literal text; expression and function factors are
    // checked for their type alone.
    if (c.Type == sftLiteral || c.Type == sftColumn) {
      EXPECT_EQ(factor->ColumnNameOrLiteral(), c.NameOrLiteral);
    }
    if (c.Type == sftLiteral) {
      EXPECT_EQ(factor->LiteralColumnType(), c.LiteralType);
    }
  }
  // The leading minus sets the sign of the first factor. In "+ +1" the first plus joins the terms
  // and the second is the factor's sign.
  TSqlParser signs(u"-a + +1");
  signs.InitParsing(nullptr);
  auto expression = signs.ParseExpression();
  EXPECT_EQ(expression->Term().Factor().Sign(), TSqlFactorSign::sfsMinus);
  EXPECT_EQ(expression->Rest()->Term().Factor().Sign(), TSqlFactorSign::sfsPlus);
}

TEST(SqlParser, Parameters) {
  // A named parameter keeps the letter case it is written with after the colon.
  auto named = Condition(u"a = :first and b = :Zweite");
  EXPECT_EQ(named->Term().Factor().ExpressionRight()->SimpleFactor()->ParameterName(), u"first");
  EXPECT_EQ(named->Term().Rest()->Factor().ExpressionRight()->SimpleFactor()->ParameterName(), u"Zweite");
  // Numbered in the order of the text, also where the parser reads a stretch twice.
  auto odbc = ParseAs<TTdbSqlQuery>(u"select * from t where (? + 1) > ? and b = ?", {.IsOdbcCompatible = true});
  const TTdbSearchCondition& where = *SelectOf(*odbc).SearchCondition();
  const TTdbBooleanFactor& first = where.Term().Factor();
  EXPECT_EQ(first.ExpressionLeft()->SimpleFactor()->Expression()->Term().Factor().IsParam(), true);
  EXPECT_EQ(first.ExpressionRight()->SimpleFactor()->ParameterName(), u"Param2");
  EXPECT_EQ(where.Term().Rest()->Factor().ExpressionRight()->SimpleFactor()->ParameterName(), u"Param3");
  // ParseParameter is called with no InitParsing before it. A quoted string given to it comes back
  // as a literal factor.
  TSqlParser literal(u"'2018-12-10'");
  auto factor = literal.ParseParameter();
  EXPECT_TRUE(factor->IsLiteral());
}

TEST(SqlParser, Functions) {
  const auto call = [](std::u16string text) {
    TSqlParser parser(std::move(text));
    parser.InitParsing(nullptr);
    auto expression = parser.ParseExpression();
    parser.ParseEnd();
    return expression;
  };
  // COUNT(*) is held as a count of the BigInt literal 1.
  auto count = call(u"count(*)");
  auto* countFunction = dynamic_cast<TSqlStdFunction*>(count->SimpleFactor()->Function());
  ASSERT_NE(countFunction, nullptr);
  EXPECT_EQ(countFunction->FunctionId(), TFunctionId::fnCount);
  ASSERT_EQ(countFunction->ArgumentCount(), 1u);
  EXPECT_EQ(countFunction->Argument(0).SimpleFactor()->ColumnNameOrLiteral(), u"1");
  EXPECT_EQ(countFunction->Argument(0).SimpleFactor()->LiteralColumnType(), TdbColumnTypes::BigInt);

  auto round = call(u"ROUND(x, 2)");
  EXPECT_EQ(round->SimpleFactor()->Function()->ArgumentCount(), 2u);
  // STR takes up to six arguments, and a seventh is an unexpected token. ROUND needs its second
  // argument, as the fault table shows.
  auto str = call(u"str(x, 1, 2, 'a', 'b', 'c')");
  EXPECT_EQ(str->SimpleFactor()->Function()->ArgumentCount(), 6u);
  EXPECT_THROW(call(u"str(x, 1, 2, 'a', 'b', 'c', 'd')"), ETdbSqlUnexpectedToken);

  auto extract = call(u"extract(Weekdayname from d)");
  auto* extractFunction = dynamic_cast<TSqlExtractFunction*>(extract->SimpleFactor()->Function());
  ASSERT_NE(extractFunction, nullptr);
  EXPECT_EQ(extractFunction->Field(), TSqlExtractField::sefWeekDayName);

  // SUBSTRING's FROM and FOR parts become the second and third arguments; FOR may be left out.
  EXPECT_EQ(call(u"substring(s from 2 for 3)")->SimpleFactor()->Function()->ArgumentCount(), 3u);
  EXPECT_EQ(call(u"substring(s from 2)")->SimpleFactor()->Function()->ArgumentCount(), 2u);

  struct TrimCase {
    std::u16string Text;
    TSqlTrimMode Mode;
    std::u16string Characters;
  };
  // Without a mode TRIM trims both ends, and without characters it trims a space. A string before
  // FROM replaces the characters.
  for (const TrimCase& c : std::vector<TrimCase>{{u"trim(s)", TSqlTrimMode::stmBoth, u" "},
                                                 {u"trim(leading from s)", TSqlTrimMode::stmLeading, u" "},
                                                 {u"trim(trailing 'x' from s)", TSqlTrimMode::stmTrailing, u"x"},
                                                 {u"trim(both '-' from s)", TSqlTrimMode::stmBoth, u"-"}}) {
    auto trim = call(c.Text);
    auto* trimFunction = dynamic_cast<TSqlTrimFunction*>(trim->SimpleFactor()->Function());
    ASSERT_NE(trimFunction, nullptr);
    EXPECT_EQ(trimFunction->Mode(), c.Mode);
    EXPECT_EQ(trimFunction->TrimChars(), c.Characters);
  }

  // The CAST target is a full type with a size, here VARCHAR of size 20.
  auto cast = call(u"cast(x as varchar(20))");
  auto* castFunction = dynamic_cast<TSqlCastFunction*>(cast->SimpleFactor()->Function());
  ASSERT_NE(castFunction, nullptr);
  EXPECT_EQ(castFunction->TargetType().SqlType(), TTdbSqlType::sqlVarChar);
  EXPECT_EQ(castFunction->TargetType().Size(), 20);

  auto record = call(u"currentrecordid(T_Szerzo)");
  auto* recordFunction = dynamic_cast<TSqlCurrentRecordIdFunction*>(record->SimpleFactor()->Function());
  ASSERT_NE(recordFunction, nullptr);
  EXPECT_EQ(recordFunction->TableName(), u"T_Szerzo");

  // PICK takes a value and, after FROM, a condition, and it counts as an aggregation.
  EXPECT_TRUE(call(u"pick(NEV from SZUL_EV > 1800)")->SimpleFactor()->Function()->IsAggregation());

  // Function names match in any letter case, so makedate below is the same function. Its three
  // arguments are all required, and two are a fault.
  auto makeDate = call(u"MakeDate(2018, 12, 10)");
  auto* dataFunction = dynamic_cast<TVurivUrFunction*>(makeDate->SimpleFactor()->Function());
  ASSERT_NE(dataFunction, nullptr);
  EXPECT_EQ(dataFunction->ArgumentCount(), 3u);
  EXPECT_EQ(call(u"hexstr(1, 4)")->SimpleFactor()->Function()->ArgumentCount(), 2u);
  EXPECT_THROW(call(u"makedate(2018, 12)"), ETdbSqlUnexpectedToken);
  // HEXSTR takes at most two arguments.
  EXPECT_THROW(call(u"hexstr(1, 2, 3)"), ETdbSqlUnexpectedToken);
  // NewGuid needs no parentheses, like today.
  auto guid = call(u"NewGuid");
  EXPECT_NE(dynamic_cast<TVurivUrFunction*>(guid->SimpleFactor()->Function()), nullptr);
}

TEST(SqlParser, CaseOperations) {
  TSqlParser parser(u"case x when 1 then 'a' when 2 then 'b' else 'c' end");
  parser.InitParsing(nullptr);
  auto expression = parser.ParseExpression();
  parser.ParseEnd();
  // SingleFactor gives the factor of an expression that has only one. Here that factor is the
  // CASE.
  auto* simple = dynamic_cast<const TTdbSqlCaseOperation*>(expression->SingleFactor());
  ASSERT_NE(simple, nullptr);
  ASSERT_EQ(simple->WhenCount(), 2u);
  // CASE x WHEN v becomes the condition x = v.
  const TTdbBooleanFactor& second = OnlyFactor(simple->WhenCondition(1));
  EXPECT_EQ(second.ComparisonOperator(), tcoEqual);
  EXPECT_EQ(second.ExpressionLeft()->ColumnName(), u"x");
  EXPECT_EQ(second.ExpressionRight()->SimpleFactor()->ColumnNameOrLiteral(), u"2");
  ASSERT_NE(simple->ElseExpression(), nullptr);

  // A searched CASE keeps each WHEN as a full condition; here the condition is one term of two AND
  // factors.
  TSqlParser searched(u"case when a > 1 and b < 2 then 1 end");
  searched.InitParsing(nullptr);
  auto expression2 = searched.ParseExpression();
  auto* caseOperation = dynamic_cast<const TTdbSqlCaseOperation*>(expression2->SingleFactor());
  ASSERT_NE(caseOperation, nullptr);
  EXPECT_EQ(caseOperation->WhenCondition(0).Term().FactorCount(), 2u);
  // Without ELSE the else expression is null.
  EXPECT_EQ(caseOperation->ElseExpression(), nullptr);
}

// --- data and definition commands -------------------------------------------------------

TEST(SqlParser, InsertUpdateDelete) {
  // INSERT takes its values either from a VALUES list or from a query. SourceQuery is null for a
  // VALUES list.
  auto values = ParseAs<TTdbSqlInsertCommand>(u"insert into T_Konyv (CIM, EV) values ('A', 1999)");
  EXPECT_EQ(values->TableName(), u"T_Konyv");
  EXPECT_EQ(values->ColumnCount(), 2u);
  EXPECT_EQ(values->ValueCount(), 2u);
  EXPECT_EQ(values->SourceQuery(), nullptr);
  auto fromQuery = ParseAs<TTdbSqlInsertCommand>(u"insert into T_Konyv (CIM) select NEV from T_Szerzo");
  ASSERT_NE(fromQuery->SourceQuery(), nullptr);
  // A parenthesised query may follow the table directly, with no column list.
  auto fromParenthesised = ParseAs<TTdbSqlInsertCommand>(u"insert into T_Konyv (select NEV from T_Szerzo)");
  EXPECT_EQ(fromParenthesised->ColumnCount(), 0u);
  ASSERT_NE(fromParenthesised->SourceQuery(), nullptr);
  // VALUES followed by TABLE names a query source, not a value list.
  auto valuesQuery = ParseAs<TTdbSqlInsertCommand>(u"insert into T_Konyv values table T_Regi");
  ASSERT_NE(valuesQuery->SourceQuery(), nullptr);
  auto noColumns = ParseAs<TTdbSqlInsertCommand>(u"insert into T values (1, 2, 3)");
  EXPECT_EQ(noColumns->ValueCount(), 3u);

  // Each SET column gets either an expression or a sub-query, and the other of the two is null. A
  // parenthesised SELECT as a value becomes the sub-query.
  auto update = ParseAs<TTdbSqlUpdateCommand>(
      u"update T_Szerzo set NEV = upper(NEV), SZUL_EV = (select max(EV) from T_Konyv) where NEV like 'A%'");
  ASSERT_EQ(update->ColumnCount(), 2u);
  EXPECT_NE(update->Expression(0), nullptr);
  EXPECT_EQ(update->SubQuery(0), nullptr);
  EXPECT_EQ(update->Expression(1), nullptr);
  EXPECT_NE(update->SubQuery(1), nullptr);
  EXPECT_NE(update->SearchCondition(), nullptr);

  // A DELETE without WHERE has a null condition.
  auto all = ParseAs<TTdbSqlDeleteCommand>(u"delete from T_Szerzo");
  EXPECT_EQ(all->SearchCondition(), nullptr);
  auto some = ParseAs<TTdbSqlDeleteCommand>(u"delete from T_Szerzo where SZUL_EV < 1800");
  EXPECT_NE(some->SearchCondition(), nullptr);
}

TEST(SqlParser, IndexCommands) {
  // The keys may follow one another without a comma after DESC. DESC renders as a leading minus,
  // and a number is kept as written.
  auto index = ParseAs<TTdbSqlCreateIndexCommand>(u"create unique index ByName on T_Szerzo (NEV desc SZUL_EV, 3)");
  EXPECT_TRUE(index->Unique());
  EXPECT_EQ(index->IndexName(), u"ByName");
  EXPECT_EQ(index->TableName(), u"T_Szerzo");
  EXPECT_EQ(Utf8(index->TdbIndexExpression()), "-{NEV},{SZUL_EV},{3}");
  EXPECT_FALSE(ParseAs<TTdbSqlCreateIndexCommand>(u"create index i on t (a)")->Unique());

  // CREATE and UPDATE after the dictionary name set one flag each, and SEPARATORS takes the
  // characters as one string.
  auto fulltext = ParseAs<TTdbSqlCreateFulltextIndexCommand>(
      u"create fulltextindex Words on T_Szerzo (NEV, LEIRAS) dictionary Dict create update Separators ' .,'");
  EXPECT_EQ(fulltext->FieldNames(), (std::vector<std::u16string>{u"NEV", u"LEIRAS"}));
  EXPECT_EQ(fulltext->DictionaryName(), u"Dict");
  EXPECT_TRUE(fulltext->CreateDictionary());
  EXPECT_TRUE(fulltext->UpdateDictionary());
  EXPECT_EQ(fulltext->Separators(), u" .,");

  // Table.* addresses all indexes of the table, and Table.Name addresses one index.
  auto updateAll = ParseAs<TTdbSqlUpdateIndexCommand>(u"update index T_Szerzo.*");
  EXPECT_TRUE(updateAll->ForAllIndexes());
  EXPECT_FALSE(updateAll->IsFulltext());
  auto updateOne = ParseAs<TTdbSqlUpdateIndexCommand>(u"update fulltextindex T_Szerzo.Words");
  EXPECT_EQ(updateOne->IndexName(), u"Words");
  EXPECT_TRUE(updateOne->IsFulltext());

  // A quoted table name may contain a space.
  auto dropTable = ParseAs<TTdbSqlDropCommand>(u"drop table \"T Regi\"");
  EXPECT_FALSE(dropTable->ForIndex());
  EXPECT_EQ(dropTable->TableName(), u"T Regi");
  auto dropIndex = ParseAs<TTdbSqlDropCommand>(u"drop fulltextindex T_Szerzo.Words");
  EXPECT_EQ(dropIndex->IndexName(), u"Words");
  EXPECT_TRUE(dropIndex->IsFulltext());
}

TEST(SqlParser, CreateTable) {
  // COLLATE sets the language and LEVEL the level. ENCRYPTION 'aes' selects temRijndael, and
  // PASSWORD gives the key. The list holds 25 columns and then the table constraints.
  auto create = ParseAs<TTdbSqlCreateTableCommand>(
      u"create table T_Konyv collate HUN level 5 encryption 'aes' password 'titok' ("
      u"ID autoinc('IND', 2) unique, CIM varchar(60) collate HUN not null, AR numeric(2) default 0,"
      u" SULY double precision, ARANY decimal, IDO time(3), KOD char(4), NEV wchar(10), W varwchar(5),"
      u" FAJTA enum(vers, 'proza' 'dr\u00E1ma') , SZERZO link(T_Szerzo), R relation(T_Mu), N integer set ID * 2,"
      u" S smallint, B byte, L bigint, D date, TS timestamp, BO boolean, M longvarchar, MW longvarwchar,"
      u" BL longvarbinary, G guid, F float(8), RE real,"
      u" constraint PK primary key (ID), unique (CIM, SZERZO),"
      u" constraint FK foreign key (SZERZO) references T_Szerzo (ID) on delete cascade on update no action,"
      u" check (AR >= 0))");
  EXPECT_EQ(create->TableName(), u"T_Konyv");
  const TTdbSqlTableOptions& options = create->Options();
  EXPECT_EQ(options.Language, u"HUN");
  EXPECT_EQ(options.Level, 5);
  EXPECT_EQ(options.EncryptionMethod, temRijndael);
  EXPECT_EQ(options.Key, u"titok");
  const auto& columns = create->ColumnDefinitions();
  ASSERT_EQ(columns.size(), 25u);
  EXPECT_EQ(columns[0]->SqlType(), TTdbSqlType::sqlAutoInc);
  // AUTOINC keeps its quoted text as StringParam and its number as Precision.
  EXPECT_EQ(columns[0]->StringParam(), u"IND");
  EXPECT_EQ(columns[0]->Precision(), 2);
  EXPECT_EQ(columns[1]->SqlType(), TTdbSqlType::sqlVarChar);
  EXPECT_EQ(columns[1]->Size(), 60);
  // A column-level COLLATE is stored as the column's StringParam.
  EXPECT_EQ(columns[1]->StringParam(), u"HUN");
  EXPECT_FALSE(columns[1]->MayBeNull());
  // NUMERIC is a type name like DECIMAL.
  EXPECT_EQ(columns[2]->SqlType(), TTdbSqlType::sqlDouble);
  EXPECT_EQ(columns[2]->Precision(), 2);
  ASSERT_NE(columns[2]->Expression(), nullptr);
  EXPECT_TRUE(columns[2]->ExpressionIsDefault());
  // DOUBLE PRECISION and a DECIMAL without a size both get precision 4.
  EXPECT_EQ(columns[3]->SqlType(), TTdbSqlType::sqlDouble);
  EXPECT_EQ(columns[3]->Precision(), 4);
  EXPECT_EQ(columns[4]->Precision(), 4);
  EXPECT_EQ(columns[5]->SqlType(), TTdbSqlType::sqlTime);
  EXPECT_EQ(columns[5]->Precision(), 3);
  EXPECT_EQ(columns[9]->SqlType(), TTdbSqlType::sqlEnum);
  // Enum values may be bare or quoted. Adjacent strings with no comma between them still become
  // separate values, and all are joined with commas.
  EXPECT_EQ(columns[9]->StringParam(), u"vers,proza,dr\u00E1ma");
  EXPECT_EQ(columns[10]->StringParam(), u"T_Szerzo");
  EXPECT_EQ(columns[11]->SqlType(), TTdbSqlType::sqlRelation);
  ASSERT_NE(columns[12]->Expression(), nullptr);
  // SET gives a computed expression, so ExpressionIsDefault is false, unlike DEFAULT.
  EXPECT_FALSE(columns[12]->ExpressionIsDefault());
  // Index 23 is F, written float(8).
  EXPECT_EQ(columns[23]->Precision(), 8);
  const TTdbSqlTableConstraints& constraints = create->Constraints();
  // Keys are listed in text order: the column-level UNIQUE on ID first, then PK, then the
  // two-column UNIQUE.
  ASSERT_EQ(constraints.CandidateKeys().size(), 3u);
  // ID AUTOINC ... UNIQUE is a key of its own.
  EXPECT_EQ(constraints.CandidateKeys()[0]->ColumnNames(), (TTdbNameList{u"ID"}));
  EXPECT_FALSE(constraints.CandidateKeys()[0]->IsPrimaryKey());
  EXPECT_TRUE(constraints.CandidateKeys()[1]->IsPrimaryKey());
  EXPECT_EQ(constraints.CandidateKeys()[1]->Name(), u"PK");
  EXPECT_EQ(constraints.CandidateKeys()[2]->ColumnNames(), (TTdbNameList{u"CIM", u"SZERZO"}));
  ASSERT_EQ(constraints.ForeignKeys().size(), 1u);
  const TTdbForeignKeyDef& foreign = *constraints.ForeignKeys()[0];
  EXPECT_EQ(foreign.ParentTableName(), u"T_Szerzo");
  EXPECT_EQ(foreign.DeleteAction(), TTdbReferentialAction::traCascade);
  // NO ACTION maps to traNone.
  EXPECT_EQ(foreign.UpdateAction(), TTdbReferentialAction::traNone);
  ASSERT_EQ(constraints.CheckConstraints().size(), 1u);

  auto plain = ParseAs<TTdbSqlCreateTableCommand>(u"create table t (a integer)");
  // With no options written, CREATE TABLE gets level 6 and temDefault.
  EXPECT_EQ(plain->Options().Level, 6);
  EXPECT_EQ(plain->Options().EncryptionMethod, temDefault);
}

TEST(SqlParser, AlterTable) {
  // Actions may be separated by commas or follow one another directly.
  auto alter = ParseAs<TTdbSqlAlterTableCommand>(
      u"alter table T_Konyv level 6 add column EV integer, add constraint U unique (EV) "
      u"drop column REGI, drop constraint FK modify CIM varchar(80) rename column AR to ERTEK "
      u"add check (EV > 0)");
  EXPECT_EQ(alter->Options().Level, 6);
  // ALTER TABLE without ENCRYPTION gives temNone, where CREATE TABLE gives temDefault.
  EXPECT_EQ(alter->Options().EncryptionMethod, temNone);
  // ColumnNames and ColumnDefinitions run in parallel, one entry per column action. ADD has an
  // empty name and a definition. DROP has a name and a null definition. MODIFY has the name and
  // the new definition. RENAME has the old name and a definition holding the new name with type
  // sqlNone.
  EXPECT_EQ(alter->ColumnNames(), (std::vector<std::u16string>{u"", u"REGI", u"CIM", u"AR"}));
  const auto& definitions = alter->ColumnDefinitions();
  ASSERT_EQ(definitions.size(), 4u);
  EXPECT_EQ(definitions[0]->ColumnName(), u"EV");
  EXPECT_EQ(definitions[1], nullptr);
  EXPECT_EQ(definitions[2]->Size(), 80);
  EXPECT_EQ(definitions[3]->ColumnName(), u"ERTEK");
  EXPECT_EQ(definitions[3]->SqlType(), TTdbSqlType::sqlNone);
  EXPECT_EQ(alter->DeletedConstraintNames(), (std::vector<std::u16string>{u"FK"}));
  EXPECT_EQ(alter->Constraints().CandidateKeys().size(), 1u);
  EXPECT_EQ(alter->Constraints().CheckConstraints().size(), 1u);
  // DROP without COLUMN is accepted. With no LEVEL written the level is 0, where CREATE TABLE
  // gives 6.
  auto unchanged = ParseAs<TTdbSqlAlterTableCommand>(u"alter table t drop x");
  EXPECT_EQ(unchanged->Options().Level, 0);
}

}  // namespace
}  // namespace lyravox
