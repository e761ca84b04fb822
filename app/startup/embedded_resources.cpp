#include "app/startup/embedded_resources.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace lyravox {

namespace {

struct TEmbeddedResourceRegistry {
  std::mutex FLock;
  // An empty value marks a name registered more than once.
  std::map<std::u16string, std::optional<std::span<const uint8_t>>, std::less<>> FResources;
};

// Built on first use: the generated registrations run during static initialisation,
// in an order nobody controls, possibly before a namespace-scope registry would exist.
TEmbeddedResourceRegistry& Registry() {
  static TEmbeddedResourceRegistry registry;
  return registry;
}

}  // namespace

std::optional<std::span<const uint8_t>> FindEmbeddedResource(std::u16string_view name) {
  TEmbeddedResourceRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.FLock);
  auto found = registry.FResources.find(name);
  if (found == registry.FResources.end()) {
    return std::nullopt;
  }
  return found->second;
}

bool RegisterEmbeddedResource(std::u16string_view name, const uint8_t* begin,
                              const uint8_t* end) {
  // begin and end are two distinct symbols to the compiler, so their distance is taken
  // on the addresses instead of by pointer subtraction.
  const auto first = reinterpret_cast<uintptr_t>(begin);
  const auto last = reinterpret_cast<uintptr_t>(end);
  if (last < first) {
    return false;
  }
  TEmbeddedResourceRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.FLock);
  auto [entry, added] = registry.FResources.try_emplace(
      std::u16string(name), std::span<const uint8_t>(begin, last - first));
  if (!added) {
    entry->second.reset();
  }
  return added;
}

}  // namespace lyravox
