#include "storage/crypto/fast_encryption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lyravox {
namespace {

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return data;
}

std::vector<uint8_t> Enciphered(uint32_t key, std::vector<uint8_t> data) {
  TTdbFastEncryption(key).EncryptBlock(data.data(), data.size());
  return data;
}

// Every table enciphered with the classic and fast methods depends on these bytes: a
// change of any constant or step of the cipher must fail here, never pass silently.
TEST(TTdbFastEncryption, FixedVectors) {
  struct Case {
    uint32_t Key;
    std::vector<uint8_t> Plain;
    std::vector<uint8_t> Cipher;
  };
  const Case cases[] = {
      {0x00000000, {0x00}, {0x1F}},
      {0x12345678,
       {'L', 'y', 'r', 'a', 'v', 'o', 'x'},
       {0xE8, 0xBD, 0x9E, 0xA6, 0x7E, 0xAD, 0xF9}},
      {0x2B9289BB, std::vector<uint8_t>(8, 0),
       {0xFA, 0xA1, 0x72, 0x9F, 0x6F, 0x54, 0x7E, 0x09}},
      {0xDEADBEEF,
       {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
        0x0E, 0x0F, 0x10},
       {0x5A, 0x15, 0x0C, 0xD7, 0x17, 0xC1, 0x47, 0xD2, 0xAF, 0xC5, 0x09, 0x66, 0xED, 0xAA,
        0xCE, 0x27, 0xB2}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = c.Plain;
    TTdbFastEncryption cipher(c.Key);
    cipher.EncryptBlock(data.data(), data.size());
    EXPECT_EQ(data, c.Cipher) << "key " << std::hex << c.Key;
    cipher.DecryptBlock(data.data(), data.size());
    EXPECT_EQ(data, c.Plain) << "key " << std::hex << c.Key;
  }
}

// The backward middle pass carries every byte's influence to the front, the forward
// passes to the back.
TEST(TTdbFastEncryption, AChangeAnywhereSpreadsOverTheBlock) {
  const std::vector<uint8_t> plain = Pattern(64);
  const std::vector<uint8_t> cipher = Enciphered(0x0BADF00D, plain);
  for (const size_t changed : {size_t{0}, size_t{31}, size_t{63}}) {
    std::vector<uint8_t> other = plain;
    other[changed] ^= 0x01;
    const std::vector<uint8_t> otherCipher = Enciphered(0x0BADF00D, other);
    EXPECT_NE(otherCipher.front(), cipher.front()) << "byte " << changed;
    EXPECT_NE(otherCipher.back(), cipher.back()) << "byte " << changed;
  }
  EXPECT_NE(Enciphered(0x0BADF00E, plain), cipher) << "a neighbouring key";
}

// Buffers of 64 KiB and more: the registers keep stepping, so no stretch of a long
// buffer, its end included, comes out as it went in.
TEST(TTdbFastEncryption, EnciphersLongBuffersWhole) {
  for (const size_t size : {size_t{65536}, size_t{70000}}) {
    const std::vector<uint8_t> plain(size, 0);
    std::vector<uint8_t> data = plain;
    TTdbFastEncryption cipher(0x5EC2E7);
    cipher.EncryptBlock(data.data(), data.size());
    size_t clearRun = 0;
    size_t longestClearRun = 0;
    size_t clearBytes = 0;
    for (size_t i = 0; i < size; ++i) {
      clearRun = data[i] == plain[i] ? clearRun + 1 : 0;
      clearBytes += data[i] == plain[i];
      longestClearRun = std::max(longestClearRun, clearRun);
    }
    EXPECT_LT(longestClearRun, 8U) << size << " bytes";
    // About one byte in 256 matches by chance.
    EXPECT_LT(clearBytes, size / 128) << size << " bytes";
    cipher.DecryptBlock(data.data(), data.size());
    EXPECT_EQ(data, plain) << size << " bytes";
  }
}

}  // namespace
}  // namespace lyravox
