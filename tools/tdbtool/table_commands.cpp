/*
 * Runs three read-side commands: listing a database's tables, listing one table's indexes, and
 * dumping one table's structure and records as aligned text or CSV, with blob fields optionally
 * written to files. Each command opens a TTdbToolDatabase from the first operand, then a
 * TTdbToolTable inside an inner block, so each table's read lock ends before the database object
 * goes. FormatTable lays out rows of cells in columns, Structure and RecordText build the dump's
 * text form and CsvLine its CSV form, all taking field values from TdbToolFieldText. A dump
 * collects the record numbers first, then reads and prints one record at a time.
 */
#include "tdbtool/table_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/text/utf16.h"
#include "tables/values/column_type.h"
#include "tdbtool/database.h"
#include "tdbtool/output_format.h"
#include "tdbtool/table_reader.h"
#include "tdbtool/table_text.h"
#include "tdbtool/tool_error.h"

namespace lyravox {

namespace {

// Writes the bytes as they are; unlike a printf format, nothing in the text is interpreted.
void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Without a password option the key is empty, which the table treats as no key.
std::u16string Password(const TTdbToolArguments& arguments) {
  return arguments.Password ? Utf8ToUtf16(*arguments.Password) : std::u16string();
}

// Lines of columns, each as wide as its widest cell; numeric columns align right.
std::string FormatTable(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& rightAligned) {
  // rightAligned must hold one flag per column of every row, since widths and alignment are
  // indexed by the cell's column.
  std::vector<size_t> widths(rightAligned.size(), 0);
  // Widths are counted in UTF-16 code units, not UTF-8 bytes, so a cell with accented letters is
  // not padded short; cells "7" and "123" give the column width 3.
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Utf8ToUtf16(row[c]).size());
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      // The padding is the column width less this cell's length: width 5 and cell "abc" give two
      // spaces.
      const std::string padding(widths[c] - Utf8ToUtf16(row[c]).size(), ' ');
      // Two spaces separate adjacent columns.
      if (c > 0) line += "  ";
      // Right-aligned cells take their padding in front; left-aligned ones take it after, except
      // the last cell of a row, so lines carry no trailing spaces.
      line += rightAligned[c] ? padding + row[c] : row[c] + (c + 1 < row.size() ? padding : "");
    }
    text += line + "\n";
  }
  return text;
}

std::string Organisation(const TTdbToolTable& table) { return table.IsBPlusFile() ? "B+ tree" : "heap"; }

// The dump's heading: the table's figures through FormatFigures, a blank line, then one row per
// column with its 1-based number, SQL type name, size, byte position in the record and whether it
// may be NULL.
std::string Structure(TTdbToolTable& table, const std::u16string& name) {
  const TTdbColumnDefs& columns = table.Columns();
  std::string text = FormatFigures({
      {"table", Utf16ToUtf8(name)},
      {"organisation", Organisation(table)},
      {"level", std::to_string(table.Level())},
      {"encryption", TdbToolEncryptionName(table.EncryptionMethod())},
      {"records", std::to_string(table.RecordCount())},
      {"record size", std::to_string(columns.RecordSize()) + " bytes"},
      {"capacity", std::to_string(table.Capacity())},
  });
  std::vector<std::vector<std::string>> rows{{"no", "column", "type", "size", "position", "nullable"}};
  for (int32_t c = 0; c < columns.Count(); ++c) {
    const TTdbColumnDef& column = columns.GetColumnDef(c);
    rows.push_back({std::to_string(c + 1), Utf16ToUtf8(column.Name()), Utf16ToUtf8(column.DataType().SqlName()),
                    std::to_string(column.Size()), std::to_string(column.Position()),
                    column.Nullable() ? "yes" : "no"});
  }
  // Only the number, size and position columns align right.
  return text + "\n" + FormatTable(rows, {true, false, false, true, true, false});
}

