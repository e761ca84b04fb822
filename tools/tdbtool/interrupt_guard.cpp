/*
 * While a guard lives, three termination signals only raise a flag. Each previous disposition is
 * saved and then restored by the destructor. Interrupted reads the flag.
 */
#include "tdbtool/interrupt_guard.h"

namespace lyravox {

namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// A handler may portably write only a volatile sig_atomic_t. Nothing in this file resets the flag
// once it is set.
volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

}  // namespace

TTdbToolInterruptGuard::TTdbToolInterruptGuard() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int index = 0; index < 3; ++index) {
    // The current disposition is read first, both to restore it later and to test for SIG_IGN.
    sigaction(kSignals[index], nullptr, &FPrevious[index]);
    // A signal the user chose to ignore (nohup) stays ignored.
    if (FPrevious[index].sa_handler != SIG_IGN) sigaction(kSignals[index], &action, nullptr);
  }
}

TTdbToolInterruptGuard::~TTdbToolInterruptGuard() {
  // All three are restored, including those left ignored.
  for (int index = 0; index < 3; ++index) sigaction(kSignals[index], &FPrevious[index], nullptr);
}

bool TTdbToolInterruptGuard::Interrupted() { return gInterrupted != 0; }

}  // namespace lyravox
