#pragma once

// The process-wide registry of shared type objects. A lookup builds a candidate and
// keeps it only when no equal type exists yet; lookups from several threads are
// serialised, and types are never removed while the process runs. Types are kept in
// hash buckets, so a program with thousands of distinct string lengths still finds its
// types at once.

#include <memory>

#include "tables/types/data_type.h"

namespace lyravox {

class TTdbTypeRegistry {
public:
  // The registered type equal to `candidate`, registering the candidate when there is
  // none. Never nullptr.
  static const TTdbDataType* Intern(std::unique_ptr<TTdbDataType> candidate);

  template <typename T>
  static const T* Intern(std::unique_ptr<T> candidate) {
    return static_cast<const T*>(Intern(std::unique_ptr<TTdbDataType>(std::move(candidate))));
  }

  // Number of registered types (tests and diagnostics).
  static size_t Count();

  static bool SameType(const TTdbDataType& a, const TTdbDataType& b);
  static size_t HashOf(const TTdbDataType& type);
};

}  // namespace lyravox
