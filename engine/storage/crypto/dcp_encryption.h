#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "storage/crypto/block_cipher.h"
#include "storage/crypto/encryption.h"

namespace lyravox {

// A block cipher in CBC mode over buffers of any length.
//
// Every call starts again from the same vector, the encipherment of an all-zero block
// under the key, so each record, memo block or tile is enciphered on its own and equal
// contents give equal ciphertext; a tile can be read back without its neighbours. Full
// blocks are chained (C1 = E(P1 ^ V), Ci = E(Pi ^ Ci-1)); a tail shorter than a block
// is XORed with the encipherment of the last ciphertext block, or of the vector when
// the buffer is shorter than one block. Ciphertext is exactly as long as plaintext.
class TTdbDCPEncryption : public TTdbEncryption {
public:
  explicit TTdbDCPEncryption(std::unique_ptr<TdwBlockCipher> cipher);

  void EncryptBlock(uint8_t* data, size_t size) override;
  void DecryptBlock(uint8_t* data, size_t size) override;

  const TdwBlockCipher& Cipher() const { return *FCipher; }

private:
  // data[0, size) ^= the encipherment of `block`; size is below the block size.
  void XorTail(const uint8_t* block, uint8_t* data, size_t size) const;

  std::unique_ptr<TdwBlockCipher> FCipher;
  size_t FBlockSize;
  std::array<uint8_t, TdwBlockCipher::MaxBlockSize> FVector{};
};

// Blowfish, keyed with the MD5 digest of the pass phrase.
class TTdbBlowfishEncryption : public TTdbDCPEncryption {
public:
  explicit TTdbBlowfishEncryption(std::u16string_view passPhrase);
};

// AES-128 (Rijndael with 128-bit blocks), keyed with the MD5 digest of the pass phrase.
class TTdbRijndaelEncryption : public TTdbDCPEncryption {
public:
  explicit TTdbRijndaelEncryption(std::u16string_view passPhrase);
};

// The 128-bit key of a pass phrase: the MD5 digest of its UTF-16LE bytes, two per code
// unit, without a terminator.
TdwBlockCipher::TdwKey PassPhraseKey(std::u16string_view passPhrase);

}  // namespace lyravox
