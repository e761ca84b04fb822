/*
 * Maps blob values onto block chains of the blocked binary file. WalkValue turns a chain into
 * content slices: it reads the size from the first block and trims the last block to it. WriteData
 * fills the shared work block and hands each filled block to AllocateBlock, all inside WriteValue,
 * which frees the old chain and restores the header on failure. Length and type reads stop after
 * the first block. Wide strings are converted to and from little-endian bytes.
 */
#include "tables/files/blob_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "tables/errors/message_numbers.h"

namespace lyravox {

TTdbBlobFile::TTdbBlobFile(std::unique_ptr<TTdbClientStorage> storage)
    : TTdbBlockedBinaryFile(std::move(storage), false, kDefaultBlockSize) {}

int16_t TTdbBlobFile::DamageCode() const { return kTdbErrorBlobDamaged; }

void TTdbBlobFile::WalkValue(int32_t first, const TContentSink& sink) {
  // -1 marks that the first block, the one carrying the size, has not been seen yet.
  int64_t remaining = -1;
  WalkLinks(first, [&](int32_t blockNo, std::span<const uint8_t> block) {
    size_t offset = 4;
    if (remaining < 0) {
      const int32_t size = GetInt32(block, 4);
      // Checked before anything is sized by it: a chain cannot hold more than the
      // blocks in use.
      if (size < 0 || size > MaxValueBytes()) RaiseDamaged();
      remaining = size;
      offset = 8;
    }
    // With 4096-byte blocks and size 5000, the first block gives min(5000, 4088) = 4088 bytes,
    // leaving 912. The second block, whose content starts at offset 4, gives those 912.
    const auto take = static_cast<size_t>(std::min<int64_t>(remaining, static_cast<int64_t>(block.size() - offset)));
    remaining -= static_cast<int64_t>(take);
    const bool more = sink(blockNo, block.subspan(offset, take));
    // End, not Stop, so that WalkLinks can check from level 5 that no link goes on past the value.
    if (remaining == 0) return TChainStep::End;
    return more ? TChainStep::Continue : TChainStep::Stop;
  });
}

TTdbBlockInfo TTdbBlobFile::DescribeBlock(std::span<const uint8_t> block) const {
  const int32_t link = GetInt32(block, 0);
  TTdbBlockInfo info;
  // Counts everything after the link, so in a first block the 4 size bytes are included.
  info.Size = static_cast<int32_t>(block.size()) - 4;
  info.LastBlock = IsChainEnd(link);
  info.NextBlock = info.LastBlock ? -1 : LinkTarget(link);
  return info;
}

int16_t TTdbBlobFile::Check(std::vector<TTdbBlockIssue>& issues) {
  if (Version() < 5) {
    issues.clear();
    return 0;
  }
  return TTdbBlockedBinaryFile::Check(issues);
}

std::string TTdbBlobFile::ReadString(int32_t blockIdx) {
  std::string value;
  if (blockIdx == 0) return value;
  // The size is checked against the file before it sizes anything.
  value.reserve(static_cast<size_t>(CalcBlobLength(blockIdx)));
  Guarded(kTdbErrorFileRead, [&] {
    WalkValue(blockIdx, [&](int32_t, std::span<const uint8_t> content) {
      value.append(reinterpret_cast<const char*>(content.data()), content.size());
      return true;
    });
  });
  return value;
}

int32_t TTdbBlobFile::CalcBlobLength(int32_t blockIdx) {
  int32_t size = 0;
  if (blockIdx == 0) return 0;
  Guarded(kTdbErrorFileRead, [&] {
    WalkLinks(blockIdx, [&](int32_t, std::span<const uint8_t> block) {
      size = GetInt32(block, 4);
      if (size < 0 || size > MaxValueBytes()) RaiseDamaged();
      return TChainStep::Stop;
    });
  });
  return size;
}

uint16_t TTdbBlobFile::ReadBlobType(int32_t blockIdx) {
  uint16_t type = 0;
  if (blockIdx == 0) return 0;
  Guarded(kTdbErrorFileRead, [&] {
    // The first block always holds at least 8 content bytes.
    WalkValue(blockIdx, [&](int32_t, std::span<const uint8_t> content) {
      // Little-endian; returning false stops the walk after the first block.
      if (content.size() >= 2) type = static_cast<uint16_t>(content[0] | content[1] << 8);
      return false;
    });
  });
  return type;
}

int32_t TTdbBlobFile::WriteData(int32_t blockIdx, std::span<const uint8_t> data) {
  if (data.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    // The size field cannot say it; nothing changes.
    Raise(kTdbErrorMemoBlobTooLarge);
  }
  return WriteValue(blockIdx, data.empty(), [&] {
    const std::span<uint8_t> work = WorkBlock();
    // The size exists only in the first block, so it is written once before the loop; its content
    // starts at 8.
    PutInt32(work, 4, static_cast<int32_t>(data.size()));
    size_t pos = 8;
    size_t done = 0;
    int32_t first = 0;
    for (;;) {
      // A 10-byte value in 4096-byte blocks takes 10 here and is last, so AllocateBlock gets used
      // = 18 and zeroes the rest.
      const size_t take = std::min(work.size() - pos, data.size() - done);
      std::memcpy(work.data() + pos, data.data() + done, take);
      done += take;
      const bool last = done == data.size();
      // AllocateBlock puts the link at offset 0 and writes the block out, so the work block can be
      // refilled for the next block.
      const int32_t block = AllocateBlock(last, pos + take);
      if (first == 0) first = block;
      if (last) return first;
      // Later blocks carry only the link before their content.
      pos = 4;
    }
  });
}

int32_t TTdbBlobFile::WriteString(int32_t blockIdx, std::string_view value) {
  return WriteData(blockIdx, std::span(reinterpret_cast<const uint8_t*>(value.data()), value.size()));
}

std::u16string TTdbBlobFile::ReadWideString(int32_t blockIdx) {
  const std::string bytes = ReadString(blockIdx);
  // Integer division drops an odd trailing byte.
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return text;
}

int32_t TTdbBlobFile::WriteWideString(int32_t blockIdx, std::u16string_view text) {
  std::vector<uint8_t> bytes(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  return WriteData(blockIdx, bytes);
}

}  // namespace lyravox
