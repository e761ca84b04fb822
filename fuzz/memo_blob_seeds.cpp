// Writes the seed files of the memo_blob_file fuzz target into a folder:
//
//   memo_blob_seeds <folder>
//
// Each seed is a selector byte (see memo_blob_fuzzer.cpp) and a file cut to its blocks
// in use. The sound seeds are made through the memo and blob files themselves; the
// damaged ones are sound seeds with a few bytes changed. Rerun it after a change of the
// format and commit what it writes.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "seed_files.h"
#include "platform/text/utf16.h"
#include "storage/cache/client_storage.h"
#include "storage/crypto/fast_encryption.h"
#include "storage/files/os_file_system.h"
#include "storage/cache/page_manager.h"
#include "tables/files/blob_file.h"
#include "tables/files/memo_file.h"

namespace {

namespace fs = std::filesystem;
using lyravox::TTdbBlobFile;
using lyravox::TTdbBlockedBinaryFile;
using lyravox::TTdbMemoFile;

constexpr uint8_t kBlob = 1;
constexpr uint8_t kLevel4 = 2;
constexpr uint8_t kEnciphered = 4;
constexpr uint32_t kKey = 0x5EED5EED;

struct Seed {
  uint8_t Selector;
  int32_t BlockSize;
  std::vector<uint8_t> Bytes;  // the file, without the selector
};

std::string Text(size_t n, char seed) {
  std::string text(n, ' ');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + (seed + i) % 26);
  return text;
}

// Makes one file in `dir` through fill and answers it cut to its blocks in use.
Seed MakeFile(const fs::path& dir, uint8_t selector, int32_t blockSize,
              const std::function<void(TTdbBlockedBinaryFile&)>& fill) {
  lyravox::TTdbPageManager manager;
  manager.RegisterClient(1, 4096);
  lyravox::TdwOSFileSystem fileSystem(lyravox::Utf8ToUtf16(dir.string()));
  auto storage = std::make_unique<lyravox::TTdbClientStorage>(manager, fileSystem, 1);
  storage->SetName(u"seed");
  lyravox::TTdbFastEncryption cipher(kKey);
  int32_t lastBlock = 0;
  int32_t size = blockSize;
  {
    std::unique_ptr<TTdbBlockedBinaryFile> file;
    if ((selector & kBlob) != 0)
      file = std::make_unique<TTdbBlobFile>(std::move(storage));
    else
      file = std::make_unique<TTdbMemoFile>(std::move(storage));
    if ((selector & kEnciphered) != 0) file->SetEncryption(&cipher);
    file->SetVersion((selector & kLevel4) != 0 ? 4 : 6);
    file->SetBlockSize(blockSize);
    file->NewFile();
    fill(*file);
    lastBlock = file->LastBlock();
    size = file->BlockSize();
    file->Flush();
    file->Close();
  }
  std::vector<uint8_t> bytes = lyravox::fuzz::ReadOsFile((dir / "seed").string());
  bytes.resize(static_cast<size_t>(lastBlock + 1) * static_cast<size_t>(size));
  return {selector, size, bytes};
}

void Save(const fs::path& folder, const std::string& name, const Seed& seed) {
  const uint8_t prefix[] = {seed.Selector};
  lyravox::fuzz::SaveSeed(folder, name, seed.Bytes, prefix);
}

void PutInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// The seed with the 32-bit number at a block's offset changed.
Seed Changed(Seed seed, size_t block, size_t offset, int32_t value) {
  PutInt32(seed.Bytes, block * static_cast<size_t>(seed.BlockSize) + offset, value);
  return seed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: memo_blob_seeds <folder>\n");
    return 2;
  }
  try {
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    const fs::path work = lyravox::fuzz::ScratchDir("lyravox_memo_blob_seeds_");

    // Memo values: 1..3 (600 characters), 4, 5..6 (exactly one block of text), then
    // 7..10 freed.
    const auto memoValues = [](TTdbBlockedBinaryFile& file) {
      file.WriteString(0, Text(600, 1));
      file.WriteString(0, "short\r\nline");
      file.WriteString(0, Text(252, 2));
      file.FreeChain(file.WriteString(0, Text(900, 3)));
    };
    const Seed memo = MakeFile(work, 0, 256, memoValues);
    Save(folder, "memo_values.tdbm", memo);
    Save(folder, "memo_empty.tdbm", MakeFile(work, 0, 256, [](auto&) {}));
    Save(folder, "memo_enciphered.tdbm", MakeFile(work, kEnciphered, 256, memoValues));
    Save(folder, "memo_level4.mmo", MakeFile(work, kLevel4, 256, memoValues));
    Save(folder, "memo_cycle.tdbm", Changed(memo, 2, 0, 1));
    Save(folder, "memo_link_out_of_range.tdbm", Changed(memo, 1, 0, 4000));
    Save(folder, "memo_link_high_bits.tdbm", Changed(memo, 1, 0, 0x70000002));
    Seed unterminated = memo;
    for (size_t i = 4; i < 256; ++i) unterminated.Bytes[3 * 256 + i] = 'x';
    Save(folder, "memo_missing_terminator.tdbm", unterminated);
    Save(folder, "memo_free_list_loop.tdbm", Changed(memo, 10, 0, 7));
    Save(folder, "memo_next_block_beyond.tdbm", Changed(memo, 0, 0, 500));

    // Blob values in 512-byte blocks: 1..3 (1500 bytes), 4 (a UTF-16 memo), 5 (a type
    // and a few bytes), then 6..9 freed.
    const auto blobValues = [](TTdbBlockedBinaryFile& file) {
      auto& blob = static_cast<TTdbBlobFile&>(file);
      blob.WriteString(0, Text(1500, 4));
      blob.WriteWideString(0, u"\u0150rz\u00F6tt sz\u00F3");
      blob.WriteString(0, std::string("\x01\x00photo.jpg", 11));
      blob.FreeChain(blob.WriteString(0, Text(1800, 5)));
    };
    const Seed blob = MakeFile(work, kBlob, 512, blobValues);
    Save(folder, "blob_values.tdbb", blob);
    Save(folder, "blob_enciphered.tdbb", MakeFile(work, kBlob | kEnciphered, 512, blobValues));
    Save(folder, "blob_level4.blb", MakeFile(work, kBlob | kLevel4, 512, blobValues));
    Save(folder, "blob_block_size_16.tdbb", MakeFile(work, kBlob, 16, blobValues));
    Save(folder, "blob_block_size_8.tdbb", Changed(blob, 0, 8, 8));
    Save(folder, "blob_cycle.tdbb", Changed(blob, 2, 0, 1));
    Save(folder, "blob_size_larger.tdbb", Changed(blob, 1, 4, 5000));
    Save(folder, "blob_size_smaller.tdbb", Changed(blob, 1, 4, 600));
    Save(folder, "blob_size_huge.tdbb", Changed(blob, 1, 4, 0x7FFFFFFF));
    Save(folder, "blob_free_list_out_of_range.tdbb", Changed(blob, 9, 0, -5));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "memo_blob_seeds: %s\n", error.what());
    return 1;
  }
}
