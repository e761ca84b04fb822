#include "tables/keys/key_form.h"

#include <algorithm>
#include <cstring>

#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/values/data_value.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

bool IsKeyString(TdbColumnType type) { return type == AnsiString || type == WideString; }

int32_t ReadReference(std::span<const uint8_t> item) {
  uint8_t raw[4] = {};
  std::memcpy(raw, item.data(), std::min<size_t>(4, item.size()));
  int32_t value;
  std::memcpy(&value, raw, 4);
  return value;
}

std::span<const uint8_t> From(std::span<const uint8_t> bytes, size_t offset) {
  return offset >= bytes.size() ? std::span<const uint8_t>() : bytes.subspan(offset);
}

}  // namespace

TTdbKeyForm::TTdbKeyForm(const TTdbSortDef& sortDef, const TTdbColumnDefs& columnDefs,
                         int16_t tableLevel, TdbCollationOptions options)
    : FTableLevel(tableLevel),
      FItemSize(sortDef.Size()),
      FVarSize(sortDef.IsVarSize()),
      FCalculated(sortDef.IsCalculated()) {
  for (const TTdbSortLevel& item : sortDef.Items()) {
    TLevel level;
    level.KeySize = item.KeySize;
    level.Descending = item.Descending;
    level.Order.ColumnType = item.ColumnType;
    level.Order.TableLevel = tableLevel;
    const TTdbDataType* columnType = nullptr;
    if (FCalculated || item.ColumnNo < 1 || item.ColumnNo > columnDefs.Count()) {
      // A computed key compares under the built-in collation with the given options;
      // its Assigned byte leads at level 6.
      level.ColumnSize = item.KeySize;
      level.Order.FieldSize = item.KeySize;
      level.Order.HasNullByte = FCalculated && tableLevel >= 6;
      level.Order.LocaleId = BuiltinCollationLocale;
      level.Order.Options = options;
    } else {
      const TTdbColumnDef& column = columnDefs.GetColumnDef(item.ColumnNo - 1);
      columnType = &column.DataType();
      level.Position = column.Position();
      level.ColumnSize = column.Size();
      level.Order.FieldSize = column.Size();
      level.Order.HasNullByte = column.HasNullByte();
      level.Order.LocaleId = column.LocaleId();
      level.Order.Options = column.StrCmpOptions() | options;
    }
    level.VarString = FVarSize && IsKeyString(item.ColumnType);
    level.BuiltinText = level.VarString && item.ColumnType == AnsiString && tableLevel >= 6 &&
                        level.Order.LocaleId == BuiltinCollationLocale;
    level.UnitSize = item.ColumnType == WideString ? 2 : 1;
    level.PrefixWidth = item.ColumnType == WideString
                            ? 2
                            : AnsiStringPrefixWidth(level.Order.FieldSize, level.Order.HasNullByte);
    FLevels.push_back(level);
    FColumnTypes.push_back(columnType);
  }
}

int32_t TTdbKeyForm::LevelWidth(const TLevel& level, std::span<const uint8_t> bytes) const {
  const auto available = static_cast<int32_t>(std::min<size_t>(bytes.size(), static_cast<size_t>(level.KeySize)));
  if (!level.VarString) return std::max(available, 0);
  const bool assigned = level.Order.HasNullByte && FTableLevel >= 6;
  if (assigned && (bytes.empty() || bytes[0] == 0)) return std::min(available, 1);
  const size_t prefixAt = assigned ? 1 : 0;
  size_t count = 0;
  if (level.PrefixWidth == 2) {
    uint8_t raw[2] = {};
    for (size_t i = 0; i < 2; ++i) raw[i] = prefixAt + i < bytes.size() ? bytes[prefixAt + i] : 0;
    count = static_cast<size_t>(raw[0] | raw[1] << 8);
  } else if (prefixAt < bytes.size()) {
    count = bytes[prefixAt];
  }
  const size_t width = prefixAt + level.PrefixWidth + count * level.UnitSize;
  return static_cast<int32_t>(std::min<size_t>(width, static_cast<size_t>(available)));
}

int32_t TTdbKeyForm::Build(std::span<const uint8_t> record, int32_t recordNo,
                           std::span<uint8_t> item) const {
  CheckBuildable();
  if (item.size() < static_cast<size_t>(FItemSize)) {
    throw ETdbEngine(kTdbErrorInvalidParameter, {TdbFormatArg(u"IndexInfo")});
  }
  SetIndexInfoReference(item, recordNo);
  const std::span<uint8_t> key = item.subspan(kTdbIndexReferenceSize, static_cast<size_t>(FItemSize - kTdbIndexReferenceSize));
  std::fill(key.begin(), key.end(), uint8_t{0});
  size_t offset = 0;
  for (const TLevel& level : FLevels) {
    const auto keySize = static_cast<size_t>(level.KeySize);
    if (level.Position < 0 || static_cast<size_t>(level.Position) + keySize > record.size() ||
        offset + keySize > key.size()) {
      throw ETdbEngine(kTdbErrorInvalidParameter, {TdbFormatArg(u"IndexInfo")});
    }
    uint8_t* target = key.data() + offset;
    std::memcpy(target, record.data() + level.Position, keySize);
    const bool truncated = level.KeySize < level.ColumnSize;
    const bool assignedFirst = level.Order.HasNullByte && FTableLevel >= 6;
    if (truncated && IsKeyString(level.Order.ColumnType)) {
      // A cut string never claims more characters than the level holds.
      const size_t room = keySize - (level.Order.HasNullByte ? 1 : 0) - level.PrefixWidth;
      const size_t fit = room / level.UnitSize;
      uint8_t* prefix = target + (assignedFirst ? 1 : 0);
      if (level.PrefixWidth == 2) {
        const size_t count = static_cast<size_t>(prefix[0] | prefix[1] << 8);
        if (count > fit) {
          prefix[0] = static_cast<uint8_t>(fit);
          prefix[1] = static_cast<uint8_t>(fit >> 8);
        }
      } else if (prefix[0] > fit) {
        prefix[0] = static_cast<uint8_t>(fit);
      }
    }
    if (level.Order.HasNullByte && FTableLevel <= 5) {
      if (FTableLevel <= 3) {
        target[keySize - 1] = 0;
      } else if (truncated) {
        target[keySize - 1] = record[static_cast<size_t>(level.Position + level.ColumnSize - 1)];
      }
    }
    offset += static_cast<size_t>(LevelWidth(level, std::span<const uint8_t>(target, keySize)));
  }
  return static_cast<int32_t>(offset);
}

