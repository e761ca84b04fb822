#pragma once

#include <netinet/in.h>

#include <chrono>
#include <optional>
#include <string>

namespace lyravox {

class TCancelSignal;

// The first IPv4 address of host (a name or a dotted address), or nothing when it has
// none, or the answer takes longer than timeout, or cancel is raised meanwhile. The
// system resolver cannot be given a time-out of its own, so a name is looked up on a
// thread that is left to finish on its own when the wait ends; a dotted address is
// answered at once.
std::optional<in_addr> ResolveIPv4(const std::string& host, std::chrono::milliseconds timeout,
                                   const TCancelSignal* cancel = nullptr);

}  // namespace lyravox
