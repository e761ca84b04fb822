#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace lyravox {

// One argument of a message template: a text for %s, a number for %d, %u and %x.
using TdbFormatArg = std::variant<std::u16string, int64_t>;

// Fills a message template with arguments, the way engine messages have always been
// formatted:
//   %s  text             %d  signed number     %u  unsigned number   %x  hexadecimal
//   %%  a percent sign
// Each placeholder may carry an argument index ("%1:s"), a left-justify flag ("-"), a
// minimum width and, after a dot, a precision (at least that many digits for numbers,
// at most that many characters for texts): "%-20s", "%.2d", "%0:8x".
// Arguments beyond those the template uses are ignored. A template that does not fit
// its arguments (too few, a text where a number belongs or the reverse, an unknown
// placeholder) answers nullopt: callers decide what to show instead, and the error
// they are reporting is never lost to a formatting slip.
std::optional<std::u16string> TdbFormat(std::u16string_view pattern,
                                        std::span<const TdbFormatArg> args);

inline std::optional<std::u16string> TdbFormat(std::u16string_view pattern,
                                               std::initializer_list<TdbFormatArg> args) {
  return TdbFormat(pattern, std::span<const TdbFormatArg>(args.begin(), args.size()));
}

}  // namespace lyravox
