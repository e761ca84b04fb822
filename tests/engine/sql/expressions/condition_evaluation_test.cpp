/*
 * Tests how prepared search conditions evaluate to true, false or unknown against a small
 * in-memory table. The fixture fills a TestSqlTable with three records. Each check builds a
 * condition tree with the test_nodes helpers, prepares it against the table's context, moves to a
 * record and only then evaluates it. The cases cover the AND, OR and NOT truth tables, comparisons
 * involving NULL, BETWEEN, IN, LIKE and HAS. They also check the set of relation indexes that a
 * result reports it depended on.
 */
#include <gtest/gtest.h>

#include <span>

#include "sql/expressions/search_condition.h"
#include "test_nodes.h"
#include "test_sql_context.h"

namespace lyravox {
namespace {

using namespace test;
using enum TTdbComparisonOperator;
using enum TTdbTruthValue;

// Turns a truth value into a word so that a failing EXPECT_EQ prints readable text; any value
// other than true or false prints as unknown.
std::string Name(TTdbTruthValue value) {
  return value == tvTrue ? "true" : value == tvFalse ? "false" : "unknown";
}

class ConditionEvaluationTest : public testing::Test {
protected:
  // A cell given as {} is NULL, while u"" is an empty string that is not NULL; this difference
  // matters in the LIKE cases on record 3.
  ConditionEvaluationTest() {
    // 1: every column set; 2: B, S, W and M NULL; 3: A NULL too, S empty.
    FTable.Add({u"1", u"1", u"1", u"Balaton", u"Pet\u0151fi", u"1.5", u"10.12.2018", u"a long memo"});
    FTable.Add({u"2", u"2", {}, {}, {}, u"2.5", u"11.12.2018", {}});
    FTable.Add({u"3", {}, {}, u"", {}, {}, {}, {}});
  }

  // The condition prepared against T and evaluated on record `recordNo`.
  TTdbTruthValue Truth(TTdbSearchCondition& condition, int32_t recordNo = 1) {
    // Every check prepares first, then positions the table, then evaluates. The relation set is
    // scratch output that this helper throws away.
    condition.Prepare(FTable.Context());
    FTable.Goto(recordNo);
    // Receives the relations that the result depended on; only
    // RelationSetsFollowTheDecidingOperands reads this set.
    TTdbRltnIdxSet rltnIdxs;
    return condition.EvaluateTruth(rltnIdxs);
  }
  TTdbTruthValue Truth(FactorPtr factor, int32_t recordNo = 1) {
    // Wraps a single factor in a full condition, so a lone predicate goes through the same Prepare
    // and evaluation path as AND and OR trees.
    CondPtr condition = Cond(std::move(factor));
    return Truth(*condition, recordNo);
  }

  // A factor of the given truth on record 2: 1 = 1, 1 = 0, B = 1 (B is NULL there).
  static FactorPtr Of(TTdbTruthValue value) {
    // tvUnknown leaves the switch and gets B = 1. B is NULL only on record 2, so these factors
    // have their stated truth only when evaluated there, as every caller does.
    switch (value) {
      case tvTrue: return Cmp(Num(u"1"), tcoEqual, Num(u"1"));
      case tvFalse: return Cmp(Num(u"1"), tcoEqual, Num(u"0"));
      case tvUnknown: break;
    }
    return Cmp(Col(u"B"), tcoEqual, Num(u"1"));
  }

  // A predicate, the record it is evaluated on and its expected truth.
  struct TruthCase {
    const char* text;
    FactorPtr factor;
    int32_t recordNo;
    TTdbTruthValue expected;
  };
  // The span is not const because each factor is moved out of its entry, so a case array can be
  // checked only once.
  void Check(std::span<TruthCase> cases) {
    for (TruthCase& c : cases) {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Name(Truth(std::move(c.factor), c.recordNo)), Name(c.expected));
    }
  }

