#pragma once

// Named points inside a table's writes where a test can stop the process, to prove that
// a writer dying there leaves the table sound for the next one. Without a hook installed
// (always, outside such tests) a point costs one test of a pointer.

#include <functional>
#include <string_view>

namespace lyravox {

using TTdbFaultHook = std::function<void(std::u16string_view point)>;

// Installs the hook every point calls (empty: none); not thread-safe, set it first.
void SetTdbFaultHook(TTdbFaultHook hook);
void TdbFaultPoint(std::u16string_view point);

}  // namespace lyravox
