#pragma once

#include <string_view>

namespace lyravox {

// The engine's numbered message vocabulary. Every failure anywhere in the engine is
// named by one of these codes; the text is a template with %s and %d placeholders.

// The highest code that has a template.
inline constexpr int kTdbMaxMessageCode = 191;

// The template of an engine error code; empty for codes without one (including every
// code outside 1..kTdbMaxMessageCode).
std::u16string_view TdbMessageTemplate(int code);

}  // namespace lyravox
