#pragma once

// TTdbCursorType: the kind of result a statement's caller asks for. For a TABLE query,
// tctStatic and tctKeySet ask for a result set, every other value for a live view of
// the stored table.

#include <cstdint>

namespace lyravox {

enum class TTdbCursorType : uint8_t { tctUnspecified, tctStatic, tctFirehouse, tctKeySet, tctLiveResult };

}  // namespace lyravox
