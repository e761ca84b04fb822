/*
 * Checks TTdbRowList: rows of fixed width holding one record number per relation, with -1 allowed,
 * a stable sort and erase by row position, and the errors thrown for bad width, row position or
 * reset.
 */
#include "sql/results/row_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace lyravox {
namespace {

// All rows flattened into one vector, row after row.
std::vector<int32_t> Rows(const TTdbRowList& list) {
  std::vector<int32_t> out;
  for (int32_t p = 0; p < list.Count(); ++p) {
    for (const int32_t recordNo : list.Row(p)) out.push_back(recordNo);
  }
  return out;
}

TEST(RowListTest, RowsOfTwoRelationsAreErasedAndSortedWhole) {
  TTdbRowList list(2);
  for (const std::vector<int32_t>& row : {std::vector{3, 30}, {1, 10}, {2, -1}, {1, 11}}) list.Append(row);
  ASSERT_EQ(list.Count(), 4);
  // Positions are 0-based: row 2, relation 1 is the -1 of {2, -1}.
  EXPECT_EQ(list.RecordNo(2, 1), -1);

  // By the first record number only: the two rows of record 1 keep their order.
  list.Sort([](std::span<const int32_t> x, std::span<const int32_t> y) { return x[0] < y[0]; });
  EXPECT_EQ(Rows(list), (std::vector<int32_t>{1, 10, 1, 11, 2, -1, 3, 30}));

  list.Erase(1);
  EXPECT_EQ(Rows(list), (std::vector<int32_t>{1, 10, 2, -1, 3, 30}));
  // Only 3 rows remain, so position 3 is out of range; a width-1 row does not fit a width-2 list.
  EXPECT_THROW(list.Erase(3), std::out_of_range);
  EXPECT_THROW(list.Append(std::vector<int32_t>{1}), std::invalid_argument);

  // Reset with width 1 empties the list; a width of 0 is refused.
  list.Reset(1);
  EXPECT_TRUE(list.Empty());
  EXPECT_THROW(list.Reset(0), std::invalid_argument);
}

}  // namespace
}  // namespace lyravox
