#pragma once

#include <sys/types.h>

#include <QtGlobal>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/ads/ad_store_settings.h"
#include "app/ads/maria_connection.h"

namespace lyravox {

// A private MariaDB server for the ad store tests: its own data directory under the
// temporary directory, listening on a free loopback port only, with the ad store's
// database, a user that may read and count (SELECT, UPDATE), and data/adstore's schema
// and sample ads loaded. It runs as a child that the kernel kills when this program
// dies, so a crashed test leaves no server behind.
//
// Anything that goes wrong throws std::runtime_error carrying the server's log.
class TMariaDbServer {
public:
  // The test program's one server, started on first use (initialising a data directory
  // takes seconds, so cases share it) and killed and removed at exit.
  static TMariaDbServer& Shared();

  ~TMariaDbServer();
  TMariaDbServer(const TMariaDbServer&) = delete;
  TMariaDbServer& operator=(const TMariaDbServer&) = delete;

  // Stop shuts the server down (SIGTERM, SIGKILL after a while); Start brings it back
  // on the same port and data. Both return once it is done. The kernel kills the server
  // when the thread that started it ends: start it from a thread that outlives its use.
  void Start();
  void Stop();
  // Freeze stops the server's process where it is (SIGSTOP) and returns once every thread
  // of it has stopped: connections and requests are taken by the kernel and wait
  // unanswered until Thaw (SIGCONT). Stop thaws first.
  void Freeze();
  void Thaw();

  uint16_t Port() const { return FPort; }
  // The ad store user on the test database, with no probe host.
  TAdStoreSettings Settings() const;

  // A root connection to the test database, opened anew after a restart.
  TMariaConnection& Admin();
  // Runs a file of SQL statements as root in the test database.
  void RunScriptFile(const std::filesystem::path& path);
  // A counter of SHOW GLOBAL STATUS, such as "Aborted_connects".
  qint64 GlobalStatus(const char* name);

private:
  TMariaDbServer();

  void Initialise();
  std::string Log() const;

  std::filesystem::path FDirectory;
  uint16_t FPort = 0;
  pid_t FPid = 0;
  bool FFrozen = false;
  std::unique_ptr<TMariaConnection> FAdmin;
};

}  // namespace lyravox
