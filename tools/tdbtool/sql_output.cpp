/*
 * Prints query results in the shell's three modes. TTdbToolSqlResultWriter writes a header line
 * when constructed: always in CSV mode, and in list mode only with Header on. AddRow writes a line
 * at once in list and CSV mode, while table mode keeps every row until Finish, because the column
 * widths depend on all values. Finish is needed in every mode, since it also flushes the stream.
 * Widths count UTF-8 characters, and a value holding line feeds spans several table lines.
 */
#include "tdbtool/sql_output.h"

#include <algorithm>

#include "tdbtool/table_text.h"

namespace lyravox {

namespace {

// Always returns at least one piece: "" gives one empty line, "a\nb" gives "a" and "b", and a
// trailing line feed leaves an empty last piece.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::string Padded(std::string_view text, size_t width, bool right) {
  // std::min keeps the subtraction from wrapping when the text is wider than width; such text gets
  // no padding.
  const std::string padding(width - std::min(width, SqlShellTextWidth(text)), ' ');
  return right ? padding + std::string(text) : std::string(text) + padding;
}

}  // namespace

std::optional<TTdbToolSqlMode> ParseSqlShellMode(std::string_view word) {
  if (word == "list") return TTdbToolSqlMode::List;
  if (word == "csv") return TTdbToolSqlMode::Csv;
  if (word == "table") return TTdbToolSqlMode::Table;
  return std::nullopt;
}

size_t SqlShellTextWidth(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

TTdbToolSqlResultWriter::TTdbToolSqlResultWriter(const TTdbToolSqlOutputSettings& settings,
                                                 std::vector<TTdbToolSqlColumn> columns, std::FILE* out)
    : FSettings(settings), FColumns(std::move(columns)), FOut(out) {
  std::vector<std::string> names;
  for (const TTdbToolSqlColumn& column : FColumns) names.push_back(column.Name);
  // CSV writes its header whatever the Header setting; table mode draws its header in TableText
  // instead.
  if (FSettings.Mode == TTdbToolSqlMode::Csv) Write(ListLine(names, ','));
  if (FSettings.Mode == TTdbToolSqlMode::List && FSettings.Header) Write(ListLine(names, '|'));
}

void TTdbToolSqlResultWriter::Write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), FOut); }

std::string TTdbToolSqlResultWriter::Field(const std::optional<std::string>& value) const {
  // A NULL value prints as the configured NullText.
  return value ? *value : FSettings.NullText;
}

std::string TTdbToolSqlResultWriter::ListLine(const std::vector<std::string>& fields, char separator) const {
  std::string line;
  for (size_t c = 0; c < fields.size(); ++c) {
    if (c > 0) line += separator;
    // Only CSV fields go through CsvField; list mode writes every value as it is.
    line += separator == ',' ? CsvField(fields[c]) : fields[c];
  }
  return line + "\n";
}

void TTdbToolSqlResultWriter::AddRow(const TTdbToolSqlRow& row) {
  std::vector<std::string> fields;
  fields.reserve(row.size());
  for (const std::optional<std::string>& value : row) fields.push_back(Field(value));
  switch (FSettings.Mode) {
    case TTdbToolSqlMode::List:
      Write(ListLine(fields, '|'));
      break;
    case TTdbToolSqlMode::Csv:
      Write(ListLine(fields, ','));
      break;
    case TTdbToolSqlMode::Table:
      // Table rows are kept, already turned to text with NullText, until Finish.
      FTableRows.push_back(std::move(fields));
      break;
  }
}

void TTdbToolSqlResultWriter::Finish() {
  if (FSettings.Mode == TTdbToolSqlMode::Table) Write(TableText());
  std::fflush(FOut);
}

std::string TTdbToolSqlResultWriter::TableText() const {
  std::vector<size_t> widths;
  // Each column starts as wide as its name. Cells beyond the column count are ignored here and
  // when drawn.
  for (const TTdbToolSqlColumn& column : FColumns) widths.push_back(SqlShellTextWidth(column.Name));
  for (const std::vector<std::string>& row : FTableRows)
    for (size_t c = 0; c < row.size() && c < widths.size(); ++c)
      for (const std::string_view line : SplitLines(row[c])) widths[c] = std::max(widths[c], SqlShellTextWidth(line));

  std::string rule = "+";
  // Each cell has a blank on either side, hence width + 2: a column 5 wide gives a rule part of
  // seven dashes.
  for (const size_t width : widths) rule += std::string(width + 2, '-') + "+";
  rule += "\n";

  std::string text = rule + "|";
  for (size_t c = 0; c < FColumns.size(); ++c) text += " " + Padded(FColumns[c].Name, widths[c], false) + " |";
  text += "\n" + rule;
  for (const std::vector<std::string>& row : FTableRows) {
    std::vector<std::vector<std::string_view>> cells;
    // A row is as tall as its cell with the most lines; shorter cells are filled with blank lines.
    size_t height = 1;
    for (const std::string& value : row) {
      cells.push_back(SplitLines(value));
      height = std::max(height, cells.back().size());
    }
    for (size_t line = 0; line < height; ++line) {
      text += "|";
      for (size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
        const std::string_view part = line < cells[c].size() ? cells[c][line] : std::string_view();
        // Numeric columns are right-aligned and all others left-aligned.
        text += " " + Padded(part, widths[c], FColumns[c].Numeric) + " |";
      }
      text += "\n";
    }
  }
  // The closing rule comes only under rows. An empty result ends after the header rule with "(0
  // rows)".
  if (!FTableRows.empty()) text += rule;
  text += "(" + std::to_string(FTableRows.size()) + (FTableRows.size() == 1 ? " row)\n" : " rows)\n");
  return text;
}

}  // namespace lyravox
