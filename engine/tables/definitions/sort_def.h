#pragma once

// TTdbSortDef: an index or sort order. A plain definition lists levels, each a column,
// its key bytes, its type code and its direction; a computed definition sorts by the
// value of one calculation. The definition knows the size of its keys, renders itself
// as specification text, tells whether an index can serve an order, and converts to
// and from the forms index files keep: the fixed 50-byte form of old index files and
// table headers, and the index definition of the storage layer.
//
// Parsing specification texts and checking a definition against a table belong to the
// table (index keys); a definition here is a plain value that any of them fills.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "storage/index/index_definition.h"
#include "tables/definitions/named_def.h"
#include "tables/expressions/calculation.h"
#include "tables/values/column_type.h"

namespace lyravox {

class TTdbColumnDefs;
class TTdbExpressionFactory;

struct TTdbSortLevel {
  // 1-based column number; 0 for the level of a computed definition.
  int16_t ColumnNo = 0;
  // Key bytes of the level.
  int16_t KeySize = 0;
  TdbColumnType ColumnType = 0;
  bool Descending = false;

  friend bool operator==(const TTdbSortLevel&, const TTdbSortLevel&) = default;
};

class TTdbSortDef : public TTdbNamedDef {
public:
  static constexpr size_t kVectorDataSize = 50;
  using TVectorData = std::array<uint8_t, kVectorDataSize>;
  // Characters of a computed definition's text that the fixed form holds.
  static constexpr size_t kVectorSourceLength = 44;

  // An empty definition.
  TTdbSortDef();
  // From a specification text; the levels are added by whoever parses it. A computed
  // definition's text is its expression.
  TTdbSortDef(std::u16string name, bool isUnique, bool isCalculated, std::u16string source);
  // A computed definition over the calculation.
  TTdbSortDef(std::u16string name, bool isUnique, std::unique_ptr<TTdbCalculation> calculation);
  // A deep copy (the calculation is cloned).
  TTdbSortDef(const TTdbSortDef& other);

  std::unique_ptr<TTdbNamedDef> Clone() const override;
  std::unique_ptr<TTdbSortDef> CloneSortDef() const;
  // Back to an empty definition; the name stays.
  void Clear();

  const std::u16string& Source() const noexcept { return FSource; }
  bool IsUnique() const noexcept { return FIsUnique; }
  void SetUnique(bool value) noexcept { FIsUnique = value; }
  bool IsVarSize() const noexcept { return FIsVarSize; }
  void SetVarSize(bool value) noexcept { FIsVarSize = value; }
  bool IsCalculated() const noexcept { return FIsCalculated; }
  int16_t LevelCount() const noexcept { return static_cast<int16_t>(FItems.size()); }
  const std::vector<TTdbSortLevel>& Items() const noexcept { return FItems; }
  const TTdbCalculation* Calculation() const noexcept { return FCalculation.get(); }
  TTdbCalculation* Calculation() noexcept { return FCalculation.get(); }
  // The largest item of an index: 4 (the record number) plus the key.
  int32_t Size() const noexcept { return FSize; }
  // The largest Size an index file can keep: its size field is a signed 16-bit number.
  static constexpr int32_t kMaxSize = 32767;

  // 10 levels per index for table levels 1 to 4, 256 from level 5 on.
  static int32_t MaxLevelCount(int16_t tableLevel) noexcept;
  // Error 61 beyond MaxLevelCount; std::logic_error on a computed definition.
  void AddLevel(const TTdbSortLevel& level, int16_t tableLevel);
  // The single level of a computed definition, from its calculation's result type; a
  // string result makes the keys vary in size at level 6.
  void SetCalculatedLevel(const TTdbDataType& resultType, int16_t tableLevel);
  // Size for the table level: 4 plus the level key sizes; a computed definition 4 plus
  // its result's size at level 6 and 4 + 256 below. Error 11 with the definition's
  // source text (or the name when there is none) above kMaxSize: such keys would be cut
  // short.
  void CalcSize(int16_t tableLevel);

  // The text form. withSize: 0 never, 1 when a key is shorter than its column, 2
  // always ":" and the key length in characters.
  std::u16string CalcSpecification(const TTdbColumnDefs& columnDefs, int16_t tableLevel,
                                   bool readable, bool reverse, int withSize,
                                   bool fieldNumbers) const;
  // Whether an index of definition indexDef delivers this order; reverse tells that it
  // must be read backwards.
  bool Covers(const TTdbSortDef& indexDef, bool allowReverse, bool& reverse) const;
  bool Equals(const TTdbSortDef& indexDef) const;

  // The fixed form of index files and table headers of levels 1 to 4. Error 61 for more
  // than 10 levels; error 11 for a computed text that the form cannot hold.
  TVectorData GetVectorData() const;
  // Reads the fixed form; error 28 with the name when it is damaged. A computed text is
  // handed to the factory.
  void SetVectorData(std::span<const uint8_t> vectorData, int16_t tableLevel,
                     TTdbExpressionFactory& factory);

  // What an index file keeps of the definition, and the definition rebuilt from it
  // (error 28 with the name when the two disagree).
  TTdbIndexDefinition ToIndexDefinition(int16_t tableLevel) const;
  static std::unique_ptr<TTdbSortDef> FromIndexDefinition(std::u16string name,
                                                          const TTdbIndexDefinition& indexDef,
                                                          int16_t tableLevel,
                                                          TTdbExpressionFactory& factory);

private:
  // Size for the table level, unchecked (see CalcSize).
  int32_t ItemSize(int16_t tableLevel) const;
  // CalcSize for a definition read back from a file: above kMaxSize it is damaged
  // (error 28 with the name).
  void TakeStoredSize(int16_t tableLevel);
  // The expression text of a computed definition.
  std::u16string CalculationText() const;
  std::u16string StoredCalculationText(int16_t tableLevel) const;
  [[noreturn]] void RaiseDamaged() const;

  std::u16string FSource;
  bool FIsUnique = false;
  bool FIsVarSize = false;
  bool FIsCalculated = false;
  std::vector<TTdbSortLevel> FItems;
  std::unique_ptr<TTdbCalculation> FCalculation;
  int32_t FSize = 4;
};

}  // namespace lyravox
