/*
 * Fills a template in one scan: plain characters are copied, "%%" gives one percent sign, and
 * every other "%" is parsed into a Placeholder by ParsePlaceholder and rendered by Render from the
 * chosen argument. The argument is the explicit index when one is given, else a running counter
 * that always moves to one past the last argument used, so "%1:s %s" reads arguments 1 and 2. Any
 * parse, index or type mismatch abandons the whole result as nullopt.
 */
#include "platform/text/message_format.h"

#include <algorithm>

namespace lyravox {

namespace {

// index is set only for digits followed by ':'; a precision written without digits makes the whole
// placeholder invalid rather than absent.
struct Placeholder {
  std::optional<size_t> index;
  bool leftJustify = false;
  size_t width = 0;
  std::optional<size_t> precision;
  char16_t type = 0;
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads a decimal number at pos; nullopt when there is none. Values are capped so that
// a hostile template cannot ask for a gigabyte of padding.
std::optional<size_t> ReadNumber(std::u16string_view pattern, size_t& pos) {
  constexpr size_t kLimit = 4096;
  if (pos >= pattern.size() || !IsDigit(pattern[pos])) return std::nullopt;
  size_t value = 0;
  while (pos < pattern.size() && IsDigit(pattern[pos])) {
    // The cap at each step keeps value at most 4096, so it never overflows: "99999" reads as 9,
    // 99, 999, then 4096 and stays there.
    value = std::min(kLimit, value * 10 + static_cast<size_t>(pattern[pos] - u'0'));
    ++pos;
  }
  return value;
}

// Parses the placeholder that starts after a '%' at pos; leaves pos behind its type.
std::optional<Placeholder> ParsePlaceholder(std::u16string_view pattern, size_t& pos) {
  Placeholder result;
  // Digits count as an index only when ':' follows; otherwise lookahead is dropped and the same
  // digits are read again below as the width, so "%12d" has width 12.
  size_t lookahead = pos;
  if (auto number = ReadNumber(pattern, lookahead);
      number && lookahead < pattern.size() && pattern[lookahead] == u':') {
    result.index = *number;
    pos = lookahead + 1;
  }
  if (pos < pattern.size() && pattern[pos] == u'-') {
    result.leftJustify = true;
    ++pos;
  }
  result.width = ReadNumber(pattern, pos).value_or(0);
  if (pos < pattern.size() && pattern[pos] == u'.') {
    ++pos;
    result.precision = ReadNumber(pattern, pos);
    // A dot with no digits after it, as in "%.s", fails the whole template.
    if (!result.precision) return std::nullopt;
  }
  // A template that ends inside a placeholder, as in "abc%5", has no type and fails.
  if (pos >= pattern.size()) return std::nullopt;
  result.type = pattern[pos++];
  return result;
}

// Digits are prepended one at a time, upper case for hex (255 in base 16 gives "FF"); the do-while
// makes zero give "0" rather than an empty string.
std::u16string Digits(uint64_t value, unsigned base) {
  std::u16string digits;
  do {
    const unsigned digit = static_cast<unsigned>(value % base);
    digits.insert(digits.begin(), static_cast<char16_t>(digit < 10 ? u'0' + digit : u'A' + digit - 10));
    value /= base;
  } while (value != 0);
  return digits;
}

std::optional<std::u16string> Render(const Placeholder& placeholder, const TdbFormatArg& arg) {
  std::u16string text;
  if (placeholder.type == u's') {
    const auto* value = std::get_if<std::u16string>(&arg);
    if (!value) return std::nullopt;
    // Precision cuts the text: "%.3s" of "abcdef" gives "abc".
    text = value->substr(0, placeholder.precision.value_or(value->size()));
  } else {
    const auto* value = std::get_if<int64_t>(&arg);
    if (!value) return std::nullopt;
    bool negative = false;
    if (placeholder.type == u'd') {
      negative = *value < 0;
      // Negate in unsigned arithmetic: the most negative value has no positive twin.
      text = Digits(negative ? 0 - static_cast<uint64_t>(*value) : static_cast<uint64_t>(*value), 10);
    } else if (placeholder.type == u'u') {
      // The signed value is reinterpreted, so "%u" of -1 gives 18446744073709551615 and "%x" of -1
      // gives FFFFFFFFFFFFFFFF.
      text = Digits(static_cast<uint64_t>(*value), 10);
    } else if (placeholder.type == u'x') {
      text = Digits(static_cast<uint64_t>(*value), 16);
    } else {
      return std::nullopt;
    }
    // Zeros go between sign and digits, and width pads the whole afterwards: "%5.3d" of -5 gives "
    // -005".
    if (placeholder.precision && text.size() < *placeholder.precision)
      text.insert(0, *placeholder.precision - text.size(), u'0');
    if (negative) text.insert(text.begin(), u'-');
  }
  if (text.size() < placeholder.width) {
    const size_t padding = placeholder.width - text.size();
    if (placeholder.leftJustify)
      text.append(padding, u' ');
    else
      text.insert(0, padding, u' ');
  }
  return text;
}

}  // namespace

std::optional<std::u16string> TdbFormat(std::u16string_view pattern,
                                        std::span<const TdbFormatArg> args) {
  std::u16string result;
  result.reserve(pattern.size());
  size_t nextArg = 0;
  size_t pos = 0;
  while (pos < pattern.size()) {
    const char16_t c = pattern[pos++];
    if (c != u'%') {
      result.push_back(c);
      continue;
    }
    if (pos < pattern.size() && pattern[pos] == u'%') {
      result.push_back(u'%');
      ++pos;
      continue;
    }
    const auto placeholder = ParsePlaceholder(pattern, pos);
    if (!placeholder) return std::nullopt;
    const size_t argIndex = placeholder->index.value_or(nextArg);
    if (argIndex >= args.size()) return std::nullopt;
    // Set after an indexed placeholder too, so the next unindexed one continues from there.
    nextArg = argIndex + 1;
    const auto text = Render(*placeholder, args[argIndex]);
    if (!text) return std::nullopt;
    result += *text;
  }
  return result;
}

}  // namespace lyravox
