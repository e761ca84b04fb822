/*
 * Implements sort and index definitions. A definition is filled either by levels added one by one
 * or by the single computed level, and CalcSize then sets FSize, which must not pass kMaxSize. The
 * same fields feed three outputs: specification text, the fixed 50-byte form and the storage
 * layer's index definition. SetVectorData and FromIndexDefinition go the other way: they rebuild
 * the levels, hand computed texts to the expression factory, recompute the size and raise the
 * damaged-index error on any value out of range. Covers and Equals compare two definitions level
 * by level.
 */
#include "tables/definitions/sort_def.h"

#include <stdexcept>
#include <string>

#include "platform/memory/memory.h"
#include "platform/text/ansi_code_page.h"
#include "tables/definitions/column_defs.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/expressions/expression_factory.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// A plain level takes 5 bytes of the fixed form: the column word with its direction bit at offset
// 0, the key size at 2 and the type code at 4. 50 / 5 gives 10 entries.
constexpr size_t kVectorEntrySize = 5;
constexpr size_t kVectorEntries = TTdbSortDef::kVectorDataSize / kVectorEntrySize;
// A computed form has the mark -1 at offset 0, the key size at 2 and the type code at 4, then its
// text as a short string from offset 5. One length byte plus at most 44 characters ends at byte
// 49.
constexpr size_t kVectorSourceOffset = 5;
constexpr int16_t kComputedMark = -1;
constexpr uint16_t kDescendingBit = 0x8000;
// Written into the type byte of the first unused entry, which has column 0.
constexpr uint8_t kUniqueMark = 255;
// A computed key below level 6 takes this many bytes whatever its result.
constexpr int32_t kOldComputedKeySize = 256;
// Every index item starts with a 4-byte record reference, so a definition with no levels still has
// size 4.
constexpr int32_t kReferenceSize = 4;

// std::to_string yields ASCII digits and a minus sign, so widening each char gives the same text.
std::u16string Number(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The key length in characters that a specification states after ":".
int32_t KeyLength(const TTdbSortLevel& level) {
  // For example, an AnsiString key of 21 bytes gives 20 and a WideString key of 42 bytes gives (42
  // - 2) / 2 = 20. Any other type states its byte count.
  if (level.ColumnType == AnsiString) return level.KeySize - 1;
  if (level.ColumnType == WideString) return (level.KeySize - 2) / 2;
  return level.KeySize;
}

}  // namespace

TTdbSortDef::TTdbSortDef() : TTdbNamedDef(u"") {}

TTdbSortDef::TTdbSortDef(std::u16string name, bool isUnique, bool isCalculated,
                         std::u16string source)
    : TTdbNamedDef(std::move(name)),
      FSource(std::move(source)),
      FIsUnique(isUnique),
      FIsCalculated(isCalculated) {}

// FSource is taken from the calculation, so CalculationText gives the same text whether or not
// FCalculation is set.
TTdbSortDef::TTdbSortDef(std::u16string name, bool isUnique,
                         std::unique_ptr<TTdbCalculation> calculation)
    : TTdbNamedDef(std::move(name)), FIsUnique(isUnique), FIsCalculated(true) {
  if (!calculation) throw std::invalid_argument("TTdbSortDef: no calculation");
  FSource = calculation->Source();
  FCalculation = std::move(calculation);
}

TTdbSortDef::TTdbSortDef(const TTdbSortDef& other)
    : TTdbNamedDef(other),
      FSource(other.FSource),
      FIsUnique(other.FIsUnique),
      FIsVarSize(other.FIsVarSize),
      FIsCalculated(other.FIsCalculated),
      FItems(other.FItems),
      FCalculation(other.FCalculation ? other.FCalculation->Clone() : nullptr),
      FSize(other.FSize) {}

std::unique_ptr<TTdbNamedDef> TTdbSortDef::Clone() const { return CloneSortDef(); }

std::unique_ptr<TTdbSortDef> TTdbSortDef::CloneSortDef() const {
  return std::make_unique<TTdbSortDef>(*this);
}

// FSize goes back to 4, the value of a new definition. FName is not touched, so RaiseDamaged can
// still name the definition after a Clear.
void TTdbSortDef::Clear() {
  FSource.clear();
  FIsUnique = false;
  FIsVarSize = false;
  FIsCalculated = false;
  FItems.clear();
  FCalculation.reset();
  FSize = kReferenceSize;
}

int32_t TTdbSortDef::MaxLevelCount(int16_t tableLevel) noexcept {
  return tableLevel <= 4 ? 10 : 256;
}

void TTdbSortDef::AddLevel(const TTdbSortLevel& level, int16_t tableLevel) {
  // A computed definition has only the one level that SetCalculatedLevel sets.
  if (FIsCalculated) throw std::logic_error("TTdbSortDef::AddLevel on a computed definition");
  if (static_cast<int32_t>(FItems.size()) >= MaxLevelCount(tableLevel)) {
    throw ETdbEngine(kTdbErrorTooManyIndexLevels);
  }
  FItems.push_back(level);
}

