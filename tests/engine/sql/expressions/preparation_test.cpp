/*
 * Tests how preparing a search condition against a one-row test table binds names, fixes the types
 * of literals and parameters, and reports errors. Each test builds a tree with the test_nodes
 * helpers and, when it needs parameters, first hands the fixture's variable list to every simple
 * factor. It then calls Prepare with the table's context and options, moves to record 1 and calls
 * Evaluate, and it must keep that order. Failure and Holds wrap this sequence: Failure turns a
 * raised ESqlCommand into a code and a UTF-8 message, and Holds returns the truth value. The tests
 * rely on the fixture row having A equal to 1, S beginning with "Bala" and F equal to 1.5.
 */
#include <gtest/gtest.h>

#include "platform/text/ansi_code_page.h"
#include "platform/text/utf16.h"
#include "sql/expressions/sql_errors.h"
#include "sql/expressions/std_function.h"
#include "tables/types/strings/string_type.h"
#include "test_nodes.h"
#include "test_sql_context.h"

namespace lyravox {
namespace {

using namespace test;
using enum TTdbComparisonOperator;
using enum TTdbDataBinaryOperator;

// Gives every simple factor the statement's parameters, as the statement does.
class ParameterVisitor : public TTdbSyntaxNodeVisitor {
public:
  explicit ParameterVisitor(TTdbSqlVariableList& variables) : FVariables(variables) {}
  bool PerformOperation(TTdbSyntaxNode& node) override {
    // The factor gets a pointer to the fixture's own list, not to a copy, so a variable that
    // Prepare creates there can later be found with FVariables.Find and given a value.
    if (auto* factor = dynamic_cast<TTdbSimpleFactor*>(&node)) factor->SetVariables(&FVariables);
    return true;
  }

private:
  TTdbSqlVariableList& FVariables;
};

class PreparationTest : public testing::Test {
protected:
  PreparationTest() { FTable.Add({u"1", u"1", {}, u"Balaton", u"x", u"1.5", u"10.12.2018", {}}); }

  // The code and message of what preparing and evaluating the condition raises.
  std::pair<int16_t, std::string> Failure(TTdbSearchCondition& condition, TTdbPrepareOptions options = 0) {
    // Parameters must be handed out before Prepare; without the list, a parameter is reported as
    // an unknown identifier, as ParametersNeedTheStatementsList shows.
    ParameterVisitor parameters(FVariables);
    condition.TraverseDepthFirst(parameters);
    // Prepare, Goto and Evaluate all sit inside the try, so an error raised while evaluating, and
    // not only while preparing, comes back as a code and message.
    try {
      condition.Prepare(FTable.Context(), options);
      FTable.Goto(1);
      condition.Evaluate();
    } catch (const ESqlCommand& error) {
      // The message is converted to UTF-8 so it can be compared with the plain string literals of
      // the cases.
      return {error.Code(), Utf16ToUtf8(error.Message())};
    }
    // Code 0 never matches an expected error code, so a condition that does not fail shows up as a
    // readable mismatch rather than a crash.
    return {0, "no error"};
  }
  // Same sequence as Failure but without a catch, so any error raised here fails the calling test.
  bool Holds(TTdbSearchCondition& condition, TTdbPrepareOptions options = 0) {
    ParameterVisitor parameters(FVariables);
    condition.TraverseDepthFirst(parameters);
    condition.Prepare(FTable.Context(), options);
    FTable.Goto(1);
    return condition.Evaluate();
  }