// One record, a field a line; continuation lines of a text stand under its first.
std::string RecordText(TTdbToolTable& table, int32_t recNo, std::vector<uint8_t>& record, size_t nameWidth) {
  const TTdbColumnDefs& columns = table.Columns();
  std::string text = "\nrecord " + std::to_string(recNo) + "\n";
  // The indent equals the "  " + padded name + "  " prefix of a field line, so continuation lines
  // start in the value column; nameWidth 8 gives 12 spaces.
  const std::string indent(2 + nameWidth + 2, ' ');
  for (int32_t c = 0; c < columns.Count(); ++c) {
    const TTdbColumnDef& column = columns.GetColumnDef(c);
    const std::string name = Utf16ToUtf8(column.Name());
    const std::optional<std::string> value = TdbToolFieldText(table, column, record);
    // NULL, and a memo or blob without a value, both show as "(null)".
    std::string shown = value ? *value : "(null)";
    std::string indented;
    // Each line break in the value is followed by the indent.
    for (const char ch : shown) {
      indented += ch;
      if (ch == '\n') indented += indent;
    }
    // nameWidth must be at least this name's UTF-16 length; TdbToolDumpTable computes it over all
    // columns.
    text += "  " + name + std::string(nameWidth - Utf8ToUtf16(name).size(), ' ') + "  " + indented + "\n";
  }
  return text;
}

// A field without a value leaves nothing between its commas; every other value goes through
// CsvField's quoting.
std::string CsvLine(TTdbToolTable& table, std::vector<uint8_t>& record) {
  const TTdbColumnDefs& columns = table.Columns();
  std::string line;
  for (int32_t c = 0; c < columns.Count(); ++c) {
    if (c > 0) line += ',';
    if (const std::optional<std::string> value = TdbToolFieldText(table, columns.GetColumnDef(c), record))
      line += CsvField(*value);
  }
  return line + "\n";
}

// Writes each blob column of the record that has a value into directory as "<recNo>-<column
// name>", only its Content (the type bytes are left out); an existing file of that name is
// truncated.
void WriteBlobs(TTdbToolTable& table, int32_t recNo, const std::vector<uint8_t>& record,
                const std::filesystem::path& directory) {
  const TTdbColumnDefs& columns = table.Columns();
  for (int32_t c = 0; c < columns.Count(); ++c) {
    const TTdbColumnDef& column = columns.GetColumnDef(c);
    if (column.ColumnType() != TdbColumnTypes::Blob) continue;
    const std::optional<TTdbToolBlob> blob = table.Blob(column, record);
    // A blob field whose reference is 0 has no value and writes no file.
    if (!blob) continue;
    const std::vector<uint8_t>& content = blob->Content;
    // Content starting with the JPEG start-of-image bytes gets ".jpg", anything else ".bin"; an
    // empty content gives an empty ".bin" file.
    const bool jpeg = content.size() >= 3 && content[0] == 0xFF && content[1] == 0xD8 && content[2] == 0xFF;
    const std::filesystem::path path =
        directory / (std::to_string(recNo) + "-" + Utf16ToUtf8(column.Name()) + (jpeg ? ".jpg" : ".bin"));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    out.close();
    // Closing flushes, so testing the stream afterwards catches a failed open, write or flush in
    // one check.
    if (!out) throw ETdbToolError(path.string(), "cannot write");
  }
}

}  // namespace

int TdbToolListTables(const TTdbToolArguments& arguments) {
  TTdbToolDatabase database(arguments.Operands.at(0), true);
  std::vector<std::vector<std::string>> rows{{"table", "organisation", "level", "records", "columns", "encryption"}};
  std::vector<std::string> failures;
  {
    // Each table is opened in its own try, so a table that fails (a wrong key, columns the tool
    // cannot read) is noted and the loop goes on to the next.
    for (const std::u16string& name : database.TableNames()) {
      try {
        TTdbToolTable table(database, name, Password(arguments));
        rows.push_back({Utf16ToUtf8(name), Organisation(table), std::to_string(table.Level()),
                        std::to_string(table.RecordCount()),
                        std::to_string(table.Columns().Count()),
                        TdbToolEncryptionName(table.EncryptionMethod())});
      } catch (const ETdbToolError& error) {
        failures.push_back(error.what());
      }
    }
  }
  // Only the header row left means no table was read; "no tables" is printed only when nothing
  // failed either.
  if (rows.size() > 1) Print(FormatTable(rows, {false, false, true, true, true, false}));
  else if (failures.empty()) Print("no tables\n");
  // A table that cannot be read does not hide the others; it is reported after them.
  for (const std::string& failure : failures) std::fprintf(stderr, "%s\n", failure.c_str());
  // Exit code 1 when any table failed, even if others were listed.
  return failures.empty() ? 0 : 1;
}

