#pragma once

// The fuzz targets' check of what must hold besides surviving: a broken invariant is a
// finding, reported on stderr and ended with abort so that libFuzzer keeps the input.
// And the one way every target meets the engine's own errors.

#include <cstdio>
#include <cstdlib>

#include "platform/errors/exception.h"

namespace lyravox::fuzz {

// Runs a target's work on one input. An error the engine raises for what it was given
// (any EdwException) is an answer like a result code, and ends the work there; only a
// broken invariant or anything else that escapes is a finding.
template <typename Work>
void AnswerEngineErrors(Work&& work) {
  try {
    work();
  } catch (const EdwException&) {
  }
}

inline void Check(bool condition, const char* invariant) {
  if (!condition) {
    std::fprintf(stderr, "invariant violated: %s\n", invariant);
    std::abort();
  }
}

}  // namespace lyravox::fuzz
