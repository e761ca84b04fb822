#include "tables/collation/like_matcher.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>
#include <type_traits>

#include "platform/text/ansi_code_page.h"
#include "platform/text/code_page.h"

namespace lyravox {
namespace {

// Classes of the 256 bytes, per collation options: two bytes are of one class when the
// collation folds them to the same letter (a "ß" folds to "s" whether or not it then
// reads twice) and, when accents count, both are accented or both plain. A run can only
// equal a stretch of the value whose first character is of the class of the run's first
// one: the folded letters are compared first, and an accent noted at the first place on
// one side only is never cancelled by one noted further on. The classes are drawn from
// the collation's own comparison, so they cannot drift from it. UTF-16 text uses them
// too: the collation reads a code unit as the byte the process ANSI code page has for
// it, and a code unit the page lacks is a class of its own.
struct TFirstLetterClasses {
  std::array<uint8_t, 256> FClassOf{};
  std::array<uint8_t, 256> FMembers{};      // bytes ordered by class
  std::array<uint16_t, 257> FClassStart{};  // where each class begins in FMembers
};

// The first byte followed by a plain letter, so that a zero compares as a character and
// not as the end of a prefix key.
int CompareFirst(uint8_t a, uint8_t b, TdbCollationOptions options) {
  const std::array<char, 2> probeA{static_cast<char>(a), 'A'};
  const std::array<char, 2> probeB{static_cast<char>(b), 'A'};
  // With the ligature option set "ß" is read once, as its folded letter.
  return BuiltinCompare(std::string_view(probeA.data(), probeA.size()),
                        std::string_view(probeB.data(), probeB.size()),
                        options | CollationLigatureSensitive);
}

TFirstLetterClasses BuildClasses(TdbCollationOptions options) {
  TFirstLetterClasses classes;
  for (unsigned c = 0; c < 256; ++c) classes.FMembers[c] = static_cast<uint8_t>(c);
  std::sort(classes.FMembers.begin(), classes.FMembers.end(), [options](uint8_t a, uint8_t b) {
    return CompareFirst(a, b, options) < 0;
  });
  unsigned id = 0;
  for (unsigned i = 0; i < 256; ++i) {
    if (i > 0 && CompareFirst(classes.FMembers[i - 1], classes.FMembers[i], options) != 0) {
      ++id;
      classes.FClassStart[id] = static_cast<uint16_t>(i);
    }
    classes.FClassOf[classes.FMembers[i]] = static_cast<uint8_t>(id);
  }
  for (unsigned k = id + 1; k <= 256; ++k) classes.FClassStart[k] = 256;
  return classes;
}

// Only case and accents change which first characters agree.
constexpr TdbCollationOptions ClassOptions[] = {
    0, CollationCaseSensitive, CollationAccentSensitive,
    CollationCaseSensitive | CollationAccentSensitive};

unsigned ClassIndex(TdbCollationOptions options) {
  return ((options & CollationCaseSensitive) != 0 ? 1 : 0) |
         ((options & CollationAccentSensitive) != 0 ? 2 : 0);
}

const TFirstLetterClasses& ClassesFor(TdbCollationOptions options) {
  static const std::array<TFirstLetterClasses, 4> tables = {
      BuildClasses(ClassOptions[0]), BuildClasses(ClassOptions[1]),
      BuildClasses(ClassOptions[2]), BuildClasses(ClassOptions[3])};
  return tables[ClassIndex(options)];
}

// The classes of UTF-16 code units under one code page: the class of the byte the page
// has for a unit, or a class of its own (256 + the unit) when the page lacks it. Units
// below TdwCodePage::LowUnits, nearly all of Hungarian and Western text, take one look-up.
class TWideClasses {
 public:
  TWideClasses(const TFirstLetterClasses& bytes, const TdwCodePage& page)
      : FBytes(&bytes), FPage(&page) {
    for (char16_t unit = 0; unit < TdwCodePage::LowUnits; ++unit) {
      FLow[unit] = static_cast<uint16_t>(Lookup(unit));
    }
  }

  uint32_t Key(char16_t unit) const {
    return unit < TdwCodePage::LowUnits ? FLow[unit] : Lookup(unit);
  }

 private:
  uint32_t Lookup(char16_t unit) const {
    const int byte = FPage->FromUtf16(unit);
    return byte >= 0 ? FBytes->FClassOf[byte] : 256u + unit;
  }

