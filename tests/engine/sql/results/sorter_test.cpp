#include "sql/results/sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace lyravox {
namespace {

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}
std::string Text(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// Orders by the first byte only, so blocks with equal first bytes are ties.
bool FirstByteLess(std::span<const uint8_t> x, std::span<const uint8_t> y) { return x[0] < y[0]; }

std::vector<std::string> Drain(TTdbSorter& sorter) {
  std::vector<std::string> out;
  while (!sorter.SortEmpty()) out.push_back(Text(sorter.FromSort()));
  return out;
}

TEST(SorterTest, TiesComeOutInTheOrderHandedIn) {
  TTdbSorter sorter;
  sorter.InitSort();
  for (const std::string block : {"b1", "a1", "b2", "c1", "a2", "b3", "a3"}) ASSERT_TRUE(sorter.ToSort(Bytes(block)));
  sorter.SortStart(FirstByteLess);
  EXPECT_EQ(Drain(sorter), (std::vector<std::string>{"a1", "a2", "a3", "b1", "b2", "b3", "c1"}));
  EXPECT_FALSE(sorter.SortError());

  // Past the end: an error, nothing handed out.
  EXPECT_TRUE(sorter.FromSort().empty());
  EXPECT_TRUE(sorter.SortError());

  sorter.ToStart();
  EXPECT_EQ(Text(sorter.FromSort()), "a1");
  sorter.ExitSort();
  EXPECT_EQ(sorter.Count(), 0u);
}

TEST(SorterTest, RanksGiveTheOrderOfLessWhereBlocksHaveThem) {
  // Less orders whole blocks; the rank is the first byte, which only blocks not starting
  // with 'x' have. Equal blocks keep the order handed in (their second character).
  const auto less = [](std::span<const uint8_t> x, std::span<const uint8_t> y) {
    return std::lexicographical_compare(x.begin(), x.end() - 1, y.begin(), y.end() - 1);
  };
  const auto rankOf = [](std::span<const uint8_t> block, TTdbSorter::TRank& rank) {
    if (block[0] == 'x') return false;
    rank = {block[0], 0};
    return true;
  };
  std::vector<std::string> blocks = {"cb1", "xa1", "ab1", "cb2", "ca1", "xa2", "aa1", "ab2", "x1", "b1"};
  TTdbSorter sorter;
  sorter.InitSort();
  for (const std::string& block : blocks) ASSERT_TRUE(sorter.ToSort(Bytes(block)));
  sorter.SortStart(less, rankOf);
  EXPECT_EQ(Drain(sorter), (std::vector<std::string>{"aa1", "ab1", "ab2", "b1", "ca1", "cb1", "cb2", "x1", "xa1", "xa2"}));
}

TEST(SorterTest, ASortStartedWhileAnotherIsFilledLeavesItAsItWas) {
  TTdbSorter sorter;
  sorter.InitSort();
  ASSERT_TRUE(sorter.ToSort(Bytes("z")));
  ASSERT_TRUE(sorter.ToSort(Bytes("m")));

  // A nested sort, sorted and emptied, with an error of its own.
  sorter.InitSort();
  EXPECT_EQ(sorter.Depth(), 2u);
  EXPECT_EQ(sorter.Count(), 0u);
  ASSERT_TRUE(sorter.ToSort(Bytes("y")));
  ASSERT_TRUE(sorter.ToSort(Bytes("x")));
  sorter.SortStart(FirstByteLess);
  EXPECT_EQ(Drain(sorter), (std::vector<std::string>{"x", "y"}));
  sorter.FromSort();
  EXPECT_TRUE(sorter.SortError());
  sorter.ExitSort();

  // The outer sort goes on where it stood.
  EXPECT_EQ(sorter.Depth(), 1u);
  EXPECT_FALSE(sorter.SortError());
  ASSERT_TRUE(sorter.ToSort(Bytes("a")));
  sorter.SortStart(FirstByteLess);
  EXPECT_EQ(Drain(sorter), (std::vector<std::string>{"a", "m", "z"}));
  sorter.ExitSort();
  EXPECT_EQ(sorter.Depth(), 0u);
}

TEST(SorterTest, BlocksCopiedOutAndTextsComeBackWhole) {
  TTdbSorter sorter;
  sorter.InitSort();
  const std::u16string texts[] = {u"Pet\u0151fi", u"", u"Ady"};
  for (const std::u16string& text : texts) ASSERT_TRUE(sorter.WStrToSort(text));
  // By length, then by characters.
  sorter.SortStart([](std::span<const uint8_t> x, std::span<const uint8_t> y) {
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
  });
  std::u16string text;
  ASSERT_TRUE(sorter.WStrFromSort(text));
  EXPECT_EQ(text, u"");
  ASSERT_TRUE(sorter.WStrFromSort(text));
  EXPECT_EQ(text, u"Ady");

  // A buffer too small for the next block refuses it and keeps it.
  std::vector<uint8_t> small(4);
  EXPECT_EQ(sorter.FromSort(small), -1);
  EXPECT_TRUE(sorter.SortError());
  std::vector<uint8_t> room(64);
  const int32_t size = sorter.FromSort(room);
  ASSERT_EQ(size, static_cast<int32_t>(2 + 2 * texts[0].size()));
  uint16_t length = 0;
  std::memcpy(&length, room.data(), 2);
  EXPECT_EQ(length, texts[0].size());
  EXPECT_FALSE(sorter.WStrFromSort(text));

  EXPECT_FALSE(sorter.WStrToSort(std::u16string(70000, u'x')));
}

}  // namespace
}  // namespace lyravox
