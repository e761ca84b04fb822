#include "storage/crypto/dcp_encryption.h"

#include <gtest/gtest.h>
#include <nettle/aes.h>
#include <nettle/blowfish.h>
#include <nettle/cbc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lyravox {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t size, uint8_t seed = 1) {
  Bytes data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(seed + i * 29 + i / 256);
  return data;
}

Bytes Enciphered(TTdbEncryption& encryption, Bytes data) {
  encryption.EncryptBlock(data.data(), data.size());
  return data;
}

Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

TdwBlockCipher::TdwKey KeyFromHex(const char* hex) {
  TdwBlockCipher::TdwKey key{};
  for (size_t i = 0; i < key.size(); ++i) {
    key[i] = static_cast<uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
  }
  return key;
}

// The MD5 digests were computed outside this program over the UTF-16LE bytes.
TEST(PassPhraseKey, IsTheMd5OfTheUtf16LeBytes) {
  EXPECT_EQ(PassPhraseKey(u""), KeyFromHex("d41d8cd98f00b204e9800998ecf8427e"));
  EXPECT_EQ(PassPhraseKey(u"ab"), KeyFromHex("aa3a791e273bce9cf4a2a7caa9028b36"));
  EXPECT_EQ(PassPhraseKey(u"Szerzők"), KeyFromHex("c4e9538a302391358afb9510ac201080"));
}

// nettle's block functions in the form its CBC mode calls them.
void AesEncrypt(const void* context, size_t length, uint8_t* target, const uint8_t* source) {
  aes128_encrypt(static_cast<const aes128_ctx*>(context), length, target, source);
}
void BlowfishEncrypt(const void* context, size_t length, uint8_t* target,
                     const uint8_t* source) {
  blowfish_encrypt(static_cast<const blowfish_ctx*>(context), length, target, source);
}

// The same buffer through nettle's own CBC for the full blocks and the block primitive
// for the tail, written here without any of our chaining code.
template <typename Context, size_t BlockSize>
Bytes Reference(const Context& context, nettle_cipher_func* encrypt, Bytes data) {
  std::array<uint8_t, BlockSize> vector{};
  encrypt(&context, BlockSize, vector.data(), vector.data());
  const size_t full = data.size() / BlockSize * BlockSize;
  std::array<uint8_t, BlockSize> last = vector;
  if (full > 0) {
    std::array<uint8_t, BlockSize> chain = vector;
    cbc_encrypt(&context, encrypt, BlockSize, chain.data(), full, data.data(), data.data());
    std::copy(data.begin() + full - BlockSize, data.begin() + full, last.begin());
  }
  std::array<uint8_t, BlockSize> pad;
  encrypt(&context, BlockSize, pad.data(), last.data());
  for (size_t i = full; i < data.size(); ++i) data[i] ^= pad[i - full];
  return data;
}

// Ciphertexts computed once, outside this program, by a separate implementation of
// the chaining over standard AES-128 and Blowfish: key the MD5 of "Jókai Mór" in
// UTF-16LE, vector the encipherment of a zero block, plaintext Pattern(length). The
// lengths take the tail rule alone (shorter than a block: the tail meets the
// encipherment of the vector), whole blocks, and blocks with a tail.
TEST(TTdbDCPEncryption, KnownAnswersForTheChainingAndTheTailRule) {
  struct KnownAnswer {
    bool Aes;
    size_t Length;
    std::string_view Ciphertext;
  };
  const KnownAnswer answers[] = {
      {true, 5, "af5cdc5875"},
      {true, 8, "af5cdc587555410d"},
      {true, 16, "535bfe4e5fdecee39b5a7a4c5d48c74a"},
      {true, 20, "535bfe4e5fdecee39b5a7a4c5d48c74a7aa226f6"},
      {true, 35, "535bfe4e5fdecee39b5a7a4c5d48c74aacd8c3865c478eb51063336b00af762ea55060"},
      {false, 5, "cd9e28047e"},
      {false, 8, "671bc4b6951e852b"},
      {false, 16, "671bc4b6951e852b54c139665ae19006"},
      {false, 20, "671bc4b6951e852b54c139665ae190067f8c925b"},
      {false, 35, "671bc4b6951e852b54c139665ae19006b59cb6f472bda521291c421028e8fe20d97774"},
  };
  TTdbRijndaelEncryption aes(u"Jókai Mór");
  TTdbBlowfishEncryption blowfish(u"Jókai Mór");
  for (const KnownAnswer& answer : answers) {
    TTdbEncryption& encryption = answer.Aes ? static_cast<TTdbEncryption&>(aes) : blowfish;
    const char* cipher = answer.Aes ? "AES" : "Blowfish";
    Bytes data = Pattern(answer.Length);
    encryption.EncryptBlock(data.data(), data.size());
    EXPECT_EQ(data, FromHex(answer.Ciphertext)) << cipher << ", " << answer.Length << " bytes";
    encryption.DecryptBlock(data.data(), data.size());
    EXPECT_EQ(data, Pattern(answer.Length)) << cipher << ", " << answer.Length << " bytes back";
  }
}

