#include "platform/os/file_stamps.h"

#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>

#include "platform/os/random.h"

namespace lyravox {

namespace {

struct TFixedStamps {
  TdwDateTime Time;
  // A generator whose sequence the standard defines exactly, so every build of the
  // program draws the same numbers from one seed.
  std::mt19937_64 Random;
};

std::mutex& StampsLock() {
  static std::mutex lock;
  return lock;
}

std::optional<TFixedStamps>& Fixed() {
  static std::optional<TFixedStamps> fixed;
  return fixed;
}

}  // namespace

TdwDateTime FileStampTime() {
  {
    std::lock_guard<std::mutex> guard(StampsLock());
    if (Fixed()) return Fixed()->Time;
  }
  return Now();
}

uint32_t FileStampRandom32() {
  {
    std::lock_guard<std::mutex> guard(StampsLock());
    if (Fixed()) return static_cast<uint32_t>(Fixed()->Random() >> 32);
  }
  return SystemRandom32();
}

TdwFixedFileStamps::TdwFixedFileStamps(TdwDateTime time, uint64_t seed) {
  std::lock_guard<std::mutex> guard(StampsLock());
  if (Fixed()) throw std::logic_error("file stamps are fixed already");
  Fixed().emplace(TFixedStamps{time, std::mt19937_64(seed)});
}

TdwFixedFileStamps::~TdwFixedFileStamps() {
  std::lock_guard<std::mutex> guard(StampsLock());
  Fixed().reset();
}

}  // namespace lyravox
