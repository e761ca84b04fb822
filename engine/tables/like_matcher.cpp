#include "tables/like_matcher.h"

#include <cstddef>

namespace lyravox {
namespace {

struct TLiteralRun {
  std::string_view Text;
  size_t Next;  // pattern position after the run
};

// The literal run that starts at `pos` (which holds neither Many nor One). An Escape
// opens a run with the character after it; the run then extends up to the next special
// character, so an Escape inside a pattern always starts a run of its own.
TLiteralRun ReadRun(std::string_view pattern, size_t pos, const TTdbLikeSpecials& specials) {
  size_t start = pos;
  if (specials.Escape && pattern[pos] == *specials.Escape && pos + 1 < pattern.size()) ++start;
  size_t end = start + 1;
  while (end < pattern.size()) {
    const char c = pattern[end];
    if (c == specials.Many || c == specials.One || (specials.Escape && c == *specials.Escape)) break;
    ++end;
  }
  return {pattern.substr(start, end - start), end};
}

}  // namespace

// Greedy matching that remembers only the latest Many. Between two Manys the pattern is
// a segment of fixed length (One takes one character, a run as many as it has) whose
// match at a position depends on nothing else, so placing each segment at its leftmost
// match never loses a solution: any match further right could be moved left. A failure
// therefore only retries the latest segment one position further on, never an earlier
// one, which bounds the work by value length times pattern length.
bool Matches(std::string_view value, std::string_view pattern, const TTdbLikeSpecials& specials,
             TdbCollationOptions options) noexcept {
  size_t v = 0;
  size_t p = 0;
  bool haveMany = false;
  size_t retryPattern = 0;  // pattern position after the latest Many
  size_t retryValue = 0;    // value position the latest segment was last tried at
  for (;;) {
    bool advanced = false;
    if (p == pattern.size()) {
      if (v == value.size()) return true;
    } else if (pattern[p] == specials.One) {
      if (v < value.size()) {
        ++v;
        ++p;
        advanced = true;
      }
    } else if (pattern[p] == specials.Many) {
      if (p + 1 == pattern.size()) return true;
      haveMany = true;
      retryPattern = p + 1;
      retryValue = v;
      ++p;
      advanced = true;
    } else {
      const TLiteralRun run = ReadRun(pattern, p, specials);
      if (BuiltinBeginsWith(value.substr(v), run.Text, options)) {
        v += run.Text.size();
        p = run.Next;
        advanced = true;
      }
    }
    if (advanced) continue;
    // The latest segment does not fit here: try it one value position further on, up
    // to and including the end of the value.
    if (!haveMany || retryValue >= value.size()) return false;
    ++retryValue;
    v = retryValue;
    p = retryPattern;
  }
}

}  // namespace lyravox
