/*
 * Reads a whole TSV file into memory and parses it line by line: ReadTdbToolTsv splits lines on
 * LF, drops a leading byte order mark and a CR before each LF, and hands each line to TTsvParser,
 * which checks it and splits it on tabs into unescaped fields. The first line becomes the header,
 * and every later line must have the header's field count. Each problem is thrown as ETdbToolError
 * naming the file and the line.
 */
#include "tdbtool/tsv_file.h"

#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/text/utf16.h"
#include "tdbtool/tool_error.h"

namespace lyravox {

namespace {

class TTsvParser {
public:
  explicit TTsvParser(std::string fileName) : FFileName(std::move(fileName)) {}

  [[noreturn]] void Fail(int64_t lineNo, const std::string& reason) const {
    throw ETdbToolError(FFileName, "line " + std::to_string(lineNo) + ": " + reason);
  }

  // The fields of one line, escapes resolved.
  std::vector<std::optional<std::u16string>> Fields(std::string_view line, int64_t lineNo) const {
    // A line counts as UTF-8 when converting it to UTF-16 and back gives the same bytes.
    if (Utf16ToUtf8(Utf8ToUtf16(line)) != line) Fail(lineNo, "not UTF-8");
    // A CR that ended the line was already removed by the caller, so any CR left here is inside
    // the line.
    if (line.find('\r') != std::string_view::npos)
      Fail(lineNo, "carriage return inside the line (a line break in a value is written \\n)");
    std::vector<std::optional<std::u16string>> fields;
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      // A trailing tab yields a final empty field, and an empty line yields one empty field: "a\t"
      // gives "a" and "".
      const std::string_view field = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
      fields.push_back(Unescape(field, lineNo, fields.size() + 1));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    return fields;
  }

private:
  std::optional<std::u16string> Unescape(std::string_view field, int64_t lineNo, size_t fieldNo) const {
    // Only the whole field is NULL; "\N" inside a longer field reaches the switch and fails as an
    // unknown escape.
    if (field == "\\N") return std::nullopt;
    std::u16string text;
    const std::u16string wide = Utf8ToUtf16(field);
    for (size_t i = 0; i < wide.size(); ++i) {
      if (wide[i] != u'\\') {
        text += wide[i];
        continue;
      }
      if (++i == wide.size()) Fail(lineNo, "field " + std::to_string(fieldNo) + " ends in a lone backslash (\\\\ is one)");
      switch (wide[i]) {
        // The escape always becomes CR LF, never a lone LF.
        case u'n': text += kTdbToolTsvLineBreak; break;
        case u't': text += u'\t'; break;
        case u'\\': text += u'\\'; break;
        default:
          Fail(lineNo, "field " + std::to_string(fieldNo) + " has the unknown escape \\" +
                           Utf16ToUtf8(std::u16string(1, wide[i])) + " (\\\\ is a backslash; \\N alone is NULL)");
      }
    }
    return text;
  }

  std::string FFileName;
};

}  // namespace

TTdbToolTsv ReadTdbToolTsv(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw ETdbToolError(fileName, "cannot be read");
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw ETdbToolError(fileName, "cannot be read");
  const TTsvParser parser(fileName);

  std::string_view rest(content);
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  TTdbToolTsv tsv;
  int64_t lineNo = 0;
  while (!rest.empty()) {
    ++lineNo;
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // Without a further LF the rest is the last line, and a final LF adds no empty line because
    // the loop stops once nothing is left.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::vector<std::optional<std::u16string>> fields = parser.Fields(line, lineNo);
    if (lineNo == 1) {
      for (size_t i = 0; i < fields.size(); ++i) {
        // A header-only file yields zero rows, and duplicate column names are not rejected here.
        if (!fields[i] || fields[i]->empty()) parser.Fail(1, "column " + std::to_string(i + 1) + " of the header has no name");
        tsv.Header.push_back(*fields[i]);
      }
      continue;
    }
    // For a three-column header, the line "a\tb" fails with "2 fields, the header has 3".
    if (fields.size() != tsv.Header.size())
      parser.Fail(lineNo, std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") + ", the header has " +
                              std::to_string(tsv.Header.size()));
    tsv.Rows.push_back({lineNo, std::move(fields)});
  }
  // Reached only when nothing is left after the byte order mark, so even a single empty line fails
  // earlier as a nameless header column.
  if (lineNo == 0) throw ETdbToolError(fileName, "is empty: the first line names the columns");
  return tsv;
}

}  // namespace lyravox
