#pragma once

#include <poll.h>

#include <chrono>

namespace lyravox {

class TCancelSignal;

// Waits until descriptor is ready for events (POLLIN, POLLOUT) or reports an error or a
// hang-up, which the caller then reads from it; for at most timeout, a signal's
// interruption waited out with what is left. Answers false when the time runs out, poll
// fails, or cancel is raised, before or meanwhile.
bool WaitReady(int descriptor, short events, std::chrono::milliseconds timeout,
               const TCancelSignal* cancel);

}  // namespace lyravox
