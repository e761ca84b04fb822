#include "storage/crypto/block_cipher.h"

#include <nettle/aes.h>
#include <nettle/blowfish.h>

namespace lyravox {
namespace {

class TdwBlowfishCipher : public TdwBlockCipher {
public:
  explicit TdwBlowfishCipher(const TdwKey& key) {
    // The answer only tells whether the key is weak; the key schedule is complete either
    // way (the weakness test looks for repeated entries in the finished S-boxes), and
    // nothing in the context refuses the key later. The tests hold nettle to that.
    static_cast<void>(blowfish128_set_key(&FContext, key.data()));
  }

  size_t BlockSize() const override { return BLOWFISH_BLOCK_SIZE; }
  void Encipher(const uint8_t* input, uint8_t* output, size_t size) const override {
    blowfish_encrypt(&FContext, size, output, input);
  }
  void Decipher(const uint8_t* input, uint8_t* output, size_t size) const override {
    blowfish_decrypt(&FContext, size, output, input);
  }

private:
  blowfish_ctx FContext;
};

class TdwAesCipher : public TdwBlockCipher {
public:
  explicit TdwAesCipher(const TdwKey& key) {
    aes128_set_encrypt_key(&FEncryptContext, key.data());
    aes128_invert_key(&FDecryptContext, &FEncryptContext);
  }

  size_t BlockSize() const override { return AES_BLOCK_SIZE; }
  void Encipher(const uint8_t* input, uint8_t* output, size_t size) const override {
    aes128_encrypt(&FEncryptContext, size, output, input);
  }
  void Decipher(const uint8_t* input, uint8_t* output, size_t size) const override {
    aes128_decrypt(&FDecryptContext, size, output, input);
  }

private:
  aes128_ctx FEncryptContext;
  aes128_ctx FDecryptContext;
};

static_assert(BLOWFISH_BLOCK_SIZE <= TdwBlockCipher::MaxBlockSize);
static_assert(AES_BLOCK_SIZE <= TdwBlockCipher::MaxBlockSize);
static_assert(BLOWFISH128_KEY_SIZE == std::tuple_size_v<TdwBlockCipher::TdwKey>);
static_assert(AES128_KEY_SIZE == std::tuple_size_v<TdwBlockCipher::TdwKey>);

}  // namespace

std::unique_ptr<TdwBlockCipher> NewBlowfishCipher(const TdwBlockCipher::TdwKey& key) {
  return std::make_unique<TdwBlowfishCipher>(key);
}

std::unique_ptr<TdwBlockCipher> NewAesCipher(const TdwBlockCipher::TdwKey& key) {
  return std::make_unique<TdwAesCipher>(key);
}

}  // namespace lyravox
