#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace lyravox {

// Where the ad store and the connectivity probe are, taken from the deployment's
// environment so that no address or credential is written into the program:
//
//   LYRAVOX_ADSTORE_HOST      the server; unset or empty: offline, the built-in ads
//   LYRAVOX_ADSTORE_PORT      default 3306
//   LYRAVOX_ADSTORE_DB        the database holding tbl_Hdetes_sum and tbl_Hdetes
//   LYRAVOX_ADSTORE_USER, LYRAVOX_ADSTORE_PASSWORD
//   LYRAVOX_PROBE_HOST        the host whose TCP port tells, while no connection to the
//                             ad store is open, that the machine is online
//   LYRAVOX_PROBE_PORT        default 80; only read when LYRAVOX_PROBE_HOST is set
//
// Without a probe host nothing is probed: the attempt to connect to the ad store tells,
// and an open connection is probed by a ping over it. So an installation never contacts
// a third party it was not told about, and never knocks at the ad store's port without
// logging in. A port that is not a number from 1 to 65535 counts as unset.
struct TAdStoreSettings {
  std::string Host;
  uint16_t Port = 3306;
  std::string Database;
  std::string User;
  std::string Password;
  std::string ProbeHost;  // empty: no probe
  uint16_t ProbePort = 80;

  // Empty when there is no ad store: ensure answers "not ready" at once, without a
  // probe.
  bool Configured() const { return !Host.empty(); }

  // lookup answers a variable's value, or nullptr when it is unset.
  static TAdStoreSettings FromEnvironment(
      const std::function<const char*(const char*)>& lookup =
          [](const char* name) -> const char* { return std::getenv(name); });
};

}  // namespace lyravox
