#pragma once

// A seam for tests in front of every change a TdwOSFile makes to its file and every
// byte-range lock it tries: a hook set here is asked first, so that a test can stop a
// sequence of writes at an exact point, as if the process had died there, or act at
// the very moment a lock is tried. Programs never set one.

#include <cstdint>
#include <functional>
#include <string>

namespace lyravox {

enum class TdwOSFileOperation { Write, Truncate, LockRange };

// Asked with the file's path and the range the operation concerns (for a truncate, the
// new size and 0). Answering false refuses the operation as the system would: a write
// or truncate fails with 31, a lock with 33, and nothing reaches the file.
using TdwOSFileHook =
    std::function<bool(TdwOSFileOperation operation, const std::string& path, int64_t position, int64_t length)>;

// Sets the hook of this process, or removes it with an empty one. The hook runs on the
// thread that does the operation, outside any lock of this layer.
void TdwSetOSFileHook(TdwOSFileHook hook);

// Whether the operation may go ahead: true when no hook is set.
bool TdwOSFileHookAllows(TdwOSFileOperation operation, const std::string& path, int64_t position, int64_t length);

}  // namespace lyravox
