#include "storage/crypto/fast_encryption.h"

#include <array>
#include <bit>

namespace lyravox {
namespace {

struct TdwFastPass {
  uint16_t DAddend;
  uint16_t BAddend;
  uint16_t BMask;
  uint16_t DMask;
};

// The constants of the three passes. 0x8937, 0x3459 and 0x8A87 are the cipher's
// original values; all the others are this engine's own. Every enciphered table depends
// on each of them, so none may ever change: the fixed vectors in the tests pin them.
constexpr std::array<TdwFastPass, 3> FastPasses = {{
    {0x81C5, 0xA41D, 0x8937, 0x5143},  // pass 1, first byte to last
    {0x3459, 0x6B80, 0x78E3, 0x72A9},  // pass 2, last byte to first
    {0x8A87, 0x59D9, 0x114B, 0x29F9},  // pass 3, first byte to last
}};

// The two 16-bit registers B and D, restarted from the key at the beginning of a pass.
class TdwFastRegisters {
public:
  TdwFastRegisters(uint32_t key, const TdwFastPass& pass)
      : FPass(pass), FB(static_cast<uint16_t>(key)), FD(static_cast<uint16_t>(key >> 16)) {}

  // Steps the registers once; called before every byte.
  void Step() {
    // B:D as one 32-bit number with B as the high half, so the carry out of D enters B.
    const uint32_t sum = ((uint32_t{FB} << 16) | FD) +
                         ((uint32_t{FPass.BAddend} << 16) | FPass.DAddend);
    FB = static_cast<uint16_t>(sum >> 16);
    FD = static_cast<uint16_t>(sum);

    const uint16_t bTop = FB >> 15;
    const uint16_t dBottom = FD & 1;
    FB = static_cast<uint16_t>((FB << 1) | dBottom);
    FD = static_cast<uint16_t>((bTop << 15) | (FD >> 1));

    if (std::popcount(static_cast<uint8_t>(FB)) % 2 == 0) {
      FB ^= FPass.BMask;
      FD ^= FPass.DMask;
      const uint16_t dLow = FD & 0x00FF;
      const uint16_t bHigh = FB >> 8;
      FD = static_cast<uint16_t>((FD & 0xFF00) | bHigh);
      FB = static_cast<uint16_t>((FB & 0x00FF) | (dLow << 8));
      FD = std::rotr(FD, 1);
    }
  }

  uint8_t Encipher(uint8_t plain) {
    const uint8_t cipher = static_cast<uint8_t>(plain + DH());
    Chain(cipher);
    return cipher;
  }

  uint8_t Decipher(uint8_t cipher) {
    const uint8_t dh = DH();
    Chain(cipher);
    return static_cast<uint8_t>(cipher - dh);
  }

private:
  uint8_t DH() const { return static_cast<uint8_t>(FD >> 8); }

  // Feeds the enciphered byte back into the registers: BL ^= byte, then DH ^= BL.
  void Chain(uint8_t cipher) {
    FB ^= cipher;
    FD ^= static_cast<uint16_t>((FB & 0x00FF) << 8);
  }

  const TdwFastPass& FPass;
  uint16_t FB;
  uint16_t FD;
};

template <bool Encipher>
void RunPass(uint32_t key, const TdwFastPass& pass, bool backwards, uint8_t* data,
             size_t size) {
  TdwFastRegisters registers(key, pass);
  for (size_t n = 0; n < size; ++n) {
    uint8_t& byte = data[backwards ? size - 1 - n : n];
    registers.Step();
    byte = Encipher ? registers.Encipher(byte) : registers.Decipher(byte);
  }
}

}  // namespace

// The whole buffer goes through every pass: the registers simply keep stepping past
// 65535 bytes, so no part of a long buffer is ever left in the clear.
void TTdbFastEncryption::EncryptBlock(uint8_t* data, size_t size) {
  RunPass<true>(FKey, FastPasses[0], false, data, size);
  RunPass<true>(FKey, FastPasses[1], true, data, size);
  RunPass<true>(FKey, FastPasses[2], false, data, size);
}

void TTdbFastEncryption::DecryptBlock(uint8_t* data, size_t size) {
  RunPass<false>(FKey, FastPasses[2], false, data, size);
  RunPass<false>(FKey, FastPasses[1], true, data, size);
  RunPass<false>(FKey, FastPasses[0], false, data, size);
}

}  // namespace lyravox
