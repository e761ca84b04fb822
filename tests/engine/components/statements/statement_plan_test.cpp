// Plans of SELECT blocks narrowed by index ranges: whatever range the conditions give
// an index, the rows are exactly those the whole condition accepts, at either bound,
// in joins and in outer joins.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text/ansi_code_page.h"
#include "query_fixture.h"

namespace lyravox::test {
namespace {

class StatementPlan : public QueryTest {
protected:
  // The rows (numbers from the authors' names) the statement finds, sorted.
  std::vector<int> Found(std::u16string_view text) {
    TTdbStatement& statement = Run(text);
    std::vector<int> rows;
    for (const std::string& name : Column(statement, 1)) rows.push_back(std::stoi(name.substr(name.rfind('-') + 1)));
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  static std::u16string Name(int row) { return u"'" + AnsiToUtf16(RowName(0, row)) + u"'"; }
};

TEST_F(StatementPlan, IndexRangesKeepEveryRowTheConditionAccepts) {
  struct Case {
    std::u16string where;
    std::vector<int> rows;
  };
  const std::vector<Case> cases = {
      {u"NEV = " + Name(3), {3}},
      {u"NEV > " + Name(3), {4, 5, 6, 7, 8, 9, 10}},
      {u"NEV >= " + Name(3), {3, 4, 5, 6, 7, 8, 9, 10}},
      {u"NEV < " + Name(3), {1, 2}},
      {u"NEV <= " + Name(3), {1, 2, 3}},
      {Name(8) + u" < NEV", {9, 10}},
      {u"NEV BETWEEN " + Name(3) + u" AND " + Name(5), {3, 4, 5}},
      {u"NEV > " + Name(3) + u" AND NEV < " + Name(6), {4, 5}},
      {u"(NEV >= " + Name(9) + u" AND SZUL_HELY = 'Budapest')", {9, 10}},
      {u"NEV = " + Name(3) + u" OR NEV = " + Name(7), {3, 7}},
      {u"NEV >= " + Name(3) + u" AND SZUL_HELY = 'Pest'", {}},
      {u"NEV = 'nobody'", {}},
      {u"NEV <> " + Name(3) + u" AND NEV < " + Name(4), {1, 2}},
  };
  for (const bool indexed : {false, true}) {
    // The live browse makes the index on NEV the later statements find.
    if (indexed) Run(u"SELECT * FROM T_Szerzo ORDER BY NEV");
    for (const Case& c : cases) {
      EXPECT_EQ(Found(u"SELECT NEV FROM T_Szerzo WHERE " + c.where), c.rows) << Utf16ToUtf8(c.where) << indexed;
    }
  }
}

TEST_F(StatementPlan, JoinsNarrowedByTheOtherSideKeepTheirRows) {
  Run(u"SELECT * FROM T_Szerzo ORDER BY NEV");
  Run(u"INSERT INTO T_Mu VALUES (" + Name(2) + u", 'Versek')");
  Run(u"INSERT INTO T_Mu VALUES (" + Name(2) + u", 'Levelek')");
  Run(u"INSERT INTO T_Mu VALUES (" + Name(5) + u", 'Napl\u00f3')");
  struct Case {
    std::u16string text;
    std::vector<int> rows;
  };
  const std::vector<Case> cases = {
      {u"SELECT T.NEV FROM T_Szerzo T, T_Szerzo U WHERE T.NEV = U.NEV AND U.NEV <= " + Name(2), {1, 2}},
      {u"SELECT T.NEV FROM T_Mu M, T_Szerzo T WHERE T.NEV = M.SZERZO", {2, 2, 5}},
      {u"SELECT T.NEV FROM T_Szerzo T INNER JOIN T_Mu M ON M.SZERZO = T.NEV", {2, 2, 5}},
      {u"SELECT T.NEV FROM T_Szerzo T LEFT OUTER JOIN T_Mu M ON M.SZERZO = T.NEV", {1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {u"SELECT T.NEV FROM T_Mu M RIGHT OUTER JOIN T_Szerzo T ON M.SZERZO = T.NEV", {1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {u"SELECT T.NEV FROM T_Szerzo T LEFT OUTER JOIN T_Mu M ON M.SZERZO = T.NEV WHERE T.NEV >= " + Name(5),
       {5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(c.text), c.rows) << Utf16ToUtf8(c.text);
}

}  // namespace
}  // namespace lyravox::test
