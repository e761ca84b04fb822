#include "tables/collation/builtin_collation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <type_traits>

#include "platform/text/ansi_code_page.h"
#include "platform/text/code_page.h"

namespace lyravox {
namespace {

// Base letter of every byte 128-255; bytes without a base letter map to themselves.
constexpr std::array<uint8_t, 128> MakeAccentTable() {
  std::array<uint8_t, 128> table{};
  for (unsigned b = 128; b < 256; ++b) table[b - 128] = static_cast<uint8_t>(b);
  const auto set = [&table](unsigned first, unsigned last, char base) {
    for (unsigned b = first; b <= last; ++b) table[b - 128] = static_cast<uint8_t>(base);
  };
  set(138, 138, 'S');
  set(140, 140, 'O');
  set(154, 154, 's');
  set(156, 156, 'o');
  set(159, 159, 'Y');
  set(192, 198, 'A');
  set(199, 199, 'C');
  set(200, 203, 'E');
  set(204, 207, 'I');
  set(208, 208, 'D');
  set(209, 209, 'N');
  set(210, 214, 'O');
  set(216, 216, 'O');
  set(217, 220, 'U');
  set(221, 221, 'Y');
  set(223, 223, 's');
  set(224, 230, 'a');
  set(231, 231, 'c');
  set(232, 235, 'e');
  set(236, 239, 'i');
  set(240, 240, 'd');
  set(241, 241, 'n');
  set(242, 246, 'o');
  set(248, 248, 'o');
  set(249, 252, 'u');
  set(253, 253, 'y');
  set(255, 255, 'y');
  return table;
}

constexpr std::array<uint8_t, 128> AccentTable = MakeAccentTable();

constexpr size_t NoAccent = std::numeric_limits<size_t>::max();
constexpr uint32_t Sharp = 223;

// Folded values above every byte's: a character the page lacks folds to Foreign plus
// its code unit, and 127 to the largest value of all.
constexpr uint32_t Foreign = 256;
constexpr uint32_t WideLast = Foreign + 0x10000;

// Byte 127 sorts after every other character of its width.
template <typename TChar>
constexpr uint32_t LastCode = sizeof(TChar) == 1 ? 255 : WideLast;

// Reads characters as bytes of the process ANSI code page: a byte as it is, a code unit
// as the byte the page has for it, or -1 when the page lacks it.
struct TByteReader {
  int operator()(char c) const { return static_cast<unsigned char>(c); }
};

struct TWideReader {
  const TdwCodePage* FPage;

  int operator()(char16_t c) const { return FPage->FromUtf16(c); }
};

template <typename TChar>
auto ReaderFor() {
  if constexpr (sizeof(TChar) == 1) {
    return TByteReader{};
  } else {
    return TWideReader{&TdwCodePage::Get(GetAnsiCodePage())};
  }
}

template <typename TChar>
struct TCursor {
  std::basic_string_view<TChar> FText;
  decltype(ReaderFor<TChar>()) FRead;
  size_t FPos = 0;
  // Reading the second "s" of a "ß" read as "ss".
  bool FSecondHalf = false;
  size_t FAccentPos = NoAccent;

  bool HasMore() const { return FPos < FText.size(); }

  // The current character folded to the collation's base form. `stay` is set when the
  // same character must be read once more (the first "s" of "ss"). A character the
  // code page lacks folds to nothing else: no accent, no case.
  uint32_t Map(TdbCollationOptions options, bool& stay) {
    const TChar c = FText[FPos];
    stay = false;
    const int byte = FRead(c);
    if (byte < 0) return Foreign + static_cast<uint32_t>(c);
    uint32_t code = static_cast<uint32_t>(byte);
    if (code == '^') {
      code = ' ';
    } else if (code == 127) {
      code = LastCode<TChar>;
    } else if (code >= 128) {
      if (code == Sharp && (options & CollationLigatureSensitive) == 0) stay = !FSecondHalf;
      code = AccentTable[code - 128];
      if ((options & CollationAccentSensitive) != 0 && FAccentPos == NoAccent) FAccentPos = FPos;
    }
    if ((options & CollationCaseSensitive) == 0 && code >= 'a' && code <= 'z') code -= 'a' - 'A';
    return code;
  }

