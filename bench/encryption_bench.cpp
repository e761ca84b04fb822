// AES enciphering of 8 KiB tiles, as the page cache enciphers each tile before writing
// it and deciphers it after reading: our TTdbRijndaelEncryption (our own CBC chaining
// around nettle's AES block function) against nettle's own CBC mode over the same
// tiles, key and starting vector. The block primitive is the same on both sides, so the
// ratio is the cost of our chaining. Before anything is timed, both sides must produce
// the same ciphertext and decipher it back to the plaintext.
//
// - aes_encipher_8KiB: one tile per iteration, cycling through 64 tiles (512 KiB);
// - aes_decipher_8KiB: the same for deciphering.

#include <benchmark/benchmark.h>
#include <nettle/aes.h>
#include <nettle/cbc.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "peer_ratio.h"
#include "storage/crypto/dcp_encryption.h"

namespace {

constexpr size_t kTileSize = 8192;
constexpr size_t kTiles = 64;
const std::u16string kPassPhrase = u"Lyravox tile key";

using Tile = std::vector<uint8_t>;

std::vector<Tile> MakeTiles() {
  std::vector<Tile> tiles(kTiles, Tile(kTileSize));
  uint32_t state = 20012002;
  for (Tile& tile : tiles) {
    for (uint8_t& byte : tile) {
      state = state * 1664525u + 1013904223u;
      byte = static_cast<uint8_t>(state >> 24);
    }
  }
  return tiles;
}

void AesEncrypt(const void* context, size_t length, uint8_t* target, const uint8_t* source) {
  aes128_encrypt(static_cast<const aes128_ctx*>(context), length, target, source);
}
void AesDecrypt(const void* context, size_t length, uint8_t* target, const uint8_t* source) {
  aes128_decrypt(static_cast<const aes128_ctx*>(context), length, target, source);
}

// nettle's CBC with the same key and vector as ours: the vector is the encipherment of
// the zero block, and every tile starts from it again.
class NettleTileCipher {
public:
  NettleTileCipher() {
    const lyravox::TdwBlockCipher::TdwKey key = lyravox::PassPhraseKey(kPassPhrase);
    aes128_set_encrypt_key(&FEncrypt, key.data());
    aes128_invert_key(&FDecrypt, &FEncrypt);
    FVector.fill(0);
    aes128_encrypt(&FEncrypt, AES_BLOCK_SIZE, FVector.data(), FVector.data());
  }

  void Encipher(Tile& tile) const {
    std::array<uint8_t, AES_BLOCK_SIZE> chain = FVector;
    cbc_encrypt(&FEncrypt, AesEncrypt, AES_BLOCK_SIZE, chain.data(), tile.size(),
                tile.data(), tile.data());
  }
  void Decipher(Tile& tile) const {
    std::array<uint8_t, AES_BLOCK_SIZE> chain = FVector;
    cbc_decrypt(&FDecrypt, AesDecrypt, AES_BLOCK_SIZE, chain.data(), tile.size(),
                tile.data(), tile.data());
  }

private:
  aes128_ctx FEncrypt;
  aes128_ctx FDecrypt;
  std::array<uint8_t, AES_BLOCK_SIZE> FVector;
};

void Require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error(what);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    lyravox::TTdbRijndaelEncryption ours(kPassPhrase);
    const NettleTileCipher peer;
    const std::vector<Tile> plain = MakeTiles();

    for (const Tile& tile : plain) {
      Tile mine = tile;
      Tile theirs = tile;
      ours.EncryptBlock(mine.data(), mine.size());
      peer.Encipher(theirs);
      Require(mine == theirs && mine != tile, "the ciphertexts differ");
      ours.DecryptBlock(mine.data(), mine.size());
      peer.Decipher(theirs);
      Require(mine == tile && theirs == tile, "a tile did not decipher to its plaintext");
    }

    // Each side works on its own copy; enciphering in place over and over keeps the
    // tiles full of ciphertext-like bytes, which costs AES the same as plaintext.
    std::vector<Tile> ourTiles = plain;
    std::vector<Tile> peerTiles = plain;
    const auto bytes = [](benchmark::State& state) {
      state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTileSize));
    };

    benchmark::RegisterBenchmark("aes_encipher_8KiB/ours", [&](benchmark::State& state) {
      size_t next = 0;
      for (auto _ : state) {
        Tile& tile = ourTiles[next++ % kTiles];
        ours.EncryptBlock(tile.data(), tile.size());
        benchmark::DoNotOptimize(tile.data());
      }
      bytes(state);
    });
    benchmark::RegisterBenchmark("aes_encipher_8KiB/peer", [&](benchmark::State& state) {
      size_t next = 0;
      for (auto _ : state) {
        Tile& tile = peerTiles[next++ % kTiles];
        peer.Encipher(tile);
        benchmark::DoNotOptimize(tile.data());
      }
      bytes(state);
    });
    benchmark::RegisterBenchmark("aes_decipher_8KiB/ours", [&](benchmark::State& state) {
      size_t next = 0;
      for (auto _ : state) {
        Tile& tile = ourTiles[next++ % kTiles];
        ours.DecryptBlock(tile.data(), tile.size());
        benchmark::DoNotOptimize(tile.data());
      }
      bytes(state);
    });
    benchmark::RegisterBenchmark("aes_decipher_8KiB/peer", [&](benchmark::State& state) {
      size_t next = 0;
      for (auto _ : state) {
        Tile& tile = peerTiles[next++ % kTiles];
        peer.Decipher(tile);
        benchmark::DoNotOptimize(tile.data());
      }
      bytes(state);
    });
    return lyravox::bench::RunWithPeerRatios(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "encryption_bench: %s\n", error.what());
    return 1;
  }
}
