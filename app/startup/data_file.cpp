#include "app/startup/data_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include "app/startup/embedded_resources.h"

namespace lyravox {

namespace {

bool WriteAll(int descriptor, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    // Zero bytes written is no progress; looping on it would never end.
    if (written <= 0) {
      return false;
    }
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
  return true;
}

// A new file beside target that no one else owns: O_EXCL refuses anything already there,
// a leftover of an earlier run or another process's temporary. Mode 0666 lets the umask
// decide, as for any file the program creates.
int CreateTemporary(const std::filesystem::path& target, std::filesystem::path& temporary) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = target;
    temporary += "." + std::to_string(::getpid()) + "." + std::to_string(attempt) + ".tmp";
    const int descriptor =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0 || errno != EEXIST) {
      return descriptor;
    }
  }
  return -1;
}

// No fsync: the file lives only while the program runs and is written anew at every
// start, so surviving a power loss buys nothing. The use begins on the temporary, so
// the file is in use from the moment it appears under its name.
bool WriteReplacing(const std::filesystem::path& target, std::span<const uint8_t> bytes, TFileUse& use) {
  std::filesystem::path temporary;
  const int descriptor = CreateTemporary(target, temporary);
  if (descriptor < 0) {
    return false;
  }
  const bool written = WriteAll(descriptor, bytes);
  // close can be the first to report a failed write (network file systems).
  const bool closed = ::close(descriptor) == 0;
  if (written && closed && use.Begin(temporary) && ::rename(temporary.c_str(), target.c_str()) == 0) {
    return true;
  }
  use.End();
  ::unlink(temporary.c_str());
  return false;
}

// How long an instance waits for another that is deciding about the file: writing it
// takes well under a second; one that takes longer is stopped or hung.
constexpr std::chrono::seconds kGateTimeout{10};

}  // namespace

std::u16string_view ProvisionMessage(ProvisionResult result) {
  switch (result) {
    case ProvisionResult::ResourceMissing:
      return kResourceMissingMessage;
    case ProvisionResult::FileNotWritten:
      return kFileNotWrittenMessage;
    case ProvisionResult::Success:
      break;
  }
  return {};
}

ProvisionResult DataFile::Provision(std::u16string_view resourceName) {
  FUse.End();
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  FPath = error ? std::filesystem::path() : directory / kDataFileName;

  const std::optional<std::span<const uint8_t>> bytes = FindEmbeddedResource(resourceName);
  if (!bytes) {
    return ProvisionResult::ResourceMissing;
  }
  if (FPath.empty()) {
    return ProvisionResult::FileNotWritten;
  }
  const TDirectoryGate gate(directory, kGateTimeout);
  if (!gate.Held()) {
    return ProvisionResult::FileNotWritten;
  }
  switch (FUse.JoinExisting(FPath)) {
    case TFileState::InUse:
      return ProvisionResult::Success;
    case TFileState::Barred:
      return ProvisionResult::FileNotWritten;
    case TFileState::Replaceable:
      break;
  }
  return WriteReplacing(FPath, *bytes, FUse) ? ProvisionResult::Success : ProvisionResult::FileNotWritten;
}

bool DataFile::Exists() const {
  std::error_code error;
  return !FPath.empty() && std::filesystem::is_regular_file(FPath, error);
}

void DataFile::Remove() {
  if (!FUse.Active()) {
    return;
  }
  const TDirectoryGate gate(FPath.parent_path(), kGateTimeout);
  if (gate.Held()) {
    FUse.EndDeletingIfLast(FPath);
  } else {
    // Without the gate another instance may be joining right now: leave the file.
    FUse.End();
  }
}

}  // namespace lyravox
