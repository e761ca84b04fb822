#pragma once

// TTdbCalculation: an expression attached to a definition, the computation or default
// value of a column or the key of a computed index. The SQL layer and the scripting
// language supply the concrete classes through the session's expression factory; the
// definitions only own, copy, compare and store them.

#include <cstdint>
#include <memory>
#include <string>

#include "tables/expressions/rltn_idx.h"
#include "tables/types/data_type.h"
#include "tables/values/data_value.h"

namespace lyravox {

// The language an expression is written in. Stored texts of the scripting language
// carry a leading "@" from table level 5 on, so that a reader knows which compiler
// to hand them to.
enum class TTdbExpressionSyntax : uint8_t { tesVurivUR = 0, tesReruvARI = 1 };

// When a column's calculation runs.
enum class TTdbCalculationPurpose : uint8_t { clpInitialization, clpAppending, clpUpdating };

// A set of purposes, one bit per TTdbCalculationPurpose.
using TTdbCalculationPurposes = uint8_t;

constexpr TTdbCalculationPurposes TdbPurposeBit(TTdbCalculationPurpose purpose) {
  return static_cast<TTdbCalculationPurposes>(1u << static_cast<unsigned>(purpose));
}

class TTdbCalculation {
public:
  explicit TTdbCalculation(std::u16string source);
  virtual ~TTdbCalculation();
  TTdbCalculation& operator=(const TTdbCalculation&) = delete;

  virtual TTdbExpressionSyntax Kind() const = 0;
  virtual std::unique_ptr<TTdbCalculation> Clone() const = 0;
  // Drops what preparation bound (accessors, relation handles); the source stays.
  virtual void Unprepare() = 0;
  // Whether the other calculation computes the same thing.
  virtual bool IsSame(const TTdbCalculation& other) const = 0;
  // Evaluates on the rows the calculation was prepared on.
  virtual void Calculate(TTdbDataValue& result) = 0;
  TTdbDataValue Calculate();

  const std::u16string& Source() const noexcept { return FSource; }
  const TTdbRltnIdxSet& UsedRelations() const noexcept { return FUsedRelations; }
  // nullptr until prepared.
  const TTdbDataType* ResultType() const noexcept { return FResultType; }
  // Fixes the result type, so that a column's calculation delivers the column's type.
  void ForceResultType(const TTdbDataType& dataType) { FResultType = &dataType; }

  // The text a table stores for this calculation at `tableLevel`.
  std::u16string StoredText(int16_t tableLevel) const;

protected:
  // For Clone: source, used relations and result type of the other calculation.
  TTdbCalculation(const TTdbCalculation& other) = default;

  TTdbRltnIdxSet FUsedRelations;
  const TTdbDataType* FResultType = nullptr;

private:
  std::u16string FSource;
};

// The stored text of a calculation or condition in `syntax`: the source, with "@" in
// front for the scripting language above table level 4.
std::u16string TdbStoredExpressionText(std::u16string_view source, TTdbExpressionSyntax syntax,
                                       int16_t tableLevel);

}  // namespace lyravox
