/*
 * Tests TdwCryptor: which encryption object CreateEncryption builds for each method and key, when
 * the setters drop a built object, whether two cryptors encrypt alike, what password a key yields,
 * and CanBeClassic. Built objects are checked only through Describe, which tells them apart by
 * dynamic type and key. Most tests walk a table of cases, and each failure reports the case's
 * index, found as the pointer difference &c - cases.
 */
#include "storage/crypto/cryptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/crypto/dcp_encryption.h"
#include "storage/crypto/fast_encryption.h"
#include "storage/crypto/key_hash.h"

namespace lyravox {
namespace {

// What CreateEncryption built, told apart by type and key.
enum class Built { Nothing, Clear, Fast, Blowfish, Aes };

// FastKey is set only for Built::Fast, so comparing the whole Outcome also checks that no other
// kind carries a key.
struct Outcome {
  Built Kind = Built::Nothing;
  std::optional<uint32_t> FastKey;  // for Built::Fast
};

// Null gives Built::Nothing, as does any type none of the casts match. A DCP encryption whose
// cipher has a 16-byte block counts as Aes, and any other block size counts as Blowfish.
Outcome Describe(const TTdbEncryption* encryption) {
  if (!encryption) return {};
  if (dynamic_cast<const TTdbNoEncryption*>(encryption)) return {Built::Clear, {}};
  if (const auto* fast = dynamic_cast<const TTdbFastEncryption*>(encryption)) {
    return {Built::Fast, fast->Key()};
  }
  if (const auto* dcp = dynamic_cast<const TTdbDCPEncryption*>(encryption)) {
    return {dcp->Cipher().BlockSize() == 16 ? Built::Aes : Built::Blowfish, {}};
  }
  return {};
}

// Each case checks three things. CreateEncryption must build the expected kind. Initialize must
// succeed exactly when something is built. Encryption() must then report the same kind. For
// emClassic1 the code after the last ";" must be a whole signed 32-bit number. For example,
// "a;b;-1" takes "-1", which is stored as 0xFFFFFFFF. "a;2147483648" is out of range, and a
// trailing "x" or space is refused.
TEST(TdwCryptor, CreateEncryptionByMethodAndKey) {
  struct Case {
    TdwEncryptionMethod Method;
    std::u16string Key;
    Built Kind;
    std::optional<uint32_t> FastKey;
  };
  const Case cases[] = {
      {emNone, u"", Built::Clear, {}},
      {emNone, u"any key", Built::Clear, {}},
      {emProtection, u"", Built::Nothing, {}},
      {emProtection, u"secret", Built::Clear, {}},
      // The code after the last ";" as a 32-bit integer.
      {emClassic1, u"secret;12", Built::Fast, 12U},
      {emClassic1, u"a;b;-1", Built::Fast, 0xFFFFFFFFU},
      {emClassic1, u"a; +7", Built::Fast, 7U},
      {emClassic1, u"a;$1F", Built::Fast, 0x1FU},
      {emClassic1, u"a;0xfffffffF", Built::Fast, 0xFFFFFFFFU},
      {emClassic1, u"a;2147483647", Built::Fast, 0x7FFFFFFFU},
      {emClassic1, u"a;-2147483648", Built::Fast, 0x80000000U},
      {emClassic1, u";5", Built::Fast, 5U},
      {emClassic1, u"a;2147483648", Built::Nothing, {}},
      {emClassic1, u"a;$100000000", Built::Nothing, {}},
      {emClassic1, u"a;12x", Built::Nothing, {}},
      {emClassic1, u"a;12 ", Built::Nothing, {}},
      {emClassic1, u"a;", Built::Nothing, {}},
      {emClassic1, u"a;-", Built::Nothing, {}},
      {emClassic1, u"a;0x", Built::Nothing, {}},
      {emClassic1, u"12", Built::Nothing, {}},
      {emClassic1, u"", Built::Nothing, {}},
      // The key hash of the text after the last ";".
      {emClassic5, u"secret;code", Built::Fast, KeyHash(u"code")},
      {emClassic5, u"a;b;", Built::Fast, KeyHash(u"")},
      {emClassic5, u"code", Built::Nothing, {}},
      {emFast, u"se;cret", Built::Fast, KeyHash(u"se;cret")},
      {emFast, u"", Built::Nothing, {}},
      {emBlowfish, u"secret", Built::Blowfish, {}},
      {emBlowfish, u"", Built::Nothing, {}},
      {emRijndael, u"secret", Built::Aes, {}},
      {emRijndael, u"", Built::Nothing, {}},
      {static_cast<TdwEncryptionMethod>(9), u"secret", Built::Nothing, {}},
  };
  // A fresh cryptor per case, so no built object carries over between keys.
  for (const Case& c : cases) {
    TdwCryptor cryptor(c.Method, c.Key);
    const std::unique_ptr<TTdbEncryption> encryption = cryptor.CreateEncryption();
    const Outcome outcome = Describe(encryption.get());
    EXPECT_EQ(outcome.Kind, c.Kind) << "method " << int{c.Method} << ", key #" << &c - cases;
    EXPECT_EQ(outcome.FastKey, c.FastKey) << "method " << int{c.Method} << ", key #" << &c - cases;
    EXPECT_EQ(cryptor.Initialize(), c.Kind != Built::Nothing) << "key #" << &c - cases;
    EXPECT_EQ(Describe(cryptor.Encryption()).Kind, c.Kind) << "key #" << &c - cases;
  }
}

// A second Initialize, or setting the same key and method again, keeps the built object. A
// different key or method drops it to nullptr until Initialize runs again. An empty key under
// emFast builds nothing, so Initialize fails.
TEST(TdwCryptor, SettersDropTheEncryptionOnlyOnAChange) {
  TdwCryptor cryptor(emRijndael, u"first");
  ASSERT_TRUE(cryptor.Initialize());
  TTdbEncryption* const built = cryptor.Encryption();
  EXPECT_TRUE(cryptor.Initialize());
  EXPECT_EQ(cryptor.Encryption(), built) << "a second Initialize keeps the object";
  cryptor.SetKey(u"first");
  cryptor.SetEncryptionMethod(emRijndael);
  EXPECT_EQ(cryptor.Encryption(), built) << "setting the same values";

  cryptor.SetKey(u"second");
  EXPECT_EQ(cryptor.Key(), u"second");
  EXPECT_EQ(cryptor.Encryption(), nullptr);
  ASSERT_TRUE(cryptor.Initialize());
  cryptor.SetEncryptionMethod(emFast);
  EXPECT_EQ(cryptor.EncryptionMethod(), emFast);
  EXPECT_EQ(cryptor.Encryption(), nullptr);

  cryptor.SetKey(u"");
  EXPECT_FALSE(cryptor.Initialize());
  EXPECT_EQ(cryptor.Encryption(), nullptr);

  cryptor.SetKey(u"third");
  ASSERT_TRUE(cryptor.Initialize());
  cryptor.Reset();
  EXPECT_EQ(cryptor.Encryption(), nullptr);
}

// Correct means this cryptor's encryption matches the other's. emClassic5 "a;key" and emFast "key"
// both key the fast cipher with the hash of "key", so they match. For emClassic1 only the code
// counts, so "a;1" and "b;1" also match.
TEST(TdwCryptor, IsCorrectEncryption) {
  struct Case {
    TdwEncryptionMethod Method;
    std::u16string Key;
    TdwEncryptionMethod OtherMethod;
    std::u16string OtherKey;
    bool Correct;
  };
  const Case cases[] = {
      {emNone, u"", emNone, u"", true},
      {emProtection, u"a", emProtection, u"b", true},  // neither transforms anything
      {emClassic1, u"a;1", emClassic1, u"b;1", true},  // only the code keys the cipher
      {emClassic1, u"a;1", emClassic1, u"a;2", false},
      {emClassic5, u"a;key", emFast, u"key", true},    // the same cipher and key
      {emClassic5, u"a;key", emClassic5, u"a;kez", false},
      {emFast, u"key", emFast, u"key", true},
      {emFast, u"key", emFast, u"Key", false},
      {emBlowfish, u"key", emBlowfish, u"key", true},
      {emBlowfish, u"key", emBlowfish, u"kez", false},
      {emRijndael, u"key", emRijndael, u"key", true},
      {emRijndael, u"key", emRijndael, u"kez", false},
      {emRijndael, u"key", emBlowfish, u"key", false},
      {emBlowfish, u"key", emFast, u"key", false},
      {emFast, u"key", emNone, u"", false},
      {emNone, u"", emRijndael, u"key", false},
  };
  for (const Case& c : cases) {
    TdwCryptor cryptor(c.Method, c.Key);
    TdwCryptor other(c.OtherMethod, c.OtherKey);
    // Every key here initializes, so any mismatch comes from IsCorrectEncryption alone.
    ASSERT_TRUE(cryptor.Initialize());
    ASSERT_TRUE(other.Initialize());
    EXPECT_EQ(cryptor.IsCorrectEncryption(*other.Encryption()), c.Correct)
        << "case #" << &c - cases;
  }
}

// Before Initialize there is nothing to compare against, so even clear encryption is not correct.
TEST(TdwCryptor, IsCorrectEncryptionNeedsAnInitializedCryptor) {
  TdwCryptor cryptor(emNone, u"");
  TTdbNoEncryption clear;
  EXPECT_FALSE(cryptor.IsCorrectEncryption(clear));
  ASSERT_TRUE(cryptor.Initialize());
  EXPECT_TRUE(cryptor.IsCorrectEncryption(clear));
}

// For emClassic1 the password is the text before the last ";", uppercased and cut to ten
// characters. For example, "árvíztűrő tükörfúrógép;1" gives "ÁRVÍZTŰRŐ ", which is nine letters
// and a space. emProtection cuts the whole key to ten characters without changing case. Every
// other method gives an empty password.
TEST(TdwCryptor, GetPassword) {
  struct Case {
    TdwEncryptionMethod Method;
    std::u16string Key;
    std::u16string Password;
  };
  const Case cases[] = {
      {emClassic1, u"secret;42", u"SECRET"},
      {emClassic1, u"a;b;42", u"A;B"},
      {emClassic1, u"árvíztűrő tükörfúrógép;1", u"ÁRVÍZTŰRŐ "},
      {emClassic1, u";42", u""},
      {emProtection, u"Árvíztűrő tükörfúrógép", u"Árvíztűrő "},
      {emProtection, u"short", u"short"},
      {emNone, u"secret;42", u""},
      {emClassic5, u"secret;42", u""},
      {emFast, u"secret", u""},
      {emBlowfish, u"secret", u""},
      {emRijndael, u"secret", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TdwCryptor(c.Method, c.Key).GetPassword(), c.Password) << "case #" << &c - cases;
  }
  // An emClassic1 key with no ";" has no password part and throws EdwInvalidKey.
  try {
    TdwCryptor(emClassic1, u"no code").GetPassword();
    ADD_FAILURE() << "a classic key without \";\" has no password";
  } catch (const EdwInvalidKey& error) {
    EXPECT_EQ(error.Message(), u"Invalid Key");
  }
}

// CanBeClassic looks only for a ";" in the key, whatever the method. A lone ";" is enough, while a
// default-constructed cryptor has none.
TEST(TdwCryptor, CanBeClassic) {
  EXPECT_TRUE(TdwCryptor(emNone, u"a;1").CanBeClassic());
  EXPECT_TRUE(TdwCryptor(emNone, u";").CanBeClassic());
  EXPECT_FALSE(TdwCryptor(emClassic1, u"a1").CanBeClassic());
  EXPECT_FALSE(TdwCryptor().CanBeClassic());
}

}  // namespace
}  // namespace lyravox
