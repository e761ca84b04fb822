#pragma once

// Files the build carried inside the executable (cmake/EmbedResource.cmake), found by
// the name they were embedded under. The bytes live in the program's read-only data
// for its whole run; nothing is copied.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lyravox {

// The bytes registered under name, or nothing when no resource has that name. A name
// registered twice is ambiguous and answers nothing as well, rather than one of the two.
std::optional<std::span<const uint8_t>> FindEmbeddedResource(std::u16string_view name);

// Registers [begin, end) under name; the generated code calls it before main runs. False
// when the name was already registered (it is then ambiguous, see above) or when end
// lies before begin (nothing is registered then).
bool RegisterEmbeddedResource(std::u16string_view name, const uint8_t* begin,
                              const uint8_t* end);

}  // namespace lyravox
