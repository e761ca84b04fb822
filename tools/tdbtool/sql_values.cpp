/*
 * Turns a field of the accessor's current record into the shell's text. SqlShellValueText reads
 * the column's type from the relation and sends long types to LongValueText. All other types go
 * through a formatter chosen by column type; the formatters also serve values that come from
 * elsewhere. Any failed read throws ETdbEngine built from the relation services' last error.
 */
#include "tdbtool/sql_values.h"

#include <charconv>
#include <cstdio>

#include "platform/text/utf16.h"
#include "tables/definitions/column_def.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/services.h"
#include "tables/relations/relation.h"
#include "tables/types/data_type.h"
#include "tables/values/column_type.h"
#include "tdbtool/table_text.h"

namespace lyravox {

namespace {

// 100-ns ticks per millisecond, the unit times pass the type interface in.
constexpr int64_t kTicksPerMillisecond = 10'000;
// The two bytes of a stored blob before its content.
constexpr size_t kBlobTypeBytes = 2;

[[noreturn]] void FailWithLastError(TTdbAccessor& accessor) {
  const TTdbServices& services = accessor.Relation().Services();
  throw ETdbEngine::CreateMsg(services.LastErrorCode(), services.LastErrorMsg());
}

std::optional<std::string> LongValueText(TTdbAccessor& accessor, int16_t fieldNo, TdbColumnType code,
                                         size_t blobBytes) {
  // A block index of 0 is taken as NULL before any content is read.
  if (accessor.Relation().GetBlockIdx(accessor.RecordPtr(), fieldNo) == 0) return std::nullopt;
  if (code == TdbColumnTypes::Blob) {
    std::string data;
    if (accessor.GetBlob(fieldNo, data) < 0) FailWithLastError(accessor);
    // The min keeps a blob shorter than its two type bytes from being cut past its end; such a
    // blob prints as X''.
    return SqlShellHexText(std::string_view(data).substr(std::min(data.size(), kBlobTypeBytes)), blobBytes);
  }
  std::u16string text;
  if (accessor.GetAsString(fieldNo, text) < 0) FailWithLastError(accessor);
  return WithLineFeeds(Utf16ToUtf8(text));
}

}  // namespace

std::optional<std::string> SqlShellValueText(TTdbAccessor& accessor, int16_t fieldNo, size_t blobBytes) {
  // Field numbers start at 1 and column definitions at 0.
  const TTdbColumnDef& column = accessor.Relation().ColumnDefs().GetColumnDef(fieldNo - 1);
  const TTdbDataType& type = column.DataType();
  const TdbColumnType code = type.ColumnType();
  if (IsLongColumnType(code)) return LongValueText(accessor, fieldNo, code, blobBytes);

  TTdbDataValue value;
  accessor.GetValue(fieldNo, value);
  if (type.IsNull(value)) return std::nullopt;
  switch (code) {
    case TdbColumnTypes::Boolean:
      // Booleans are caught here, before the default's integer test.
      return type.GetInteger(value) != 0 ? "TRUE" : "FALSE";
    case TdbColumnTypes::Float:
      return SqlShellFloatText(type.GetDouble(value));
    case TdbColumnTypes::Date:
      return SqlShellDateText(type.GetDate(value));
    case TdbColumnTypes::Time:
      // Ticks become whole milliseconds: 36,000,000,000 ticks are 3,600,000 ms, printed 01:00:00.
      return SqlShellTimeText(static_cast<int32_t>(type.GetTime(value) / kTicksPerMillisecond));
    case TdbColumnTypes::TimeStamp:
      return SqlShellTimeStampText(type.GetTimeStamp(value));
    case TdbColumnTypes::FixedBinary: {
      const std::vector<uint8_t> bytes = type.GetBytes(value);
      return SqlShellHexText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), blobBytes);
    }
    case TdbColumnTypes::AnsiString:
    case TdbColumnTypes::WideString:
    case TdbColumnTypes::Char: {
      std::u16string text;
      if (accessor.GetAsString(fieldNo, text) < 0) FailWithLastError(accessor);
      return WithLineFeeds(Utf16ToUtf8(text));
    }
    default:
      if (IsIntegerColumnType(code)) return std::to_string(type.GetInteger(value));
      // GUIDs, enumerations and relations in their own text form.
      return Utf16ToUtf8(type.ConvertToString(value));
  }
}

std::string SqlShellFloatText(double value) {
  char buffer[32];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string SqlShellDateText(int32_t packedDate) {
  char buffer[16];
  // Bits from 9 up hold the year, bits 5 to 8 the month, and bits 0 to 4 the day: 579, that is
  // 1<<9 | 2<<5 | 3, prints 0001-02-03.
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", packedDate >> 9, (packedDate >> 5) & 0x0F, packedDate & 0x1F);
  return buffer;
}

std::string SqlShellTimeText(int32_t milliseconds) {
  char buffer[16];
  const int32_t seconds = milliseconds / 1000;
  // Hours are not wrapped at 24. 3,723,045 ms is 3,723 s, giving 01:02:03 and then .045, and
  // 90,000,000 ms gives 25:00:00.
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  std::string text = buffer;
  if (milliseconds % 1000 != 0) {
    std::snprintf(buffer, sizeof buffer, ".%03d", milliseconds % 1000);
    text += buffer;
  }
  return text;
}

std::string SqlShellTimeStampText(const TTdbTimeStamp& stamp) {
  return SqlShellDateText(stamp.Date) + " " + SqlShellTimeText(stamp.Time);
}

std::string SqlShellHexText(std::string_view bytes, size_t shownBytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const size_t shown = std::min(bytes.size(), shownBytes);
  std::string text = "X'";
  // Two digits per byte, plus room for the X'...' frame and the size note.
  text.reserve(shown * 2 + 24);
  for (size_t i = 0; i < shown; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  text += '\'';
  // Three bytes 0A 1B 2C with shownBytes 2 give X'0A1B'... (3 bytes).
  if (shown < bytes.size()) text += "... (" + std::to_string(bytes.size()) + " bytes)";
  return text;
}

}  // namespace lyravox
