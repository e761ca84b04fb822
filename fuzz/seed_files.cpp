/*
 * Writes a fuzz seed as its prefix bytes followed by its body, and makes a damaged seed by editing
 * a copy of a sound one.
 */
#include "seed_files.h"

#include <fstream>
#include <stdexcept>

namespace lyravox::fuzz {

void SaveSeed(const std::filesystem::path& folder, const std::string& name, std::span<const uint8_t> bytes,
              std::span<const uint8_t> prefix) {
  std::ofstream file(folder / name, std::ios::binary);
  file.write(reinterpret_cast<const char*>(prefix.data()), static_cast<std::streamsize>(prefix.size()));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Checked once: a failed open or first write leaves the stream failed, so the second write then
  // does nothing.
  if (!file) throw std::runtime_error("cannot write " + name);
}

std::vector<uint8_t> Changed(std::vector<uint8_t> bytes, const std::function<void(std::vector<uint8_t>&)>& change) {
  change(bytes);
  return bytes;
}

}  // namespace lyravox::fuzz
