// A field of a record in the generic type the call interface asks for.

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "platform/text/utf16.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/relation.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// Bytes a blob value begins with: its type.
constexpr size_t kBlobTypeSize = 2;

// Records the error naming the parameter and returns SetLastError's result, which the callers pass
// on as their own.
int16_t InvalidParameter(TTdbServices& services, const char16_t* name) {
  return services.SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(name)});
}

// Copies a value of fixed size; the indicator is its size, or NULL without one.
template <class T>
int16_t PutFixed(TTdbServices& services, const std::optional<T>& value, std::span<uint8_t> buffer, int32_t& indicator) {
  // NULL leaves the buffer untouched; a buffer smaller than the type, such as 2 bytes for an
  // int32, is an error.
  if (!value) {
    indicator = kTdbNullIndicator;
    return 0;
  }
  if (buffer.size() < sizeof(T)) return InvalidParameter(services, u"BufferLength");
  std::memcpy(buffer.data(), &*value, sizeof(T));
  indicator = static_cast<int32_t>(sizeof(T));
  return 0;
}

// Copies as many whole units of bytes as fit before an end of endSize zero bytes (none
// when endSize is 0); 1 when the value was cut.
int16_t PutBytes(std::span<const uint8_t> bytes, size_t endSize, bool wide, std::span<uint8_t> buffer,
                 int32_t& indicator) {
  // The indicator holds the value's full length even when the value is cut, so a caller can learn
  // the size it needs.
  indicator = static_cast<int32_t>(bytes.size());
  // The end's bytes are kept back first; a buffer shorter than the end leaves room for nothing.
  const size_t room = buffer.size() < endSize ? 0 : buffer.size() - endSize;
  size_t count = std::min(bytes.size(), room);
  if (wide) {
    // Wide text keeps whole UTF-16 units: a 7-byte buffer with a 2-byte end leaves room 5, which
    // is cut to 4.
    count -= count % 2;
    // A high surrogate without its partner would end the text with half a character.
    if (count < bytes.size() && count >= 2) {
      // The last kept unit, read with its low byte first.
      const auto unit = static_cast<char16_t>(bytes[count - 2] | (bytes[count - 1] << 8));
      if (unit >= 0xD800 && unit <= 0xDBFF) count -= 2;
    }
  }
  if (count > 0) std::memcpy(buffer.data(), bytes.data(), count);
  // The end is written only where it fits after the copied bytes.
  if (endSize > 0 && buffer.size() >= count + endSize) std::memset(buffer.data() + count, 0, endSize);
  return count < bytes.size() ? 1 : 0;
}

// A text as GetAsStringA or GetAsStringW gave it (present: 1 a value, 0 NULL, or their
// error).
int16_t PutText(int16_t present, std::span<const uint8_t> bytes, size_t endSize, bool wide, std::span<uint8_t> buffer,
                int32_t& indicator) {
  if (present < 0) return present;
  if (present == 0) {
    indicator = kTdbNullIndicator;
    return 0;
  }
  return PutBytes(bytes, endSize, wide, buffer, indicator);
}

std::span<const uint8_t> BytesOf(const std::u16string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size() * sizeof(char16_t)};
}

std::span<const uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

int16_t TTdbRelation::GetRecordField(std::span<uint8_t> record, int16_t fieldNo, TTdbGenericType genericType,
                                     std::span<uint8_t> buffer, int32_t& indicator) {
  // Cleared before any check, so an error leaves the indicator at 0.
  indicator = 0;
  // An empty record span means the relation's own record buffer.
  if (record.empty()) record = FRecBuffer;
  if (fieldNo < 1 || fieldNo > ColumnCount()) return InvalidParameter(FServices, u"FieldNo");
  try {
    const TdbColumnType code = GetDataType(fieldNo);
    switch (genericType) {
      // ANSI text ends in one zero byte, wide text in two.
      case TTdbGenericType::tgtAnsiString: {
        std::string text;
        const int16_t present = GetAsStringA(record, fieldNo, text);
        return PutText(present, BytesOf(text), 1, false, buffer, indicator);
      }
      case TTdbGenericType::tgtWideString: {
        std::u16string text;
        const int16_t present = GetAsStringW(record, fieldNo, text);
        return PutText(present, BytesOf(text), sizeof(char16_t), true, buffer, indicator);
      }
      case TTdbGenericType::tgtInt16:
        return PutFixed(FServices, GetInt16(record, fieldNo), buffer, indicator);
      case TTdbGenericType::tgtInt32:
        return PutFixed(FServices, GetInt32(record, fieldNo), buffer, indicator);
      case TTdbGenericType::tgtInt64:
        return PutFixed(FServices, GetInt64(record, fieldNo), buffer, indicator);
      case TTdbGenericType::tgtDouble:
        return PutFixed(FServices, GetDouble(record, fieldNo), buffer, indicator);
      case TTdbGenericType::tgtBoolean: {
        const std::optional<bool> value = GetBoolean(record, fieldNo);
        // A boolean goes out as one byte, 1 or 0.
        return PutFixed(FServices, value ? std::optional<uint8_t>(*value ? 1 : 0) : std::nullopt, buffer, indicator);
      }
      case TTdbGenericType::tgtTimeStamp: {
        const std::optional<TTdbTimeStamp> value = GetTimeStamp(record, fieldNo);
        using Parts = std::array<int32_t, 2>;
        // A timestamp goes out as two int32 values, date then time: 8 bytes in all.
        return PutFixed(FServices, value ? std::optional<Parts>(Parts{value->Date, value->Time}) : std::nullopt, buffer,
                        indicator);
      }
      case TTdbGenericType::tgtBinary: {
        if (!IsLongColumnType(code)) {
          return FServices.SetLastError(kTdbErrorTypeMismatch, {TdbFormatArg(GetFieldName(fieldNo))});
        }
        const int32_t blockIdx = GetBlockIdx(record, fieldNo);
        // Block index 0 means the field holds no stored value, which is reported as NULL.
        if (blockIdx == 0) {
          indicator = kTdbNullIndicator;
          return 0;
        }
        std::string bytes;
        std::u16string wide;
        int16_t read = 0;
        std::span<const uint8_t> value;
        if (code == Memo) {
          read = ReadMemoString(fieldNo, blockIdx, -1, false, bytes);
          value = BytesOf(bytes);
        } else if (code == WideMemo) {
          read = ReadBlobDataWide(fieldNo, blockIdx, wide);
          value = BytesOf(wide);
        } else {
          read = ReadBlobData(fieldNo, blockIdx, bytes);
          // Blob data starts with its type, which is skipped; the min keeps the subspan valid when
          // fewer than 2 bytes were read.
          value = BytesOf(bytes).subspan(std::min(bytes.size(), kBlobTypeSize));
        }
        if (read < 0) return read;
        // Binary values get no end and no surrogate check, even the text of a wide memo.
        return PutBytes(value, 0, false, buffer, indicator);
      }
    }
    // Reached only by a generic type the switch does not handle.
    return InvalidParameter(FServices, u"GenericType");
  } catch (...) {
    // Any exception from the getters or reads becomes a return code through Fail.
    return Fail(std::current_exception());
  }
}

}  // namespace lyravox
