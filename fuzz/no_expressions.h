#pragma once

// An expression factory for fuzz targets that read table definitions before the SQL
// layer exists: every text is refused, so a computed column or a check in the input
// ends the read with an engine error, as an unsupported expression does.

#include <memory>
#include <string_view>

#include "tables/engine_error.h"
#include "tables/expression_factory.h"

namespace lyravox::fuzz {

class TNoExpressions : public TTdbExpressionFactory {
public:
  std::unique_ptr<TTdbCalculation> CreateCalculation(std::u16string_view, int16_t) override {
    throw ETdbEngine(kTdbUnknownErrorCode, u"Expressions are not supported here");
  }
  std::unique_ptr<TTdbCondition> CreateCondition(std::u16string_view, int16_t) override {
    throw ETdbEngine(kTdbUnknownErrorCode, u"Expressions are not supported here");
  }
};

}  // namespace lyravox::fuzz
