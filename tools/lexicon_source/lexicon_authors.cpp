#include "lexicon_source/lexicon_authors.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/text/utf16.h"

namespace lyravox {

namespace {

[[noreturn]] void Fail(int line, const std::string& problem) {
  throw std::runtime_error("authors file, line " + std::to_string(line) + ": " + problem);
}

// Ill-formed UTF-8 comes back from the round trip with U+FFFD in its place.
bool IsUtf8(std::string_view text) { return Utf16ToUtf8(Utf8ToUtf16(text)) == text; }

std::vector<std::string_view> Split(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  // Each separator ends a field, and the rest is always pushed. So "a\tb" gives two fields, "a\t"
  // gives "a" and "", and "" gives one empty field.
  for (size_t at; (at = line.find(separator, start)) != std::string_view::npos; start = at + 1)
    fields.push_back(line.substr(start, at - start));
  fields.push_back(line.substr(start));
  return fields;
}

}  // namespace

std::vector<TLexiconAuthor> ParseLexiconAuthors(std::string_view text) {
  std::vector<TLexiconAuthor> authors;
  if (text.empty()) Fail(1, "the file is empty");
  // Only one trailing LF is dropped, so a blank final line still fails the field count.
  if (text.back() == '\n') text.remove_suffix(1);
  int lineNo = 0;
  for (const std::string_view line : Split(text, '\n')) {
    ++lineNo;
    if (line.find('\r') != std::string_view::npos) Fail(lineNo, "carriage return (the file must use LF line ends)");
    if (!IsUtf8(line)) Fail(lineNo, "not UTF-8");
    const std::vector<std::string_view> fields = Split(line, '\t');
    if (fields.size() != std::size(kLexiconAuthorColumns))
      Fail(lineNo, std::to_string(fields.size()) + " fields, not " + std::to_string(std::size(kLexiconAuthorColumns)));
    if (lineNo == 1) {
      for (size_t c = 0; c < fields.size(); ++c)
        if (fields[c] != kLexiconAuthorColumns[c])
          Fail(lineNo, "column " + std::to_string(c + 1) + " must be " + std::string(kLexiconAuthorColumns[c]));
      continue;
    }
    // The fields are taken by position, so the member order of TLexiconAuthor after Line must
    // match kLexiconAuthorColumns.
    authors.push_back({lineNo, std::string(fields[0]), std::string(fields[1]), std::string(fields[2]),
                       std::string(fields[3]), std::string(fields[4]), std::string(fields[5]), std::string(fields[6]),
                       std::string(fields[7])});
  }
  return authors;
}

std::vector<TLexiconAuthor> ReadLexiconAuthors(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return ParseLexiconAuthors(text);
}

std::string LexiconDescriptionText(std::string_view leiras) {
  std::string text;
  text.reserve(leiras.size());
  size_t start = 0;
  // The search resumes after each two-character escape, so "a\\nb" becomes "a", a line break, then
  // "b"; a lone backslash is kept.
  for (size_t at = leiras.find("\\n"); at != std::string_view::npos; at = leiras.find("\\n", start)) {
    text.append(leiras, start, at - start);
    text += '\n';
    start = at + 2;
  }
  text.append(leiras, start);
  return text;
}

std::string LexiconPortraitFileName(size_t row) {
  char name[32];
  // The number is padded to at least three digits: row 7 gives "007.jpg", and row 1234 gives
  // "1234.jpg".
  std::snprintf(name, sizeof name, "%03zu.jpg", row);
  return name;
}

}  // namespace lyravox
