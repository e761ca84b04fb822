/*
 * Turns stored field values into the tool's UTF-8 text: memo fields are decoded from their
 * column's code page, wide memos from UTF-16, blobs are summarised by type and size, and other
 * types go through their data type's string conversion. WithLineFeeds normalises line breaks in
 * every text result, CsvField quotes a value for CSV output, and TdbToolEncryptionName names an
 * encryption method.
 */
#include "tdbtool/table_text.h"

#include "platform/text/code_page.h"
#include "platform/text/utf16.h"
#include "tables/collation/collation.h"
#include "tables/values/column_type.h"
#include "tables/values/data_value.h"

namespace lyravox {

std::string WithLineFeeds(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // CR LF becomes one LF, and so does a lone CR: "a\r\nb\rc" gives "a\nb\nc".
    if (text[i] == '\r') {
      result += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

std::optional<std::string> TdbToolFieldText(TTdbToolTable& table, const TTdbColumnDef& column,
                                            std::span<uint8_t> record) {
  switch (column.ColumnType()) {
    case TdbColumnTypes::Memo: {
      const std::optional<std::string> text = table.MemoText(column, record);
      if (!text) return std::nullopt;
      // The memo's bytes are decoded with the code page of the column's collation locale, so equal
      // bytes can read differently in columns of different locales.
      return WithLineFeeds(Utf16ToUtf8(CodePageToUtf16(CollationCodePage(column.LocaleId()), *text)));
    }
    case TdbColumnTypes::WideMemo: {
      const std::optional<std::u16string> text = table.WideMemoText(column, record);
      if (!text) return std::nullopt;
      return WithLineFeeds(Utf16ToUtf8(*text));
    }
    case TdbColumnTypes::Blob: {
      const std::optional<TTdbToolBlob> blob = table.Blob(column, record);
      if (!blob) return std::nullopt;
      return "blob type " + std::to_string(blob->Type) + ", " + std::to_string(blob->Content.size()) +
             (blob->Content.size() == 1 ? " byte" : " bytes");
    }
    default: {
      const TTdbDataType& type = column.DataType();
      TTdbDataValue value;
      // The value is read in place at the column's byte position within the record.
      type.SetReference(value, record.data() + column.Position());
      if (type.IsNull(value)) return std::nullopt;
      return WithLineFeeds(Utf16ToUtf8(type.ConvertToString(value)));
    }
  }
}

std::string TdbToolEncryptionName(TdwEncryptionMethod method) {
  switch (method) {
    case emNone:
      return "none";
    case emProtection:
      return "password protection only";
    case emClassic1:
      return "classic cipher (integer key)";
    case emClassic5:
      return "classic cipher (hashed key)";
    case emFast:
      return "fast cipher";
    case emBlowfish:
      return "Blowfish";
    case emRijndael:
      return "AES-128";
  }
  // A value outside the cases shows its number.
  return "unknown (" + std::to_string(static_cast<int>(method)) + ")";
}

std::string CsvField(std::string_view text) {
  // Text without a comma, quote, CR or LF goes out as is; a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace lyravox
