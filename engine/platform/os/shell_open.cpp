#include "platform/os/shell_open.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

extern char** environ;

namespace lyravox {

namespace {

std::string OpenerProgram() {
  const char* configured = std::getenv("LYRAVOX_OPEN_COMMAND");
  return configured != nullptr && *configured != '\0' ? configured : "xdg-open";
}

void Reap(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool TdwShellOpen(std::string_view target) {
  if (target.empty() || target.front() == '-' ||
      target.find('\0') != std::string_view::npos) {
    return false;
  }
  std::string program = OpenerProgram();
  std::string argument(target);
  char* argv[] = {program.data(), argument.data(), nullptr};

  // The opener outlives this call and may start a browser that lives on: it should not
  // inherit a signal mask or ignored signals of whichever thread of ours started it.
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return false;
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int error = posix_spawnp(&child, program.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return false;

  try {
    std::thread(Reap, child).detach();
  } catch (const std::system_error&) {
    // The opener runs all the same; without a thread to wait for it, it only stays in
    // the process table after it ends, until this process ends too.
  }
  return true;
}

}  // namespace lyravox
