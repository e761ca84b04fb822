#pragma once

// TTdbBlobFile: the blob file of a table (".tdbb", ".blb" below level 6), holding
// binary columns and UTF-16 memo columns. The block size is the header's. A value's
// first block holds the link, the value's size in bytes and content; further blocks
// the link and content. A binary column's content begins with its 16-bit blob type;
// a UTF-16 memo's content is its code units, little-endian, without a terminator.
//
// The stored size must fit the chain: a chain that ends before the size is reached,
// or (from level 5) goes on after it, marks the file damaged.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tables/files/blocked_binary_file.h"

namespace lyravox {

class TTdbBlobFile : public TTdbBlockedBinaryFile {
public:
  // The block size of a new file when none is set.
  static constexpr int32_t kDefaultBlockSize = 4096;

  // The storage is named after the file and not open.
  explicit TTdbBlobFile(std::unique_ptr<TTdbClientStorage> storage);

  // The stored content, type bytes included.
  std::string ReadString(int32_t blockIdx) override;
  int32_t WriteString(int32_t blockIdx, std::string_view value) override;
  // Below level 5 a chain's end is known only from its value's size, so the blocks
  // cannot be told apart and the file answers success.
  int16_t Check(std::vector<TTdbBlockIssue>& issues) override;

  // The stored size; 0 for no value.
  int32_t CalcBlobLength(int32_t blockIdx);
  // The first two content bytes as a number; 0 when the content is shorter.
  uint16_t ReadBlobType(int32_t blockIdx);
  // Frees the chain at blockIdx (unless 0) and stores data; answers the first block,
  // or 0 for no data.
  int32_t WriteData(int32_t blockIdx, std::span<const uint8_t> data);
  // A UTF-16 memo: the content as code units (an odd last byte is not a character).
  std::u16string ReadWideString(int32_t blockIdx);
  int32_t WriteWideString(int32_t blockIdx, std::u16string_view text);

protected:
  void WalkValue(int32_t first, const TContentSink& sink) override;
  TTdbBlockInfo DescribeBlock(std::span<const uint8_t> block) const override;
  int16_t DamageCode() const override;
};

}  // namespace lyravox
