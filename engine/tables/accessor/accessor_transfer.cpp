// A record made from another accessor's record: of the same columns byte for byte, or
// of other columns column by column as a transfer vector maps them; and appended so.

#include <algorithm>

#include "platform/text/ansi_code_page.h"
#include "tables/accessor/accessor.h"
#include "tables/accessor/wide_bytes.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// The pending value of a field becomes the one given.
void SetValueOf(TTdbBlobDataList& values, int16_t fieldNo, std::string ansi, std::u16string wide) {
  std::erase_if(values, [fieldNo](const TTdbBlobData& value) { return value.FieldNo == fieldNo; });
  values.push_back({fieldNo, std::move(ansi), std::move(wide)});
}

}  // namespace

// Unless copyRecordId is set, the edit buffer's own id replaces the one in record. The pending
// values become exactly those given.
void TTdbAccessor::TakeRecord(std::vector<uint8_t> record, TTdbBlobDataList values, bool copyRecordId) {
  if (FRelation.HasRecordId() && !copyRecordId) {
    const int16_t idField = FRelation.RecordIdFieldNo();
    FRelation.SetInt32(record, idField, FRelation.GetInt32(FWorkRecBuf, idField));
  }
  FWorkRecBuf = std::move(record);
  FPendingBlobs.clear();
  for (TTdbBlobData& value : values) SetPending(value.FieldNo, std::move(value.AnsiData), std::move(value.WideData));
}

// With the same layout, the bytes are copied whole. The source's long values become new values
// under this buffer's own references. This buffer's chains that the source lacks get empty values.
int16_t TTdbAccessor::AssignRecordFrom(TTdbAccessor& source, bool copyRecordId) {
  if (const int16_t editing = RequireEditing(); editing < 0) return editing;
  if (!FRelation.HasSameLayout(source.FRelation)) {
    return Services().SetLastError(kTdbErrorTypeMismatch, {TdbFormatArg(source.FRelation.StdName())});
  }
  TTdbBlobDataList values;
  if (!source.ReadLongValues(values)) return Services().SetLastError(kTdbNonCriticalCode);
  const std::span<const uint8_t> image = source.RecordPtr();
  std::vector<uint8_t> record(image.begin(), image.end());
  KeepReferencesOf(FWorkRecBuf, record, &values);
  TakeRecord(std::move(record), std::move(values), copyRecordId);
  return 0;
}

int16_t TTdbAccessor::AssignRecordFrom(TTdbAccessor& source, const TTdbTransferVector& vector, bool copyRecordId) {
  if (const int16_t editing = RequireEditing(); editing < 0) return editing;
  const TTdbRelation& from = source.FRelation;
  // vector[i-1] names the source column for target column i; 0 leaves that column as it is. For
  // example, {2, 0} takes column 1 from source column 2.
  const bool fits = vector.size() == static_cast<size_t>(FRelation.ColumnCount()) &&
                    std::all_of(vector.begin(), vector.end(),
                                [&from](int16_t fieldNo) { return fieldNo >= 0 && fieldNo <= from.ColumnCount(); });
  if (!fits) return Services().SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"TransferVector")});
  std::vector<uint8_t> record = FWorkRecBuf;
  // What stays pending stays: columns the vector does not map keep their values.
  TTdbBlobDataList values = FPendingBlobs;
  const std::span<uint8_t> image = source.RecordPtr();
  // Everything is changed on copies, so any failure leaves the buffer and pending values as they
  // were.
  try {
    for (int16_t fieldNo = 1; fieldNo <= FRelation.ColumnCount(); ++fieldNo) {
      const int16_t sourceNo = vector[static_cast<size_t>(fieldNo - 1)];
      if (sourceNo == 0) continue;
      const TdbColumnType to = FRelation.GetDataType(fieldNo);
      const TdbColumnType code = from.GetDataType(sourceNo);
      if (!IsLongColumnType(to) && !IsLongColumnType(code)) {
        // Converted as a cast converts it: a text that holds a number becomes the number.
        const TTdbDataType& fromType = from.GetColumnDef(sourceNo).DataType();
        const TTdbDataType& toType = FRelation.GetColumnDef(fieldNo).DataType();
        TTdbDataValue value;
        TTdbDataValue field;
        from.GetValue(image, sourceNo, value);
        FRelation.GetValue(record, fieldNo, field);
        // NULL, or the same column type, is assigned directly.
        if (fromType.IsNull(value) || fromType.ColumnType() == toType.ColumnType()) {
          toType.Assign(field, value, fromType);
        } else {
          TTdbDataType::Convert(value, field, true, toType, fromType);
        }
        continue;
      }
      // A blob only goes to or from a blob.
      if ((to == Blob) != (code == Blob)) {
        return Services().SetLastError(kTdbErrorTypeMismatch,
                                       {TdbFormatArg(from.GetFieldName(sourceNo) + u"->" + FRelation.GetFieldName(fieldNo))});
      }
      if (to == code) {
        // The same kind of value: its bytes, as they are.
        const std::string* value = source.LongValue(sourceNo);
        if (value == nullptr) return Services().SetLastError(kTdbNonCriticalCode);
        SetValueOf(values, fieldNo, to == WideMemo ? std::string() : *value,
                   to == WideMemo ? FromWideBytes(*value) : std::u16string());
        continue;
      }
      // A memo and text of either width: through the text.
      std::u16string text;
      // Returns 0 for NULL, so a short column gets NULL while a memo gets empty text.
      const int16_t given = source.GetAsString(sourceNo, text);
      if (given < 0) return given;
      if (to == Memo) {
        SetValueOf(values, fieldNo, Utf16ToAnsi(text), {});
      } else if (to == WideMemo) {
        SetValueOf(values, fieldNo, {}, std::move(text));
      } else if (const int16_t set = FRelation.SetAsStringW(record, fieldNo, given == 0 ? nullptr : &text); set < 0) {
        return set;
      }
    }
  } catch (...) {
    // Fail turns the exception into an error code.
    return FRelation.Fail(std::current_exception());
  }
  TakeRecord(std::move(record), std::move(values), copyRecordId);
  return 0;
}

int16_t TTdbAccessor::TransferRecordFrom(TTdbAccessor& source, const TTdbTransferVector& vector, bool copyRecordId) {
  // Append, assign, then post. Any failure cancels the append, which gives its id back.
  if (const int16_t appending = Append(); appending < 0) return appending;
  int16_t result = AssignRecordFrom(source, vector, copyRecordId);
  if (result == 0) result = Post();
  if (result < 0) Cancel();
  return result;
}

}  // namespace lyravox
