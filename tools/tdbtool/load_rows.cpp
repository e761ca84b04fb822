/*
 * Converts parsed TSV rows into records of a table before anything is written. The TRowBuilder
 * constructor maps each header column to a field number and refuses unknown or repeated columns,
 * and any missing column other than record-id and relation columns. Build starts every row from an
 * empty record. It writes fixed-size values into the record bytes, while memo, wide memo and blob
 * values go into a separate list. Engine conversion errors are rethrown as ETdbToolError naming
 * the line and column, so the first bad value stops the whole load.
 */
#include "tdbtool/load_rows.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/errors/exception.h"
#include "platform/text/code_page.h"
#include "platform/text/utf16.h"
#include "tables/collation/collation.h"
#include "tables/types/strings/string_type.h"
#include "tables/values/column_type.h"
#include "tdbtool/output_format.h"
#include "tdbtool/tool_error.h"

namespace lyravox {

namespace {

using namespace TdbColumnTypes;

// The first character of text that the code page lacks, for a message.
std::string FirstMissing(uint32_t codePage, std::u16string_view text) {
  for (size_t i = 0; i < text.size();) {
    // A high surrogate followed by another unit is tested as a pair, so a character outside the
    // Basic Multilingual Plane is judged as one character.
    const size_t length = (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size()) ? 2 : 1;
    bool lossy = false;
    // Each character is converted on its own; only the lossy flag is used.
    Utf16ToCodePage(codePage, text.substr(i, length), &lossy);
    if (lossy) return "\"" + Utf16ToUtf8(text.substr(i, length)) + "\"";
    i += length;
  }
  // This fallback covers the case where the text as a whole was lossy but no single character was.
  return "a character";
}

class TRowBuilder {
public:
  TRowBuilder(const TTdbRelation& table, const TTdbToolTsv& tsv, const std::string& fileName)
      : FTable(table), FFileName(fileName), FFolder(std::filesystem::path(fileName).parent_path()) {
    // The table's field number of each header column.
    for (const std::u16string& name : tsv.Header) {
      // Find answers a negative value for an unknown name. Field numbers count from 1, so index 0
      // is field 1.
      const int32_t index = table.ColumnDefs().Find(name);
      if (index < 0) Fail(1, "the table " + Utf16ToUtf8(table.Name()) + " has no column " + Utf16ToUtf8(name));
      const auto fieldNo = static_cast<int16_t>(index + 1);
      // Duplicates are compared by field number, so two header names that Find maps to one column
      // are caught.
      for (size_t i = 0; i < FFieldNos.size(); ++i) {
        if (FFieldNos[i] == fieldNo)
          Fail(1, "columns " + Utf16ToUtf8(tsv.Header[i]) + " and " + Utf16ToUtf8(name) + " name the same column");
      }
      FFieldNos.push_back(fieldNo);
    }
    std::string missing;
    for (int16_t fieldNo = 1; fieldNo <= table.ColumnCount(); ++fieldNo) {
      const TdbColumnType code = table.GetDataType(fieldNo);
      // Record-id and relation columns may be left out of the header.
      if (code == RecordId || code == Relation) continue;
      if (std::find(FFieldNos.begin(), FFieldNos.end(), fieldNo) == FFieldNos.end())
        missing += (missing.empty() ? "" : ", ") + Utf16ToUtf8(table.GetFieldName(fieldNo));
    }
    // A comma in the list selects the plural, for example "the header lacks the columns Name,
    // Year".
    if (!missing.empty()) Fail(1, "the header lacks the column" + std::string(missing.find(',') != std::string::npos ? "s " : " ") + missing);
  }

  TTdbToolLoadRow Build(const TTdbToolTsvRow& row) {
    // The record buffer is sized to the table's record size, and the value list starts empty.
    TTdbToolLoadRow load{row.LineNo, std::vector<uint8_t>(static_cast<size_t>(FTable.RecordSize())), {}, false};
    InitRecord(load.Record);
    // A table with a record id numbers each row, unless the row gives that column a value.
    load.NumberIt = FTable.HasRecordId();
    for (size_t i = 0; i < FFieldNos.size(); ++i) {
      const int16_t fieldNo = FFieldNos[i];
      const std::optional<std::u16string>& value = row.Fields[i];
      if (fieldNo == FTable.RecordIdFieldNo() && value) load.NumberIt = false;
      try {
        Store(load, fieldNo, value);
      } catch (const ETdbToolError&) {
        throw;
      } catch (const EdwException& error) {
        Fail(row.LineNo, fieldNo, FormatReason(error.Message()));
      }
    }
    return load;
  }

private:
  [[noreturn]] void Fail(int64_t lineNo, const std::string& reason) const {
    throw ETdbToolError(FFileName, "line " + std::to_string(lineNo) + ": " + reason);
  }
  [[noreturn]] void Fail(int64_t lineNo, int16_t fieldNo, const std::string& reason) const {
    Fail(lineNo, "column " + Utf16ToUtf8(FTable.GetFieldName(fieldNo)) + ": " + reason);
  }

