#include "storage/crypto/dcp_encryption.h"

#include <nettle/md5.h>

#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace lyravox {
namespace {

// Deciphering works on this many bytes at a time (whole blocks of 8 and of 16 bytes).
constexpr size_t DecipherChunk = 1024;
static_assert(DecipherChunk % 16 == 0);

void XorInto(uint8_t* target, const uint8_t* source, size_t size) {
  for (size_t i = 0; i < size; ++i) target[i] ^= source[i];
}

// target = first ^ second, one block. Through local copies, so that the compiler
// knows the blocks apart and XORs them whole rather than byte by byte.
template <size_t BlockSize>
void XorBlock(uint8_t* target, const uint8_t* first, const uint8_t* second) {
  std::array<uint8_t, BlockSize> result;
  std::array<uint8_t, BlockSize> other;
  std::memcpy(result.data(), first, BlockSize);
  std::memcpy(other.data(), second, BlockSize);
  for (size_t i = 0; i < BlockSize; ++i) result[i] ^= other[i];
  std::memcpy(target, result.data(), BlockSize);
}

// Turns the deciphered blocks of data[begin, end) (in `deciphered`) into plaintext by
// XORing each with its predecessor's ciphertext, last block first, so that every
// predecessor is still ciphertext when it is used; the block before `begin` is the
// vector at the start of the buffer.
template <size_t BlockSize>
void Unchain(uint8_t* data, size_t begin, size_t end, const uint8_t* deciphered,
             const uint8_t* vector) {
  for (size_t offset = end; offset > begin;) {
    offset -= BlockSize;
    XorBlock<BlockSize>(data + offset, deciphered + (offset - begin),
                        offset == 0 ? vector : data + offset - BlockSize);
  }
}

}  // namespace

TTdbDCPEncryption::TTdbDCPEncryption(std::unique_ptr<TdwBlockCipher> cipher)
    : FCipher(std::move(cipher)) {
  if (!FCipher) throw std::invalid_argument("TTdbDCPEncryption needs a block cipher");
  FBlockSize = FCipher->BlockSize();
  // The 64-bit and 128-bit blocks of Blowfish and AES; the unchaining is unrolled for
  // these two.
  if (FBlockSize != 8 && FBlockSize != 16) {
    throw std::invalid_argument("TTdbDCPEncryption: unsupported cipher block size");
  }
  // FVector starts as the zero block.
  FCipher->Encipher(FVector.data(), FVector.data(), FBlockSize);
}

void TTdbDCPEncryption::XorTail(const uint8_t* block, uint8_t* data, size_t size) const {
  std::array<uint8_t, TdwBlockCipher::MaxBlockSize> pad;
  FCipher->Encipher(block, pad.data(), FBlockSize);
  XorInto(data, pad.data(), size);
}

void TTdbDCPEncryption::EncryptBlock(uint8_t* data, size_t size) {
  const size_t fullSize = size - size % FBlockSize;
  const uint8_t* previous = FVector.data();
  for (size_t offset = 0; offset < fullSize; offset += FBlockSize) {
    uint8_t* block = data + offset;
    XorInto(block, previous, FBlockSize);
    FCipher->Encipher(block, block, FBlockSize);
    previous = block;
  }
  if (fullSize < size) XorTail(previous, data + fullSize, size - fullSize);
}

void TTdbDCPEncryption::DecryptBlock(uint8_t* data, size_t size) {
  const size_t fullSize = size - size % FBlockSize;
  // The tail first, while the last ciphertext block is still there. Then the full
  // blocks in chunks from the end: unlike enciphering, every block deciphers on its own,
  // so a chunk goes to the cipher in one call (AES then works on several blocks side by
  // side) and is unchained afterwards.
  if (fullSize < size) {
    XorTail(fullSize == 0 ? FVector.data() : data + fullSize - FBlockSize, data + fullSize,
            size - fullSize);
  }
  std::array<uint8_t, DecipherChunk> deciphered;
  for (size_t end = fullSize; end > 0;) {
    const size_t begin = end > DecipherChunk ? end - DecipherChunk : 0;
    FCipher->Decipher(data + begin, deciphered.data(), end - begin);
    if (FBlockSize == 16) {
      Unchain<16>(data, begin, end, deciphered.data(), FVector.data());
    } else {
      Unchain<8>(data, begin, end, deciphered.data(), FVector.data());
    }
    end = begin;
  }
}

TTdbBlowfishEncryption::TTdbBlowfishEncryption(std::u16string_view passPhrase)
    : TTdbDCPEncryption(NewBlowfishCipher(PassPhraseKey(passPhrase))) {}

TTdbRijndaelEncryption::TTdbRijndaelEncryption(std::u16string_view passPhrase)
    : TTdbDCPEncryption(NewAesCipher(PassPhraseKey(passPhrase))) {}

TdwBlockCipher::TdwKey PassPhraseKey(std::u16string_view passPhrase) {
  std::vector<uint8_t> bytes;
  bytes.reserve(passPhrase.size() * 2);
  for (const char16_t unit : passPhrase) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  md5_ctx context;
  md5_init(&context);
  if (!bytes.empty()) md5_update(&context, bytes.size(), bytes.data());
  TdwBlockCipher::TdwKey key;
  static_assert(MD5_DIGEST_SIZE == std::tuple_size_v<TdwBlockCipher::TdwKey>);
  md5_digest(&context, key.size(), key.data());
  return key;
}

}  // namespace lyravox
