#pragma once

#include <stdexcept>
#include <string>

namespace lyravox {

// A failure of the ad store below the ensure step: a statement the server refused, a
// lost connection, a filter that does not parse or names a column the schedule does not
// have. Ensure swallows these into the ready flag; everywhere else they travel up to
// the window layer, which shows them and ends that rotation or click. The message is
// UTF-8.
class EAdStoreError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace lyravox
