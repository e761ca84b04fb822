// The session registry: handles 1 to 100, the lowest free one first.

#include <gtest/gtest.h>

#include "components/session/session_list.h"

namespace lyravox {
namespace {

// A session that tells when it is uninitialized.
class CountingSession : public TTdbSession {
public:
  explicit CountingSession(int& uninitialized) : FUninitialized(uninitialized) {}
  bool GetIsOpen() const override { return FOpen; }
  int16_t Initialize(int16_t) override { return 0; }
  void Uninitialize() override { ++FUninitialized; }
  bool FOpen = false;

private:
  int& FUninitialized;
};

TEST(SessionList, HandsOutAHundredHandlesAndReusesTheLowestFreeOne) {
  int uninitialized = 0;
  {
    TSessionList list;
    for (int16_t expected = 1; expected <= 100; ++expected) {
      ASSERT_EQ(list.AddSession(std::make_unique<CountingSession>(uninitialized)), expected);
    }
    EXPECT_EQ(list.AddSession(std::make_unique<CountingSession>(uninitialized)), -1);
    EXPECT_EQ(list.GetCount(), 100);

    list.DeleteSession(57);
    list.DeleteSession(12);
    EXPECT_EQ(uninitialized, 2);
    EXPECT_FALSE(list.ExistsSessionHdl(12));
    EXPECT_EQ(list.GetSession(57), nullptr);
    EXPECT_EQ(list.GetCount(), 98);
    EXPECT_EQ(list.AddSession(std::make_unique<CountingSession>(uninitialized)), 12);
    EXPECT_EQ(list.AddSession(std::make_unique<CountingSession>(uninitialized)), 57);
    EXPECT_EQ(list.AddSession(std::make_unique<CountingSession>(uninitialized)), -1);

    for (int16_t handle : {0, -1, 101, 200}) EXPECT_FALSE(list.ExistsSessionHdl(handle)) << handle;
    // Valid: registered and open.
    EXPECT_FALSE(list.ValidSessionHdl(3));
    static_cast<CountingSession*>(list.GetSession(3))->FOpen = true;
    EXPECT_TRUE(list.ValidSessionHdl(3));
  }
  // The registry uninitializes what is left when it goes.
  EXPECT_EQ(uninitialized, 102);
}

}  // namespace
}  // namespace lyravox
