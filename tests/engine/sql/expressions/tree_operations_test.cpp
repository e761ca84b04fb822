/*
 * Tests operations on whole expression and condition trees. These cover the SQL text each node
 * writes, Optimize's rewrites, syntactic equality, deep cloning, alias replacement, outer
 * references and factor deletion. Trees are built with the test_nodes helpers. Some tests only
 * compare SqlText or structure. Others prepare the tree against a small TestSqlTable and evaluate
 * it row by row after Goto.
 */
#include <gtest/gtest.h>

#include "platform/text/utf16.h"
#include "sql/expressions/case_operation.h"
#include "sql/expressions/cast_function.h"
#include "sql/expressions/extract_function.h"
#include "sql/expressions/trim_function.h"
#include "test_nodes.h"
#include "test_sql_context.h"

namespace lyravox {
namespace {

using namespace test;
using enum TTdbComparisonOperator;
using enum TTdbDataBinaryOperator;

ExprPtr Negated(ExprPtr expression) {
  // The minus sign is set on the expression's single factor, so the result is written as "-A".
  expression->SingleFactor()->SetSign(TSqlFactorSign::sfsMinus);
  return expression;
}
ExprPtr CaseWhen(CondPtr when, ExprPtr then, ExprPtr otherwise) {
  auto operation = std::make_unique<TTdbSqlCaseOperation>();
  operation->AddWhen(std::move(when), std::move(then));
  // The ELSE branch is set only when given, so a null otherwise writes a CASE with no ELSE.
  if (otherwise) operation->SetElse(std::move(otherwise));
  return std::make_unique<TTdbExpression>(std::move(operation));
}
std::string Text(const TTdbSearchCondition& condition) { return Utf16ToUtf8(condition.SqlText()); }

TEST(SqlTextTest, NodesWriteTheSqlTheyStandFor) {
  // A VARCHAR(10) target type for the CAST case. It is moved into the call, so it serves only one
  // case.
  auto varchar = std::make_unique<TTdbSqlColumnDefinition>(u"", TTdbSqlType::sqlVarChar);
  varchar->SetSize(10);
  struct Case {
    ExprPtr expression;
    const char* text;
  };
  // Quotes inside a string are doubled. Names that are reserved words or contain a space are put
  // in double quotes, while a table-qualified name is not. ő is written as its UTF-8 bytes.
  Case cases[] = {
      {Sum(Col(u"A"), Rest(dboPlus, Num(u"1"), dboMinus, Col(u"B"))), "A + 1 - B"},
      {Product(Col(u"A"), Rest(dboMultiply, Num(u"2"), dboDivide, Col(u"B"))), "A * 2 / B"},
      {Product(Col(u"A"), Rest(dboDiv, Num(u"3"), dboMod, Num(u"4"))), "A DIV 3 MOD 4"},
      {Negated(Col(u"A")), "-A"},
      {Product(Paren(Sum(Col(u"A"), Rest(dboPlus, Num(u"1")))), Rest(dboMultiply, Num(u"2"))), "(A + 1) * 2"},
      {Str(u"O'Brien"), "'O''Brien'"},
      {Str(u"Pet\u0151fi"), "'Pet\xC5\x91" "fi'"},
      {Col(u"order"), "\"order\""},
      {Col(u"my col"), "\"my col\""},
      {Col(u"T_Szerzo.NEV"), "T_Szerzo.NEV"},
      {Col(u"Date"), "\"Date\""},
      {Param(u"p"), ":p"},
      {Null(), "NULL"},
      {Num(u"1.5"), "1.5"},
      {TTdbExpression::CreateLiteral(u"2018.12.10", TdbColumnTypes::Date), "DATE '2018.12.10'"},
      {TTdbExpression::CreateLiteral(u"12:30", TdbColumnTypes::Time), "TIME '12:30'"},
      {TTdbExpression::CreateLiteral(u"TRUE", TdbColumnTypes::Boolean), "TRUE"},
      {CaseWhen(Cond(Cmp(Col(u"A"), tcoEqual, Num(u"1"))), Str(u"x"), Str(u"y")), "CASE WHEN A = 1 THEN 'x' ELSE 'y' END"},
      {CaseWhen(Cond(Cmp(Col(u"A"), tcoEqual, Num(u"1"))), Str(u"x"), nullptr), "CASE WHEN A = 1 THEN 'x' END"},
      {Call<TSqlCastFunction>(List(Col(u"A")), std::move(varchar)), "CAST(A AS VARCHAR(10))"},
      {Call<TSqlExtractFunction>(List(Col(u"D")), TSqlExtractField::sefYear), "EXTRACT(YEAR FROM D)"},
      {Call<TSqlTrimFunction>(List(Col(u"S")), TSqlTrimMode::stmLeading, u"x"), "TRIM(LEADING 'x' FROM S)"},
      {Call<TSqlStdFunction>(List(Col(u"S"), Num(u"2"), Num(u"3")), TFunctionId::fnSubstring), "SUBSTRING(S FROM 2 FOR 3)"},
      {Call<TSqlStdFunction>(List(Col(u"S"), Num(u"2")), TFunctionId::fnRound), "ROUND(S, 2)"},
      {Call<TSqlStdFunction>(List(), TFunctionId::fnCurrentDate), "CURRENT_DATE"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16ToUtf8(c.expression->SqlText()), c.text);

  struct ConditionCase {
    CondPtr condition;
    const char* text;
  };
  // NOT is written before the whole comparison. A nested condition keeps its parentheses inside an
  // OR.
  ConditionCase conditions[] = {
      {Cond(Between(Col(u"A"), Num(u"1"), Num(u"5"))), "A BETWEEN 1 AND 5"},
      {Cond(In(Col(u"A"), List(Num(u"1"), Null()))), "A IN (1, NULL)"},
      {Cond(Like(Col(u"S"), Str(u"a!%"), u'!')), "S LIKE 'a!%' ESCAPE '!'"},
      {Cond(Not(Cmp(Col(u"A"), tcoIsNull))), "NOT A IS NULL"},
      {Cond(Cmp(Col(u"A"), tcoIsNotNull)), "A IS NOT NULL"},
      {Cond(Cmp(Col(u"A"), tcoUnequal, Num(u"1"))), "A != 1"},
      {Cond(Cmp(Col(u"S"), tcoHas, Str(u"x"))), "S HAS 'x'"},
      {Or(Factors(Cmp(Col(u"A"), tcoEqual, Num(u"1")), Nested(And(Factors(Cmp(Col(u"B"), tcoLess, Num(u"2")),
                                                                        Cmp(Col(u"B"), tcoGreater, Num(u"0"))))))),
       "A = 1 OR (B < 2 AND B > 0)"},
  };
  for (const ConditionCase& c : conditions) EXPECT_EQ(Text(*c.condition), c.text);
}

// Optimize unwraps what needs no parentheses and makes a = b OR (a IS NULL AND b IS
// NULL) one null-equal comparison.
TEST(OptimizeTest, RewritesConditions) {
  const auto equalsOne = [](const char16_t* column) { return Cmp(Col(column), tcoEqual, Num(u"1")); };
  const auto bothNull = [](const char16_t* first, const char16_t* second) {
    return Nested(And(Factors(Cmp(Col(first), tcoIsNull), Cmp(Col(second), tcoIsNull))));
  };
  struct Case {
    const char* text;
    CondPtr condition;
    const char* optimized;
    bool nullEqual;
  };
  // An OR of an equality and a nested "both columns IS NULL", over the same two columns in either
  // order, becomes a single tcoEqualNull. NOT with != counts as an equality. A different column,
  // or the operators > or !=, leave the condition as plain OR and AND. A null-equal comparison
  // writes itself back as the parenthesised expansion.
  Case cases[] = {
      {"(A = 1)", Cond(Nested(Cond(equalsOne(u"A")))), "A = 1", false},
      {"NOT (A = 1)", Cond(Not(Nested(Cond(equalsOne(u"A"))))), "NOT A = 1", false},
      {"NOT (NOT A = 1)", Cond(Not(Nested(Cond(Not(equalsOne(u"A")))))), "A = 1", false},
      {"((A = 1))", Cond(Nested(Cond(Nested(Cond(equalsOne(u"A")))))), "A = 1", false},
      {"(A = 1 OR B = 1)", Cond(Nested(Or(Factors(equalsOne(u"A"), equalsOne(u"B"))))), "A = 1 OR B = 1", false},
      {"NOT (A = 1 OR B = 1)", Cond(Not(Nested(Or(Factors(equalsOne(u"A"), equalsOne(u"B")))))),
       "NOT (A = 1 OR B = 1)", false},
      {"ID = 1 AND (A = 1 OR B = 1)", And(Factors(equalsOne(u"ID"), Nested(Or(Factors(equalsOne(u"A"), equalsOne(u"B")))))),
       "ID = 1 AND (A = 1 OR B = 1)", false},
      {"A = 1 OR (B = 1 OR ID = 1)", Or(Factors(equalsOne(u"A"), Nested(Or(Factors(equalsOne(u"B"), equalsOne(u"ID")))))),
       "A = 1 OR B = 1 OR ID = 1", false},
      {"A = B OR (A IS NULL AND B IS NULL)", Or(Factors(Cmp(Col(u"A"), tcoEqual, Col(u"B")), bothNull(u"A", u"B"))),
       "(A = B OR A IS NULL AND B IS NULL)", true},
      {"NOT A != B OR (B IS NULL AND A IS NULL)",
       Or(Factors(Not(Cmp(Col(u"A"), tcoUnequal, Col(u"B"))), bothNull(u"B", u"A"))), "(A = B OR A IS NULL AND B IS NULL)",
       true},
      {"A = B OR (A IS NULL AND S IS NULL)", Or(Factors(Cmp(Col(u"A"), tcoEqual, Col(u"B")), bothNull(u"A", u"S"))),
       "A = B OR A IS NULL AND S IS NULL", false},
      {"A > B OR (A IS NULL AND B IS NULL)", Or(Factors(Cmp(Col(u"A"), tcoGreater, Col(u"B")), bothNull(u"A", u"B"))),
       "A > B OR A IS NULL AND B IS NULL", false},
      {"A != B OR (A IS NULL AND B IS NULL)", Or(Factors(Cmp(Col(u"A"), tcoUnequal, Col(u"B")), bothNull(u"A", u"B"))),
       "A != B OR A IS NULL AND B IS NULL", false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.text);
    c.condition->Optimize();
    EXPECT_EQ(Text(*c.condition), c.optimized);
    // A condition counts as null-equal only when it is one term with one factor whose operator is
    // tcoEqualNull.
    const bool nullEqual = c.condition->TermCount() == 1 && c.condition->Term().FactorCount() == 1 &&
                           c.condition->Term().Factor().ComparisonOperator() == tcoEqualNull;
    EXPECT_EQ(nullEqual, c.nullEqual);
  }
  // Inside a parenthesised factor too.
  CondPtr nested = And(Factors(equalsOne(u"ID"), Nested(Or(Factors(Cmp(Col(u"A"), tcoEqual, Col(u"B")), bothNull(u"A", u"B"))))));
  nested->Optimize();
  // The rewrite also happens inside the parenthesised second factor of an AND chain, where that
  // factor itself becomes tcoEqualNull.
  ASSERT_NE(nested->Term().Rest(), nullptr);
  EXPECT_EQ(nested->Term().Rest()->Factor().ComparisonOperator(), tcoEqualNull);
}

TEST(OptimizeTest, NullEqualMatchesRowsWhereBothAreNull) {
  TestSqlTable table;
  table.Add({u"1", u"1", u"1", {}, {}, {}, {}, {}});
  table.Add({u"2", u"1", u"2", {}, {}, {}, {}, {}});
  table.Add({u"3", {}, {}, {}, {}, {}, {}, {}});
  table.Add({u"4", u"1", {}, {}, {}, {}, {}, {}});
  CondPtr condition = Or(Factors(Cmp(Col(u"A"), tcoEqual, Col(u"B")),
                                 Nested(And(Factors(Cmp(Col(u"A"), tcoIsNull), Cmp(Col(u"B"), tcoIsNull))))));
  condition->Optimize();
  condition->Prepare(table.Context());
  // From the second and third values of each row: 1 equals 1, 1 does not equal 2, both null
  // matches, and 1 against null does not.
  const bool expected[] = {true, false, true, false};
  for (int32_t recordNo = 1; recordNo <= 4; ++recordNo) {
    table.Goto(recordNo);
    EXPECT_EQ(condition->Evaluate(), expected[recordNo - 1]) << "record " << recordNo;
  }
}

TEST(TreeOperationsTest, SyntacticEqualityComparesStructure) {
  struct Case {
    ExprPtr first, second;
    bool equal;
  };
  Case cases[] = {
      {Col(u"NEV"), Col(u"nev"), true},
      {Col(u"NEV"), Col(u"SZUL_HELY"), false},
      {Num(u"1"), Num(u"1"), true},
      {Num(u"1"), Num(u"1.0"), false},
      {Str(u"x"), Str(u"x"), true},
      {Str(u"x"), Str(u"X"), false},
      {Col(u"A"), Negated(Col(u"A")), false},
      {Sum(Col(u"A"), Rest(dboPlus, Num(u"1"))), Sum(Col(u"A"), Rest(dboPlus, Num(u"1"))), true},
      {Sum(Col(u"A"), Rest(dboPlus, Num(u"1"))), Sum(Col(u"A"), Rest(dboMinus, Num(u"1"))), false},
      {Sum(Col(u"A"), Rest(dboPlus, Num(u"1"))), Col(u"A"), false},
      {Param(u"p"), Param(u"P"), true},
      {Call<TSqlStdFunction>(List(Col(u"A")), TFunctionId::fnMax), Call<TSqlStdFunction>(List(Col(u"A")), TFunctionId::fnMin),
       false},
      {Call<TSqlStdFunction>(List(Col(u"A")), TFunctionId::fnMax), Call<TSqlStdFunction>(List(Col(u"A")), TFunctionId::fnMax),
       true},
  };
  // Each pair is compared in both directions, so the equality must be symmetric. Column and
  // parameter names ignore case, and string literals do not.
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.first->SqlText() + u" vs " + c.second->SqlText()));
    EXPECT_EQ(c.first->IsSyntacticallyEqual(*c.second), c.equal);
    EXPECT_EQ(c.second->IsSyntacticallyEqual(*c.first), c.equal);
  }
}

