#pragma once

// The real lyravox program in a process of its own, started in a directory of the
// test's choosing on Qt's offscreen platform, offline (no ad store), its stderr kept in
// a file. What it holds open is read from /proc, so a test can tell which file it uses.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lyravox {

// Who the program runs as: the test's own user, or, for a test run by root (whom no
// directory's permissions stop), the unprivileged user "nobody".
enum class TProgramUser { Same, Unprivileged };

inline constexpr uid_t kNobody = 65534;

class ProgramProcess {
public:
  ProgramProcess(const std::string& directory, const std::string& stderrFile,
                 TProgramUser user = TProgramUser::Same)
      : FStderrFile(stderrFile) {
    std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen", "HOME=" + directory,
                                            "XDG_RUNTIME_DIR=" + directory};
    for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LANG", "TZ"})
      if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = LYRAVOX_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    const int errorFile = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    EXPECT_GE(errorFile, 0) << stderrFile;
    const bool drop = user == TProgramUser::Unprivileged && ::geteuid() == 0;
    FPid = ::fork();
    if (FPid == 0) {
      // Only async-signal-safe calls between fork and exec.
      if (::dup2(errorFile, STDERR_FILENO) < 0 || ::chdir(directory.c_str()) != 0) _exit(126);
      if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) _exit(126);
      ::execve(program.c_str(), argv, envp.data());
      _exit(127);
    }
    if (errorFile >= 0) ::close(errorFile);
    EXPECT_GT(FPid, 0);
  }
  ~ProgramProcess() {
    if (FPid > 0 && !FStatus) {
      ::kill(FPid, SIGKILL);
      Wait(std::chrono::seconds(10));
    }
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  pid_t Pid() const { return FPid; }
  bool Running() {
    Reap(WNOHANG);
    return FPid > 0 && !FStatus;
  }
  void Signal(int signalNumber) const { ::kill(FPid, signalNumber); }

  // The exit code once the program has ended by itself within timeout; nothing when it
  // is still running or was killed by a signal.
  std::optional<int> Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!FStatus || !WIFEXITED(*FStatus)) return std::nullopt;
    return WEXITSTATUS(*FStatus);
  }

  std::string Stderr() const {
    std::ifstream in(FStderrFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The inode of the file at path that the program has open, if it has.
  std::optional<ino_t> HeldInode(const std::string& path) const {
    const std::string fds = "/proc/" + std::to_string(FPid) + "/fd";
    DIR* directory = ::opendir(fds.c_str());
    if (directory == nullptr) return std::nullopt;
    std::optional<ino_t> found;
    while (const dirent* entry = ::readdir(directory)) {
      const std::string link = fds + "/" + entry->d_name;
      char target[4096];
      const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
      struct stat status {};
      if (length > 0 && std::string(target, static_cast<size_t>(length)) == path && ::stat(link.c_str(), &status) == 0)
        found = status.st_ino;
    }
    ::closedir(directory);
    return found;
  }

  // Waits until the program has the file at path open, or ends, or timeout passes.
  std::optional<ino_t> WaitUntilHeld(const std::string& path, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running() && std::chrono::steady_clock::now() < deadline) {
      if (const std::optional<ino_t> inode = HeldInode(path)) return inode;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  // Waits until the program has written text to stderr, or ends, or timeout passes.
  bool WaitForStderr(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Stderr().find(text) != std::string::npos) return true;
      if (!Running()) return Stderr().find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

private:
  void Reap(int flags) {
    if (FPid <= 0 || FStatus) return;
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(FPid, &status, flags);
    } while (got < 0 && errno == EINTR);
    if (got == FPid) FStatus = status;
  }

  pid_t FPid = -1;
  std::optional<int> FStatus;
  std::string FStderrFile;
};

}  // namespace lyravox