  const TFirstLetterClasses* FBytes;
  const TdwCodePage* FPage;
  std::array<uint16_t, TdwCodePage::LowUnits> FLow{};
};

const TWideClasses& WideClassesFor(TdbCollationOptions options) {
  static constexpr uint32_t Pages[] = {CodePageCentralEuropean, CodePageWesternEuropean};
  using TPageClasses = std::array<TWideClasses, std::size(ClassOptions)>;
  static const std::array<TPageClasses, std::size(Pages)> tables = [] {
    const auto forPage = [](uint32_t codePage) {
      const TdwCodePage& page = TdwCodePage::Get(codePage);
      return TPageClasses{TWideClasses(ClassesFor(ClassOptions[0]), page),
                          TWideClasses(ClassesFor(ClassOptions[1]), page),
                          TWideClasses(ClassesFor(ClassOptions[2]), page),
                          TWideClasses(ClassesFor(ClassOptions[3]), page)};
    };
    return std::array<TPageClasses, std::size(Pages)>{forPage(Pages[0]), forPage(Pages[1])};
  }();
  const uint32_t codePage = GetAnsiCodePage();
  const size_t pageIndex = codePage == Pages[0] ? 0 : 1;
  return tables[pageIndex][ClassIndex(options)];
}

// The one character the collation reads twice when the ligature option is clear, as
// every begins-with test has it (builtin_collation.h): "ß", read as "ss".
constexpr uint32_t Sharp = 223;

// Run characters checked by class before the collation is asked. Up to a "ß" on either
// side the characters pair up one to one, so each pair must be of one class (the same
// letter, and when accents count both accented or both plain: an accent at a place
// where the other side has none can never be matched further on). From a "ß" on, the
// pairing shifts and only the collation can tell.
constexpr size_t PrefixLimit = 8;

template <typename TChar>
class TRunPrefix {
 public:
  template <typename TKey>
  TRunPrefix(std::basic_string_view<TChar> run, const TKey& key) {
    while (FLength < run.size() && FLength < PrefixLimit && Code(run[FLength]) != Sharp) {
      FKeys[FLength] = key(run[FLength]);
      ++FLength;
    }
  }

  size_t Length() const { return FLength; }

  // Whether the run may begin at `at`, where the value holds a character of the class
  // of the run's first one.
  template <typename TKey>
  bool Fits(std::basic_string_view<TChar> value, size_t at, const TKey& key) const {
    for (size_t i = 1; i < FLength; ++i) {
      if (Code(value[at + i - 1]) == Sharp) return true;
      if (at + i >= value.size()) return false;
      if (key(value[at + i]) != FKeys[i]) return false;
    }
    return true;
  }

 private:
  static uint32_t Code(TChar c) { return static_cast<std::make_unsigned_t<TChar>>(c); }

  std::array<uint32_t, PrefixLimit> FKeys{};
  size_t FLength = 0;
};

constexpr uint64_t EveryByte = 0x0101010101010101;
constexpr uint64_t LowBits = EveryByte * 0x7F;

// 0x80 in exactly the bytes of `x` that are zero.
inline uint64_t ZeroBytes(uint64_t x) { return ~(((x & LowBits) + LowBits) | x | LowBits); }

// A set of bytes that differ from one corner byte only in a few "loose" bits, tested on
// eight bytes at once. A letter and its capital differ in one bit; a base letter's
// accented forms mostly share all but three.
struct TByteCube {
  uint64_t FLoose = 0;
  uint64_t FCorner = 0;

