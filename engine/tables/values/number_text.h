#pragma once

// Text forms of numbers. Parsing accepts blanks around the number, an optional sign,
// decimal digits and, for doubles, a fraction after "." and an exponent; nothing else.
// A double is written in the shortest form that reads back as the same double.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lyravox {

std::optional<int64_t> ParseIntegerText(std::u16string_view text);
// Finite doubles only.
std::optional<double> ParseDoubleText(std::u16string_view text);
std::u16string IntegerText(int64_t number);
std::u16string DoubleText(double number);

// The text without leading and trailing blanks (spaces, tabs, CR, LF).
std::u16string_view TrimBlanks(std::u16string_view text);

}  // namespace lyravox
