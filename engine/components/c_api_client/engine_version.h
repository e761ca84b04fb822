#pragma once

#include <string>

namespace lyravox {

// The interface's version and the engine's, as applications show them in their about
// boxes: "6.1.12/8.1.2".
std::u16string EngineVersionText();

}  // namespace lyravox
