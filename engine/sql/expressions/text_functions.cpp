/*
 * Plain UTF-16 helpers with no engine state: each reads its input through views and returns a new
 * string, so callers keep ownership of what they pass in.
 */
#include "sql/expressions/text_functions.h"

namespace lyravox {

std::u16string TextOf(const TTdbDataValue& value, const TTdbDataType& type) {
  return IsStringColumnType(type.ColumnType()) ? type.GetWideString(value) : type.ConvertToString(value);
}

// Example: ("abcdef", 2, 3) gives "cde"; a count of 10 gives "cdef" because substr stops at the
// end; a start of 6 gives an empty text.
std::u16string TextPart(std::u16string_view text, int64_t from, int64_t count) {
  if (from < 0 || from >= static_cast<int64_t>(text.size())) return {};
  const size_t length = count < 0 ? std::u16string_view::npos : static_cast<size_t>(count);
  return std::u16string(text.substr(static_cast<size_t>(from), length));
}

std::u16string ReplaceAll(std::u16string_view text, std::u16string_view from, std::u16string_view to) {
  if (from.empty()) return std::u16string(text);
  std::u16string result;
  size_t start = 0;
  // The search resumes after each match, so matches never overlap and inserted text is not
  // searched again: "aaa" with "aa" replaced by "b" gives "ba".
  for (size_t found = text.find(from); found != std::u16string_view::npos; found = text.find(from, start)) {
    result.append(text.substr(start, found - start));
    result += to;
    start = found + from.size();
  }
  result.append(text.substr(start));
  return result;
}

std::u16string TrimText(std::u16string_view text, char16_t trimChar, bool leading, bool trailing) {
  size_t begin = 0;
  size_t end = text.size();
  if (leading) {
    while (begin < end && text[begin] == trimChar) ++begin;
  }
  // The trailing loop stops at begin, so a text made only of trimChar comes out empty.
  if (trailing) {
    while (end > begin && text[end - 1] == trimChar) --end;
  }
  return std::u16string(text.substr(begin, end - begin));
}

std::u16string RepeatedText(std::u16string_view unit, size_t length) {
  std::u16string text;
  // Without this check the loop below would never end; with a unit, "ab" to length 5 grows to
  // "ababab" and is cut to "ababa".
  if (unit.empty()) return text;
  text.reserve(length);
  while (text.size() < length) text += unit;
  text.resize(length);
  return text;
}

}  // namespace lyravox
