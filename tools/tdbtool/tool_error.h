#pragma once

#include <stdexcept>
#include <string>

namespace lyravox {

// A failure the user can act on: one line naming the file concerned and the reason.
// The program reports it on stderr and exits with 1.
class ETdbToolError : public std::runtime_error {
public:
  ETdbToolError(const std::string& fileName, const std::string& reason)
      : std::runtime_error("tdbtool: " + fileName + ": " + reason) {}
};

// A command line the program cannot run: unknown command or option, wrong number of
// operands. Reported with a hint to the help text; the program exits with 2.
class ETdbToolUsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace lyravox
