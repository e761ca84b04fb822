/*
 * Turns each level of a sort definition into a TLevel once, holding the column position, sizes,
 * collation order and string prefix layout, so that later calls only walk these levels over raw
 * bytes. Build copies each level's column bytes from a record after the record reference, shortens
 * a cut string's length prefix and places the Assigned byte by table level. LevelWidth finds where
 * each level ends, and Build, KeyLength and CompareKeys all advance by it. A key that is a single
 * built-in-collation text level skips CompareFields through BuiltinTextAt and CompareBuiltinText,
 * and SortRank takes its rank from the same text. Less breaks ties by the record reference.
 */
#include "tables/keys/key_form.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/values/data_value.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// Only these two types take a length prefix in a level's layout, and only they are shortened when
// a key cuts them.
bool IsKeyString(TdbColumnType type) { return type == AnsiString || type == WideString; }

// Reads the item's first four bytes as the reference in host byte order; a shorter item is padded
// with zeros, so an empty item reads as 0.
int32_t ReadReference(std::span<const uint8_t> item) {
  uint8_t raw[4] = {};
  if (item.size() >= 4) [[likely]] {
    std::memcpy(raw, item.data(), 4);
  } else {
    std::copy(item.begin(), item.end(), raw);
  }
  int32_t value;
  std::memcpy(&value, raw, 4);
  return value;
}

// An offset at or past the end gives an empty span rather than breaking subspan's precondition, so
// callers can step past a short key without checking.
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
    // Column numbers are 1-based. An out-of-range one, or any computed definition, takes its sizes
    // from the sort level and keeps Position at -1, so Build rejects the level and IsNull answers
    // false.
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
      // The column's options and the form-wide ones are joined by bitwise or: the form can add
      // flags but never clear one the column sets.
      level.Order.Options = column.StrCmpOptions() | options;
    }
    // Only the strings of a variable-size definition shrink to their bytes in use; in a fixed-size
    // definition every level keeps its KeySize.
    level.VarString = FVarSize && IsKeyString(item.ColumnType);
    // All four conditions must hold, so a wide string, a table below level 6 or any other locale
    // goes through CompareFields.
    level.BuiltinText = level.VarString && item.ColumnType == AnsiString && tableLevel >= 6 &&
                        level.Order.LocaleId == BuiltinCollationLocale;
    level.UnitSize = item.ColumnType == WideString ? 2 : 1;
    // Wide strings always carry a two-byte count; the width of a single-byte string's count
    // depends on its field size and its Assigned byte.
    level.PrefixWidth = item.ColumnType == WideString
                            ? 2
                            : AnsiStringPrefixWidth(level.Order.FieldSize, level.Order.HasNullByte);
    FLevels.push_back(level);
    FColumnTypes.push_back(columnType);
  }
}

// Example: a variable single-byte level, KeySize 20, at level 6 with an Assigned byte and bytes
// 1,3,'a','b','c': the prefix is at 1, count 3, width 1+1+3 = 5.
int32_t TTdbKeyForm::LevelWidth(const TLevel& level, std::span<const uint8_t> bytes) const {
  const auto available = static_cast<int32_t>(std::min<size_t>(bytes.size(), static_cast<size_t>(level.KeySize)));
  // A fixed level takes KeySize bytes, or fewer when fewer remain.
  if (!level.VarString) return std::max(available, 0);
  const bool assigned = level.Order.HasNullByte && FTableLevel >= 6;
  // A NULL takes only its Assigned byte, or no byte when nothing remains.
  if (assigned && (bytes.empty() || bytes[0] == 0)) return std::min(available, 1);
  const size_t prefixAt = assigned ? 1 : 0;
  size_t count = 0;
  if (level.PrefixWidth == 2) {
    uint8_t raw[2] = {};
    // Missing prefix bytes read as zero; the count is little-endian.
    for (size_t i = 0; i < 2; ++i) raw[i] = prefixAt + i < bytes.size() ? bytes[prefixAt + i] : 0;
    count = static_cast<size_t>(raw[0] | raw[1] << 8);
  } else if (prefixAt < bytes.size()) {
    count = bytes[prefixAt];
  }
  const size_t width = prefixAt + level.PrefixWidth + count * level.UnitSize;
  // A count larger than the bytes held is capped at what is available, so a damaged prefix never
  // moves past the key.
  return static_cast<int32_t>(std::min<size_t>(width, static_cast<size_t>(available)));
}

