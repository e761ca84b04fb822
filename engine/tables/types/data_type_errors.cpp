/*
 * Builds and throws the value types' failures: a plain data-type error with fixed text, or engine
 * errors whose numbered messages carry the type's SQL name and the values at fault.
 */
#include "tables/types/data_type_errors.h"

#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/types/data_type.h"

namespace lyravox {

void RaiseDataTypeError(std::u16string_view text) { throw ETdbDataTypeError(std::u16string(text)); }

// The single message argument joins both names with an arrow, so the names Date and Integer give
// "Date->Integer".
void RaiseTypeMismatch(std::u16string_view from, std::u16string_view to) {
  std::u16string argument(from);
  argument += u"->";
  argument += to;
  throw ETdbEngine(kTdbErrorTypeMismatch, argument);
}

void RaiseNotNullable(const TTdbDataType& type) {
  throw ETdbEngine(kTdbErrorNotNullable, type.SqlName());
}

void RaiseOutOfRange(std::u16string_view value, const TTdbDataType& type,
                     std::u16string_view minimum, std::u16string_view maximum) {
  // The four format arguments go in this order: value, SQL name, minimum, maximum.
  throw ETdbEngine(kTdbErrorValueOutOfRange,
                   {TdbFormatArg(std::u16string(value)), TdbFormatArg(type.SqlName()),
                    TdbFormatArg(std::u16string(minimum)), TdbFormatArg(std::u16string(maximum))});
}

}  // namespace lyravox