  TestSqlTable FTable;
};

// The nine pairs cover every combination. For example, false AND unknown is false because one
// false decides a conjunction, and true AND unknown stays unknown. Likewise, true OR unknown is
// true, and false OR unknown is unknown.
TEST_F(ConditionEvaluationTest, AndOrNotFollowThreeValuedLogic) {
  struct Case {
    TTdbTruthValue x, y, conjunction, disjunction;
  } cases[] = {
      {tvTrue, tvTrue, tvTrue, tvTrue},          {tvTrue, tvFalse, tvFalse, tvTrue},
      {tvTrue, tvUnknown, tvUnknown, tvTrue},    {tvFalse, tvTrue, tvFalse, tvTrue},
      {tvFalse, tvFalse, tvFalse, tvFalse},      {tvFalse, tvUnknown, tvFalse, tvUnknown},
      {tvUnknown, tvTrue, tvUnknown, tvTrue},    {tvUnknown, tvFalse, tvFalse, tvUnknown},
      {tvUnknown, tvUnknown, tvUnknown, tvUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.x) + " with " + Name(c.y));
    CondPtr conjunction = And(Factors(Of(c.x), Of(c.y)));
    EXPECT_EQ(Name(Truth(*conjunction, 2)), Name(c.conjunction));
    CondPtr disjunction = Or(Factors(Of(c.x), Of(c.y)));
    EXPECT_EQ(Name(Truth(*disjunction, 2)), Name(c.disjunction));
  }
  // NOT keeps unknown as unknown, so negating a comparison with NULL can never make a row qualify.
  EXPECT_EQ(Truth(Not(Of(tvTrue)), 2), tvFalse);
  EXPECT_EQ(Truth(Not(Of(tvFalse)), 2), tvTrue);
  EXPECT_EQ(Truth(Not(Of(tvUnknown)), 2), tvUnknown);
  // Only true selects a row.
  CondPtr unknown = Cond(Of(tvUnknown));
  // Evaluate gives a plain bool instead of a truth value; here it must report false for an unknown
  // condition.
  unknown->Prepare(FTable.Context());
  FTable.Goto(2);
  EXPECT_FALSE(unknown->Evaluate());
}

