#pragma once

// TTdbKeyForm: the byte form and the order of the keys of one index definition over one
// table's columns. It builds a record's key (CalcIndexInfo), tells how many key bytes an
// item uses, and orders two items (IndexLess). What it needs of each level is worked
// out once, so that ordering a pair of keys reads their bytes in place and nothing else.
//
// A plain key is the levels' bytes one after the other. Each level takes its key size,
// except a string level of a variable-size definition, which takes only the bytes in
// use (a NULL at level 6 takes one byte), so the next level follows at once. Levels 1
// to 5 keep a nullable column's Assigned byte as the last byte of the level.
//
// Items are ordered level by level (a descending level the other way round); equal keys
// are ordered by their record references, so a sort of equal keys keeps record order.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "storage/index/tree_base.h"
#include "tables/definitions/column_defs.h"
#include "tables/definitions/sort_def.h"
#include "tables/keys/compare_fields.h"
#include "tables/keys/index_info.h"

namespace lyravox {

class TTdbKeyForm {
public:
  // The definition and the columns must be those the keys are made of; both are copied
  // from as needed and need not outlive the form. options join every level's own
  // string comparison options.
  TTdbKeyForm(const TTdbSortDef& sortDef, const TTdbColumnDefs& columnDefs, int16_t tableLevel,
              TdbCollationOptions options = 0);

  // The largest item: 4 (the reference) plus the key.
  int32_t ItemSize() const { return FItemSize; }
  bool IsVarSize() const { return FVarSize; }
  bool IsCalculated() const { return FCalculated; }
  // The levels of a key.
  size_t LevelCount() const { return FLevels.size(); }

  // Builds the key of a record into item (room for ItemSize() bytes) with the reference
  // recordNo; answers the key length. Raises what CheckBuildable raises.
  int32_t Build(std::span<const uint8_t> record, int32_t recordNo, std::span<uint8_t> item) const;
  // A computed definition needs its calculation evaluated on the record, which only the
  // SQL layer can bind: until it does, error 187 for every key of one, and for every
  // index or order over one before it takes a record.
  void CheckBuildable() const;
  // Key bytes the item uses (without the reference), never more than it holds.
  int32_t KeyLength(std::span<const uint8_t> item) const;
  // The item's bytes in use: the reference and KeyLength() key bytes.
  std::span<const uint8_t> ItemBytes(std::span<const uint8_t> item) const {
    return item.first(static_cast<size_t>(kTdbIndexReferenceSize + KeyLength(item)));
  }

  // The order of two items' keys, without their references: negative, 0, positive.
  // Only the first `levels` levels count when fewer are asked for.
  int CompareKeys(std::span<const uint8_t> x, std::span<const uint8_t> y,
                  size_t levels = std::numeric_limits<size_t>::max()) const;
  // IndexLess: whether x sorts before y. When the keys are equal, equal is set and the
  // references decide.
  bool Less(std::span<const uint8_t> x, std::span<const uint8_t> y, bool& equal) const;
  // A rank for sorting many items: when two items both have one and their ranks differ,
  // Less orders them as their ranks do, so a sort compares ranks first and calls Less
  // only on equal ranks. Keys whose first level is a built-in-collation text have one
  // (NULL below every text, then the text's first letters); for others it answers false.
  struct TSortRank {
    uint64_t High = 0;
    uint64_t Low = 0;
    friend auto operator<=>(const TSortRank&, const TSortRank&) = default;
  };
  bool SortRank(std::span<const uint8_t> item, TSortRank& rank) const;
  // Less as an index file's or a tree's comparison. The form must outlive it.
  TVglFun Comparison() const;

  // Whether every column of the definition is NULL in the record (a definition without
  // levels counts as all NULL).
  bool IsNull(std::span<const uint8_t> record) const;

private:
  struct TLevel {
    TTdbFieldOrder Order;
    int32_t Position = -1;  // of the column in a record; -1 without one
    int32_t ColumnSize = 0;
    int32_t KeySize = 0;
    bool Descending = false;
    bool VarString = false;  // takes only the bytes in use
    // A level-6 single-byte text under the built-in collation: compared straight by it.
    bool BuiltinText = false;
    uint32_t PrefixWidth = 1;
    uint32_t UnitSize = 1;
  };

  // Bytes level takes in a key whose level starts with bytes.
  int32_t LevelWidth(const TLevel& level, std::span<const uint8_t> bytes) const;
  // The text of a BuiltinText level whose bytes start with bytes; nullopt for NULL.
  static std::optional<std::string_view> BuiltinTextAt(const TLevel& level, std::span<const uint8_t> bytes);
  // The order of one BuiltinText level of two keys, each given from the level's start.
  static int CompareBuiltinText(const TLevel& level, std::span<const uint8_t> x, std::span<const uint8_t> y);

  std::vector<TLevel> FLevels;
  std::vector<const TTdbDataType*> FColumnTypes;
  int16_t FTableLevel;
  int32_t FItemSize;
  bool FVarSize;
  bool FCalculated;
};

}  // namespace lyravox
