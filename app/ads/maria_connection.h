#pragma once

#include <mysql.h>

#include <cstdint>
#include <string>

namespace lyravox {

// Seconds the client waits for the server to accept, to answer and to take a write;
// the probe's 2000 ms, so no step of an ensure hangs longer than a probe may.
inline constexpr unsigned kMariaTimeoutSeconds = 2;

// An open MySQL-protocol connection (MariaDB Connector/C) over TCP, speaking utf8mb4.
// Opening throws EAdStoreError with the client's message; the connection closes with
// the object. One thread uses it at a time.
class TMariaConnection {
public:
  // host is given to the client as it is; the ad store hands it a dotted address it has
  // looked up itself, because the client's own look-up has no time-out.
  TMariaConnection(const std::string& host, uint16_t port, const std::string& user,
                   const std::string& password, const std::string& database);
  ~TMariaConnection();
  TMariaConnection(const TMariaConnection&) = delete;
  TMariaConnection& operator=(const TMariaConnection&) = delete;

  // Whether the server still answers on this connection. The client never reconnects
  // by itself, so false stays false: a stopped server, a dropped network, a time-out.
  bool Alive();
  // Runs a statement that takes no values and gives no rows (START TRANSACTION, COMMIT).
  // Throws EAdStoreError.
  void Run(const char* sql);

  MYSQL* Handle() const { return FHandle; }

private:
  MYSQL* FHandle;
};

}  // namespace lyravox
