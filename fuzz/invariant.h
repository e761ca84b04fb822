#pragma once

// The fuzz targets' check of what must hold besides surviving: a broken invariant is a
// finding, reported on stderr and ended with abort so that libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

namespace lyravox::fuzz {

inline void Check(bool condition, const char* invariant) {
  if (!condition) {
    std::fprintf(stderr, "invariant violated: %s\n", invariant);
    std::abort();
  }
}

}  // namespace lyravox::fuzz
