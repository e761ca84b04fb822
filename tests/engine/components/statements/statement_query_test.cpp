// Queries run end to end: TABLE queries as live views or key-set results, SELECT blocks
// as result sets, their columns and their order, read through a cursor.

#include <gtest/gtest.h>

#include "query_fixture.h"
#include "sql/results/result_set.h"

namespace lyravox::test {
namespace {

using StatementQuery = QueryTest;

TEST_F(StatementQuery, ASelectWithWhereReturnsTheMatchingRows) {
  TTdbStatement& statement = Run(u"SELECT NEV, SZUL_HELY FROM T_Szerzo WHERE NEV LIKE '%-0000_' AND NEV <> 'x'");
  const std::vector<std::string> names = Column(statement, 1);
  ASSERT_EQ(names.size(), 9u);
  EXPECT_EQ(names.front(), RowName(0, 1));
  EXPECT_EQ(names.back(), RowName(0, 9));
}

TEST_F(StatementQuery, ATableQueryIsALiveViewInTheOrderOfAnIndex) {
  TTdbStatement& statement = Run(u"SELECT * FROM T_Szerzo ORDER BY NEV DESC");
  EXPECT_LT(statement.GetResultIndexNo(), 128);
  const std::vector<std::string> names = Column(statement, 1);
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(names.front(), RowName(0, 10));
  EXPECT_EQ(names.back(), RowName(0, 1));
}

}  // namespace
}  // namespace lyravox::test