TEST(TTdbDCPEncryption, AesTailOfTwentyBytes) {
  const std::u16string passPhrase = u"Jókai Mór";
  const TdwBlockCipher::TdwKey key = PassPhraseKey(passPhrase);
  aes128_ctx aes;
  aes128_set_encrypt_key(&aes, key.data());
  std::array<uint8_t, 16> vector{};
  aes128_encrypt(&aes, 16, vector.data(), vector.data());

  const Bytes plain = Pattern(20);
  std::array<uint8_t, 16> c1;
  for (size_t i = 0; i < 16; ++i) c1[i] = plain[i] ^ vector[i];
  aes128_encrypt(&aes, 16, c1.data(), c1.data());
  std::array<uint8_t, 16> pad;
  aes128_encrypt(&aes, 16, pad.data(), c1.data());
  Bytes expected(c1.begin(), c1.end());
  for (size_t i = 16; i < 20; ++i) expected.push_back(plain[i] ^ pad[i - 16]);

  TTdbRijndaelEncryption encryption(passPhrase);
  EXPECT_EQ(Enciphered(encryption, plain), expected);
}

TEST(TTdbDCPEncryption, MatchesCbcWithTheTailRule) {
  const std::u16string passPhrase = u"Ady Endre";
  const TdwBlockCipher::TdwKey key = PassPhraseKey(passPhrase);
  aes128_ctx aes;
  aes128_set_encrypt_key(&aes, key.data());
  blowfish_ctx blowfish;
  blowfish128_set_key(&blowfish, key.data());
  TTdbRijndaelEncryption ourAes(passPhrase);
  TTdbBlowfishEncryption ourBlowfish(passPhrase);

  for (const size_t length : {1, 5, 8, 12, 15, 16, 20, 35, 48, 1040, 8192, 8195}) {
    const Bytes plain = Pattern(length);
    EXPECT_EQ(Enciphered(ourAes, plain),
              (Reference<aes128_ctx, AES_BLOCK_SIZE>(aes, AesEncrypt, plain)))
        << "AES, " << length << " bytes";
    EXPECT_EQ(Enciphered(ourBlowfish, plain),
              (Reference<blowfish_ctx, BLOWFISH_BLOCK_SIZE>(blowfish, BlowfishEncrypt, plain)))
        << "Blowfish, " << length << " bytes";
  }
}

// Each call starts from the same vector: equal tiles give equal ciphertext, and a tile
// deciphers without the ones before it.
TEST(TTdbDCPEncryption, EveryCallStartsAfresh) {
  TTdbRijndaelEncryption aes(u"tile");
  TTdbBlowfishEncryption blowfish(u"tile");
  for (TTdbEncryption* encryption : {static_cast<TTdbEncryption*>(&aes),
                                     static_cast<TTdbEncryption*>(&blowfish)}) {
    const Bytes tile = Pattern(8192);
    const Bytes otherTile = Pattern(8192, 2);
    const Bytes first = Enciphered(*encryption, tile);
    const Bytes other = Enciphered(*encryption, otherTile);
    EXPECT_EQ(Enciphered(*encryption, tile), first);
    EXPECT_NE(other, first);
    Bytes alone = other;
    encryption->DecryptBlock(alone.data(), alone.size());
    EXPECT_EQ(alone, otherTile);
  }
  EXPECT_NE(Enciphered(aes, Pattern(64)), Enciphered(blowfish, Pattern(64)));
  TTdbRijndaelEncryption otherKey(u"Tile");
  EXPECT_NE(Enciphered(aes, Pattern(64)), Enciphered(otherKey, Pattern(64)));
}

// nettle reports the digest of "key19637" as a weak Blowfish key but finishes the key
// schedule all the same; the key must encipher like any other.
TEST(TTdbDCPEncryption, WeakBlowfishKeyWorks) {
  const TdwBlockCipher::TdwKey key = PassPhraseKey(u"key19637");
  blowfish_ctx context;
  ASSERT_EQ(blowfish128_set_key(&context, key.data()), 0) << "the key is no longer weak";

  TTdbBlowfishEncryption weak(u"key19637");
  TTdbBlowfishEncryption other(u"key19638");
  const Bytes plain = Pattern(100);
  const Bytes cipher = Enciphered(weak, plain);
  EXPECT_NE(cipher, plain);
  EXPECT_NE(cipher, Enciphered(other, plain));
  EXPECT_EQ(cipher,
            (Reference<blowfish_ctx, BLOWFISH_BLOCK_SIZE>(context, BlowfishEncrypt, plain)));
  Bytes data = cipher;
  weak.DecryptBlock(data.data(), data.size());
  EXPECT_EQ(data, plain);
}

TEST(TTdbDCPEncryption, RefusesAMissingCipher) {
  EXPECT_THROW(TTdbDCPEncryption(nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace lyravox
