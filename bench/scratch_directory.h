#pragma once

// A scratch folder for a benchmark's files, under the temporary directory and named
// after the benchmark and the process, removed with everything in it at the end.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace lyravox::bench {

class TScratch {
public:
  explicit TScratch(const std::string& benchmark)
      : FPath(std::filesystem::temp_directory_path() /
              ("lyravox_" + benchmark + "_bench_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(FPath);
  }
  ~TScratch() {
    std::error_code error;
    std::filesystem::remove_all(FPath, error);
  }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  std::string File(const std::string& name) const { return (FPath / name).string(); }

private:
  std::filesystem::path FPath;
};

}  // namespace lyravox::bench