// Ordinary comparison operators give unknown whenever either side is NULL, even NULL = NULL. IS
// NULL, IS NOT NULL and tcoEqualNull always give a definite answer, and tcoEqualNull treats two
// NULLs as equal.
TEST_F(ConditionEvaluationTest, ComparisonsWithNullAreUnknown) {
  // String comparison ignores case here, and the date column accepts literals written either day
  // first with dots or year first with dashes.
  TruthCase cases[] = {
      {"A = 1", Cmp(Col(u"A"), tcoEqual, Num(u"1")), 1, tvTrue},
      {"A = 1 (A NULL)", Cmp(Col(u"A"), tcoEqual, Num(u"1")), 3, tvUnknown},
      {"A != 1 (A NULL)", Cmp(Col(u"A"), tcoUnequal, Num(u"1")), 3, tvUnknown},
      {"A < 1 (A NULL)", Cmp(Col(u"A"), tcoLess, Num(u"1")), 3, tvUnknown},
      {"A >= 1 (A NULL)", Cmp(Col(u"A"), tcoGreaterOrEqual, Num(u"1")), 3, tvUnknown},
      {"NOT A = 1 (A NULL)", Not(Cmp(Col(u"A"), tcoEqual, Num(u"1"))), 3, tvUnknown},
      {"A = NULL", Cmp(Col(u"A"), tcoEqual, Null()), 1, tvUnknown},
      {"NULL = NULL", Cmp(Null(), tcoEqual, Null()), 1, tvUnknown},
      {"A = B, both NULL", Cmp(Col(u"A"), tcoEqual, Col(u"B")), 3, tvUnknown},
      {"A != 2", Cmp(Col(u"A"), tcoUnequal, Num(u"2")), 1, tvTrue},
      {"A < 2", Cmp(Col(u"A"), tcoLess, Num(u"2")), 1, tvTrue},
      {"A <= 1", Cmp(Col(u"A"), tcoLessOrEqual, Num(u"1")), 1, tvTrue},
      {"A > 1", Cmp(Col(u"A"), tcoGreater, Num(u"1")), 1, tvFalse},
      {"A >= 2", Cmp(Col(u"A"), tcoGreaterOrEqual, Num(u"2")), 1, tvFalse},
      {"F > 1.25", Cmp(Col(u"F"), tcoGreater, Num(u"1.25")), 1, tvTrue},
      {"S = 'BALATON' (no case)", Cmp(Col(u"S"), tcoEqual, Str(u"BALATON")), 1, tvTrue},
      {"D = '10.12.2018'", Cmp(Col(u"D"), tcoEqual, Str(u"10.12.2018")), 1, tvTrue},
      {"D < '2018-12-11'", Cmp(Col(u"D"), tcoLess, Str(u"2018-12-11")), 1, tvTrue},
      {"IS NULL", Cmp(Col(u"A"), tcoIsNull), 3, tvTrue},
      {"IS NULL of a value", Cmp(Col(u"A"), tcoIsNull), 1, tvFalse},
      {"IS NOT NULL", Cmp(Col(u"A"), tcoIsNotNull), 3, tvFalse},
      {"NOT IS NULL", Not(Cmp(Col(u"A"), tcoIsNull)), 3, tvFalse},
      {"null-equal, both NULL", Cmp(Col(u"A"), tcoEqualNull, Col(u"B")), 3, tvTrue},
      {"null-equal, one NULL", Cmp(Col(u"A"), tcoEqualNull, Col(u"B")), 2, tvFalse},
      {"null-equal, equal", Cmp(Col(u"A"), tcoEqualNull, Col(u"B")), 1, tvTrue},
  };
  Check(cases);
}

// BETWEEN includes both bounds and does not swap reversed bounds, so 5 BETWEEN 6 AND 1 is false. A
// NULL bound makes the result unknown only when the other bound does not already rule the value
// out. For example, 9 is above the upper bound 5, so the result is false despite the NULL lower
// bound.
TEST_F(ConditionEvaluationTest, BetweenIncludesBothBoundsAndKeepsUnknown) {
  TruthCase cases[] = {
      {"5 BETWEEN 1 AND 5", Between(Num(u"5"), Num(u"1"), Num(u"5")), 2, tvTrue},
      {"1 BETWEEN 1 AND 5", Between(Num(u"1"), Num(u"1"), Num(u"5")), 2, tvTrue},
      {"5 BETWEEN 6 AND 1", Between(Num(u"5"), Num(u"6"), Num(u"1")), 2, tvFalse},
      {"0 BETWEEN 1 AND 5", Between(Num(u"0"), Num(u"1"), Num(u"5")), 2, tvFalse},
      {"NULL BETWEEN 1 AND 5", Between(Col(u"B"), Num(u"1"), Num(u"5")), 2, tvUnknown},
      {"2 BETWEEN NULL AND 5", Between(Num(u"2"), Col(u"B"), Num(u"5")), 2, tvUnknown},
      {"9 BETWEEN NULL AND 5", Between(Num(u"9"), Col(u"B"), Num(u"5")), 2, tvFalse},
      {"NOT 2 BETWEEN 1 AND 5", Not(Between(Num(u"2"), Num(u"1"), Num(u"5"))), 2, tvFalse},
      {"A BETWEEN ID AND 3", Between(Col(u"A"), Col(u"ID"), Num(u"3")), 2, tvTrue},
  };
  Check(cases);
}

