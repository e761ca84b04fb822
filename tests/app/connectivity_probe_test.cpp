/*
 * Tests ProbeTcp, which answers whether a TCP connection to a host and port opens, and
 * ResolveIPv4, which reads a dotted address or a name into an IPv4 address within a time limit.
 * Loopback ports that listen or refuse give both answers on the same machine.
 */
#include "app/ads/connectivity_probe.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/ads/ipv4_resolver.h"
#include "app/loopback_port.h"

namespace lyravox {
namespace {

using namespace std::chrono_literals;

TEST(ConnectivityProbe, AnswersWhetherATcpConnectionOpens) {
  const TLoopbackPort listening(TLoopbackPort::TKind::Listening);
  EXPECT_TRUE(ProbeTcp("127.0.0.1", listening.Port()));
  EXPECT_TRUE(ProbeTcp("localhost", listening.Port()));
  const TLoopbackPort refusing(TLoopbackPort::TKind::Refusing);
  EXPECT_FALSE(ProbeTcp("127.0.0.1", refusing.Port()));
}

TEST(ConnectivityProbe, GivesUpOnNamesThatDoNotResolve) {
  // ".invalid" never resolves (and a resolver that hangs on it is cut off).
  EXPECT_FALSE(ProbeTcp("lyravox.invalid", 80));
  EXPECT_FALSE(ProbeTcp("", 80));
  EXPECT_FALSE(ResolveIPv4("no such host", 2000ms).has_value());
}

TEST(Ipv4Resolver, ReadsDottedAddressesAndNames) {
  // A 1 ms limit still suffices for a dotted address.
  const std::optional<in_addr> dotted = ResolveIPv4("10.1.2.3", 1ms);
  ASSERT_TRUE(dotted.has_value());
  EXPECT_EQ(ntohl(dotted->s_addr), 0x0A010203u);
  const std::optional<in_addr> local = ResolveIPv4("localhost", 2000ms);
  ASSERT_TRUE(local.has_value());
  // Only the top byte is checked, so any 127.x.y.z address passes.
  EXPECT_EQ(ntohl(local->s_addr) >> 24, 127u);
}

}  // namespace
}  // namespace lyravox
