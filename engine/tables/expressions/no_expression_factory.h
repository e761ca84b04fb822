#pragma once

// An expression factory for readers of table files that run without the SQL layer
// (tools, fuzz targets): a computed column or a check in a table's definition ends the
// read with error 187 instead of being taken for a column without its expression.

#include <memory>
#include <string_view>

#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/expressions/expression_factory.h"

namespace lyravox {

class TTdbNoExpressionFactory : public TTdbExpressionFactory {
public:
  std::unique_ptr<TTdbCalculation> CreateCalculation(std::u16string_view, int16_t) override {
    throw ETdbEngine(kTdbErrorNotSupported, {TdbFormatArg(u"computed columns")});
  }
  std::unique_ptr<TTdbCondition> CreateCondition(std::u16string_view, int16_t) override {
    throw ETdbEngine(kTdbErrorNotSupported, {TdbFormatArg(u"check constraints")});
  }
};

}  // namespace lyravox
