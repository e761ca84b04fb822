#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace lyravox {

// A loopback port where a TCP connection never opens, as at a host whose network
// swallows every packet: its listener has room for one waiting connection, which this
// object takes itself and never lets be accepted, so the kernel drops every further
// connection request and the caller waits out its time-out.
class TUnansweredPort {
public:
  TUnansweredPort() {
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(FListener, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    EXPECT_EQ(::listen(FListener, 0), 0);
    FPort = ntohs(address.sin_port);
    FFiller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(FFiller, reinterpret_cast<sockaddr*>(&address), length), 0);
  }
  ~TUnansweredPort() {
    ::close(FFiller);
    ::close(FListener);
  }
  TUnansweredPort(const TUnansweredPort&) = delete;
  TUnansweredPort& operator=(const TUnansweredPort&) = delete;

  uint16_t Port() const { return FPort; }

private:
  int FListener;
  int FFiller;
  uint16_t FPort = 0;
};

}  // namespace lyravox