  void Advance(bool stay) {
    FSecondHalf = stay;
    if (!stay) ++FPos;
  }
};

// A prefix key (aKey / bKey) compares as its characters followed by a character above
// every other, in the same walk as the plain order. So a key sorts after exactly the
// strings whose base letters begin with its base letters, accented or not, and the
// order stays a strict weak order with keys and strings mixed.
template <typename TChar>
int CompareCore(std::basic_string_view<TChar> a, bool aKey, std::basic_string_view<TChar> b,
                bool bKey, TdbCollationOptions options) {
  // The same characters fold alike in both, so the walk starts after their common
  // beginning: whole characters, their accents cancelling out.
  const size_t common = static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
  const auto read = ReaderFor<TChar>();
  TCursor<TChar> ca{a, read, common};
  TCursor<TChar> cb{b, read, common};
  while (ca.HasMore() && cb.HasMore()) {
    bool stayA = false;
    bool stayB = false;
    const uint32_t ma = ca.Map(options, stayA);
    const uint32_t mb = cb.Map(options, stayB);
    // Accents met at the same place cancel out; only the first place where one string
    // is accented and the other is not may decide.
    if (ca.FAccentPos == cb.FAccentPos) {
      ca.FAccentPos = NoAccent;
      cb.FAccentPos = NoAccent;
    }
    if (ma != mb) return ma < mb ? -1 : 1;
    ca.Advance(stayA);
    cb.Advance(stayB);
  }
  const bool aLeft = ca.HasMore();
  const bool bLeft = cb.HasMore();
  if (aLeft || bLeft) {
    // The side that ran out is a beginning of the other.
    if (!aLeft && aKey) return 1;
    if (!bLeft && bKey) return -1;
    return aLeft ? 1 : -1;
  }
  if (aKey != bKey) return aKey ? 1 : -1;
  if (ca.FAccentPos == cb.FAccentPos) return 0;
  // The earlier accent sorts after; no accent counts as the latest position.
  return ca.FAccentPos < cb.FAccentPos ? 1 : -1;
}

template <typename TChar>
int CompareStrings(std::basic_string_view<TChar> a, std::basic_string_view<TChar> b,
                   TdbCollationOptions options) {
  const bool aKey = !a.empty() && a.back() == TChar{0};
  const bool bKey = !b.empty() && b.back() == TChar{0};
  if (aKey) a.remove_suffix(1);
  if (bKey) b.remove_suffix(1);
  return CompareCore(a, aKey, b, bKey, options);
}

template <typename TChar>
bool BeginsWith(std::basic_string_view<TChar> value, std::basic_string_view<TChar> key,
                TdbCollationOptions options) {
  if (value.size() < key.size()) return false;
  return CompareCore(value.substr(0, key.size()), false, key, false,
                     options & ~CollationLigatureSensitive) == 0;
}

template <typename TChar>
std::string EqualityForm(std::basic_string_view<TChar> text, TdbCollationOptions options) {
  TCursor<TChar> cursor{text, ReaderFor<TChar>()};
  std::string form;
  form.reserve(text.size() * 4);
  while (cursor.HasMore()) {
    bool stay = false;
    cursor.FAccentPos = NoAccent;
    const uint32_t code = cursor.Map(options, stay);
    // Three bytes hold every folded value (at most WideLast).
    form.push_back(static_cast<char>(code >> 16));
    form.push_back(static_cast<char>(code >> 8));
    form.push_back(static_cast<char>(code));
    form.push_back(cursor.FAccentPos == NoAccent ? '\0' : '\1');
    cursor.Advance(stay);
  }
  return form;
}

}  // namespace

std::string BuiltinEqualityForm(std::string_view text, TdbCollationOptions options) {
  return EqualityForm(text, options);
}

std::string BuiltinEqualityForm(std::u16string_view text, TdbCollationOptions options) {
  return EqualityForm(text, options);
}

int BuiltinCompare(std::string_view a, std::string_view b, TdbCollationOptions options) noexcept {
  return CompareStrings(a, b, options);
}

int BuiltinCompare(std::u16string_view a, std::u16string_view b,
                   TdbCollationOptions options) noexcept {
  return CompareStrings(a, b, options);
}

bool BuiltinSortLetters(std::string_view text, TdbCollationOptions options, std::span<uint8_t> letters) noexcept {
  if (text.find('\0') != std::string_view::npos) return false;
  // Every byte but zero folds to 1-255, so the zero padding sorts a text that ends
  // first before every text it begins, as the full comparison does.
  TCursor<char> cursor{text, TByteReader{}};
  for (uint8_t& letter : letters) {
    letter = 0;
    if (cursor.HasMore()) {
      bool stay = false;
      letter = static_cast<uint8_t>(cursor.Map(options, stay));
      cursor.Advance(stay);
    }
  }
  return true;
}

bool BuiltinBeginsWith(std::string_view value, std::string_view key,
                       TdbCollationOptions options) noexcept {
  return BeginsWith(value, key, options);
}

bool BuiltinBeginsWith(std::u16string_view value, std::u16string_view key,
                       TdbCollationOptions options) noexcept {
  return BeginsWith(value, key, options);
}

}  // namespace lyravox
