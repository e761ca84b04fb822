#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace lyravox {

// A loopback TCP port of the kernel's choice, bound for as long as this object lives.
class TLoopbackPort {
public:
  enum class TKind {
    // Bound, not listening: a connection is refused at once.
    Refusing,
    // A connection opens (and is never accepted or served).
    Listening,
    // A connection never opens, as at a host whose network swallows every packet: the
    // listener has room for one waiting connection, which this object takes itself, so
    // the kernel drops every further request and the caller waits out its time-out.
    Unanswered,
  };

  explicit TLoopbackPort(TKind kind) {
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(FListener, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    FPort = ntohs(address.sin_port);
    if (kind == TKind::Refusing) return;
    EXPECT_EQ(::listen(FListener, kind == TKind::Listening ? 4 : 0), 0);
    if (kind == TKind::Unanswered) {
      FFiller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      EXPECT_EQ(::connect(FFiller, reinterpret_cast<sockaddr*>(&address), length), 0);
    }
  }
  ~TLoopbackPort() {
    if (FFiller >= 0) ::close(FFiller);
    ::close(FListener);
  }
  TLoopbackPort(const TLoopbackPort&) = delete;
  TLoopbackPort& operator=(const TLoopbackPort&) = delete;

  uint16_t Port() const { return FPort; }

private:
  int FListener;
  int FFiller = -1;
  uint16_t FPort = 0;
};

}  // namespace lyravox