// An element that equals makes IN true wherever it stands; otherwise a NULL makes it
// unknown, wherever it stands.
TEST_F(ConditionEvaluationTest, InListIsTrueForAnEqualElementElseUnknownForANull) {
  // Each pair of cases puts the NULL first and then last, as a literal and as a NULL column. An
  // evaluation that stopped at the first NULL, or forgot a NULL it had already passed, would fail
  // one of each pair. The last case shows that list elements may be columns.
  TruthCase cases[] = {
      {"2 IN (3, NULL)", In(Num(u"2"), List(Num(u"3"), Null())), 2, tvUnknown},
      {"2 IN (NULL, 3)", In(Num(u"2"), List(Null(), Num(u"3"))), 2, tvUnknown},
      {"2 IN (NULL, 2)", In(Num(u"2"), List(Null(), Num(u"2"))), 2, tvTrue},
      {"2 IN (2, NULL)", In(Num(u"2"), List(Num(u"2"), Null())), 2, tvTrue},
      {"2 IN (3, B)", In(Num(u"2"), List(Num(u"3"), Col(u"B"))), 2, tvUnknown},
      {"2 IN (B, 3)", In(Num(u"2"), List(Col(u"B"), Num(u"3"))), 2, tvUnknown},
      {"2 IN (3, 4)", In(Num(u"2"), List(Num(u"3"), Num(u"4"))), 2, tvFalse},
      {"B IN (1, 2)", In(Col(u"B"), List(Num(u"1"), Num(u"2"))), 2, tvUnknown},
      {"NOT 2 IN (NULL, 3)", Not(In(Num(u"2"), List(Null(), Num(u"3")))), 2, tvUnknown},
      {"NOT 2 IN (3, 4)", Not(In(Num(u"2"), List(Num(u"3"), Num(u"4")))), 2, tvTrue},
      {"A IN (ID, 7)", In(Col(u"A"), List(Col(u"ID"), Num(u"7"))), 2, tvTrue},
  };
  Check(cases);
}

// In LIKE, % matches any run of characters and _ matches exactly one. The pattern must match the
// whole value, and case is ignored under the column's collation, so 'bal' fails but '%BAL_TON%'
// matches. A NULL operand gives false rather than unknown, so NOT turns it into true. HAS, by
// contrast, is a case-sensitive substring test.
TEST_F(ConditionEvaluationTest, LikeMatchesUnderTheColumnCollationAndIsNeverUnknown) {
  TruthCase cases[] = {
      {"'Balaton' LIKE '%lat%'", Like(Col(u"S"), Str(u"%lat%")), 1, tvTrue},
      {"'Balaton' LIKE '%BAL_TON%'", Like(Col(u"S"), Str(u"%BAL_TON%")), 1, tvTrue},
      {"'Balaton' LIKE 'bal'", Like(Col(u"S"), Str(u"bal")), 1, tvFalse},
      {"'Balaton' LIKE '%b'", Like(Col(u"S"), Str(u"%b")), 1, tvFalse},
      {"'abc' LIKE 'abc%%'", Like(Str(u"abc"), Str(u"abc%%")), 1, tvTrue},
      {"'abc' LIKE '%b'", Like(Str(u"abc"), Str(u"%b")), 1, tvFalse},
      {"'' LIKE '%'", Like(Col(u"S"), Str(u"%")), 3, tvTrue},
      {"'' LIKE '%%'", Like(Str(u""), Str(u"%%")), 3, tvTrue},
      {"'a%b' LIKE 'a!%b' ESCAPE '!'", Like(Str(u"a%b"), Str(u"a!%b"), u'!'), 1, tvTrue},
      {"'axb' LIKE 'a!%b' ESCAPE '!'", Like(Str(u"axb"), Str(u"a!%b"), u'!'), 1, tvFalse},
      {"NULL LIKE '%'", Like(Col(u"S"), Str(u"%")), 2, tvFalse},
      {"NOT NULL LIKE '%'", Not(Like(Col(u"S"), Str(u"%"))), 2, tvTrue},
      {"'Balaton' LIKE NULL", Like(Col(u"S"), Null()), 1, tvFalse},
      {"memo LIKE '%LONG%'", Like(Col(u"M"), Str(u"%LONG%")), 1, tvTrue},
      {"NULL memo LIKE '%'", Like(Col(u"M"), Str(u"%")), 2, tvFalse},
      {"wide LIKE '%őF%'", Like(Col(u"W"), Str(u"%\u0151F%")), 1, tvTrue},
      {"HAS", Cmp(Col(u"S"), tcoHas, Str(u"lat")), 1, tvTrue},
      {"HAS is exact", Cmp(Col(u"S"), tcoHas, Str(u"LAT")), 1, tvFalse},
      {"HAS of NULL", Cmp(Col(u"S"), tcoHas, Str(u"")), 2, tvFalse},
  };
  Check(cases);
}

