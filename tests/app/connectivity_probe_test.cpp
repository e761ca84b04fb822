#include "app/ads/connectivity_probe.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "app/ads/ipv4_resolver.h"

namespace lyravox {
namespace {

using namespace std::chrono_literals;

// A loopback socket bound to a port of the kernel's choice; listening or not.
class TLoopbackPort {
public:
  explicit TLoopbackPort(bool listen) {
    FDescriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(FDescriptor, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::getsockname(FDescriptor, reinterpret_cast<sockaddr*>(&address), &length), 0);
    if (listen) {
      EXPECT_EQ(::listen(FDescriptor, 4), 0);
    }
    FPort = ntohs(address.sin_port);
  }
  ~TLoopbackPort() { ::close(FDescriptor); }
  uint16_t Port() const { return FPort; }

private:
  int FDescriptor;
  uint16_t FPort;
};

TEST(ConnectivityProbe, AnswersWhetherATcpConnectionOpens) {
  const TLoopbackPort listening(true);
  EXPECT_TRUE(ProbeTcp("127.0.0.1", listening.Port()));
  EXPECT_TRUE(ProbeTcp("localhost", listening.Port()));
  // Bound but not listening: the connection is refused at once.
  const TLoopbackPort closed(false);
  EXPECT_FALSE(ProbeTcp("127.0.0.1", closed.Port()));
}

TEST(ConnectivityProbe, GivesUpOnNamesThatDoNotResolve) {
  // ".invalid" never resolves (and a resolver that hangs on it is cut off).
  EXPECT_FALSE(ProbeTcp("lyravox.invalid", 80));
  EXPECT_FALSE(ProbeTcp("", 80));
  EXPECT_FALSE(ResolveIPv4("no such host", 2000ms).has_value());
}

TEST(Ipv4Resolver, ReadsDottedAddressesAndNames) {
  const std::optional<in_addr> dotted = ResolveIPv4("10.1.2.3", 1ms);
  ASSERT_TRUE(dotted.has_value());
  EXPECT_EQ(ntohl(dotted->s_addr), 0x0A010203u);
  const std::optional<in_addr> local = ResolveIPv4("localhost", 2000ms);
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(ntohl(local->s_addr) >> 24, 127u);
}

}  // namespace
}  // namespace lyravox
