/*
 * Gives each fuzz process its own scratch folder under TMPDIR, or /tmp when TMPDIR is unset or
 * empty, named by prefix, process id and a random suffix. Before making it, folders of the same
 * prefix left by processes that no longer exist are removed, and the new folder is removed at
 * exit. The files inside are written and read whole with POSIX calls; a failed write aborts the
 * run.
 */
#include "fuzz_scratch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace lyravox::fuzz {
namespace {

std::string gPrefix;
std::string gDir;

void RemoveOrphans(const std::filesystem::path& tmp, const std::string& prefix) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(tmp, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    // strtol stops at the underscore after the id; a name with no digits there gives 0 and is
    // skipped.
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    // Signal 0 only probes; only ESRCH (no such process) removes a folder, so EPERM keeps it.
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      std::filesystem::remove_all(entry.path(), error);
  }
}

void RemoveScratch() {
  std::error_code error;
  std::filesystem::remove_all(gDir, error);
}

}  // namespace

const std::string& ScratchDir(const char* prefix) {
  // Later calls answer the first folder, whatever prefix they pass.
  if (!gDir.empty()) return gDir;
  gPrefix = prefix;
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path tmpDir(tmp && *tmp ? tmp : "/tmp");
  RemoveOrphans(tmpDir, gPrefix);
  std::string dir = (tmpDir / (gPrefix + std::to_string(getpid()) + "_XXXXXX")).string();
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  gDir = dir;
  // Registered once the folder exists, so that it runs before the folder's name goes.
  std::atexit(RemoveScratch);
  return gDir;
}

void WriteOsFile(const std::string& path, const uint8_t* data, size_t size) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  size_t done = 0;
  while (descriptor >= 0 && done < size) {
    const ssize_t written = write(descriptor, data + done, size - done);
    // A zero or failed write ends the loop, and the size check below then aborts.
    if (written <= 0) break;
    done += static_cast<size_t>(written);
  }
  if (descriptor < 0 || done != size) {
    std::perror("writing a scratch file");
    std::abort();
  }
  close(descriptor);
}

std::vector<uint8_t> ReadOsFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A missing file answers the same empty vector as an empty one.
  if (descriptor < 0) return bytes;
  uint8_t buffer[65536];
  for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + got);
  close(descriptor);
  return bytes;
}

}  // namespace lyravox::fuzz
