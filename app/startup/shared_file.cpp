#include "app/startup/shared_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace lyravox {

namespace {

int FlockRetrying(int descriptor, int operation) {
  int result;
  do {
    result = ::flock(descriptor, operation);
  } while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace

TDirectoryGate::TDirectoryGate(const std::filesystem::path& directory, std::chrono::milliseconds timeout) {
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (FlockRetrying(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      ::close(descriptor);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  FDescriptor = descriptor;
}

TDirectoryGate::~TDirectoryGate() {
  if (FDescriptor >= 0) ::close(FDescriptor);
}

TFileState TFileUse::JoinExisting(const std::filesystem::path& path) {
  End();
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    // Nothing there, or a symbolic link (the link itself is replaced, never its target).
    // Anything else that cannot be opened may be some other user's file in use.
    return errno == ENOENT || errno == ELOOP ? TFileState::Replaceable : TFileState::Barred;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return TFileState::Replaceable;
  }
  // Nobody else holds any lock when this one can be had exclusively.
  if (FlockRetrying(descriptor, LOCK_EX | LOCK_NB) == 0) {
    ::close(descriptor);
    return TFileState::Replaceable;
  }
  if (FlockRetrying(descriptor, LOCK_SH | LOCK_NB) != 0) {
    ::close(descriptor);
    return TFileState::Barred;
  }
  FDescriptor = descriptor;
  return TFileState::InUse;
}

bool TFileUse::Begin(const std::filesystem::path& path) {
  End();
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  if (FlockRetrying(descriptor, LOCK_SH | LOCK_NB) != 0) {
    ::close(descriptor);
    return false;
  }
  FDescriptor = descriptor;
  return true;
}

void TFileUse::End() {
  if (FDescriptor >= 0) ::close(std::exchange(FDescriptor, -1));
}

bool TFileUse::EndDeletingIfLast(const std::filesystem::path& path) {
  if (FDescriptor < 0) return false;
  struct stat held {};
  struct stat named {};
  const bool same = ::fstat(FDescriptor, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                    held.st_dev == named.st_dev && held.st_ino == named.st_ino;
  // Turning the shared lock into an exclusive one succeeds only when no other lock is
  // left. A failed attempt may drop the shared lock; the use ends here anyway, and the
  // gate keeps every other instance from deciding meanwhile.
  const bool deleted = same && FlockRetrying(FDescriptor, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.c_str()) == 0;
  End();
  return deleted;
}

}  // namespace lyravox