int32_t TTdbKeyForm::Build(std::span<const uint8_t> record, int32_t recordNo,
                           std::span<uint8_t> item) const {
  CheckBuildable();
  // The item must have room for the whole largest item, not only for this record's key length.
  if (item.size() < static_cast<size_t>(FItemSize)) {
    throw ETdbEngine(kTdbErrorInvalidParameter, {TdbFormatArg(u"IndexInfo")});
  }
  SetIndexInfoReference(item, recordNo);
  const std::span<uint8_t> key = item.subspan(kTdbIndexReferenceSize, static_cast<size_t>(FItemSize - kTdbIndexReferenceSize));
  // Zeroing first leaves every byte that no level writes, such as the tail of a short fixed item,
  // at a known value.
  std::fill(key.begin(), key.end(), uint8_t{0});
  size_t offset = 0;
  for (const TLevel& level : FLevels) {
    const auto keySize = static_cast<size_t>(level.KeySize);
    // A level with no column (Position -1), a column past the record's end, or a key that would
    // overflow the item raises the error before anything is copied.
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
      // At level 6 the Assigned byte leads the level, so the prefix follows it; below that the
      // prefix starts the level.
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
    // Levels 1 to 5 keep the Assigned byte last. At 3 and below that byte of the key is cleared;
    // at 4 and 5 a cut level copies in the column's real last byte, which the shortened copy would
    // otherwise lose.
    if (level.Order.HasNullByte && FTableLevel <= 5) {
      if (FTableLevel <= 3) {
        target[keySize - 1] = 0;
      } else if (truncated) {
        target[keySize - 1] = record[static_cast<size_t>(level.Position + level.ColumnSize - 1)];
      }
    }
    // Advancing by LevelWidth makes the next level follow a variable string's used bytes at once;
    // the total returned leaves out the reference.
    offset += static_cast<size_t>(LevelWidth(level, std::span<const uint8_t>(target, keySize)));
  }
  return static_cast<int32_t>(offset);
}

void TTdbKeyForm::CheckBuildable() const {
  // Build calls this first, so a computed definition raises before any byte of the item is
  // written.
  if (FCalculated) throw ETdbEngine(kTdbErrorNotSupported, {TdbFormatArg(u"computed index keys")});
}

int32_t TTdbKeyForm::KeyLength(std::span<const uint8_t> item) const {
  const std::span<const uint8_t> key = From(item, kTdbIndexReferenceSize);
  // A fixed-size key uses every key byte up to ItemSize minus the reference, capped at what the
  // item holds.
  if (!FVarSize) return static_cast<int32_t>(std::min<size_t>(key.size(), static_cast<size_t>(FItemSize - kTdbIndexReferenceSize)));
  size_t offset = 0;
  // Each width is capped at the bytes left, so the sum never exceeds the item.
  for (const TLevel& level : FLevels) offset += static_cast<size_t>(LevelWidth(level, From(key, offset)));
  return static_cast<int32_t>(offset);
}

int TTdbKeyForm::CompareKeys(std::span<const uint8_t> x, std::span<const uint8_t> y, size_t levels) const {
  // With no levels asked for, every pair of keys is equal.
  if (levels == 0) return 0;
  const std::span<const uint8_t> keyX = From(x, kTdbIndexReferenceSize);
  const std::span<const uint8_t> keyY = From(y, kTdbIndexReferenceSize);
  // One BuiltinText level needs no widths: BuiltinTextAt finds its text directly.
  if (FLevels.size() == 1 && FLevels.front().BuiltinText) {
    // The lexicon's keys (one name): straight to the collation.
    const TLevel& level = FLevels.front();
    const int result = CompareBuiltinText(level, keyX, keyY);
    return level.Descending ? -result : result;
  }
  size_t offsetX = 0;
  size_t offsetY = 0;
  // Each side advances by its own width, because variable strings of the same level can differ in
  // length.
  for (size_t index = 0; index < FLevels.size() && index < levels; ++index) {
    const TLevel& level = FLevels[index];
    const std::span<const uint8_t> restX = From(keyX, offsetX);
    const std::span<const uint8_t> restY = From(keyY, offsetY);
    const auto widthX = static_cast<size_t>(LevelWidth(level, restX));
    const auto widthY = static_cast<size_t>(LevelWidth(level, restY));
    int result = level.BuiltinText ? CompareBuiltinText(level, restX, restY)
                                   : CompareFields(restX.first(widthX), restY.first(widthY), level.Order);
    // Only this level's result is negated, so later levels keep their own direction.
    if (result != 0) return level.Descending ? -result : result;
    offsetX += widthX;
    offsetY += widthY;
  }
  return 0;
}

