#pragma once

// The session's factory of calculations and conditions. Definitions that are read from
// a table file or built for a new table hand their texts to it; which language a text
// is in follows from the table level and a leading "@".

#include <cstdint>
#include <memory>
#include <string_view>

#include "tables/expressions/calculation.h"
#include "tables/expressions/condition.h"

namespace lyravox {

class TTdbExpressionFactory {
public:
  virtual ~TTdbExpressionFactory() = default;

  // Raise ETdbEngine when the text does not compile.
  virtual std::unique_ptr<TTdbCalculation> CreateCalculation(std::u16string_view source,
                                                             int16_t tableLevel) = 0;
  virtual std::unique_ptr<TTdbCondition> CreateCondition(std::u16string_view source,
                                                         int16_t tableLevel) = 0;
};

}  // namespace lyravox
