#include "app/ads/connectivity_probe.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "app/ads/ipv4_resolver.h"

namespace lyravox {
namespace {

class TSocket {
public:
  explicit TSocket(int descriptor) : FDescriptor(descriptor) {}
  ~TSocket() {
    if (FDescriptor >= 0) ::close(FDescriptor);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  int Descriptor() const { return FDescriptor; }

private:
  int FDescriptor;
};

// Waits for the non-blocking connect to end, restarting after a signal with what is
// left of the time-out.
bool ConnectEnds(int descriptor, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{descriptor, POLLOUT, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

}  // namespace

bool ProbeTcp(const std::string& host, uint16_t port, std::chrono::milliseconds timeout) {
  const std::optional<in_addr> address = ResolveIPv4(host, timeout);
  if (!address) return false;

  const TSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.Descriptor() < 0) return false;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr = *address;
  if (::connect(socket.Descriptor(), reinterpret_cast<const sockaddr*>(&target),
                sizeof target) == 0)
    return true;
  if (errno != EINPROGRESS || !ConnectEnds(socket.Descriptor(), timeout)) return false;
  int error = 0;
  socklen_t length = sizeof error;
  return ::getsockopt(socket.Descriptor(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
         error == 0;
}

}  // namespace lyravox