void TTdbSortDef::SetCalculatedLevel(const TTdbDataType& resultType, int16_t tableLevel) {
  // Column 0 marks the computed level. The result's data size is cut to int16_t for the key size.
  FItems.assign(1, TTdbSortLevel{0, static_cast<int16_t>(resultType.DataSize()),
                                 resultType.ColumnType(), false});
  // Only level 6 exactly gives variable keys; any other level clears the flag.
  FIsVarSize = tableLevel == 6 && IsStringColumnType(resultType.ColumnType());
}

// For example, plain levels of 10 and 8 key bytes give 4 + 18 = 22. A computed definition below
// level 6 always gives 4 + 256 = 260, and at level 6 or above it gives 4 plus its level's key
// size, or 4 with no level.
int32_t TTdbSortDef::ItemSize(int16_t tableLevel) const {
  if (FIsCalculated) {
    if (tableLevel < 6) return kReferenceSize + kOldComputedKeySize;
    return kReferenceSize + (FItems.empty() ? 0 : FItems.front().KeySize);
  }
  int32_t size = kReferenceSize;
  for (const TTdbSortLevel& level : FItems) size += level.KeySize;
  return size;
}

void TTdbSortDef::CalcSize(int16_t tableLevel) {
  const int32_t size = ItemSize(tableLevel);
  if (size > kMaxSize) {
    // The text it was made from names it best; the columns are not known here.
    const std::u16string specification =
        FIsCalculated ? u"(" + StoredCalculationText(tableLevel) + u")"
                      : (FSource.empty() ? Name() : FSource);
    throw ETdbEngine(kTdbErrorIndexDataTooLarge, {TdbFormatArg(specification)});
  }
  FSize = size;
}

void TTdbSortDef::TakeStoredSize(int16_t tableLevel) {
  const int32_t size = ItemSize(tableLevel);
  if (size > kMaxSize) RaiseDamaged();
  FSize = size;
}

std::u16string TTdbSortDef::CalculationText() const {
  return FCalculation ? FCalculation->Source() : FSource;
}

// The calculation renders its text for the table level. Without a calculation this falls back to
// FSource.
std::u16string TTdbSortDef::StoredCalculationText(int16_t tableLevel) const {
  return FCalculation ? FCalculation->StoredText(tableLevel) : FSource;
}

// For example, a descending level on column 2 named "Name" with a shortened key of 20 characters,
// and withSize 1, gives "-${Name}:20" when not readable, "-Name:20" when readable, and "-2:20" or
// "-$2:20" with field numbers. Levels are joined by ", ".
std::u16string TTdbSortDef::CalcSpecification(const TTdbColumnDefs& columnDefs,
                                              int16_t tableLevel, bool readable, bool reverse,
                                              int withSize, bool fieldNumbers) const {
  if (FIsCalculated) return u"(" + StoredCalculationText(tableLevel) + u")";
  std::u16string result;
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TTdbSortLevel& level = FItems[i];
    if (i > 0) result += u", ";
    // The minus appears when the level's direction differs from the reverse flag, so reverse turns
    // every direction over.
    if (level.Descending != reverse) result += u'-';
    // A column number outside the list still gets its separator and minus, followed by "?" in
    // place of the name and size.
    if (level.ColumnNo < 1 || level.ColumnNo > columnDefs.Count()) {
      result += u'?';
      continue;
    }
    const TTdbColumnDef& column = columnDefs.GetColumnDef(level.ColumnNo - 1);
    if (fieldNumbers) {
      if (!readable) result += u'$';
      result += Number(level.ColumnNo);
    } else if (readable) {
      result += column.Name();
    } else {
      result += u"${" + column.Name() + u"}";
    }
    if (withSize == 2 || (withSize == 1 && level.KeySize != column.Size())) {
      result += u':' + Number(KeyLength(level));
    }
  }
  return result;
}

// The order must be a leading part of the index's levels, on the same columns, with every
// direction either equal or turned over. For example, an order of A descending and B ascending is
// covered by an index of A ascending, B descending and C, with reverse true. An empty order is
// never covered.
bool TTdbSortDef::Covers(const TTdbSortDef& indexDef, bool allowReverse, bool& reverse) const {
  reverse = false;
  if (FIsCalculated) {
    if (!indexDef.FIsCalculated) return false;
    if (FCalculation && indexDef.FCalculation) return FCalculation->IsSame(*indexDef.FCalculation);
    return CalculationText() == indexDef.CalculationText();
  }
  if (indexDef.FIsCalculated) return false;
  if (FItems.empty() || FItems.size() > indexDef.FItems.size()) return false;
  const bool opposite = FItems[0].Descending != indexDef.FItems[0].Descending;
  if (opposite && !allowReverse) return false;
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TTdbSortLevel& wanted = FItems[i];
    const TTdbSortLevel& offered = indexDef.FItems[i];
    if (wanted.ColumnNo != offered.ColumnNo) return false;
    if ((wanted.Descending != offered.Descending) != opposite) return false;
  }
  reverse = opposite;
  return true;
}

