#pragma once

// TTdbMemoFile: the memo file of a table (".tdbm", ".mmo" below level 6), holding the
// single-byte text of memo columns. Blocks are 256 bytes whatever the header says: a
// link, then 252 bytes of text. A text ends at its first byte 0 (or 26, Ctrl-Z); line
// breaks are stored as one carriage return, and reading gives them back as carriage
// return and line feed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tables/files/blocked_binary_file.h"

namespace lyravox {

class TTdbMemoFile : public TTdbBlockedBinaryFile {
public:
  static constexpr int32_t kMemoBlockSize = 256;

  // The storage is named after the file and not open.
  explicit TTdbMemoFile(std::unique_ptr<TTdbClientStorage> storage);

  // The whole text, each stored carriage return as carriage return and line feed.
  std::string ReadString(int32_t blockIdx) override;
  // Stores the text with carriage return + line feed and a lone line feed as one
  // carriage return. A text holding a byte 0 or 26 is refused (error 45) before
  // anything changes: it would read back cut short.
  int32_t WriteString(int32_t blockIdx, std::string_view text) override;

  // At most maxLen characters of the text (all for a negative maxLen). With
  // supressCrLf each carriage return reads as one space; a stored line feed always
  // does.
  std::string ReadMemo(int32_t blockIdx, int32_t maxLen, bool supressCrLf);
  // The characters ReadString yields: each carriage return counts twice.
  int32_t CalcMemoLength(int32_t blockIdx);

protected:
  void WalkValue(int32_t first, const TContentSink& sink) override;
  TTdbBlockInfo DescribeBlock(std::span<const uint8_t> block) const override;
  int16_t DamageCode() const override;

private:
  // Gathers a text while it is read, so that its growth block by block reuses one
  // buffer; the caller gets a copy of the exact size.
  std::string FText;
};

}  // namespace lyravox