// A clone is a tree of its own: equal to the original, prepared and evaluated apart.
TEST(TreeOperationsTest, CloneIsADeepCopy) {
  TestSqlTable table;
  // The second, third and fourth values make S LIKE '%lat%' true by themselves, and A + 1 BETWEEN
  // 1 AND B also holds, since 2 is between 1 and 5.
  table.Add({u"1", u"1", u"5", u"Balaton", {}, {}, {}, {}});
  CondPtr original = Or(Factors(Like(Col(u"S"), Str(u"%lat%")),
                                Between(Sum(Col(u"A"), Rest(dboPlus, Num(u"1"))), Num(u"1"), Col(u"B")),
                                In(Col(u"A"), List(Num(u"3"), Null()))));
  CondPtr copy = original->Clone();
  EXPECT_TRUE(copy->IsSyntacticallyEqual(*original));
  EXPECT_EQ(Text(*copy), Text(*original));
  // The original is destroyed before the copy is prepared, so the copy must not share any node
  // with it.
  original.reset();
  copy->Prepare(table.Context());
  table.Goto(1);
  EXPECT_TRUE(copy->Evaluate());
  // A clone of a prepared tree can itself be prepared and evaluated separately.
  CondPtr second = copy->Clone();
  second->Prepare(table.Context());
  EXPECT_TRUE(second->Evaluate());
}