// Computed definitions are compared by their texts alone, not by the calculation's IsSame. Plain
// levels must match in column, key size, type and direction.
bool TTdbSortDef::Equals(const TTdbSortDef& indexDef) const {
  if (FIsUnique != indexDef.FIsUnique || FIsVarSize != indexDef.FIsVarSize ||
      FIsCalculated != indexDef.FIsCalculated || FItems.size() != indexDef.FItems.size()) {
    return false;
  }
  if (FIsCalculated) return CalculationText() == indexDef.CalculationText();
  return FItems == indexDef.FItems;
}

TTdbSortDef::TVectorData TTdbSortDef::GetVectorData() const {
  // Zero-filled, so unused entries and the bytes after a short text stay 0.
  TVectorData data{};
  if (FIsCalculated) {
    TdwMemory::WriteInt16(data, 0, kComputedMark);
    if (!FItems.empty()) {
      TdwMemory::WriteInt16(data, 2, FItems.front().KeySize);
      data[4] = static_cast<uint8_t>(FItems.front().ColumnType);
    }
    const std::u16string text = CalculationText();
    bool lossy = false;
    // A text with characters the code page cannot hold, or longer than 44 bytes, is refused, since
    // a stored text must reproduce the same keys.
    const std::string bytes = Utf16ToAnsi(text, &lossy);
    // A cut or altered text would compute other keys than the index holds.
    if (lossy || bytes.size() > kVectorSourceLength) {
      throw ETdbEngine(kTdbErrorIndexDataTooLarge, {TdbFormatArg(text)});
    }
    TdwMemory::WriteShortString(data, kVectorSourceOffset, bytes);
    return data;
  }
  if (FItems.size() > kVectorEntries) throw ETdbEngine(kTdbErrorTooManyIndexLevels);
  size_t offset = 0;
  for (const TTdbSortLevel& level : FItems) {
    // The column number keeps 15 bits and the top bit carries the direction.
    const auto column = static_cast<uint16_t>((static_cast<uint16_t>(level.ColumnNo) & 0x7FFF) |
                                              (level.Descending ? kDescendingBit : 0));
    TdwMemory::WriteUInt16(data, offset, column);
    TdwMemory::WriteInt16(data, offset + 2, level.KeySize);
    data[offset + 4] = static_cast<uint8_t>(level.ColumnType);
    offset += kVectorEntrySize;
  }
  // Ten levels fill the form; fewer end with an entry that carries the unique flag.
  if (FItems.size() < kVectorEntries) data[offset + 4] = FIsUnique ? kUniqueMark : 0;
  return data;
}

void TTdbSortDef::RaiseDamaged() const {
  throw ETdbEngine(kTdbErrorInconsistentIndex, {TdbFormatArg(Name())});
}

// At least 50 bytes are required and any bytes beyond them are ignored.
void TTdbSortDef::SetVectorData(std::span<const uint8_t> vectorData, int16_t tableLevel,
                                TTdbExpressionFactory& factory) {
  if (vectorData.size() < kVectorDataSize) RaiseDamaged();
  const std::span<const uint8_t> data = vectorData.first(kVectorDataSize);
  // Clear keeps the name, which RaiseDamaged reports if a later check fails.
  Clear();
  if (TdwMemory::ReadInt16(data, 0) == kComputedMark) {
    const int16_t keySize = TdwMemory::ReadInt16(data, 2);
    // A length byte above 44 cannot have come from GetVectorData, so the form is treated as
    // damaged.
    const uint8_t length = data[kVectorSourceOffset];
    if (keySize <= 0 || length > kVectorSourceLength) RaiseDamaged();
    const std::u16string text = AnsiToUtf16(TdwMemory::ReadShortString(data, kVectorSourceOffset));
    std::unique_ptr<TTdbCalculation> calculation = factory.CreateCalculation(text, tableLevel);
    if (!calculation) RaiseDamaged();
    FIsCalculated = true;
    FSource = text;
    FCalculation = std::move(calculation);
    FItems.push_back({0, keySize, static_cast<TdbColumnType>(data[4]), false});
  } else {
    // Reading stops at the first entry with column 0. When all ten entries are used there is no
    // such entry and FIsUnique stays false from Clear. FromIndexDefinition ORs in the stored flag
    // for that case.
    for (size_t entry = 0; entry < kVectorEntries; ++entry) {
      const size_t offset = entry * kVectorEntrySize;
      const uint16_t column = TdwMemory::ReadUInt16(data, offset);
      if (column == 0) {
        FIsUnique = data[offset + 4] == kUniqueMark;
        break;
      }
      const int16_t keySize = TdwMemory::ReadInt16(data, offset + 2);
      // A column word holding only the direction bit, or a key size of 0 or less, marks the form
      // as damaged.
      if ((column & 0x7FFF) == 0 || keySize <= 0) RaiseDamaged();
      FItems.push_back({static_cast<int16_t>(column & 0x7FFF), keySize,
                        static_cast<TdbColumnType>(data[offset + 4]),
                        (column & kDescendingBit) != 0});
    }
  }
  // The size is recomputed from the levels just read, not taken from the form.
  TakeStoredSize(tableLevel);
}

