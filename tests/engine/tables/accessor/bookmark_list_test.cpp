/*
 * Tests a list of record numbers where Delete leaves a zero hole, counted by Size but not Count,
 * until Compress; it also checks that capacity doubles and covers Sort and IntersectWithBitArray.
 */
#include "tables/accessor/bookmark_list.h"

#include <gtest/gtest.h>

namespace lyravox {
namespace {

TEST(BookmarkList, HolesStayUntilTheListIsCompressed) {
  TTdbBookmarkList list;
  for (const int32_t recordNo : {5, 6, 7}) list.Append(recordNo);
  EXPECT_TRUE(list.Delete(6));
  struct Case {
    const char* what;
    int32_t actual;
    int32_t expected;
  };
  // After deleting 6, slot 1 holds a zero hole, so Find(7) gives slot 2 while FindSequence(7)
  // skips the hole and gives 1.
  const Case cases[] = {
      {"Count", list.Count(), 2},          {"Size", list.Size(), 3},
      {"Find(7)", list.Find(7), 2},        {"FindSequence(7)", list.FindSequence(7), 1},
      {"FindSequence(6)", list.FindSequence(6), -1},
      {"FindNext(0)", list.FindNext(0), 2}, {"FindPrev(2)", list.FindPrev(2), 0},
      {"FindFirst", list.FindFirst(), 0},   {"FindLast", list.FindLast(), 2},
      {"hole", list.GetItem(1), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
  list.Compress();
  EXPECT_EQ(list.WriteTo(), (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(list.Size(), 2);
  // Holes at the end go at once.
  list.Delete(7);
  EXPECT_EQ(list.Size(), 1);
}

TEST(BookmarkList, GrowsByDoublingAndSorts) {
  TTdbBookmarkList list;
  EXPECT_EQ(list.Capacity(), 1024);
  // 1500 appends overflow the initial 1024 slots, so capacity doubles once to 2048.
  for (int32_t recordNo = 1500; recordNo >= 1; --recordNo) list.Append(recordNo);
  EXPECT_EQ(list.Capacity(), 2048);
  // Flip removes the present 3 and adds the absent 3000, so with 9999 the list holds 1501 numbers.
  list.Flip(3);
  list.Flip(3000);
  list.InsertAt(0, 9999);
  list.Sort();
  const std::vector<int32_t> sorted = list.WriteTo();
  ASSERT_EQ(sorted.size(), 1501u);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
  EXPECT_EQ(list.Find(3), -1);
  EXPECT_EQ(sorted.back(), 9999);
  std::vector<bool> even(3001);
  for (size_t i = 0; i < even.size(); i += 2) even[i] = true;
  list.IntersectWithBitArray(even);
  EXPECT_EQ(list.Count(), 751);  // the evens up to 1500, and 3000
}

}  // namespace
}  // namespace lyravox
