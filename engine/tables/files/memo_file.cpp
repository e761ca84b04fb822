#include "tables/files/memo_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr size_t kKeptTextCapacity = 1 << 20;

// The first of two byte values in [begin, end), or end: two memchr runs, which scan
// many bytes at a time, instead of a test per byte.
const uint8_t* FindEither(const uint8_t* begin, const uint8_t* end, uint8_t a, uint8_t b) {
  const auto size = static_cast<size_t>(end - begin);
  const auto* first = static_cast<const uint8_t*>(std::memchr(begin, a, size));
  const uint8_t* limit = first != nullptr ? first : end;
  const auto* second = static_cast<const uint8_t*>(std::memchr(begin, b, static_cast<size_t>(limit - begin)));
  return second != nullptr ? second : limit;
}

// Where a memo's text ends in a block's text area: its first 0 or 26, or the area's end.
size_t TextLength(std::span<const uint8_t> text) {
  return static_cast<size_t>(FindEither(text.data(), text.data() + text.size(), 0, 26) - text.data());
}

}  // namespace

TTdbMemoFile::TTdbMemoFile(std::unique_ptr<TTdbClientStorage> storage)
    : TTdbBlockedBinaryFile(std::move(storage), true, kMemoBlockSize) {}

int16_t TTdbMemoFile::DamageCode() const { return kTdbErrorMemoDamaged; }

void TTdbMemoFile::WalkValue(int32_t first, const TContentSink& sink) {
  WalkLinks(first, [&](int32_t blockNo, std::span<const uint8_t> block) {
    const std::span<const uint8_t> text = block.subspan(4);
    const size_t length = TextLength(text);
    if (length != text.size()) {
      sink(blockNo, text.first(length));
      return TChainStep::End;
    }
    return sink(blockNo, text) ? TChainStep::Continue : TChainStep::Stop;
  });
}

TTdbBlockInfo TTdbMemoFile::DescribeBlock(std::span<const uint8_t> block) const {
  const std::span<const uint8_t> text = block.subspan(4);
  const size_t length = TextLength(text);
  const int32_t link = GetInt32(block, 0);
  TTdbBlockInfo info;
  info.Size = static_cast<int32_t>(length);
  info.LastBlock = length != text.size();
  info.NextBlock = IsChainEnd(link) ? -1 : LinkTarget(link);
  return info;
}

std::string TTdbMemoFile::ReadString(int32_t blockIdx) { return ReadMemo(blockIdx, -1, false); }

std::string TTdbMemoFile::ReadMemo(int32_t blockIdx, int32_t maxLen, bool supressCrLf) {
  if (blockIdx == 0 || maxLen == 0) return {};
  const size_t limit = maxLen < 0 ? std::string::npos : static_cast<size_t>(maxLen);
  std::string& memo = FText;
  memo.clear();
  Guarded(kTdbErrorFileRead, [&] {
    WalkValue(blockIdx, [&](int32_t, std::span<const uint8_t> text) {
      // Runs without line breaks go over whole; a break becomes CR LF or a space.
      const auto* at = text.data();
      const auto* const end = text.data() + text.size();
      while (at != end) {
        const uint8_t* const stop = FindEither(at, end, kCr, kLf);
        memo.append(reinterpret_cast<const char*>(at), static_cast<size_t>(stop - at));
        at = stop;
        if (at != end) {
          memo += *at == kCr && !supressCrLf ? "\r\n" : " ";
          ++at;
        }
        if (memo.size() >= limit) {
          memo.resize(limit);
          return false;
        }
      }
      return true;
    });
  });
  std::string result(memo);
  // A buffer grown by one very long text is not kept.
  if (memo.capacity() > kKeptTextCapacity) std::string().swap(memo);
  return result;
}

int32_t TTdbMemoFile::CalcMemoLength(int32_t blockIdx) {
  int64_t length = 0;
  if (blockIdx == 0) return 0;
  Guarded(kTdbErrorFileRead, [&] {
    WalkValue(blockIdx, [&](int32_t, std::span<const uint8_t> text) {
      length += static_cast<int64_t>(text.size()) + std::count(text.begin(), text.end(), kCr);
      return true;
    });
  });
  return static_cast<int32_t>(length);
}

int32_t TTdbMemoFile::WriteString(int32_t blockIdx, std::string_view text) {
  const auto* const begin = reinterpret_cast<const uint8_t*>(text.data());
  const auto* const end = begin + text.size();
  if (const uint8_t* terminator = FindEither(begin, end, 0, 26); terminator != end)
    throw ETdbEngine(kTdbErrorCharacterNotAllowed, std::u16string(*terminator == 0 ? u"chr(0)" : u"chr(26)"));
  return WriteValue(blockIdx, text.empty(), [&] {
    const std::span<uint8_t> work = WorkBlock();
    size_t pos = 4;
    int32_t first = 0;
    // The free bytes of the work block, at least one: a full block goes out first.
    const auto room = [&] {
      if (pos == work.size()) {
        const int32_t block = AllocateBlock(false, pos);
        if (first == 0) first = block;
        pos = 4;
      }
      return work.size() - pos;
    };
    const auto put = [&](const uint8_t* from, size_t count) {
      while (count > 0) {
        const size_t piece = std::min(count, room());
        std::memcpy(work.data() + pos, from, piece);
        pos += piece;
        from += piece;
        count -= piece;
      }
    };
    // Runs without line breaks go over whole; CR LF, CR and LF are stored as one CR.
    constexpr uint8_t kStoredBreak = kCr;
    constexpr uint8_t kEnd = 0;
    for (const uint8_t* at = begin; at != end;) {
      const uint8_t* const stop = FindEither(at, end, kCr, kLf);
      put(at, static_cast<size_t>(stop - at));
      at = stop;
      if (at == end) break;
      put(&kStoredBreak, 1);
      at += *at == kCr && at + 1 != end && at[1] == kLf ? 2 : 1;
    }
    put(&kEnd, 1);
    const int32_t block = AllocateBlock(true, pos);
    return first == 0 ? block : first;
  });
}

}  // namespace lyravox
