/*
 * Checks reachability in two steps: it resolves the host to IPv4, then opens a non-blocking TCP
 * connection and waits for it with WaitReady, so the cancel signal can cut either wait short. The
 * socket is closed by TSocket on every return.
 */
#include "app/ads/connectivity_probe.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "app/ads/ipv4_resolver.h"
#include "app/ads/network_wait.h"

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

}  // namespace

bool ProbeTcp(const std::string& host, uint16_t port, const TCancelSignal* cancel,
              std::chrono::milliseconds timeout) {
  const std::optional<in_addr> address = ResolveIPv4(host, timeout, cancel);
  if (!address) return false;

  // Non-blocking, so connect returns at once and the time-out is kept by WaitReady rather than by
  // the kernel's own connect time-out.
  const TSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.Descriptor() < 0) return false;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr = *address;
  if (::connect(socket.Descriptor(), reinterpret_cast<const sockaddr*>(&target),
                sizeof target) == 0)
    return true;
  if (errno != EINPROGRESS || !WaitReady(socket.Descriptor(), POLLOUT, timeout, cancel))
    return false;
  // Writable only means the attempt ended; SO_ERROR tells whether it ended connected, for instance
  // a refusal when nothing listens on the port.
  int error = 0;
  socklen_t length = sizeof error;
  return ::getsockopt(socket.Descriptor(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
         error == 0;
}

}  // namespace lyravox
