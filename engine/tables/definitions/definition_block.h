#pragma once

// The definition block of a table file of level 5 or 6: the check string, the table
// password, the collation, capacity and record size, the record-id index, the user
// types, the columns, candidate keys, check constraints and foreign keys. The table
// file writes the block after its header, preceded by its length and encrypted with
// the table's encryption; this is the block's content only.
//
// Reading builds every definition anew from the stored codes, sizes and texts, and
// checks what it builds against what the file says (each column's size, the record
// size): a block that does not agree with itself is a damaged header (error 134).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tables/definitions/table_def.h"

namespace lyravox {

class TTdbExpressionFactory;

class TTdbDefinitionBlock {
public:
  // Where the table file keeps the block's length; the block follows it.
  static constexpr uint32_t kLengthOffset = 4525;
  static constexpr size_t kCheckStringLength = 40;
  static constexpr size_t kPasswordLength = 40;

  struct TContents {
    TTdbTableDef TableDef;
    std::u16string Password;
    int32_t Capacity;
  };

  // The block's fields, without the trailing zeros. Capacity must be positive
  // (std::invalid_argument); a table without columns is std::invalid_argument too.
  // Levels below 5 are error 124, above 6 error 134; a password that the field cannot
  // hold (over 40 characters; at level 5 one that the code page cannot hold) error 38;
  // a text or count too long for its field, a name with the separator of its list or a
  // scale beyond one byte error 117 or 173.
  static std::vector<uint8_t> Write(const TTdbTableDef& tableDef, std::u16string_view password,
                                    int32_t capacity);

  // The block length a writer chooses for contents of `contentSize` bytes: the records
  // start on a multiple of 8192 with at least 8193 bytes of room after the contents.
  static uint32_t CalcBlockLength(size_t contentSize);

  // Reads a block (trailing zeros may follow). A link or relation column whose linked
  // table is "@" gets `tableName`. Error 38 when the check string is wrong, 134 when the
  // block is damaged, 124 or 134 for levels other than 5 and 6; errors of the factory
  // and unknown collations (138) pass through.
  static TContents Read(std::span<const uint8_t> block, int16_t level,
                        std::u16string_view tableName, TTdbExpressionFactory& factory);
};

}  // namespace lyravox
