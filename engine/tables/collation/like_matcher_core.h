#pragma once

// The LIKE algorithm, once for every character width and collation. A collation plugs
// in two things:
//
// - runEquals(valueRun, run): whether a literal run of the pattern equals the value's
//   characters at some place; both views have the same length. This is the whole of
//   the collation's say in the result.
// - startFinder(run), optional: makes a scanner for places where `run` may begin,
//   called as scanner(value, from) and answering the first position from `from` on (at
//   most value.size()) at which the run might equal the value, or npos when there is
//   none. It may only skip positions at which the run cannot match; it exists so that
//   "%phrase%" on a long text does not ask the collation at every position. Without
//   one, every position is tried.
//
// Runs in O(value * pattern) at worst: a pattern full of Many cannot make it backtrack
// exponentially.

#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace lyravox {

template <typename TChar>
struct TTdbLikeSpecialsOf {
  std::optional<TChar> Escape;
  TChar Many = TChar('%');
  TChar One = TChar('_');
};

// Tries every position: for collations that cannot tell cheaply where a run may begin.
struct TLikeEveryStart {
  template <typename TChar>
  auto operator()(std::basic_string_view<TChar> /*run*/) const {
    return [](std::basic_string_view<TChar> /*value*/, size_t from) { return from; };
  }
};

namespace like_detail {

template <typename TChar>
struct TLiteralRun {
  std::basic_string_view<TChar> Text;
  size_t Next;  // pattern position after the run
};

template <typename TChar>
bool IsSpecial(TChar c, const TTdbLikeSpecialsOf<TChar>& specials) {
  return c == specials.Many || c == specials.One || (specials.Escape && c == *specials.Escape);
}

// The literal run that starts at `pos` (which holds neither Many nor One). An Escape
// opens a run with the character after it; the run then extends up to the next special
// character, so an Escape inside a pattern always starts a run of its own. An Escape as
// the pattern's last character has nothing to make literal and stands for itself.
template <typename TChar>
TLiteralRun<TChar> ReadRun(std::basic_string_view<TChar> pattern, size_t pos,
                           const TTdbLikeSpecialsOf<TChar>& specials) {
  size_t start = pos;
  if (specials.Escape && pattern[pos] == *specials.Escape && pos + 1 < pattern.size()) ++start;
  size_t end = start + 1;
  while (end < pattern.size() && !IsSpecial(pattern[end], specials)) ++end;
  return {pattern.substr(start, end - start), end};
}

}  // namespace like_detail

// Greedy matching that remembers only the latest Many. Between two Manys the pattern is
// a segment of fixed length (One takes one character, a run as many as it has) whose
// match at a position depends on nothing else, so placing each segment at its leftmost
// match never loses a solution: any match further right could be moved left. A failure
// therefore only retries the latest segment further on, never an earlier one, which
// bounds the work by value length times pattern length. When the segment begins with a
// literal run, the retries go straight to the positions the start finder proposes.
template <typename TChar, typename TRunEquals, typename TStartFinder = TLikeEveryStart>
bool LikeMatches(std::basic_string_view<TChar> value, std::basic_string_view<TChar> pattern,
                 const TTdbLikeSpecialsOf<TChar>& specials, const TRunEquals& runEquals,
                 const TStartFinder& startFinder = {}) {
  using TRun = like_detail::TLiteralRun<TChar>;
  using TScanner = std::invoke_result_t<const TStartFinder&, std::basic_string_view<TChar>>;
  constexpr size_t None = std::basic_string_view<TChar>::npos;

  size_t v = 0;
  size_t p = 0;
  bool haveMany = false;
  size_t retryPattern = 0;  // pattern position after the latest Many
  size_t retryValue = 0;    // value position the latest segment was last tried at
  // The literal run the latest segment begins with, if it does, and its scanner.
  struct TLead {
    TRun Run;
    TScanner Scanner;
  };
  std::optional<TLead> lead;

  // Places the latest segment at the first position from `from` on that may fit.
  const auto placeSegment = [&](size_t from) {
    retryValue = lead ? lead->Scanner(value, from) : from;
    if (retryValue == None) return false;
    v = retryValue;
    p = retryPattern;
    return true;
  };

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
      lead.reset();
      const TChar next = pattern[retryPattern];
      if (next != specials.Many && next != specials.One) {
        const TRun run = like_detail::ReadRun(pattern, retryPattern, specials);
        lead.emplace(TLead{run, startFinder(run.Text)});
      }
      if (!placeSegment(v)) return false;
      advanced = true;
    } else {
      const TRun run =
          (lead && p == retryPattern) ? lead->Run : like_detail::ReadRun(pattern, p, specials);
      const size_t length = run.Text.size();
      if (value.size() - v >= length && runEquals(value.substr(v, length), run.Text)) {
        v += length;
        p = run.Next;
        advanced = true;
      }
    }
    if (advanced) continue;
    // The latest segment does not fit here: try it further on, up to and including the
    // end of the value.
    if (!haveMany || retryValue >= value.size()) return false;
    if (!placeSegment(retryValue + 1)) return false;
  }
}

}  // namespace lyravox
