#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace lyravox {

// The block primitive under the Blowfish and AES encryptions: blocks enciphered or
// deciphered each on its own (ECB), nothing more. Chaining, the starting vector and the tail rule
// belong to TTdbDCPEncryption, so that both ciphers share them.
class TdwBlockCipher {
public:
  // Large enough for every block size here (AES: 16 bytes, Blowfish: 8).
  static constexpr size_t MaxBlockSize = 16;
  using TdwKey = std::array<uint8_t, 16>;

  virtual ~TdwBlockCipher() = default;

  virtual size_t BlockSize() const = 0;
  // `input` and `output` hold `size` bytes, a multiple of BlockSize(), and are either
  // the same or do not overlap. Several blocks in one call let the cipher work on them
  // side by side, which CBC deciphering can use.
  virtual void Encipher(const uint8_t* input, uint8_t* output, size_t size) const = 0;
  virtual void Decipher(const uint8_t* input, uint8_t* output, size_t size) const = 0;
};

// Blowfish with a 128-bit key. Keys that Blowfish calls weak (an S-box entry repeats)
// are accepted: they are as usable for enciphering as any other and the key is a
// digest the user does not choose, so refusing them would only lock out a password.
std::unique_ptr<TdwBlockCipher> NewBlowfishCipher(const TdwBlockCipher::TdwKey& key);

// AES (Rijndael with 128-bit blocks) with a 128-bit key.
std::unique_ptr<TdwBlockCipher> NewAesCipher(const TdwBlockCipher::TdwKey& key);

}  // namespace lyravox
