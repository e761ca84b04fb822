#include "tdbtool/sql_break.h"

namespace lyravox {

namespace {

// The flag of the one shell a process runs; a lock-free atomic may be set in a handler.
std::atomic<bool>* gUserBreak = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free);

void OnInterrupt(int) {
  if (gUserBreak != nullptr) gUserBreak->store(true);
}

}  // namespace

TTdbToolSqlBreak::TTdbToolSqlBreak(std::atomic<bool>& userBreak) : FUserBreak(userBreak) {
  gUserBreak = &userBreak;
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read waiting at the prompt returns, so the line can be dropped.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, &FPrevious);
}

TTdbToolSqlBreak::~TTdbToolSqlBreak() {
  sigaction(SIGINT, &FPrevious, nullptr);
  gUserBreak = nullptr;
}

}  // namespace lyravox