TEST(TreeOperationsTest, ReplaceAliasQualifiesColumnsOfTheAlias) {
  CondPtr condition = And(Factors(
      Cmp(Col(u"Data.NEV"), tcoEqual, Col(u"data.SZUL_HELY")),
      Cmp(Call<TSqlStdFunction>(List(Col(u"Data.A")), TFunctionId::fnAbs), tcoGreater, Col(u"NEV")),
      Cmp(CaseWhen(Cond(Cmp(Col(u"Data.B"), tcoIsNull)), Col(u"Database.C"), Col(u"DATA.D")), tcoIsNull)));
  // The qualifier is matched as a whole name, in any letter case, inside functions and CASE
  // branches too. "Database.C" and the unqualified NEV are left as they are.
  condition->ReplaceAlias(u"Data", u"X");
  EXPECT_EQ(Text(*condition),
            "X.NEV = X.SZUL_HELY AND ABS(X.A) > NEV AND CASE WHEN X.B IS NULL THEN Database.C ELSE X.D END IS NULL");
}

TEST(TreeOperationsTest, ConvertedColumnsAreBoundThroughTheEnclosingQuery) {
  TestSqlTable table;
  table.Add({u"1", u"1", {}, {}, {}, {}, {}, {}});
  std::unique_ptr<TTdbSqlVariable> outer = IntegerVariable(u"B", 1);
  std::vector<std::u16string> asked;
  const TTdbOuterReferenceCallback callback = [&](std::u16string_view name, TTdbSqlVariable*& variable) {
    asked.emplace_back(name);
    variable = outer.get();
    return true;
  };
  ExprPtr outerSide = Sum(Col(u"B"), Rest(dboPlus, Num(u"0")));
  // Only B is converted, before the comparison is built. A stays a column of the table.
  outerSide->ConvertColumnsToOuterRefs();
  CondPtr condition = Cond(Cmp(Col(u"A"), tcoEqual, std::move(outerSide)));
  condition->Prepare(table.Context(), 0, callback);
  table.Goto(1);
  EXPECT_TRUE(condition->Evaluate());
  // The callback is asked only about the converted column B, and it returns the variable holding
  // 1, which equals A.
  EXPECT_EQ(asked, std::vector<std::u16string>{u"B"});
  // The right side's first factor now reads the enclosing query's variable instead of a column.
  EXPECT_TRUE(condition->Term().Factor().ExpressionRight()->Term().Factor().IsOuterReference());
}

