/*
 * Checks how TAdStoreSettings::FromEnvironment turns named variables into ad store and probe
 * settings, fed by a lookup over a map instead of the process environment. The cases cover a full
 * set of variables, a missing or empty host, which leaves the settings unconfigured, and the
 * defaults: port 3306 and probe port 80, which replace any port text that is not a port.
 */
#include "app/ads/ad_store_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace lyravox {
namespace {

TAdStoreSettings FromVariables(const std::map<std::string, std::string>& variables) {
  // The lookup answers nullptr for a name absent from the map, as for an unset variable; the
  // pointer it returns points into the map, which outlives the call.
  return TAdStoreSettings::FromEnvironment([&](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  });
}

TEST(AdStoreSettings, ComeFromTheEnvironment) {
  const TAdStoreSettings settings = FromVariables({
      {"LYRAVOX_ADSTORE_HOST", "ads.example.org"},
      {"LYRAVOX_ADSTORE_PORT", "3307"},
      {"LYRAVOX_ADSTORE_DB", "hirdetesek"},
      {"LYRAVOX_ADSTORE_USER", "lyravox"},
      {"LYRAVOX_ADSTORE_PASSWORD", "t'itok \"x\""},
      {"LYRAVOX_PROBE_HOST", "www.example.com"},
      {"LYRAVOX_PROBE_PORT", "8080"},
  });
  EXPECT_TRUE(settings.Configured());
  EXPECT_EQ(settings.Host, "ads.example.org");
  EXPECT_EQ(settings.Port, 3307);
  EXPECT_EQ(settings.Database, "hirdetesek");
  EXPECT_EQ(settings.User, "lyravox");
  // Quotes in the password come through unchanged.
  EXPECT_EQ(settings.Password, "t'itok \"x\"");
  EXPECT_EQ(settings.ProbeHost, "www.example.com");
  EXPECT_EQ(settings.ProbePort, 8080);
}

TEST(AdStoreSettings, WithoutAHostTheProgramIsOffline) {
  for (const auto& variables : std::vector<std::map<std::string, std::string>>{
           {}, {{"LYRAVOX_ADSTORE_HOST", ""}, {"LYRAVOX_ADSTORE_DB", "hirdetesek"}}}) {
    EXPECT_FALSE(FromVariables(variables).Configured());
  }
}

TEST(AdStoreSettings, NothingIsProbedUnlessAProbeHostIsNamed) {
  const struct {
    std::map<std::string, std::string> Variables;
    std::string ProbeHost;
    uint16_t Port, ProbePort;
  } cases[] = {
      {{{"LYRAVOX_ADSTORE_HOST", "ads.example.org"}}, "", 3306, 80},
      {{{"LYRAVOX_ADSTORE_HOST", "ads.example.org"}, {"LYRAVOX_ADSTORE_PORT", "4000"}}, "", 4000, 80},
      // A probe port alone names no probe host.
      {{{"LYRAVOX_ADSTORE_HOST", "ads.example.org"}, {"LYRAVOX_PROBE_PORT", "8080"}}, "", 3306, 80},
      {{{"LYRAVOX_ADSTORE_HOST", "ads.example.org"}, {"LYRAVOX_PROBE_HOST", "example.com"}},
       "example.com", 3306, 80},
      // Ports that are no port count as unset.
      {{{"LYRAVOX_ADSTORE_HOST", "h"}, {"LYRAVOX_ADSTORE_PORT", "0"}}, "", 3306, 80},
      {{{"LYRAVOX_ADSTORE_HOST", "h"}, {"LYRAVOX_ADSTORE_PORT", "65536"}}, "", 3306, 80},
      {{{"LYRAVOX_ADSTORE_HOST", "h"}, {"LYRAVOX_ADSTORE_PORT", "33o6"}}, "", 3306, 80},
      {{{"LYRAVOX_ADSTORE_HOST", "h"}, {"LYRAVOX_PROBE_HOST", "p"}, {"LYRAVOX_PROBE_PORT", ""}},
       "p", 3306, 80},
  };
  for (const auto& c : cases) {
    const TAdStoreSettings settings = FromVariables(c.Variables);
    EXPECT_EQ(settings.ProbeHost, c.ProbeHost);
    EXPECT_EQ(settings.Port, c.Port);
    EXPECT_EQ(settings.ProbePort, c.ProbePort);
  }
}

}  // namespace
}  // namespace lyravox
