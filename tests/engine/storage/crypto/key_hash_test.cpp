#include "storage/crypto/key_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace lyravox {
namespace {

TEST(KeyHash, KnownValues) {
  struct Case {
    std::u16string Text;
    uint32_t Hash;
  };
  // Worked by hand: "AB": 0x2B9289BB + 0x410000 = 0x2BD389BB, rotated 0xBB2BD389;
  // + 0x42 = 0xBB2BD3CB, rotated 0xCBBB2BD3. U+FFFF in the high half wraps:
  // 0x2B9289BB + 0xFFFF0000 = 0x2B9189BB (mod 2^32), rotated 0xBB2B9189.
  const Case cases[] = {
      {u"", 0x2B9289BB},
      {u"AB", 0xCBBB2BD3},
      {u"\uFFFF", 0xBB2B9189},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyHash(c.Text), c.Hash) << "length " << c.Text.size();
  }
}

TEST(KeyHash, DependsOnOrderAndPosition) {
  EXPECT_NE(KeyHash(u"AB"), KeyHash(u"BA"));
  // Same units, shifted by one position: they land in the other half.
  EXPECT_NE(KeyHash(u"xAB"), KeyHash(u"ABx"));
  EXPECT_NE(KeyHash(u"secret"), KeyHash(u"Secret"));
}

}  // namespace
}  // namespace lyravox