  // An empty record: every nullable field NULL, the rest at the type's default.
  void InitRecord(std::vector<uint8_t>& record) const {
    for (int16_t fieldNo = 1; fieldNo <= FTable.ColumnCount(); ++fieldNo) {
      const TTdbColumnDef& column = FTable.GetColumnDef(fieldNo);
      // Long columns and relation columns are skipped here, because their values travel in Values.
      if (IsLongColumnType(column.ColumnType()) || column.ColumnType() == Relation) continue;
      TTdbDataValue field;
      // SetReference points the field at the column's bytes inside the record, which is where
      // SetNullOrDefault then writes.
      column.DataType().SetReference(field, record.data() + column.Position());
      TTdbDataType::SetNullOrDefault(field, column.DataType());
    }
  }

  void Store(TTdbToolLoadRow& load, int16_t fieldNo, const std::optional<std::u16string>& value) {
    const TTdbColumnDef& column = FTable.GetColumnDef(fieldNo);
    const TTdbDataType& type = column.DataType();
    const TdbColumnType code = column.ColumnType();
    // A record id may be NULL even when it takes no NULL, because the table numbers it.
    if (!value && !type.Nullable() && code != RecordId) Fail(load.LineNo, fieldNo, "NULL in a column that takes no NULL");
    if (code == Blob) {
      // A NULL long value adds nothing to Values, so that column stays unset.
      if (value) load.Values.push_back({fieldNo, BlobValue(load.LineNo, fieldNo, *value), {}});
      return;
    }
    if (code == WideMemo) {
      if (value) load.Values.push_back({fieldNo, {}, *value});
      return;
    }
    if (code == Memo) {
      if (value) load.Values.push_back({fieldNo, Text(load.LineNo, fieldNo, *value), {}});
      return;
    }
    TTdbDataValue field;
    type.SetReference(field, load.Record.data() + column.Position());
    if (!value) {
      // A NULL record id keeps the value InitRecord gave it.
      if (code != RecordId) type.SetNull(field);
    } else if (code == AnsiString || code == Char) {
      type.SetAnsiString(field, Text(load.LineNo, fieldNo, *value));
    } else if (code == WideString) {
      const int32_t maxLength = static_cast<const TTdbStringType&>(type).MaxLength();
      // Wide strings are measured in UTF-16 units: a MaxLength of 10 refuses an 11-unit value.
      if (static_cast<int64_t>(value->size()) > maxLength) TooLong(load.LineNo, fieldNo, value->size());
      type.SetWideString(field, *value);
    } else {
      // Every other type parses its own text form.
      type.ConvertFromString(field, *value);
    }
  }

  // A text in the column's code page; it must fit the column's length.
  std::string Text(int64_t lineNo, int16_t fieldNo, const std::u16string& value) const {
    const TTdbColumnDef& column = FTable.GetColumnDef(fieldNo);
    // Each column's locale picks its code page, so two columns may convert the same text
    // differently.
    const uint32_t codePage = CollationCodePage(column.LocaleId());
    bool lossy = false;
    std::string bytes = Utf16ToCodePage(codePage, value, &lossy);
    if (lossy)
      Fail(lineNo, fieldNo, FirstMissing(codePage, value) + " is not in code page " + std::to_string(codePage) +
                                " (see --code-page)");
    const TdbColumnType code = column.ColumnType();
    // A Char column holds exactly one byte. The length is measured after conversion, so a
    // character that the code page stores in two bytes counts as two.
    const int32_t maxLength =
        code == Char ? 1 : static_cast<const TTdbStringType&>(column.DataType()).MaxLength();
    if (static_cast<int64_t>(bytes.size()) > maxLength) TooLong(lineNo, fieldNo, bytes.size());
    return bytes;
  }

  [[noreturn]] void TooLong(int64_t lineNo, int16_t fieldNo, size_t length) const {
    Fail(lineNo, fieldNo, "a text of " + std::to_string(length) + " characters does not fit " +
                              Utf16ToUtf8(FTable.GetColumnDef(fieldNo).DataType().SqlName()));
  }

  // Blob type 0, then the bytes of the file the value names.
  std::string BlobValue(int64_t lineNo, int16_t fieldNo, const std::u16string& value) const {
    std::filesystem::path path(Utf16ToUtf8(value));
    // A relative path is taken from the TSV file's folder: "in/rows.tsv" with "pic.png" reads
    // "in/pic.png". A TSV name without a folder leaves the path relative to the current directory.
    if (path.is_relative()) path = FFolder / path;
    std::error_code error;
    std::ifstream in(path, std::ios::binary);
    // The open test and the regular-file test are both required, so a directory or a missing file
    // is refused.
    if (!in || !std::filesystem::is_regular_file(path, error)) Fail(lineNo, fieldNo, "cannot read the file " + path.string());
    // The two zero bytes in front are the blob type 0 described in the header.
    std::string bytes(2, '\0');
    bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching the end of the file is normal, and only bad() marks a read error.
    if (in.bad()) Fail(lineNo, fieldNo, "cannot read the file " + path.string());
    return bytes;
  }

  const TTdbRelation& FTable;
  std::string FFileName;
  std::filesystem::path FFolder;
  std::vector<int16_t> FFieldNos;  // per header column
};

}  // namespace

std::vector<TTdbToolLoadRow> TdbToolLoadRows(const TTdbRelation& table, const TTdbToolTsv& tsv,
                                             const std::string& fileName) {
  TRowBuilder builder(table, tsv, fileName);
  std::vector<TTdbToolLoadRow> rows;
  // Each TSV row gives exactly one output row, in file order.
  rows.reserve(tsv.Rows.size());
  for (const TTdbToolTsvRow& row : tsv.Rows) rows.push_back(builder.Build(row));
  return rows;
}

}  // namespace lyravox