// The relations a result depends on: a false AND keeps only the deciding factor's set;
// a true OR only the deciding term's.
TEST_F(ConditionEvaluationTest, RelationSetsFollowTheDecidingOperands) {
  // The second table gets relation index 2 and is registered as U in the fixture's context, so T.A
  // and U.A resolve to different relations. The fixture's own table counts as relation 1 in the
  // expected sets.
  TestSqlTable other;  // a second relation, index 2, of its own
  other.Add({u"7", u"7", {}, {}, {}, {}, {}, {}});
  other.Table().SetRltnIdx(2);
  FTable.AddToContext(u"U", other.Accessor());
  // U stays on its only record while each case moves T to record 1.
  other.Goto(1);
  struct Case {
    const char* text;
    CondPtr condition;
    TTdbTruthValue expected;
    std::vector<size_t> relations;
  };
  // When the first AND factor is false, evaluation stops and reports only relation 1. When both
  // factors are evaluated and the result is true, both relations are reported. A condition made
  // only of constants depends on no relation and leaves the set empty.
  Case cases[] = {
      {"T.A = 1 AND U.A = 7", And(Factors(Cmp(Col(u"T.A"), tcoEqual, Num(u"1")), Cmp(Col(u"U.A"), tcoEqual, Num(u"7")))),
       tvTrue, {1, 2}},
      {"T.A = 1 AND U.A = 8", And(Factors(Cmp(Col(u"T.A"), tcoEqual, Num(u"1")), Cmp(Col(u"U.A"), tcoEqual, Num(u"8")))),
       tvFalse, {2}},
      {"T.A = 2 AND U.A = 7 (short circuit)",
       And(Factors(Cmp(Col(u"T.A"), tcoEqual, Num(u"2")), Cmp(Col(u"U.A"), tcoEqual, Num(u"7")))), tvFalse, {1}},
      {"T.A = 1 OR U.A = 7 (short circuit)",
       Or(Factors(Cmp(Col(u"T.A"), tcoEqual, Num(u"1")), Cmp(Col(u"U.A"), tcoEqual, Num(u"7")))), tvTrue, {1}},
      {"T.A = 2 OR U.A = 7", Or(Factors(Cmp(Col(u"T.A"), tcoEqual, Num(u"2")), Cmp(Col(u"U.A"), tcoEqual, Num(u"7")))),
       tvTrue, {2}},
      {"T.A = 2 OR U.A = 8", Or(Factors(Cmp(Col(u"T.A"), tcoEqual, Num(u"2")), Cmp(Col(u"U.A"), tcoEqual, Num(u"8")))),
       tvFalse, {1, 2}},
      {"1 = 1", Cond(Cmp(Num(u"1"), tcoEqual, Num(u"1"))), tvTrue, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.text);
    c.condition->Prepare(FTable.Context());
    FTable.Goto(1);
    TTdbRltnIdxSet rltnIdxs;
    rltnIdxs.set(9);  // whatever the caller held before is replaced
    EXPECT_EQ(Name(c.condition->EvaluateTruth(rltnIdxs)), Name(c.expected));
    TTdbRltnIdxSet expected;
    for (const size_t relation : c.relations) expected.set(relation);
    EXPECT_EQ(rltnIdxs, expected);
  }
}

}  // namespace
}  // namespace lyravox