void TTdbKeyForm::CheckBuildable() const {
  if (FCalculated) throw ETdbEngine(kTdbErrorNotSupported, {TdbFormatArg(u"computed index keys")});
}

int32_t TTdbKeyForm::KeyLength(std::span<const uint8_t> item) const {
  const std::span<const uint8_t> key = From(item, kTdbIndexReferenceSize);
  if (!FVarSize) return static_cast<int32_t>(std::min<size_t>(key.size(), static_cast<size_t>(FItemSize - kTdbIndexReferenceSize)));
  size_t offset = 0;
  for (const TLevel& level : FLevels) offset += static_cast<size_t>(LevelWidth(level, From(key, offset)));
  return static_cast<int32_t>(offset);
}

int TTdbKeyForm::CompareKeys(std::span<const uint8_t> x, std::span<const uint8_t> y, size_t levels) const {
  if (levels == 0) return 0;
  const std::span<const uint8_t> keyX = From(x, kTdbIndexReferenceSize);
  const std::span<const uint8_t> keyY = From(y, kTdbIndexReferenceSize);
  if (FLevels.size() == 1 && FLevels.front().BuiltinText) {
    // The lexicon's keys (one name): straight to the collation.
    const TLevel& level = FLevels.front();
    const int result = CompareBuiltinText(level, keyX.first(static_cast<size_t>(LevelWidth(level, keyX))),
                                          keyY.first(static_cast<size_t>(LevelWidth(level, keyY))));
    return level.Descending ? -result : result;
  }
  size_t offsetX = 0;
  size_t offsetY = 0;
  for (size_t index = 0; index < FLevels.size() && index < levels; ++index) {
    const TLevel& level = FLevels[index];
    const std::span<const uint8_t> restX = From(keyX, offsetX);
    const std::span<const uint8_t> restY = From(keyY, offsetY);
    const auto widthX = static_cast<size_t>(LevelWidth(level, restX));
    const auto widthY = static_cast<size_t>(LevelWidth(level, restY));
    int result = level.BuiltinText ? CompareBuiltinText(level, restX.first(widthX), restY.first(widthY))
                                   : CompareFields(restX.first(widthX), restY.first(widthY), level.Order);
    if (result != 0) return level.Descending ? -result : result;
    offsetX += widthX;
    offsetY += widthY;
  }
  return 0;
}

// The same order CompareFields gives such a level, without its general steps: the
// Assigned byte, the length prefix, then the characters (the width already bounds them).
int TTdbKeyForm::CompareBuiltinText(const TLevel& level, std::span<const uint8_t> x, std::span<const uint8_t> y) {
  size_t offset = 0;
  if (level.Order.HasNullByte) {
    const int assignedX = x.empty() ? 0 : x[0];
    const int assignedY = y.empty() ? 0 : y[0];
    if (assignedX == 0 || assignedY == 0) return assignedX - assignedY;
    offset = 1;
  }
  offset += level.PrefixWidth;
  const auto text = [offset](std::span<const uint8_t> bytes) {
    return offset >= bytes.size() ? std::string_view()
                                  : std::string_view(reinterpret_cast<const char*>(bytes.data()) + offset,
                                                     bytes.size() - offset);
  };
  return BuiltinCompare(text(x), text(y), level.Order.Options);
}

bool TTdbKeyForm::Less(std::span<const uint8_t> x, std::span<const uint8_t> y, bool& equal) const {
  const int result = CompareKeys(x, y);
  if (result != 0) return result < 0;
  equal = true;
  return ReadReference(x) < ReadReference(y);
}

TVglFun TTdbKeyForm::Comparison() const {
  return [this](std::span<const uint8_t> x, std::span<const uint8_t> y, const void*, bool& equal) {
    return Less(x, y, equal);
  };
}

bool TTdbKeyForm::IsNull(std::span<const uint8_t> record) const {
  for (size_t i = 0; i < FLevels.size(); ++i) {
    const TTdbDataType* type = FColumnTypes[i];
    if (type == nullptr || FLevels[i].Position < 0 ||
        static_cast<size_t>(FLevels[i].Position + FLevels[i].ColumnSize) > record.size()) {
      return false;
    }
    TTdbDataValue value;
    type->SetReference(value, const_cast<uint8_t*>(record.data()) + FLevels[i].Position);
    if (!type->IsNull(value)) return false;
  }
  return true;
}

}  // namespace lyravox
