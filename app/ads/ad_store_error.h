#pragma once

#include <stdexcept>
#include <string>

namespace lyravox {

// A failure of the ad store: a statement the server refused, a connection that broke or
// timed out, a filter that does not parse or names a column the schedule does not have.
// The store's users only ever learn from it that the store is not there for now. The
// message is UTF-8.
class EAdStoreError : public std::runtime_error {
public:
  // code: the MariaDB client's error number; 0 for a failure found by the program.
  explicit EAdStoreError(const std::string& message, unsigned code = 0)
      : std::runtime_error(message), FCode(code) {}

  // Whether the server answered with this refusal, so the connection still works and the
  // refused statement changed nothing. False when the client lost touch with the server
  // (a broken connection, a time-out): then whatever was sent last may still run there.
  bool ServerRefused() const {
    // The client's own errors are 2000..2999 and, for Connector/C's additions, 5000..5999.
    return FCode != 0 && !(FCode >= 2000 && FCode < 3000) && !(FCode >= 5000 && FCode < 6000);
  }

private:
  unsigned FCode;
};

}  // namespace lyravox
