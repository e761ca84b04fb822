#pragma once

// What an index file keeps about the sort definition of its index. The table layer's
// sort definition is richer; it hands the index file this much and rebuilds itself
// from it when an index file is opened.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lyravox {

// One level of a plain index: a column, its direction, its key bytes and its type.
struct TTdbIndexLevel {
  uint16_t ColumnNo = 0;
  bool Descending = false;
  uint16_t KeySize = 0;
  uint8_t ColumnType = 0;

  friend bool operator==(const TTdbIndexLevel&, const TTdbIndexLevel&) = default;
};

struct TTdbIndexDefinition {
  bool Unique = false;
  // Computed index: a result type, a result key size and the source text (already
  // prefixed with "@" by the owner when it is written in the scripting language).
  bool Computed = false;
  uint8_t ResultType = 0;
  uint16_t ResultKeySize = 0;
  std::u16string Source;
  std::vector<TTdbIndexLevel> Levels;
  // Levels 1 to 3 store the definition in its 50-byte fixed form, opaque to the file.
  std::array<uint8_t, 50> VectorData{};
  // The largest item: 4 (the record number) plus the key.
  uint16_t Size = 0;
  // Level 6 keys with a string part vary in size and live in a B+ tree.
  bool VariableSize = false;

  friend bool operator==(const TTdbIndexDefinition&, const TTdbIndexDefinition&) = default;
};

}  // namespace lyravox
