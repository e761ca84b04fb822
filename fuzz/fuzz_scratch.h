#pragma once

// A scratch folder for fuzz targets that need real files: one folder per process,
// named after the process, removed at exit; folders of earlier processes that ended
// without their exit handlers (libFuzzer ends its workers with _Exit) go once those
// processes are gone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lyravox::fuzz {

// The folder of this process for the target `prefix` ("lyravox_<target>_fuzz_").
const std::string& ScratchDir(const char* prefix);
// Writes bytes to a file (created or emptied); aborts when it cannot.
void WriteOsFile(const std::string& path, const uint8_t* data, size_t size);
// The file's bytes; empty when it cannot be read.
std::vector<uint8_t> ReadOsFile(const std::string& path);

}  // namespace lyravox::fuzz
