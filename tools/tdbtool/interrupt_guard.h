#pragma once

#include <csignal>

namespace lyravox {

// Lets a long copy stop cleanly. While a guard lives, SIGINT, SIGTERM and SIGHUP only
// set a flag that the copy checks after each piece, so that it can remove what it has
// half written (a temporary member, a partial output file) before the program exits.
// Outside the guards the signals keep their usual effect.
class TTdbToolInterruptGuard {
public:
  TTdbToolInterruptGuard();
  ~TTdbToolInterruptGuard();
  TTdbToolInterruptGuard(const TTdbToolInterruptGuard&) = delete;
  TTdbToolInterruptGuard& operator=(const TTdbToolInterruptGuard&) = delete;

  static bool Interrupted();

private:
  struct sigaction FPrevious[3];
};

}  // namespace lyravox
