#pragma once

#include <cstdint>
#include <string_view>

namespace lyravox {

// The message of an interface error code, the negative results of the flat calls (and
// 0 and 1). A code the table does not hold gives the message of code 1, "Unknown error".
std::u16string_view TdbInterfaceErrorMessage(int32_t code) noexcept;

}  // namespace lyravox
