#include "app/ads/maria_connection.h"

#include <mutex>

#include "app/ads/ad_store_error.h"

namespace lyravox {
namespace {

// The client library initialises itself on first use, but not safely from two threads
// at once; ensures run on worker threads.
void InitialiseClientLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (mysql_library_init(0, nullptr, nullptr) != 0)
      throw EAdStoreError("the MariaDB client library cannot be initialised");
  });
}

}  // namespace

TMariaConnection::TMariaConnection(const std::string& host, uint16_t port,
                                   const std::string& user, const std::string& password,
                                   const std::string& database) {
  InitialiseClientLibrary();
  FHandle = mysql_init(nullptr);
  if (FHandle == nullptr) throw EAdStoreError("out of memory for an ad store connection");

  const unsigned timeout = kMariaTimeoutSeconds;
  // "localhost" would otherwise mean the server's local socket, not the TCP port the
  // probe knocked at.
  const unsigned protocol = MYSQL_PROTOCOL_TCP;
  mysql_options(FHandle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mysql_options(FHandle, MYSQL_OPT_READ_TIMEOUT, &timeout);
  mysql_options(FHandle, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
  mysql_options(FHandle, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_options(FHandle, MYSQL_SET_CHARSET_NAME, "utf8mb4");

  if (mysql_real_connect(FHandle, host.c_str(), user.c_str(), password.c_str(),
                         database.c_str(), port, nullptr, 0) == nullptr) {
    const EAdStoreError error(mysql_error(FHandle), mysql_errno(FHandle));
    mysql_close(FHandle);
    throw error;
  }
}

TMariaConnection::~TMariaConnection() { mysql_close(FHandle); }

bool TMariaConnection::Alive() { return mysql_ping(FHandle) == 0; }

void TMariaConnection::Run(const char* sql) {
  if (mysql_query(FHandle, sql) != 0) throw EAdStoreError(mysql_error(FHandle), mysql_errno(FHandle));
}

}  // namespace lyravox
