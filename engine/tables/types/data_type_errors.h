#pragma once

// The failures of value types. Engine errors (ETdbEngine) carry a numbered message;
// typed accesses a type does not support raise a plain ETdbDataTypeError with a fixed
// text, and an unknown enumeration item raises ETdbConversionError.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errors/exception.h"

namespace lyravox {

class TTdbDataType;

class ETdbDataTypeError : public EdwException {
public:
  using EdwException::EdwException;
};

class ETdbConversionError : public EdwException {
public:
  using EdwException::EdwException;
};

[[noreturn]] void RaiseDataTypeError(std::u16string_view text);
// Error 44, "Type mismatch: <from>-><to>".
[[noreturn]] void RaiseTypeMismatch(std::u16string_view from, std::u16string_view to);
// Error 47 with the type's SQL name.
[[noreturn]] void RaiseNotNullable(const TTdbDataType& type);
// Error 81 with the value, the type's SQL name and its range.
[[noreturn]] void RaiseOutOfRange(std::u16string_view value, const TTdbDataType& type,
                                  std::u16string_view minimum, std::u16string_view maximum);

}  // namespace lyravox
