#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lyravox {

// One line of data of a TSV file: its fields, NULL as nullopt, and its line number for
// messages.
struct TTdbToolTsvRow {
  int64_t LineNo = 0;
  std::vector<std::optional<std::u16string>> Fields;
};

// A UTF-8 file of tab-separated values: a header line of column names, then one line per
// row with as many fields as the header. Lines end with LF or CR LF; a byte order mark
// at the start is skipped. In a field, "\N" alone is NULL, and "\n" a line break, "\t" a
// tab, "\\" a backslash; a backslash before anything else is an error, as is a carriage
// return inside a line.
struct TTdbToolTsv {
  std::vector<std::u16string> Header;
  std::vector<TTdbToolTsvRow> Rows;
};

// The line breaks "\n" stands for.
inline constexpr std::u16string_view kTdbToolTsvLineBreak = u"\r\n";

// Reads and checks the whole file. Throws ETdbToolError naming the file and the line for
// anything that is not such a file: no header, an empty column name, text
// that is not UTF-8, a line with another number of fields, a bad escape.
TTdbToolTsv ReadTdbToolTsv(const std::string& fileName);

}  // namespace lyravox
