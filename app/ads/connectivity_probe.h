#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace lyravox {

class TCancelSignal;

inline constexpr std::chrono::milliseconds kProbeTimeout{2000};

// Whether a TCP connection over IPv4 to host:port opens within timeout; it is closed
// again at once, nothing is sent or read. Looking up a host name gets a time-out of
// the same length, so an answer comes within twice timeout whatever the network does,
// and at once when cancel is raised. Any failure answers false.
bool ProbeTcp(const std::string& host, uint16_t port, const TCancelSignal* cancel = nullptr,
              std::chrono::milliseconds timeout = kProbeTimeout);

}  // namespace lyravox
