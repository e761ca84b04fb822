#include "platform/os/os_file_hook.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace lyravox {
namespace {

std::mutex gHookMutex;
std::shared_ptr<const TdwOSFileHook> gHook;
// Read on every write without the mutex: programs never set a hook and pay nothing.
std::atomic<bool> gHookSet{false};

}  // namespace

void TdwSetOSFileHook(TdwOSFileHook hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  gHook = hook ? std::make_shared<const TdwOSFileHook>(std::move(hook)) : nullptr;
  gHookSet.store(gHook != nullptr);
}

bool TdwOSFileHookAllows(TdwOSFileOperation operation, const std::string& path, int64_t position, int64_t length) {
  if (!gHookSet.load(std::memory_order_relaxed)) return true;
  std::shared_ptr<const TdwOSFileHook> hook;
  {
    std::lock_guard<std::mutex> lock(gHookMutex);
    hook = gHook;
  }
  return !hook || (*hook)(operation, path, position, length);
}

}  // namespace lyravox
