#pragma once

#include <cstddef>
#include <cstdint>

namespace lyravox {

// Enciphers and deciphers byte blocks in place: a record, a memo or blob block, a
// tile. The storage layers call it where data leaves and enters memory; the cipher is
// the table's. Ciphertext is exactly as long as plaintext.
class TTdbEncryption {
public:
  virtual ~TTdbEncryption() = default;

  virtual void EncryptBlock(uint8_t* data, size_t size) = 0;
  virtual void DecryptBlock(uint8_t* data, size_t size) = 0;
};

// A table stored in the clear, or only password-protected: no byte is transformed.
class TTdbNoEncryption : public TTdbEncryption {
public:
  void EncryptBlock(uint8_t*, size_t) override {}
  void DecryptBlock(uint8_t*, size_t) override {}
};

}  // namespace lyravox