  // 0x80 in every byte of `word` that lies in the cube.
  uint64_t Hits(uint64_t word) const { return ZeroBytes((word | FLoose) ^ FCorner); }
};

// The smallest cube around the class of `c`, when it has at most 16 bytes.
std::optional<TByteCube> CubeAround(const TFirstLetterClasses& classes, unsigned char c) {
  const unsigned id = classes.FClassOf[c];
  const unsigned first = classes.FMembers[classes.FClassStart[id]];
  unsigned loose = 0;
  for (unsigned k = classes.FClassStart[id]; k < classes.FClassStart[id + 1]; ++k) {
    loose |= classes.FMembers[k] ^ first;
  }
  if (std::popcount(loose) > 4) return std::nullopt;
  return TByteCube{EveryByte * loose, EveryByte * (first | loose)};
}

uint64_t LoadWord(const unsigned char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Finds where a run of code-page bytes may begin. Where the classes allow, eight
// positions are tested at once for a first byte in the cube of the run's first class
// and, when the first byte can only pair with one character, a second byte in the
// cube of the second class. Every position so found is then checked by the class table
// and the run's prefix; other runs go byte by byte through the table.
class TByteStarts {
 public:
  TByteStarts(const TFirstLetterClasses& classes, std::string_view run)
      : FClassOf(classes.FClassOf.data()),
        FTarget(Key(run.front())),
        FPrefix(run, [this](char c) { return Key(c); }) {
    if constexpr (std::endian::native != std::endian::little) return;
    FFirst = CubeAround(classes, static_cast<unsigned char>(run.front()));
    // After a "ß" on either side the second byte tells nothing (see TRunPrefix).
    if (FFirst && FPrefix.Length() >= 2 && FClassOf[Sharp] != FTarget) {
      FSecond = CubeAround(classes, static_cast<unsigned char>(run[1]));
    }
  }

  size_t operator()(std::string_view value, size_t from) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
    const size_t size = value.size();
    size_t pos = from;
    // Little-endian: the lowest set bit of a hit mask is the first position in the text.
    if (FSecond) {
      for (; pos + 9 <= size; pos += 8) {
        uint64_t hits = FFirst->Hits(LoadWord(bytes + pos)) &
                        FSecond->Hits(LoadWord(bytes + pos + 1));
        for (; hits != 0; hits &= hits - 1) {
          const size_t at = pos + static_cast<size_t>(std::countr_zero(hits)) / 8;
          if (Fits(value, at)) return at;
        }
      }
    } else if (FFirst) {
      for (; pos + 8 <= size; pos += 8) {
        for (uint64_t hits = FFirst->Hits(LoadWord(bytes + pos)); hits != 0; hits &= hits - 1) {
          const size_t at = pos + static_cast<size_t>(std::countr_zero(hits)) / 8;
          if (Fits(value, at)) return at;
        }
      }
    }
    for (; pos < size; ++pos) {
      if (Fits(value, pos)) return pos;
    }
    return std::string_view::npos;
  }

 private:
  uint32_t Key(char c) const { return FClassOf[static_cast<unsigned char>(c)]; }

  bool Fits(std::string_view value, size_t at) const {
    return Key(value[at]) == FTarget &&
           FPrefix.Fits(value, at, [this](char c) { return Key(c); });
  }

  const uint8_t* FClassOf;
  uint32_t FTarget;
  TRunPrefix<char> FPrefix;
  std::optional<TByteCube> FFirst;
  std::optional<TByteCube> FSecond;
};

// Finds where a run of UTF-16 may begin.
class TWideStarts {
 public:
  TWideStarts(const TWideClasses& classes, std::u16string_view run)
      : FClasses(&classes), FTarget(Key(run.front())),
        FPrefix(run, [this](char16_t c) { return Key(c); }) {}

  size_t operator()(std::u16string_view value, size_t from) const {
    const auto key = [this](char16_t c) { return Key(c); };
    for (size_t pos = from; pos < value.size(); ++pos) {
      if (Key(value[pos]) == FTarget && FPrefix.Fits(value, pos, key)) return pos;
    }
    return std::u16string_view::npos;
  }

 private:
  uint32_t Key(char16_t c) const { return FClasses->Key(c); }

  const TWideClasses* FClasses;
  uint32_t FTarget;
  TRunPrefix<char16_t> FPrefix;
};

}  // namespace

bool Matches(std::string_view value, std::string_view pattern, const TTdbLikeSpecials& specials,
             TdbCollationOptions options) noexcept {
  const TFirstLetterClasses& classes = ClassesFor(options);
  return LikeMatches(
      value, pattern, specials,
      [options](std::string_view valueRun, std::string_view run) {
        return BuiltinBeginsWith(valueRun, run, options);
      },
      [&classes](std::string_view run) { return TByteStarts(classes, run); });
}

bool Matches(std::u16string_view value, std::u16string_view pattern,
             const TTdbWideLikeSpecials& specials, TdbCollationOptions options) noexcept {
  const TWideClasses& classes = WideClassesFor(options);
  return LikeMatches(
      value, pattern, specials,
      [options](std::u16string_view valueRun, std::u16string_view run) {
        return BuiltinBeginsWith(valueRun, run, options);
      },
      [&classes](std::u16string_view run) { return TWideStarts(classes, run); });
}

}  // namespace lyravox
