#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lyravox {

// How the SQL shell prints rows:
// - List: one line per row, fields joined by "|", a header line of column names only
//   when asked for;
// - Csv: comma-separated values (quoted when they hold a comma, a quote or a line
//   break, quotes doubled) after a header line;
// - Table: columns aligned under a header, in a frame, numbers to the right, then the
//   number of rows; a value of several lines takes as many lines in its row.
// NULL prints as the null text in every mode.
enum class TTdbToolSqlMode { List, Csv, Table };

// "list", "csv", "table"; nullopt for another word.
std::optional<TTdbToolSqlMode> ParseSqlShellMode(std::string_view word);

struct TTdbToolSqlOutputSettings {
  TTdbToolSqlMode Mode = TTdbToolSqlMode::List;
  bool Header = false;  // list mode's header line
  std::string NullText;
};

struct TTdbToolSqlColumn {
  std::string Name;
  bool Numeric = false;  // aligned to the right in table mode
};

using TTdbToolSqlRow = std::vector<std::optional<std::string>>;

// Writes the rows of one result as they come (a table once they are all there, to know
// the widths) to out.
class TTdbToolSqlResultWriter {
public:
  TTdbToolSqlResultWriter(const TTdbToolSqlOutputSettings& settings, std::vector<TTdbToolSqlColumn> columns,
                          std::FILE* out);
  void AddRow(const TTdbToolSqlRow& row);
  // After the last row.
  void Finish();

private:
  void Write(const std::string& text);
  std::string ListLine(const std::vector<std::string>& fields, char separator) const;
  std::string Field(const std::optional<std::string>& value) const;
  std::string TableText() const;

  TTdbToolSqlOutputSettings FSettings;
  std::vector<TTdbToolSqlColumn> FColumns;
  std::FILE* FOut;
  std::vector<std::vector<std::string>> FTableRows;
};

// The width of a text on a terminal: its characters (UTF-8 sequences count once).
size_t SqlShellTextWidth(std::string_view text);

}  // namespace lyravox