TEST(TreeOperationsTest, DeleteFactorTakesItOutOfItsChain) {
  CondPtr condition = Or(Factors(Cmp(Col(u"A"), tcoEqual, Num(u"1")), Cmp(Col(u"B"), tcoEqual, Num(u"2"))));
  // This adds S IS NULL to the first term's AND chain, which gives "A = 1 AND S IS NULL OR B = 2".
  condition->Term().SetRest(std::make_unique<TTdbBooleanTerm>(Cmp(Col(u"S"), tcoIsNull)));
  const TTdbBooleanFactor& first = condition->Term().Factor();
  // Removing the first factor of a term moves its AND successor up into its place.
  ASSERT_TRUE(condition->DeleteFactor(first));
  EXPECT_EQ(Text(*condition), "S IS NULL OR B = 2");
  const TTdbBooleanFactor& last = condition->Rest()->Term().Factor();
  // Removing the only factor of the last OR term drops that whole term.
  ASSERT_TRUE(condition->DeleteFactor(last));
  EXPECT_EQ(Text(*condition), "S IS NULL");
  const TTdbBooleanFactor& only = condition->Term().Factor();
  ASSERT_TRUE(condition->DeleteFactor(only));
  // Deleting the last remaining factor leaves an empty condition, not a null one.
  EXPECT_TRUE(condition->IsEmpty());
}

}  // namespace
}  // namespace lyravox
