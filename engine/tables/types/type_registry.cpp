/*
 * Keeps one shared instance of each distinct data type for the whole process. Intern hashes a
 * candidate by class, code, level, nullability and the class's RegistryHash. It then scans only
 * that hash's bucket with SameType and returns either the existing type or the adopted candidate.
 * One mutex guards the buckets and the count. Nothing here removes an entry, so returned pointers
 * stay valid.
 */
#include "tables/types/type_registry.h"

#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace lyravox {
namespace {

// Buckets of types by class, code, level, nullability and the class's own hash, so a
// look-up compares only with types that may be equal.
struct TRegistry {
  std::mutex FLock;
  std::unordered_map<size_t, std::vector<std::unique_ptr<TTdbDataType>>> FBuckets;
  size_t FCount = 0;
};

TRegistry& Registry() {
  // Built on first use; C++ makes that first initialisation thread-safe.
  static TRegistry registry;
  return registry;
}

}  // namespace

bool TTdbTypeRegistry::SameType(const TTdbDataType& a, const TTdbDataType& b) {
  // The class is compared first, so SameAs is only ever called with an object of its own class.
  return typeid(a) == typeid(b) && a.FColumnType == b.FColumnType && a.FLevel == b.FLevel &&
         a.FNullable == b.FNullable && a.SameAs(b);
}

size_t TTdbTypeRegistry::HashOf(const TTdbDataType& type) {
  size_t hash = std::type_index(typeid(type)).hash_code();
  const auto mix = [&hash](size_t part) {
    // Combines each part into the hash in the well-known golden-ratio hash_combine style.
    hash ^= part + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
  };
  mix(static_cast<uint16_t>(type.FColumnType));
  mix(static_cast<uint16_t>(type.FLevel));
  mix(type.FNullable ? 1 : 0);
  mix(type.RegistryHash());
  return hash;
}

const TTdbDataType* TTdbTypeRegistry::Intern(std::unique_ptr<TTdbDataType> candidate) {
  TRegistry& registry = Registry();
  std::lock_guard guard(registry.FLock);
  // Buckets are keyed by the full hash; two different types with the same hash share a bucket and
  // are told apart by SameType.
  auto& bucket = registry.FBuckets[HashOf(*candidate)];
  for (const auto& type : bucket) {
    if (SameType(*type, *candidate)) return type.get();
  }
  bucket.push_back(std::move(candidate));
  // Counts only adopted candidates, not lookups that found an existing type.
  ++registry.FCount;
  return bucket.back().get();
}

size_t TTdbTypeRegistry::Count() {
  TRegistry& registry = Registry();
  std::lock_guard guard(registry.FLock);
  return registry.FCount;
}

}  // namespace lyravox
