#pragma once

// What the seed programs (<name>_seeds.cpp) share: writing one seed input, and making a
// damaged seed from a sound one.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace lyravox::fuzz {

// Writes folder/name: the prefix (a target's selector bytes), then bytes. Throws
// std::runtime_error when the file cannot be written.
void SaveSeed(const std::filesystem::path& folder, const std::string& name, std::span<const uint8_t> bytes,
              std::span<const uint8_t> prefix = {});

// A copy of bytes with change applied.
std::vector<uint8_t> Changed(std::vector<uint8_t> bytes, const std::function<void(std::vector<uint8_t>&)>& change);

}  // namespace lyravox::fuzz