// LevelWidth and the text within it in one step, as often as keys are compared: the
// Assigned byte (NULL when zero), the length prefix, then at most as many characters as
// the prefix counts and the level's bytes hold.
std::optional<std::string_view> TTdbKeyForm::BuiltinTextAt(const TLevel& level, std::span<const uint8_t> bytes) {
  const size_t available = std::min(bytes.size(), static_cast<size_t>(level.KeySize));
  size_t at = 0;
  if (level.Order.HasNullByte) {
    // The Assigned byte is read first whatever the table level; a BuiltinText level is always
    // level 6, where that byte leads.
    if (available == 0 || bytes[0] == 0) return std::nullopt;
    at = 1;
  }
  // When no character byte follows the prefix, the text is empty rather than NULL.
  if (at + level.PrefixWidth >= available) return std::string_view();
  size_t count = bytes[at];
  if (level.PrefixWidth == 2) count |= size_t{bytes[at + 1]} << 8;
  at += level.PrefixWidth;
  // The count is capped at the bytes after the prefix.
  return std::string_view(reinterpret_cast<const char*>(bytes.data()) + at, std::min(count, available - at));
}

// The same order CompareFields gives such a level, without its general steps: NULL
// first, then the characters under the collation.
int TTdbKeyForm::CompareBuiltinText(const TLevel& level, std::span<const uint8_t> x, std::span<const uint8_t> y) {
  const std::optional<std::string_view> textX = BuiltinTextAt(level, x);
  const std::optional<std::string_view> textY = BuiltinTextAt(level, y);
  // Example: X NULL and Y not gives 0 - 1 = -1, so NULL sorts first; two NULLs are equal.
  if (!textX || !textY) return int{textX.has_value()} - int{textY.has_value()};
  return BuiltinCompare(*textX, *textY, level.Order.Options);
}

bool TTdbKeyForm::SortRank(std::span<const uint8_t> item, TSortRank& rank) const {
  // Without a leading BuiltinText level there is no rank, and the caller orders the items by Less
  // alone.
  if (FLevels.empty() || !FLevels.front().BuiltinText) return false;
  const TLevel& level = FLevels.front();
  const std::optional<std::string_view> text = BuiltinTextAt(level, From(item, kTdbIndexReferenceSize));
  // A first byte that puts NULL below every text, then fifteen letters, most
  // significant first.
  std::array<uint8_t, 16> bytes{};
  if (text) {
    bytes[0] = 1;
    // When BuiltinSortLetters cannot fill the fifteen bytes, no rank is given.
    if (!BuiltinSortLetters(*text, level.Order.Options, std::span(bytes).subspan(1))) return false;
  }
  const auto word = [&bytes](size_t from) {
    uint64_t value = 0;
    // The bytes are packed most significant first, so comparing High and then Low as unsigned
    // numbers follows the byte order.
    for (size_t i = from; i < from + 8; ++i) value = value << 8 | bytes[i];
    return value;
  };
  rank = {word(0), word(8)};
  // Complementing both words reverses their order, which reverses the comparison of the pair for a
  // descending level.
  if (level.Descending) rank = {~rank.High, ~rank.Low};
  return true;
}

bool TTdbKeyForm::Less(std::span<const uint8_t> x, std::span<const uint8_t> y, bool& equal) const {
  // equal is only ever set here, never cleared, so the caller must start it at false.
  const int result = CompareKeys(x, y);
  if (result != 0) return result < 0;
  equal = true;
  // References are compared as signed 32-bit numbers.
  return ReadReference(x) < ReadReference(y);
}

TVglFun TTdbKeyForm::Comparison() const {
  // The lambda holds this, and the context pointer is ignored.
  return [this](std::span<const uint8_t> x, std::span<const uint8_t> y, const void*, bool& equal) {
    return Less(x, y, equal);
  };
}

bool TTdbKeyForm::IsNull(std::span<const uint8_t> record) const {
  for (size_t i = 0; i < FLevels.size(); ++i) {
    const TTdbDataType* type = FColumnTypes[i];
    // A level with no column type (computed or out of range), no position, or a column that does
    // not fit the record makes the answer false.
    if (type == nullptr || FLevels[i].Position < 0 ||
        static_cast<size_t>(FLevels[i].Position + FLevels[i].ColumnSize) > record.size()) {
      return false;
    }
    TTdbDataValue value;
    // The value is bound to the column's bytes in the record, which the type's IsNull then reads.
    type->SetReference(value, const_cast<uint8_t*>(record.data()) + FLevels[i].Position);
    if (!type->IsNull(value)) return false;
  }
  return true;
}

}  // namespace lyravox
