#include "components/c_api_client/engine_version.h"

#include "platform/text/message_format.h"

namespace lyravox {

namespace {

constexpr int64_t kInterfaceMajor = 6;
constexpr int64_t kInterfaceMinor = 1;
constexpr int64_t kInterfaceRelease = 12;
// Thousands, hundreds and units are the engine's major, minor and release numbers.
constexpr int64_t kEngineVersion = 8102;

}  // namespace

std::u16string EngineVersionText() {
  return *TdbFormat(u"%d.%d.%d/%d.%d.%d",
                    {kInterfaceMajor, kInterfaceMinor, kInterfaceRelease,
                     kEngineVersion / 1000, kEngineVersion % 1000 / 100, kEngineVersion % 10});
}

}  // namespace lyravox
