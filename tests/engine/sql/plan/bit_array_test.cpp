/*
 * Checks that TTdbBitArray starts with no capacity, grows on Set to cover the highest row set,
 * answers false for unset, negative or out-of-capacity rows, and that Clear drops every bit while
 * keeping the grown capacity for the next walk.
 */
#include <gtest/gtest.h>

#include "sql/plan/bit_array.h"

namespace lyravox {
namespace {

TEST(BitArrayTest, GrowsToHoldAnyRowAndClearsForTheNextWalk) {
  TTdbBitArray bits;
  EXPECT_EQ(bits.Capacity(), 0);
  EXPECT_FALSE(bits.Test(5));
  const int32_t rows[] = {0, 63, 64, 1'000'000, 2'999'999};
  for (int32_t row : rows) bits.Set(row);
  EXPECT_GT(bits.Capacity(), 2'999'999);
  for (int32_t row : rows) EXPECT_TRUE(bits.Test(row)) << row;
  for (int32_t row : {1, 62, 65, 999'999, 1'000'001, 2'999'998, 3'000'000, 2'147'483'647}) EXPECT_FALSE(bits.Test(row)) << row;
  bits.Set(-1);
  EXPECT_FALSE(bits.Test(-1));
  const int64_t capacity = bits.Capacity();
  bits.Clear();
  EXPECT_EQ(bits.Capacity(), capacity);
  for (int32_t row : rows) EXPECT_FALSE(bits.Test(row)) << row;
}

}  // namespace
}  // namespace lyravox