  TestSqlTable FTable;
  TTdbSqlVariableList FVariables;
};

TEST_F(PreparationTest, ErrorsCarryTheirCodeAndExactMessage) {
  // A CONTAINS factor that has only its operator set and no operands, enough to reach the
  // full-text error.
  auto contains = std::make_unique<TTdbBooleanFactor>();
  contains->SetComparisonOperator(tcoContains);
  // SUM over S, which is a text column, so the aggregate gets an argument it cannot sum.
  auto sum = std::make_unique<TSqlStdFunction>(TFunctionId::fnSum);
  sum->AddArgument(Col(u"S"));
  struct Case {
    const char* text;
    CondPtr condition;
    int16_t code;
    std::string message;
  };
  // Each case pairs a condition with the exact code and message expected. The messages show that S
  // is VARCHAR(40) and A is an integer.
  Case cases[] = {
      {"unknown column", Cond(Cmp(Col(u"NOPE"), tcoEqual, Num(u"1"))), 50, "Unknown identifier \"NOPE\""},
      {"unknown table part", Cond(Cmp(Col(u"X.A"), tcoEqual, Num(u"1"))), 50, "Unknown identifier \"X.A\""},
      {"types that do not compare", Cond(Cmp(Col(u"A"), tcoEqual, Col(u"S"))), 44,
       "Type mismatch: VARCHAR(40)->Integer"},
      {"BETWEEN's lower bound", Cond(Between(Col(u"A"), Col(u"S"), Num(u"3"))), 44, "Type mismatch: VARCHAR(40)->Integer"},
      {"LIKE of a number", Cond(Like(Col(u"A"), Str(u"1%"))), 44, "Type mismatch: Integer-> String"},
      {"text minus number", Cond(Cmp(Sum(Col(u"S"), ChainRest{}), tcoEqual, Sum(Col(u"S"), [] {
                                   // Builds the right side S - A, a text minus a number.
                                   ChainRest rest;
                                   rest.emplace_back(dboMinus, Col(u"A"));
                                   return rest;
                                 }()))),
       44, "Type mismatch: VARCHAR(40)->Integer"},
      {"SUM of a text",
       Cond(Cmp(std::make_unique<TTdbExpression>(TTdbSimpleFactor::CreateFunction(std::move(sum))), tcoEqual, Num(u"1"))),
       44, "Type mismatch: SUM"},
      {"two parameters", Cond(Cmp(Param(u"p"), tcoEqual, Param(u"q"))), 144,
       "Type of column, parameter or variable \":p\" is not known"},
      {"parameter without value", Cond(Cmp(Col(u"A"), tcoEqual, Param(u"p"))), 161,
       "The expression does not evaluate to a value"},
      {"overflow", Cond(Cmp(Product(Col(u"A"), [] {
                                // With A = 1, multiplying by 9223372036854775807, the largest
                                // signed 64-bit value, and then by 2 exceeds the range. The
                                // message quotes the whole product as SQL text.
                                ChainRest rest;
                                rest.emplace_back(dboMultiply, Num(u"9223372036854775807"));
                                rest.emplace_back(dboMultiply, Num(u"2"));
                                return rest;
                              }()),
                              tcoEqual, Num(u"1"))),
       43, "The value is outside the allowed range: \"A * 9223372036854775807 * 2\""},
      {"full-text search", Cond(std::move(contains)), 187, "This feature is not supported: full-text search"},
  };
  // Cases are taken by non-const reference because Failure needs a mutable condition.
  for (Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each condition goes through its own visitor, Prepare and Evaluate, so cases do not affect
    // each other.
    const auto [code, message] = Failure(*c.condition);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(PreparationTest, ParametersNeedTheStatementsList) {
  // No ParameterVisitor runs here, so the factor for :p has no variable list when Prepare looks
  // the name up.
  CondPtr condition = Cond(Cmp(Col(u"A"), tcoEqual, Param(u"p")));
  try {
    condition->Prepare(FTable.Context());
    // Reached only if Prepare returns normally.
    ADD_FAILURE() << "prepared without a parameter list";
  } catch (const ESqlCommand& error) {
    // The error has the same code and wording as an unknown column, and the name appears without
    // its colon.
    EXPECT_EQ(error.Code(), 50);
    EXPECT_EQ(Utf16ToUtf8(error.Message()), "Unknown identifier \"p\"");
  }
}

// A parameter compared with a column takes the column's type; its value decides.
TEST_F(PreparationTest, ParameterTakesTheTypeOfTheColumnItIsComparedWith) {
  CondPtr condition = Cond(Cmp(Param(u"p"), tcoEqual, Col(u"A")));
  ParameterVisitor parameters(FVariables);
  condition->TraverseDepthFirst(parameters);
  condition->Prepare(FTable.Context());
  // The variable was created as "p" and is found as "P", so the lookup ignores case.
  TTdbSqlVariable* p = FVariables.Find(u"P");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->DataType(), nullptr);
  // The type comes from A, the column on the other side of the comparison, because the parameter
  // has no type of its own.
  EXPECT_EQ(p->DataType()->ColumnType(), TdbColumnTypes::Integer);
  TTdbDataValue one;
  p->DataType()->SetInteger(one, 1);
  // The variable holds 1, so "1 = A" holds on the row where A is 1.
  p->Assign(one, *p->DataType());
  FTable.Goto(1);
  EXPECT_TRUE(condition->Evaluate());
  // With the parameter null, the equality is not true, so Evaluate returns false without preparing
  // again.
  p->SetNull();
  EXPECT_FALSE(condition->Evaluate());
}

// A literal compared with a text column becomes a text of that column's kind, however
// the scanner typed it and on whichever side it stands.
TEST_F(PreparationTest, LiteralTakesTheColumnsType) {
  struct Case {
    const char* text;
    ExprPtr left, right;
    TdbColumnType literalType;
  };
  // Str types the text "ő" as wide because the character is above 255, yet against S it becomes
  // AnsiString. "x" starts narrow and becomes WideString against W. A text becomes Integer against
  // A, and the BigInt 1 becomes Float against F.
  Case cases[] = {
      {"S LIKE wide", Col(u"S"), Str(u"\u0151"), TdbColumnTypes::AnsiString},
      {"wide = S", Str(u"\u0151"), Col(u"S"), TdbColumnTypes::AnsiString},
      {"W = narrow", Col(u"W"), Str(u"x"), TdbColumnTypes::WideString},
      {"A = text", Col(u"A"), Str(u"1"), TdbColumnTypes::Integer},
      {"F = integer", Col(u"F"), Num(u"1"), TdbColumnTypes::Float},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.text);
    // This is read before the move on the next line, because the moved-from c.left can no longer
    // be asked.
    const bool literalLeft = c.left->IsLiteral();
    CondPtr condition = Cond(Cmp(std::move(c.left), tcoEqual, std::move(c.right)));
    condition->Prepare(FTable.Context());
    const TTdbBooleanFactor& factor = condition->Term().Factor();
    // Picks the literal side of the comparison, so the check works whichever side the literal
    // stood on.
    const TTdbSimpleFactor* literal = (literalLeft ? factor.ExpressionLeft() : factor.ExpressionRight())->SimpleFactor();
    ASSERT_NE(literal->LiteralType(), nullptr);
    EXPECT_EQ(literal->LiteralType()->ColumnType(), c.literalType);
  }
  // Once '1' is typed as an integer, the comparison with A, which is 1, holds.
  CondPtr numberText = Cond(Cmp(Col(u"A"), tcoEqual, Str(u"1")));
  EXPECT_TRUE(Holds(*numberText));
}

// Texts in the ANSI code page of the process (1250 for the lexicon): a pattern with ő
// finds ő in a single-byte column, in any case.
TEST_F(PreparationTest, PatternsAreConvertedWithTheAnsiCodePage) {
  // Sets the ANSI code page for the rest of this test. The table is made after this line, so its
  // single-byte texts are stored under that page.
  CodePageScope centralEuropean(CodePageCentralEuropean);
  TestSqlTable table;
  table.Add({u"1", {}, {}, u"Pet\u0151fi S\u00e1ndor", {}, {}, {}, u"\u00cdr\u00f3 \u00e9s k\u00f6lt\u0151"});
  struct Case {
    const char16_t* column;
    const char16_t* pattern;
    bool found;
  };
  // ő is found in S in every letter case, and "Petőfy" is not found. "%sándor" has no trailing %,
  // so it must match the end of the text. In M, the upper-case "KÖLTŐ" finds the lower-case text.
  const Case cases[] = {
      {u"S", u"%\u0151%", true},          {u"S", u"%Pet\u0151fi%", true}, {u"S", u"%pet\u0151fi%", true},
      {u"S", u"%PET\u0150FI%", true},     {u"S", u"%Pet\u0151fy%", false}, {u"S", u"%s\u00e1ndor", true},
      {u"M", u"%K\u00d6LT\u0150%", true}, {u"M", u"%\u00edr\u00f3%", true}, {u"M", u"%x\u0151%", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(std::u16string(c.column) + u" LIKE " + c.pattern));
    CondPtr condition = Cond(Like(Col(c.column), Str(c.pattern)));
    condition->Prepare(table.Context());
    table.Goto(1);
    // Each pattern is prepared on its own and evaluated on the single row.
    EXPECT_EQ(condition->Evaluate(), c.found);
  }
}

TEST_F(PreparationTest, JokersTurnAnEqualsWithStarIntoLike) {
  // With tpoUseJokers, the star in 'Bala*' is read as a wildcard. Prepare then rewrites the
  // operator to LIKE, which matches "Balaton".
  CondPtr joker = Cond(Cmp(Col(u"S"), tcoEqual, Str(u"Bala*")));
  EXPECT_TRUE(Holds(*joker, tpoUseJokers));
  EXPECT_EQ(joker->Term().Factor().ComparisonOperator(), tcoLike);
  CondPtr plain = Cond(Cmp(Col(u"S"), tcoEqual, Str(u"Bala*")));
  // Without the option, the star is an ordinary character, so S is compared with "Bala*" exactly
  // and the condition fails.
  EXPECT_FALSE(Holds(*plain));
}

TEST_F(PreparationTest, LocalFormatsReadTheSessionsDecimalChar) {
  // The decimal character is set on the fixture's catalog, which the table's context uses.
  FTable.Catalog().SetDecimalChar(u',');
  CondPtr local = Cond(Cmp(Col(u"F"), tcoEqual, TTdbExpression::CreateLiteral(u"1,5", TdbColumnTypes::Float)));
  // Under tpoLocalFormats, "1,5" is read with the comma as the decimal separator, which gives 1.5
  // and equals F.
  EXPECT_TRUE(Holds(*local, tpoLocalFormats));
  CondPtr point = Cond(Cmp(Col(u"F"), tcoEqual, TTdbExpression::CreateLiteral(u"1.5", TdbColumnTypes::Float)));
  // Without the option, a point-separated float literal still compares equal to F.
  EXPECT_TRUE(Holds(*point));
}

// A name the context does not know is asked of the enclosing query, whose variable
// then carries the value.
TEST_F(PreparationTest, OuterReferencesTakeTheirVariableFromTheCallback) {
  std::unique_ptr<TTdbSqlVariable> outer = IntegerVariable(u"OUTER_A", 1);
  std::vector<std::u16string> asked;
  // Records every name it is asked for. It answers only OUTER_A, which it matches with
  // SqlSameText, and returns false for any other name.
  const TTdbOuterReferenceCallback callback = [&](std::u16string_view name, TTdbSqlVariable*& variable) {
    asked.emplace_back(name);
    if (!SqlSameText(name, u"OUTER_A")) return false;
    variable = outer.get();
    return true;
  };
  CondPtr condition = Cond(Cmp(Col(u"A"), tcoEqual, Col(u"OUTER_A")));
  // A is resolved by the table's context, so only OUTER_A is passed to the callback.
  condition->Prepare(FTable.Context(), 0, callback);
  EXPECT_TRUE(condition->Term().Factor().ExpressionRight()->SimpleFactor()->IsOuterReference());
  FTable.Goto(1);
  EXPECT_TRUE(condition->Evaluate());
  TTdbDataValue two;
  outer->DataType()->SetInteger(two, 2);
  outer->Assign(two, *outer->DataType());
  // Changing the variable to 2 changes the result without preparing again, so the factor reads the
  // variable each time it is evaluated.
  EXPECT_FALSE(condition->Evaluate());
  // The callback was called exactly once, and only for the name the context did not know.
  EXPECT_EQ(asked, std::vector<std::u16string>{u"OUTER_A"});

  CondPtr unknown = Cond(Cmp(Col(u"A"), tcoEqual, Col(u"ELSEWHERE")));
  // The callback refuses ELSEWHERE, so the name stays unknown and Prepare throws.
  EXPECT_THROW(unknown->Prepare(FTable.Context(), 0, callback), ESqlCommand);
}

TEST_F(PreparationTest, AssignValueWritesTheBoundColumn) {
  ExprPtr column = Col(u"A");
  column->Prepare(FTable.Context());
  FTable.Goto(1);
  // The row must be in edit state before AssignValue writes to the bound column.
  ASSERT_EQ(FTable.Accessor().Edit(), 0) << FTable.Database().LastError();
  TTdbDataValue value;
  const TTdbDataType& text = *TTdbDataType::GetStringType(TdbColumnTypes::AnsiString, true, kTdbExpressionLevel, u"", 10);
  // The text "42" is written into the integer column A, so the assignment converts between the two
  // types.
  text.SetAnsiString(value, "42");
  column->SimpleFactor()->AssignValue(value, text);
  // Post stores the edit. The record is then read again, and Calculate refreshes the column's
  // value before Value is read.
  ASSERT_EQ(FTable.Accessor().Post(), 0) << FTable.Database().LastError();
  FTable.Goto(1);
  column->Calculate();
  EXPECT_EQ(column->DataType()->GetInteger(column->Value()), 42);

  ExprPtr literal = Num(u"1");
  literal->Prepare(FTable.Context());
  // A literal has no column behind it, so assigning to it raises ESqlCommand.
  EXPECT_THROW(literal->SimpleFactor()->AssignValue(value, text), ESqlCommand);
}

}  // namespace
}  // namespace lyravox
