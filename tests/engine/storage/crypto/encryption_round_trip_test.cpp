// Every cipher restores every buffer length, the ones around the block sizes of the
// block ciphers and the largest record (65535 bytes) among them.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storage/crypto/dcp_encryption.h"
#include "storage/crypto/encryption.h"
#include "storage/crypto/fast_encryption.h"

namespace lyravox {
namespace {

struct CipherCase {
  std::string Name;
  std::function<std::unique_ptr<TTdbEncryption>()> Make;
};

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 13 + i / 256 + 1);
  return data;
}

TEST(Encryption, EveryCipherRestoresEveryLength) {
  const CipherCase ciphers[] = {
      {"fast", [] { return std::make_unique<TTdbFastEncryption>(0x2B9289BB); }},
      {"Blowfish", [] { return std::make_unique<TTdbBlowfishEncryption>(u"Petőfi"); }},
      // nettle calls this key weak; it must work all the same.
      {"Blowfish, weak key",
       [] { return std::make_unique<TTdbBlowfishEncryption>(u"key19637"); }},
      {"AES", [] { return std::make_unique<TTdbRijndaelEncryption>(u"Petőfi"); }},
  };
  const size_t lengths[] = {1, 7, 8, 9, 16, 17, 8192, 65535};
  for (const CipherCase& cipher : ciphers) {
    const std::unique_ptr<TTdbEncryption> encryption = cipher.Make();
    for (const size_t length : lengths) {
      const std::vector<uint8_t> plain = Pattern(length);
      std::vector<uint8_t> data = plain;
      encryption->EncryptBlock(data.data(), data.size());
      size_t unchanged = 0;
      for (size_t i = 0; i < length; ++i) unchanged += data[i] == plain[i];
      // About one byte in 256 comes out unchanged by chance; a single byte must change.
      EXPECT_LE(unchanged, length / 64 + (length > 1 ? 1 : 0)) << cipher.Name << ", " << length << " bytes";
      encryption->DecryptBlock(data.data(), data.size());
      EXPECT_EQ(data, plain) << cipher.Name << ", " << length << " bytes";
    }
    uint8_t untouched = 0x42;
    encryption->EncryptBlock(&untouched, 0);
    encryption->DecryptBlock(&untouched, 0);
    EXPECT_EQ(untouched, 0x42) << cipher.Name << ", empty buffer";
  }
}

}  // namespace
}  // namespace lyravox
