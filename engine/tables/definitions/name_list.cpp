/*
 * Splits, joins, quotes and cuts lists of names. TdbSplitNames splits on one separator without
 * trimming. TdbSplitCommaList splits only at commas that lie outside quotes and brackets, and
 * trims each item. TdbBracedNames writes the "${name}" form that TdbUnbraceName reads back.
 * TdbCommaText quotes names that contain blanks, commas or quotes. TdbCutText shortens a text
 * without leaving half a surrogate pair.
 */
#include "tables/definitions/name_list.h"

namespace lyravox {
namespace {

// Only space, tab, CR and LF count as blanks here.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// An empty list gives an empty string; the separator goes only between names.
std::u16string TdbJoinNames(const TTdbNameList& names, std::u16string_view separator) {
  std::u16string result;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) result += separator;
    result += names[i];
  }
  return result;
}

TTdbNameList TdbSplitNames(std::u16string_view text, char16_t separator) {
  TTdbNameList names;
  // Empty text gives no names, but empty items are kept: "a,,b" gives a, "", b, and "," gives two
  // empty names.
  if (text.empty()) return names;
  size_t start = 0;
  for (;;) {
    const size_t next = text.find(separator, start);
    if (next == std::u16string_view::npos) {
      names.emplace_back(text.substr(start));
      return names;
    }
    names.emplace_back(text.substr(start, next - start));
    start = next + 1;
  }
}

TTdbNameList TdbSplitCommaList(std::u16string_view text) {
  TTdbNameList names;
  // Only all-blank text gives no names; otherwise empty items are kept, so "a, ,b" gives a, "", b.
  if (Trimmed(text).empty()) return names;
  int depth = 0;
  char16_t quote = 0;
  size_t start = 0;
  // The loop runs one past the end so that the last item is stored there.
  for (size_t i = 0; i <= text.size(); ++i) {
    // For example, "f(a,b), c" gives "f(a,b)" and "c".
    if (i == text.size() || (text[i] == u',' && depth == 0 && quote == 0)) {
      names.emplace_back(Trimmed(text.substr(start, i - start)));
      start = i + 1;
      continue;
    }
    const char16_t c = text[i];
    if (quote != 0) {
      // Only the same quote character ends a quote, and brackets inside quotes do not change the
      // depth.
      if (c == quote) quote = 0;
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u'(' || c == u'[' || c == u'{') {
      ++depth;
    } else if ((c == u')' || c == u']' || c == u'}') && depth > 0) {
      --depth;
    }
  }
  return names;
}

std::u16string TdbBracedName(std::u16string_view name) {
  std::u16string result = u"${";
  result += name;
  result += u'}';
  return result;
}

std::u16string TdbBracedNames(const TTdbNameList& names) {
  TTdbNameList braced;
  braced.reserve(names.size());
  for (const std::u16string& name : names) braced.push_back(TdbBracedName(name));
  return TdbJoinNames(braced, u",");
}

std::u16string TdbUnbraceName(std::u16string_view text) {
  // "${a}" gives a and "${}" gives an empty name; "${a" has no closing brace and falls through to
  // give "{a".
  if (text.size() >= 3 && text.starts_with(u"${") && text.back() == u'}') {
    return std::u16string(text.substr(2, text.size() - 3));
  }
  // "$a" gives a; a lone "$" is kept as it is.
  if (text.size() > 1 && text.front() == u'$') return std::u16string(text.substr(1));
  return std::u16string(text);
}

std::u16string TdbCommaText(const TTdbNameList& names) {
  std::u16string result;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) result += u',';
    const std::u16string& name = names[i];
    // An empty name is quoted so that it still shows as an item.
    bool quoted = name.empty();
    for (const char16_t c : name) {
      // Every character up to the space, control characters included, forces quotes.
      if (c <= u' ' || c == u',' || c == u'"') quoted = true;
    }
    if (!quoted) {
      result += name;
      continue;
    }
    result += u'"';
    for (const char16_t c : name) {
      // Inner quotes are doubled: a"b is written as "a""b".
      if (c == u'"') result += u'"';
      result += c;
    }
    result += u'"';
  }
  return result;
}

std::u16string TdbCutText(std::u16string_view text, size_t length) {
  if (text.size() <= length) return std::u16string(text);
  size_t keep = length;
  // If the last kept unit is a high surrogate, it is dropped too: cutting "x" plus an emoji (3
  // units) to length 2 gives "x".
  if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  return std::u16string(text.substr(0, keep));
}

}  // namespace lyravox
