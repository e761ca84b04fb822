#pragma once

#include <cstddef>
#include <cstdint>

#include "storage/crypto/encryption.h"

namespace lyravox {

// The fast cipher of the classic and fast methods: a 32-bit key drives two 16-bit
// registers that step once per byte, and the buffer is run through three passes
// (forwards, backwards, forwards), each starting again from the key. Every byte of the
// result depends on the bytes before it in the first and third pass and on those after
// it in the second, so a change anywhere spreads over the whole block.
//
// It is a light obfuscation, not a cipher to trust against an attacker; tables that
// need protection use Blowfish or AES.
class TTdbFastEncryption : public TTdbEncryption {
public:
  explicit TTdbFastEncryption(uint32_t key) : FKey(key) {}

  uint32_t Key() const { return FKey; }

  // The whole buffer is transformed, whatever its length; an empty one is left alone.
  void EncryptBlock(uint8_t* data, size_t size) override;
  void DecryptBlock(uint8_t* data, size_t size) override;

private:
  uint32_t FKey;
};

}  // namespace lyravox
