#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/errors/exception.h"
#include "storage/crypto/encryption.h"

namespace lyravox {

// The storage layer's encryption methods, as stored in a table header (bit 7 of a
// stored method byte is ignored).
enum TdwEncryptionMethod : uint8_t {
  emNone = 0,
  emProtection = 1,  // no transformation; the password is only compared
  emClassic1 = 2,    // fast cipher keyed by the integer code after the last ";"
  emClassic5 = 3,    // fast cipher keyed by the hash of the text after the last ";"
  emFast = 4,        // fast cipher keyed by the hash of the whole key
  emBlowfish = 5,    // Blowfish, MD5 of the key, CBC
  emRijndael = 6,    // AES-128, MD5 of the key, CBC
};

// The significant characters of a table password: GetPassword and the stored password
// fields of older tables keep no more.
inline constexpr size_t PasswordLength = 10;

// GetPassword of a classic key that has no ";" and so no password part.
class EdwInvalidKey : public EdwException {
public:
  EdwInvalidKey() : EdwException(u"Invalid Key") {}
};

// A table's encryption method and key, and the encryption object built from them.
//
// Classic keys are a password part, ";" and a code: the part before the last ";" is
// the password, the text after it keys the cipher (emClassic1: a 32-bit integer in
// decimal, or hexadecimal after "$" or "0x", with an optional sign; emClassic5: its key
// hash). A classic key without ";" builds no cipher.
class TdwCryptor {
public:
  TdwCryptor() = default;
  TdwCryptor(TdwEncryptionMethod method, std::u16string key);

  TdwEncryptionMethod EncryptionMethod() const { return FEncryptionMethod; }
  void SetEncryptionMethod(TdwEncryptionMethod method);
  const std::u16string& Key() const { return FKey; }
  // A new key replaces the old one only when it differs. A real change of method or
  // key also drops the encryption object, which no longer matches; Initialize builds
  // the new one.
  void SetKey(std::u16string key);

  // False when the method needs a key and has none, or the key cannot build the
  // cipher (and then no encryption object is left); otherwise creates the encryption
  // object, or keeps the one already built for the same method and key.
  bool Initialize();
  void Reset();
  // The encryption object once initialised; null before. It lives until Reset, a
  // changing setter or the cryptor's end.
  TTdbEncryption* Encryption() const { return FEncryption.get(); }

  bool CanBeClassic() const;
  std::unique_ptr<TTdbEncryption> CreateEncryption() const;
  // Enciphers the integers 0..999 with this cryptor's encryption and deciphers them
  // with the other one: whether both encipher alike. False before Initialize.
  bool IsCorrectEncryption(TTdbEncryption& encryption);
  // emClassic1: the password part, upper-cased (PasswordUpperCase), cut to
  // PasswordLength (EdwInvalidKey without ";"); emProtection: the key cut to
  // PasswordLength; any other method: empty.
  std::u16string GetPassword() const;

private:
  TdwEncryptionMethod FEncryptionMethod = emNone;
  std::u16string FKey;
  std::unique_ptr<TTdbEncryption> FEncryption;
};

}  // namespace lyravox
