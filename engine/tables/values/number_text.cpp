/*
 * Turns UTF-16 text into int64 or double values and back. Parsing trims blanks, narrows the rest
 * to ASCII, drops one leading '+' and hands the remaining characters to std::from_chars, which
 * must consume all of them. Writing uses std::to_chars and widens its ASCII output one unit at a
 * time. TrimBlanks is shared by both parsers and is also exported.
 */
#include "tables/values/number_text.h"

#include <charconv>
#include <cmath>

namespace lyravox {
namespace {

constexpr bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The text as ASCII, or nothing when it holds anything a number cannot contain.
std::optional<std::string> AsciiOf(std::u16string_view text) {
  std::string ascii;
  ascii.reserve(text.size());
  for (const char16_t c : text) {
    // The check comes before the narrowing cast: otherwise U+0131 would keep only its low byte
    // 0x31 and pass as the digit '1'.
    if (c > 0x7F) return std::nullopt;
    ascii += static_cast<char>(c);
  }
  return ascii;
}

std::u16string WidenAscii(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

}  // namespace

std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<int64_t> ParseIntegerText(std::u16string_view text) {
  auto ascii = AsciiOf(TrimBlanks(text));
  if (!ascii || ascii->empty()) return std::nullopt;
  std::string_view digits = *ascii;
  // from_chars reads only a leading '-', so one '+' is removed here; a lone "+" leaves nothing and
  // is refused on the next line.
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  int64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // A value beyond int64 fails with result_out_of_range, and trailing characters leave end short:
  // "12a" stops at 'a'.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

std::optional<double> ParseDoubleText(std::u16string_view text) {
  auto ascii = AsciiOf(TrimBlanks(text));
  if (!ascii || ascii->empty()) return std::nullopt;
  std::string_view digits = *ascii;
  if (digits.front() == '+') digits.remove_prefix(1);
  // from_chars also reads "inf" and "nan", which are not numbers here.
  for (const char c : digits) {
    // '+' and '-' are let through anywhere so that exponents such as "1e+5" pass; misplaced signs
    // are left for from_chars and the end check to refuse.
    if (!(c >= '0' && c <= '9') && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E') {
      return std::nullopt;
    }
  }
  double number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // An overflowing text such as "1e999" fails here through the error or the finiteness test.
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(number)) {
    return std::nullopt;
  }
  return number;
}

std::u16string IntegerText(int64_t number) {
  // The longest int64 text, "-9223372036854775808", is 20 characters, so to_chars always fits.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  return WidenAscii(std::string_view(buffer, result.ptr - buffer));
}

std::u16string DoubleText(double number) {
  char buffer[32];
  // Without a format, to_chars writes the shortest text that reads back as the same double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  return WidenAscii(std::string_view(buffer, result.ptr - buffer));
}

}  // namespace lyravox