TTdbIndexDefinition TTdbSortDef::ToIndexDefinition(int16_t tableLevel) const {
  TTdbIndexDefinition def;
  def.Unique = FIsUnique;
  def.Computed = FIsCalculated;
  def.VariableSize = FIsVarSize;
  def.Size = static_cast<uint16_t>(FSize);  // at most kMaxSize
  // A computed definition gives one level with column 0 whose key size and type repeat the
  // result's. Without a level, both are 0.
  if (FIsCalculated) {
    const TTdbSortLevel level = FItems.empty() ? TTdbSortLevel{} : FItems.front();
    def.ResultType = static_cast<uint8_t>(level.ColumnType);
    def.ResultKeySize = static_cast<uint16_t>(level.KeySize);
    def.Source = StoredCalculationText(tableLevel);
    def.Levels.push_back({0, false, def.ResultKeySize, def.ResultType});
  } else {
    for (const TTdbSortLevel& level : FItems) {
      def.Levels.push_back({static_cast<uint16_t>(level.ColumnNo), level.Descending,
                            static_cast<uint16_t>(level.KeySize),
                            static_cast<uint8_t>(level.ColumnType)});
    }
  }
  // The fixed form is added at levels up to 3, the same condition under which FromIndexDefinition
  // reads it back.
  if (tableLevel <= 3) def.VectorData = GetVectorData();
  return def;
}

// Up to level 3 the definition comes from the fixed form; above that it comes from the computed
// source or from the level list. Every path then takes the stored variable-size flag and must
// reproduce the stored Size.
std::unique_ptr<TTdbSortDef> TTdbSortDef::FromIndexDefinition(std::u16string name,
                                                              const TTdbIndexDefinition& indexDef,
                                                              int16_t tableLevel,
                                                              TTdbExpressionFactory& factory) {
  auto def = std::make_unique<TTdbSortDef>(std::move(name), indexDef.Unique, false, u"");
  if (tableLevel <= 3) {
    def->SetVectorData(indexDef.VectorData, tableLevel, factory);
    // The fixed form can lose the unique flag when all ten entries are used, so the flag of the
    // index definition is kept as well.
    def->FIsUnique = indexDef.Unique || def->FIsUnique;
  } else if (indexDef.Computed) {
    // Key sizes above 0x7FFF would not fit the int16_t level fields, so they count as damage.
    if (indexDef.ResultKeySize == 0 || indexDef.ResultKeySize > 0x7FFF) def->RaiseDamaged();
    std::unique_ptr<TTdbCalculation> calculation =
        factory.CreateCalculation(indexDef.Source, tableLevel);
    if (!calculation) def->RaiseDamaged();
    def->FIsCalculated = true;
    def->FSource = calculation->Source();
    def->FCalculation = std::move(calculation);
    def->FItems.push_back({0, static_cast<int16_t>(indexDef.ResultKeySize),
                           static_cast<TdbColumnType>(indexDef.ResultType), false});
  } else {
    if (static_cast<int32_t>(indexDef.Levels.size()) > MaxLevelCount(tableLevel)) {
      def->RaiseDamaged();
    }
    for (const TTdbIndexLevel& level : indexDef.Levels) {
      // Only the low 15 bits give the column. The direction comes from Descending.
      const uint16_t columnNo = level.ColumnNo & 0x7FFF;
      if (columnNo == 0 || level.KeySize == 0 || level.KeySize > 0x7FFF) def->RaiseDamaged();
      def->FItems.push_back({static_cast<int16_t>(columnNo), static_cast<int16_t>(level.KeySize),
                             static_cast<TdbColumnType>(level.ColumnType), level.Descending});
    }
  }
  def->FIsVarSize = indexDef.VariableSize;
  def->TakeStoredSize(tableLevel);
  // For example, stored levels of 10 and 8 key bytes must arrive with Size 22. Any other value
  // means the parts disagree.
  if (def->FSize != indexDef.Size) def->RaiseDamaged();
  return def;
}

}  // namespace lyravox
