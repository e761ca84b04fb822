/*
 * Builds TAdStoreSettings from a lookup of named variables. An unset variable becomes empty text,
 * and a port that is not a whole number from 1 to 65535 becomes its default.
 */
#include "app/ads/ad_store_settings.h"

#include <charconv>
#include <string_view>

namespace lyravox {
namespace {

// Answers fallback unless the whole text parses as a decimal number in range. For example "8080x"
// stops early, "0" and "70000" are out of range, and an empty or negative text does not parse, so
// all of these give the fallback, while "65535" is kept.
uint16_t PortOr(const char* text, uint16_t fallback) {
  if (text == nullptr) return fallback;
  const std::string_view digits(text);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value == 0 ||
      value > 65535)
    return fallback;
  return static_cast<uint16_t>(value);
}

std::string TextOf(const char* text) { return text == nullptr ? std::string() : text; }

}  // namespace

TAdStoreSettings TAdStoreSettings::FromEnvironment(
    const std::function<const char*(const char*)>& lookup) {
  TAdStoreSettings settings;
  settings.Host = TextOf(lookup("LYRAVOX_ADSTORE_HOST"));
  settings.Port = PortOr(lookup("LYRAVOX_ADSTORE_PORT"), 3306);
  settings.Database = TextOf(lookup("LYRAVOX_ADSTORE_DB"));
  settings.User = TextOf(lookup("LYRAVOX_ADSTORE_USER"));
  settings.Password = TextOf(lookup("LYRAVOX_ADSTORE_PASSWORD"));
  settings.ProbeHost = TextOf(lookup("LYRAVOX_PROBE_HOST"));
  // The probe port is looked up only together with a probe host; otherwise it keeps its default of
  // 80.
  if (!settings.ProbeHost.empty()) settings.ProbePort = PortOr(lookup("LYRAVOX_PROBE_PORT"), 80);
  return settings;
}

}  // namespace lyravox
