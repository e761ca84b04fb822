/*
 * Tests the value expressions of the SQL layer: arithmetic, standard scalar functions, named data
 * functions, date-time extraction, casts, aggregates, PICK, CASE and CURRENTRECORDID. Small
 * builders wrap each function object into an expression through Fn, and a four-record TestSqlTable
 * supplies the data. Value prepares the expression, moves to a record, calculates, and renders the
 * result as UTF-8 text or the word NULL. Aggregate instead resets the accumulators, feeds the
 * chosen records through CalcAggregations, and then reads the final value. Every expectation is
 * compared as text.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "platform/text/utf16.h"
#include "sql/expressions/case_operation.h"
#include "sql/expressions/cast_function.h"
#include "sql/expressions/current_record_id_function.h"
#include "sql/expressions/data_function.h"
#include "sql/expressions/extract_function.h"
#include "sql/expressions/pick_function.h"
#include "sql/expressions/sql_errors.h"
#include "sql/expressions/trim_function.h"
#include "tables/values/date_time_text.h"
#include "test_nodes.h"
#include "test_sql_context.h"

namespace lyravox {
namespace {

using namespace test;
using enum TTdbComparisonOperator;
using enum TTdbDataBinaryOperator;
using enum TFunctionId;

// The fold expression adds the arguments in the order they are written, which fixes each
// argument's position in the call.
template <typename... T>
ExprPtr Sql(TFunctionId id, T... arguments) {
  auto function = std::make_unique<TSqlStdFunction>(id);
  (function->AddArgument(std::move(arguments)), ...);
  return Fn(std::move(function));
}
template <typename... T>
ExprPtr Data(const char16_t* name, T... arguments) {
  // Data functions are looked up by name; the Cos case passes 'cos' in lower case and still
  // expects a match.
  const TTdbDataFunc* dataFunc = FindDataFunc(name);
  EXPECT_NE(dataFunc, nullptr) << Utf16ToUtf8(name);
  auto function = std::make_unique<TVurivUrFunction>(*dataFunc);
  (function->AddArgument(std::move(arguments)), ...);
  return Fn(std::move(function));
}
ExprPtr Extract(TSqlExtractField field, ExprPtr argument) {
  auto function = std::make_unique<TSqlExtractFunction>(field);
  function->AddArgument(std::move(argument));
  return Fn(std::move(function));
}
ExprPtr Trim(TSqlTrimMode mode, std::u16string chars, ExprPtr argument) {
  auto function = std::make_unique<TSqlTrimFunction>(mode, std::move(chars));
  function->AddArgument(std::move(argument));
  return Fn(std::move(function));
}
// The size defaults to 0 for target types given without a length; only the VARCHAR case passes a
// size.
ExprPtr Cast(ExprPtr argument, TTdbSqlType type, int32_t size = 0) {
  auto target = std::make_unique<TTdbSqlColumnDefinition>(u"", type);
  target->SetSize(size);
  auto function = std::make_unique<TSqlCastFunction>(std::move(target));
  function->AddArgument(std::move(argument));
  return Fn(std::move(function));
}
// These builders make typed constants from text, so each date-time string in the cases must be in
// a form the named column type accepts.
ExprPtr Stamp(std::u16string text) { return TTdbExpression::CreateLiteral(std::move(text), TdbColumnTypes::TimeStamp); }
ExprPtr Time(std::u16string text) { return TTdbExpression::CreateLiteral(std::move(text), TdbColumnTypes::Time); }
// A boolean literal is built from the words TRUE and FALSE.
ExprPtr Bool(bool value) { return TTdbExpression::CreateLiteral(value ? u"TRUE" : u"FALSE", TdbColumnTypes::Boolean); }

class FunctionEvaluationTest : public testing::Test {
protected:
  // Over the four records, A holds 7, NULL, 3, 5 and F holds -2.5, 1, 0.5, 2. S is set on every
  // record, while D, W and M are set only on record 1.
  FunctionEvaluationTest() {
    FTable.Add({u"1", u"7", {}, u"Balaton", u"Pet\u0151fi", u"-2.5", u"10.12.2018", u"memo"});
    FTable.Add({u"2", {}, {}, u"Tihany", {}, u"1", {}, {}});
    FTable.Add({u"3", u"3", {}, u"Siófok", {}, u"0.5", {}, {}});
    FTable.Add({u"4", u"5", {}, u"Keszthely", {}, u"2", {}, {}});
  }

  // The value on a record as text; "NULL" for NULL.
  std::string Value(TTdbExpression& expression, int32_t recordNo = 1) {
    // Prepare runs on every call, so one expression can be evaluated on several records in turn,
    // as the CASE and CURRENTRECORDID tests do.
    expression.Prepare(FTable.Context());
    FTable.Goto(recordNo);
    expression.Calculate();
    // NULL is tested before conversion, so it prints as the word NULL and stays distinct from
    // every real value, including the empty string that NTIMES('ab', 0) gives.
    if (expression.DataType()->IsNull(expression.Value())) return "NULL";
    return Utf16ToUtf8(expression.DataType()->ConvertToString(expression.Value()));
  }
  // The aggregate over records 1 to 4 (or those given), as text.
  std::string Aggregate(TTdbExpression& expression, std::vector<int32_t> records = {1, 2, 3, 4}) {
    expression.Prepare(FTable.Context());
    // Resetting after Prepare starts a new group, so a second Aggregate call on the same
    // expression does not carry sums over from the first.
    expression.ResetAggregations();
    // CalcAggregations requires a relation set, but its contents are never checked here.
    TTdbRltnIdxSet rltnIdxs;
    for (const int32_t recordNo : records) {
      FTable.Goto(recordNo);
      expression.CalcAggregations(rltnIdxs);
    }
    // This final Calculate turns the accumulated state into the result. For example, AVG(A) is 15
    // / 3 = 5, because the NULL on record 2 is skipped.
    expression.Calculate();
    if (expression.DataType()->IsNull(expression.Value())) return "NULL";
    return Utf16ToUtf8(expression.DataType()->ConvertToString(expression.Value()));
  }

  TestSqlTable FTable;
};

// recordNo defaults to 1, so only the cases that need another record give one.
struct ValueCase {
  const char* text;
  ExprPtr expression;
  const char* expected;
  int32_t recordNo = 1;
};

// Operands at one level are combined left to right, so 10 - 3 + 2 is (10 - 3) + 2 = 9, not 10 - 5.
// A product nested inside a sum binds tighter. A NULL operand makes the whole sum NULL, and adding
// 1 to a date moves it forward one day.
TEST_F(FunctionEvaluationTest, ArithmeticComputesLeftToRight) {
  ValueCase cases[] = {
      {"10 - 3 + 2", Sum(Num(u"10"), Rest(dboMinus, Num(u"3"), dboPlus, Num(u"2"))), "9"},
      {"10 - 3 - 2", Sum(Num(u"10"), Rest(dboMinus, Num(u"3"), dboMinus, Num(u"2"))), "5"},
      {"8 / 4 * 2", Product(Num(u"8"), Rest(dboDivide, Num(u"4"), dboMultiply, Num(u"2"))), "4"},
      {"8 / 4 / 2", Product(Num(u"8"), Rest(dboDivide, Num(u"4"), dboDivide, Num(u"2"))), "1"},
      {"2 + 3 * 4", Sum(Num(u"2"), Rest(dboPlus, Product(Num(u"3"), Rest(dboMultiply, Num(u"4"))))), "14"},
      {"7 DIV 2", Product(Num(u"7"), Rest(dboDiv, Num(u"2"))), "3"},
      {"7 MOD 2", Product(Num(u"7"), Rest(dboMod, Num(u"2"))), "1"},
      {"A - 10", Sum(Col(u"A"), Rest(dboMinus, Num(u"10"))), "-3"},
      {"(A + 1) * 2", Product(Paren(Sum(Col(u"A"), Rest(dboPlus, Num(u"1")))), Rest(dboMultiply, Num(u"2"))), "16"},
      {"-A", [] {
         // Negation is a sign set on the column expression's single factor, not a separate
         // operation node.
         ExprPtr negated = Col(u"A");
         negated->SingleFactor()->SetSign(TSqlFactorSign::sfsMinus);
         return negated;
       }(),
       "-7"},
      {"S + '!'", Sum(Col(u"S"), Rest(dboPlus, Str(u"!"))), "Balaton!"},
      {"A + B (B NULL)", Sum(Col(u"A"), Rest(dboPlus, Col(u"B"))), "NULL"},
      {"D + 1", Sum(Col(u"D"), Rest(dboPlus, Num(u"1"))), "11.12.2018"},
  };
  for (ValueCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Value(*c.expression), c.expected);
  }
  // DIV by zero throws ETdbEngine, whereas domain errors such as LOG(0) and SQRT(-1) below give
  // NULL.
  ExprPtr byZero = Product(Col(u"A"), Rest(dboDiv, Num(u"0")));
  EXPECT_THROW(Value(*byZero), ETdbEngine);
}

TEST_F(FunctionEvaluationTest, ScalarFunctionsComputeWhatTheirNamesSay) {
  ValueCase cases[] = {
      {"ABS(F)", Sql(fnAbs, Col(u"F")), "2.5"},
      {"ABS(NULL)", Sql(fnAbs, Col(u"B")), "NULL"},
      {"CEILING(F)", Sql(fnCeiling, Col(u"F")), "-2"},
      {"FLOOR(F)", Sql(fnFloor, Col(u"F")), "-3"},
      {"FRAC(F)", Sql(fnFrac, Col(u"F")), "-0.5"},
      {"INT(F)", Sql(fnInt, Col(u"F")), "-2"},
      {"EXP(0)", Sql(fnExp, Num(u"0")), "1"},
      {"LOG(1)", Sql(fnLog, Num(u"1")), "0"},
      {"LOG(0)", Sql(fnLog, Num(u"0")), "NULL"},
      {"SQRT(16)", Sql(fnSqrt, Num(u"16")), "4"},
      {"SQRT(-1)", Sql(fnSqrt, Num(u"-1")), "NULL"},
      {"ROUND(1.25, 1)", Sql(fnRound, Num(u"1.25"), Num(u"1")), "1.3"},
      {"ROUND(1234, -2)", Sql(fnRound, Num(u"1234"), Num(u"-2")), "1200"},
      {"REALVAL('3.25')", Sql(fnRealVal, Str(u"3.25")), "3.25"},
      {"REALVAL('abc')", Sql(fnRealVal, Str(u"abc")), "NULL"},
      {"CHAR_LENGTH(S)", Sql(fnCharLength, Col(u"S")), "7"},
      {"CHAR_LENGTH(W)", Sql(fnCharLength, Col(u"W")), "6"},
      {"CHAR_LENGTH(A)", Sql(fnCharLength, Col(u"A")), "1"},
      {"CHR(337)", Sql(fnChr, Num(u"337")), "\xC5\x91"},
      {"DIGITSTR(120)", Sql(fnDigitStr, Num(u"120")), "one*two*zero"},
      {"DIGITSTR(-5)", Sql(fnDigitStr, Num(u"-5")), "five"},
      {"EXCHANGE(S, 'a', 'o')", Sql(fnExchange, Col(u"S"), Str(u"a"), Str(u"o")), "Boloton"},
      {"EXCHANGE(S, NULL, 'o')", Sql(fnExchange, Col(u"S"), Null(), Str(u"o")), "Balaton"},
      {"EXCHANGE(NULL, 'a', 'o')", Sql(fnExchange, Col(u"M"), Str(u"a"), Str(u"o")), "NULL", 2},
      {"FILLSTR(S, '*', 10)", Sql(fnFillStr, Col(u"S"), Str(u"*"), Num(u"10")), "Balaton***"},
      {"FILLSTR('abc', 'x', 2)", Sql(fnFillStr, Str(u"abc"), Str(u"x"), Num(u"2")), "ab"},
      {"LOWER(S)", Sql(fnLower, Col(u"S")), "balaton"},
      // The built-in collation maps only the letters of its own table (not ő).
      {"UPPER(W)", Sql(fnUpper, Col(u"W")), "PET\xC5\x91" "FI"},
      {"LTRIM('  x ')", Sql(fnLTrim, Str(u"  x ")), "x "},
      {"LTRIM('xxab', 'x')", Sql(fnLTrim, Str(u"xxab"), Str(u"x")), "ab"},
      {"RTRIM('  x  ')", Sql(fnRTrim, Str(u"  x  ")), "  x"},
      {"NTIMES('ab', 3)", Sql(fnNTimes, Str(u"ab"), Num(u"3")), "ababab"},
      {"NTIMES('ab', 0)", Sql(fnNTimes, Str(u"ab"), Num(u"0")), ""},
      {"STR(F)", Sql(fnStr, Col(u"F")), "-2.5"},
      {"STR(3.14159, 8, 2)", Sql(fnStr, Num(u"3.14159"), Num(u"8"), Num(u"2")), "    3.14"},
      {"STR(1234567.5, 0, 1, ',', ' ')", Sql(fnStr, Num(u"1234567.5"), Num(u"0"), Num(u"1"), Str(u","), Str(u" ")),
       "1 234 567,5"},
      {"STR(42, 5, 0, '', '', '0')", Sql(fnStr, Num(u"42"), Num(u"5"), Num(u"0"), Str(u""), Str(u""), Str(u"0")), "00042"},
      {"SUBSTRING(S FROM 2 FOR 3)", Sql(fnSubstring, Col(u"S"), Num(u"2"), Num(u"3")), "ala"},
      {"SUBSTRING(S FROM 5)", Sql(fnSubstring, Col(u"S"), Num(u"5")), "ton"},
      {"SUBSTRING(S FROM 0)", Sql(fnSubstring, Col(u"S"), Num(u"0")), ""},
      {"SUBSTRING(S FROM 8)", Sql(fnSubstring, Col(u"S"), Num(u"8")), ""},
      {"TRIM('  x  ')", Trim(TSqlTrimMode::stmBoth, u" ", Str(u"  x  ")), "x"},
      {"TRIM(LEADING 'x' FROM 'xxaxx')", Trim(TSqlTrimMode::stmLeading, u"x", Str(u"xxaxx")), "axx"},
      {"TRIM(TRAILING 'xy' FROM 'xxaxx')", Trim(TSqlTrimMode::stmTrailing, u"xy", Str(u"xxaxx")), "xxa"},
      {"CAST(A AS VARCHAR(10))", Cast(Col(u"A"), TTdbSqlType::sqlVarChar, 10), "7"},
      {"CAST('12' AS INTEGER)", Cast(Str(u"12"), TTdbSqlType::sqlInteger), "12"},
      {"CAST(F AS INTEGER)", Cast(Col(u"F"), TTdbSqlType::sqlInteger), "-2"},
      {"CAST(NULL AS INTEGER)", Cast(Col(u"B"), TTdbSqlType::sqlInteger), "NULL"},
      {"EXTRACT(YEAR FROM D)", Extract(TSqlExtractField::sefYear, Col(u"D")), "2018"},
      {"EXTRACT(MONTH FROM D)", Extract(TSqlExtractField::sefMonth, Col(u"D")), "12"},
      {"EXTRACT(DAY FROM D)", Extract(TSqlExtractField::sefDay, Col(u"D")), "10"},
      {"EXTRACT(WEEKDAY FROM D)", Extract(TSqlExtractField::sefWeekDay, Col(u"D")), "1"},
      {"EXTRACT(WEEKDAYNAME FROM D)", Extract(TSqlExtractField::sefWeekDayName, Col(u"D")), "Monday"},
      {"EXTRACT(WEEK FROM D)", Extract(TSqlExtractField::sefWeek, Col(u"D")), "50"},
      {"EXTRACT(WEEK FROM 01.01.2021)", Extract(TSqlExtractField::sefWeek, Stamp(u"01.01.2021")), "53"},
      {"EXTRACT(HOUR FROM ts)", Extract(TSqlExtractField::sefHour, Stamp(u"2018.12.10_12:30:45.123")), "12"},
      {"EXTRACT(MINUTE FROM ts)", Extract(TSqlExtractField::sefMinute, Stamp(u"2018.12.10_12:30:45.123")), "30"},
      {"EXTRACT(SECOND FROM ts)", Extract(TSqlExtractField::sefSecond, Stamp(u"2018.12.10_12:30:45.123")), "45"},
      {"EXTRACT(MILLISECOND FROM ts)", Extract(TSqlExtractField::sefMillisecond, Stamp(u"2018.12.10_12:30:45.123")),
       "123"},
      {"EXTRACT(YEAR FROM NULL)", Extract(TSqlExtractField::sefYear, Col(u"D")), "NULL", 2},
  };
  // STR(3.14159, 8, 2) pads on the left to width 8 with two decimals, giving four spaces before
  // 3.14. The optional arguments after that set the decimal separator, the grouping separator and
  // the fill character.
  for (ValueCase& c : cases) {
    SCOPED_TRACE(c.text);
    // WEEKDAY counts Monday as 1. WEEK uses ISO numbering, which places 1 January 2021 in week 53
    // of the previous year.
    EXPECT_EQ(Value(*c.expression, c.recordNo), c.expected);
  }
}

// Pos and Scan return positions starting at 1, so Pos('lat', 'Balaton') is 3, and 0 means not
// found. RightStr with a count larger than the length returns the whole string.
TEST_F(FunctionEvaluationTest, DataFunctionsComputeWhatTheirNamesSay) {
  ValueCase cases[] = {
      {"Sin(0)", Data(u"Sin", Num(u"0")), "0"},
      {"Cos(0)", Data(u"cos", Num(u"0")), "1"},
      {"ArcTan(1) * 4", Product(Data(u"ArcTan", Num(u"1")), Rest(dboMultiply, Num(u"4"))), "3.141592653589793"},
      {"Ascii('A')", Data(u"Ascii", Str(u"A")), "65"},
      {"Pos('lat', S)", Data(u"Pos", Str(u"lat"), Col(u"S")), "3"},
      {"Pos('zz', S)", Data(u"Pos", Str(u"zz"), Col(u"S")), "0"},
      {"Scan(S, 'ton')", Data(u"Scan", Col(u"S"), Str(u"ton")), "5"},
      {"LeftStr(S, 3)", Data(u"LeftStr", Col(u"S"), Num(u"3")), "Bal"},
      {"RightStr(S, 3)", Data(u"RightStr", Col(u"S"), Num(u"3")), "ton"},
      {"RightStr(S, 30)", Data(u"RightStr", Col(u"S"), Num(u"30")), "Balaton"},
      {"FillStr('ab', 5)", Data(u"FillStr", Str(u"ab"), Num(u"5")), "ababa"},
      {"HexStr(255)", Data(u"HexStr", Num(u"255")), "FF"},
      {"HexStr(255, 4)", Data(u"HexStr", Num(u"255"), Num(u"4")), "00FF"},
      {"Year(D)", Data(u"Year", Col(u"D")), "2018"},
      {"Month(D)", Data(u"Month", Col(u"D")), "12"},
      {"Day(D)", Data(u"Day", Col(u"D")), "10"},
      {"Week(D)", Data(u"Week", Col(u"D")), "50"},
      {"WeekDayNo(D)", Data(u"WeekDayNo", Col(u"D")), "1"},
      {"DayOfWeek(D)", Data(u"DayOfWeek", Col(u"D")), "Monday"},
      {"Hour(ts)", Data(u"Hour", Stamp(u"10.12.2018 13:14:15.016")), "13"},
      {"Minute(ts)", Data(u"Minute", Stamp(u"10.12.2018 13:14:15.016")), "14"},
      {"Second(ts)", Data(u"Second", Stamp(u"10.12.2018 13:14:15.016")), "15"},
      {"Millisecond(ts)", Data(u"Millisecond", Stamp(u"10.12.2018 13:14:15.016")), "16"},
      {"MakeDate(2018, 12, 10)", Data(u"MakeDate", Num(u"2018"), Num(u"12"), Num(u"10")), "10.12.2018"},
      {"MakeTime(12, 30)", Data(u"MakeTime", Num(u"12"), Num(u"30")), "12:30:00"},
      {"MakeDateTime(2018, 12, 10, 12, 30, 15)",
       Data(u"MakeDateTime", Num(u"2018"), Num(u"12"), Num(u"10"), Num(u"12"), Num(u"30"), Num(u"15")),
       "10.12.2018 12:30:15"},
      {"CombineDateTime(D, TIME '12:30')", Data(u"CombineDateTime", Col(u"D"), Time(u"12:30")), "10.12.2018 12:30:00"},
      {"DateStr(D)", Data(u"DateStr", Col(u"D")), "10.12.2018"},
      {"TimeStr(TIME '12:30:15')", Data(u"TimeStr", Time(u"12:30:15")), "12:30:15"},
      {"TimeStr(TIME '12:30:15', FALSE)", Data(u"TimeStr", Time(u"12:30:15"), Bool(false)), "12:30"},
      {"DateTimeStr(ts)", Data(u"DateTimeStr", Stamp(u"10.12.2018 13:14:15")), "10.12.2018 13:14:15"},
      {"Year(NULL)", Data(u"Year", Col(u"B")), "NULL"},
  };
  for (ValueCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Value(*c.expression), c.expected);
  }
  // An impossible date such as 30 February makes MakeDate throw ESqlCommand instead of rolling
  // over into March.
  ExprPtr badDate = Data(u"MakeDate", Num(u"2018"), Num(u"2"), Num(u"30"));
  EXPECT_THROW(Value(*badDate), ESqlCommand);
  // Two separate NewGuid calls must differ. SqlText writes a call with no arguments without
  // parentheses, but lists the arguments when there are some.
  ExprPtr first = Data(u"NewGuid");
  ExprPtr second = Data(u"NewGuid");
  const std::string guid = Value(*first);
  EXPECT_NE(guid, "NULL");
  EXPECT_NE(guid, Value(*second));
  EXPECT_EQ(Utf16ToUtf8(first->SqlText()), "NewGuid");
  EXPECT_EQ(Utf16ToUtf8(Data(u"HexStr", Num(u"255"))->SqlText()), "HexStr(255)");
}

// The expected values come from localtime_r, so the engine's current date is checked against local
// time, not UTC.
TEST_F(FunctionEvaluationTest, CurrentDateAndTimeAreNow) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  ExprPtr today = Sql(fnCurrentDate);
  // tm_year counts from 1900 and tm_mon from 0, which is why 1900 and 1 are added before packing.
  EXPECT_EQ(Value(*today), Utf16ToUtf8(DateText(PackDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday))));
  ExprPtr stamp = Extract(TSqlExtractField::sefYear, Sql(fnCurrentTimestamp));
  EXPECT_EQ(Value(*stamp), std::to_string(local.tm_year + 1900));
  // The same prepared RANDOM(10) is drawn 50 times, and every draw must fall in 0 to 9, so 10
  // itself is excluded.
  ExprPtr random = Sql(fnRandom, Num(u"10"));
  random->Prepare(FTable.Context());
  for (int i = 0; i < 50; ++i) {
    random->Calculate();
    const int64_t drawn = random->DataType()->GetInteger(random->Value());
    EXPECT_TRUE(drawn >= 0 && drawn < 10) << drawn;
  }
}

// A: 7, NULL, 3, 5 on records 1 to 4; B is NULL everywhere.
TEST_F(FunctionEvaluationTest, AggregatesAccumulateTheGroup) {
  // COUNT(A) skips the NULL on record 2 and gives 3, while counting the constant 1 gives all 4
  // rows. Over the all-NULL B, COUNT, MAXN and MINN give 0, whereas SUM, AVG, MAX and FIRST give
  // NULL. SUM(F) is -2.5 + 1 + 0.5 + 2 = 1.
  ValueCase cases[] = {
      {"COUNT(A)", Sql(fnCount, Col(u"A")), "3"},
      {"COUNT(*)", Sql(fnCount, Num(u"1")), "4"},
      {"SUM(A)", Sql(fnSum, Col(u"A")), "15"},
      {"SUM(F)", Sql(fnSum, Col(u"F")), "1"},
      {"AVG(A)", Sql(fnAvg, Col(u"A")), "5"},
      {"MAX(A)", Sql(fnMax, Col(u"A")), "7"},
      {"MIN(A)", Sql(fnMin, Col(u"A")), "3"},
      {"MAX(S)", Sql(fnMax, Col(u"S")), "Tihany"},
      {"MAXN(A)", Sql(fnMaxN, Col(u"A")), "7"},
      {"MINN(A)", Sql(fnMinN, Col(u"A")), "3"},
      {"FIRST(A)", Sql(fnFirst, Col(u"A")), "7"},
      {"LAST(A)", Sql(fnLast, Col(u"A")), "5"},
      {"LAST(S)", Sql(fnLast, Col(u"S")), "Keszthely"},
      {"COUNT(B)", Sql(fnCount, Col(u"B")), "0"},
      {"SUM(B)", Sql(fnSum, Col(u"B")), "NULL"},
      {"AVG(B)", Sql(fnAvg, Col(u"B")), "NULL"},
      {"MAX(B)", Sql(fnMax, Col(u"B")), "NULL"},
      {"MAXN(B)", Sql(fnMaxN, Col(u"B")), "0"},
      {"MINN(B)", Sql(fnMinN, Col(u"B")), "0"},
      {"FIRST(B)", Sql(fnFirst, Col(u"B")), "NULL"},
      {"SUM(A) + 1", Sum(Sql(fnSum, Col(u"A")), Rest(dboPlus, Num(u"1"))), "16"},
      {"ABS(SUM(F))", Sql(fnAbs, Sql(fnSum, Col(u"F"))), "1"},
  };
  for (ValueCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Aggregate(*c.expression), c.expected);
  }
  // PICK takes the first row meeting its condition.
  auto pick = std::make_unique<TSqlPickFunction>(Cond(Cmp(Col(u"A"), tcoLess, Num(u"6"))));
  pick->AddArgument(Col(u"S"));
  ExprPtr picked = Fn(std::move(pick));
  // A < 6 is false on record 1 (7) and unknown on record 2 (NULL), so the first row that qualifies
  // is record 3, and its S is returned. Over records 1 and 2 alone, no row qualifies and the
  // result is NULL.
  EXPECT_EQ(Aggregate(*picked), "Si\xC3\xB3" "fok");
  EXPECT_EQ(Aggregate(*picked, {1, 2}), "NULL");
  // A new group starts from nothing.
  ExprPtr sum = Sql(fnSum, Col(u"A"));
  // Records 1 and 3 sum to 7 + 3 = 10; the next call sees only record 4's 5, which shows the reset
  // between groups.
  EXPECT_EQ(Aggregate(*sum, {1, 3}), "10");
  EXPECT_EQ(Aggregate(*sum, {4}), "5");
  // IsAggregated is true for an aggregate and false for a scalar function applied to a column.
  EXPECT_TRUE(sum->IsAggregated());
  EXPECT_FALSE(Sql(fnAbs, Col(u"A"))->IsAggregated());
}

TEST_F(FunctionEvaluationTest, CaseGivesTheFirstTrueBranchElseNull) {
  auto seven = std::make_unique<TTdbSqlCaseOperation>();
  seven->AddWhen(Cond(Cmp(Col(u"A"), tcoEqual, Num(u"7"))), Str(u"seven"));
  ExprPtr noElse = std::make_unique<TTdbExpression>(std::move(seven));
  noElse->Prepare(FTable.Context());
  const char* expected[] = {"seven", "NULL", "NULL", "NULL"};
  for (int32_t recordNo = 1; recordNo <= 4; ++recordNo) {
    // In order: record 2 follows the match of record 1 and must not show its value.
    EXPECT_EQ(Value(*noElse, recordNo), expected[recordNo - 1]) << "record " << recordNo;
  }

  auto graded = std::make_unique<TTdbSqlCaseOperation>();
  graded->AddWhen(Cond(Cmp(Col(u"A"), tcoEqual, Num(u"3"))), Num(u"1"));
  // Branches are tried in order. On record 3, A = 3 matches first and gives 1, even though A > 0
  // also holds. Record 2's NULL A fails both branches and falls to the ELSE value 0.
  graded->AddWhen(Cond(Cmp(Col(u"A"), tcoGreater, Num(u"0"))), Num(u"2.5"));
  graded->SetElse(Num(u"0"));
  ExprPtr withElse = std::make_unique<TTdbExpression>(std::move(graded));
  const char* grades[] = {"2.5", "0", "1", "2.5"};
  for (int32_t recordNo = 1; recordNo <= 4; ++recordNo) {
    EXPECT_EQ(Value(*withElse, recordNo), grades[recordNo - 1]) << "record " << recordNo;
  }
  // Mixing the integer 1 with 2.5 and 0 gives the whole CASE the Float column type.
  EXPECT_EQ(withElse->DataType()->ColumnType(), TdbColumnTypes::Float);

  auto mixed = std::make_unique<TTdbSqlCaseOperation>();
  mixed->AddWhen(Cond(Cmp(Col(u"A"), tcoEqual, Num(u"3"))), Num(u"1"));
  mixed->SetElse(Col(u"D"));
  ExprPtr mismatch = std::make_unique<TTdbExpression>(std::move(mixed));
  // Branch types are unified during Prepare, so the clash between a number and a date shows up
  // there as ESqlCommand with kTdbErrorTypeMismatch.
  try {
    mismatch->Prepare(FTable.Context());
    ADD_FAILURE() << "a number and a date have no common type";
  } catch (const ESqlCommand& error) {
    EXPECT_EQ(error.Code(), kTdbErrorTypeMismatch);
  }
}

// CURRENTRECORDID returns the number of the record the table is positioned on. A relation name
// that the context does not know fails as early as Prepare.
TEST_F(FunctionEvaluationTest, CurrentRecordIdIsTheIdOfTheCurrentRow) {
  ExprPtr current = Fn(std::make_unique<TSqlCurrentRecordIdFunction>(u"t"));
  EXPECT_EQ(Utf16ToUtf8(current->SqlText()), "CURRENTRECORDID(t)");
  for (int32_t recordNo = 1; recordNo <= 4; ++recordNo) {
    EXPECT_EQ(Value(*current, recordNo), std::to_string(recordNo));
  }
  TTdbRltnIdxSet rltnIdxs;
  // This overload of Calculate fills the relation set, and the value depends on relation 1.
  current->Calculate(rltnIdxs);
  EXPECT_TRUE(rltnIdxs.test(1));
  ExprPtr elsewhere = Fn(std::make_unique<TSqlCurrentRecordIdFunction>(u"NOPE"));
  EXPECT_THROW(elsewhere->Prepare(FTable.Context()), ESqlCommand);
}

// Every function of the table computes or is refused: none is a silent no-op.
TEST_F(FunctionEvaluationTest, EveryFunctionOfTheTableAnswers) {
  // Only functions called with an argument list are tried. Each gets its minimum number of
  // arguments: the text '12' where the parameter type is a wide string, and the number 3
  // otherwise.
  for (const TSqlFunctionInfo& info : SqlFunctionTable()) {
    if (info.Syntax != TSqlFunctionSyntax::sfxArguments) continue;
    SCOPED_TRACE(Utf16ToUtf8(info.Name));
    auto function = std::make_unique<TSqlStdFunction>(info.Id);
    for (int i = 0; i < info.MinArguments; ++i) {
      const int type = function->GetParameterColumnType(static_cast<size_t>(i));
      function->AddArgument(type == TdbColumnTypes::WideString ? Str(u"12") : Num(u"3"));
    }
    ExprPtr call = Fn(std::move(function));
    // fnFullTextRank is the one function here that must refuse with ESqlCommand instead of
    // returning a value.
    if (info.Id == fnFullTextRank) {
      EXPECT_THROW(Value(*call), ESqlCommand);
      continue;
    }
    // Aggregations must go through Aggregate, because Value never feeds any rows to their
    // accumulators.
    const std::string value = info.IsAggregation ? Aggregate(*call) : Value(*call);
    EXPECT_NE(value, "NULL");
  }
}

}  // namespace
}  // namespace lyravox
