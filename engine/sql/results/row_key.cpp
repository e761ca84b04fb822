#include "sql/results/row_key.h"

#include <cstdint>

#include "tables/accessor/accessor.h"
#include "tables/collation/builtin_collation.h"
#include "tables/errors/engine_error.h"
#include "tables/relations/relation.h"

namespace lyravox {

std::string TdbRowKey(TTdbAccessor& accessor) {
  const TTdbRelation& relation = accessor.Relation();
  const std::span<uint8_t> record = accessor.RecordPtr();
  std::string key;
  for (int16_t fieldNo = 1; fieldNo <= relation.ColumnCount(); ++fieldNo) {
    const TTdbColumnDef& column = relation.GetColumnDef(fieldNo);
    std::string value;
    const TdbColumnType type = column.ColumnType();
    const bool builtinText = column.LocaleId() == BuiltinCollationLocale;
    if (builtinText && (type == TdbColumnTypes::AnsiString || type == TdbColumnTypes::WideString)) {
      TTdbDataValue text;
      accessor.GetValue(fieldNo, text);
      // NULL is a value of its own, apart from every text.
      value = column.DataType().IsNull(text)
                  ? std::string(1, '\xff')
                  : BuiltinEqualityForm(column.DataType().GetWideString(text), column.StrCmpOptions());
    } else if (IsLongColumnType(type)) {
      // The stored bytes of any long value, memo text included.
      if (accessor.GetBlob(fieldNo, value) < 0) throw ETdbEngine(kTdbNonCriticalCode);
      if (builtinText && type == TdbColumnTypes::Memo) value = BuiltinEqualityForm(value, column.StrCmpOptions());
    } else {
      const auto bytes = record.subspan(static_cast<size_t>(column.Position()), static_cast<size_t>(column.Size()));
      value.assign(bytes.begin(), bytes.end());
    }
    // Length first, so that no value runs into the next.
    const auto size = static_cast<uint32_t>(value.size());
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(value);
  }
  return key;
}

}  // namespace lyravox