int TdbToolListIndexes(const TTdbToolArguments& arguments) {
  TTdbToolDatabase database(arguments.Operands.at(0), true);
  const std::u16string name = TdbToolTableName(arguments.Operands.at(1));
  std::vector<std::vector<std::string>> rows{{"index", "kind", "key", "items"}};
  {
    TTdbToolTable table(database, name, Password(arguments));
    for (const TTdbToolIndex& index : table.Indexes()) {
      // An index whose definition cannot be read has no Items; it shows a placeholder key and "-"
      // for its count.
      rows.push_back({Utf16ToUtf8(index.Name), index.Kind, index.Items ? Utf16ToUtf8(index.Key) : "(cannot be read)",
                      index.Items ? std::to_string(*index.Items) : "-"});
    }
  }
  Print(rows.size() > 1 ? FormatTable(rows, {false, false, false, true}) : "no indexes\n");
  return 0;
}

int TdbToolDumpTable(const TTdbToolArguments& arguments) {
  const std::u16string name = TdbToolTableName(arguments.Operands.at(1));
  std::filesystem::path blobDirectory;
  // The blob directory is made before the database is opened; errors from create_directories are
  // ignored and only the is_directory check decides, so an existing directory passes.
  if (arguments.BlobDirectory) {
    blobDirectory = *arguments.BlobDirectory;
    std::error_code error;
    std::filesystem::create_directories(blobDirectory, error);
    if (!std::filesystem::is_directory(blobDirectory, error))
      throw ETdbToolError(*arguments.BlobDirectory, "cannot create the directory");
  }

  // An order is walked along a temporary index, which the table writes into the database.
  TTdbToolDatabase database(arguments.Operands.at(0), !arguments.Order.has_value());
  {
    // Temporary indexes are allowed only when an order was given, matching how the database was
    // opened just above.
    TTdbToolTable table(database, name, Password(arguments), arguments.Order.has_value());
    const TTdbColumnDefs& columns = table.Columns();
    // nameWidth is the widest column name in UTF-16 units, for RecordText's alignment; header
    // collects the CSV heading line.
    size_t nameWidth = 0;
    std::string header;
    for (int32_t c = 0; c < columns.Count(); ++c) {
      const std::string columnName = Utf16ToUtf8(columns.GetColumnDef(c).Name());
      nameWidth = std::max(nameWidth, Utf8ToUtf16(columnName).size());
      header += (c > 0 ? "," : "") + CsvField(columnName);
    }
    // The order first: an order the table cannot take is refused before anything is
    // printed. Records are printed as they are read: a large table never sits in memory
    // whole.
    const std::vector<int32_t> numbers =
        arguments.Order ? table.RecordNumbers(Utf8ToUtf16(*arguments.Order)) : table.RecordNumbers();
    // CSV output starts with the header line, text output with the table's structure.
    Print(arguments.Csv ? header + "\n" : Structure(table, name));
    for (const int32_t recNo : numbers) {
      std::vector<uint8_t> record = table.ReadRecord(recNo);
      Print(arguments.Csv ? CsvLine(table, record) : RecordText(table, recNo, record, nameWidth));
      // Blobs are written after their record is printed, so a write failure stops the dump with
      // the earlier records already out.
      if (arguments.BlobDirectory) WriteBlobs(table, recNo, record, blobDirectory);
    }
  }
  return 0;
}

}  // namespace lyravox
