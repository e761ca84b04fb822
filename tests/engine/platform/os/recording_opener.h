#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/scratch_directory.h"

namespace lyravox {

// A stand-in for the desktop's link opener: a small script that appends each target it
// is started with to a file, one a line, and names itself in LYRAVOX_OPEN_COMMAND for
// as long as this object lives. A start with anything but exactly one argument is
// written as a line of its own, so a test sees it.
class RecordingOpener {
public:
  RecordingOpener() {
    FDirectory.Write("opener",
                     "#!/bin/sh\n"
                     "[ \"$#\" -eq 1 ] || echo \"argument count $#\" >> '" +
                         (FDirectory / "opened") + "'\n"
                         "printf '%s\\n' \"$1\" >> '" + (FDirectory / "opened") + "'\n");
    chmod((FDirectory / "opener").c_str(), 0755);
    if (const char* previous = std::getenv("LYRAVOX_OPEN_COMMAND")) FPrevious = previous;
    setenv("LYRAVOX_OPEN_COMMAND", Program().c_str(), 1);
  }
  ~RecordingOpener() {
    if (FPrevious) {
      setenv("LYRAVOX_OPEN_COMMAND", FPrevious->c_str(), 1);
    } else {
      unsetenv("LYRAVOX_OPEN_COMMAND");
    }
  }
  RecordingOpener(const RecordingOpener&) = delete;
  RecordingOpener& operator=(const RecordingOpener&) = delete;

  std::string Program() const { return FDirectory / "opener"; }
  const ScratchDirectory& Directory() const { return FDirectory; }

  // The targets written so far, waiting up to ten seconds for at least count of them:
  // the opener runs on its own and nobody waits for it.
  std::vector<std::string> WaitForTargets(size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> targets = Targets();
    while (targets.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      targets = Targets();
    }
    return targets;
  }

private:
  std::vector<std::string> Targets() const {
    // Only whole lines: a script may be halfway through writing the last one.
    const std::string written = FDirectory.Read("opened");
    std::vector<std::string> targets;
    for (size_t start = 0, end; (end = written.find('\n', start)) != std::string::npos;
         start = end + 1) {
      targets.push_back(written.substr(start, end - start));
    }
    return targets;
  }

  ScratchDirectory FDirectory;
  std::optional<std::string> FPrevious;
};

}  // namespace lyravox
