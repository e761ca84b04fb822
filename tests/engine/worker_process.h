#pragma once

// A test worker program in a process of its own, so that every client in a
// cross-process test is a real process: container_worker (storage/container) for
// containers, lock_worker (storage/locks) for a session at a lock file, table_worker
// (tables/relations) for a session using a table. Commands go to its stdin, its stdout
// is read here line by line; closing its stdin lets it finish (a held transaction goes,
// a session logs out).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace lyravox {

class WorkerProcess {
public:
  WorkerProcess(std::vector<std::string> args, const char* program) {
    int input[2];
    int output[2];
    EXPECT_EQ(pipe2(input, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(output, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&FPid, program, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    FStdin = input[1];
    FStdout = output[0];
  }
  ~WorkerProcess() {
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      Wait();
    }
    Release();
    close(FStdout);
  }
  WorkerProcess(const WorkerProcess&) = delete;
  WorkerProcess& operator=(const WorkerProcess&) = delete;

  void Send(const std::string& command) {
    const std::string line = command + "\n";
    EXPECT_EQ(write(FStdin, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  // The next line the worker prints; empty when it ended.
  std::string Line() {
    std::string line;
    char c;
    ssize_t got;
    while ((got = read(FStdout, &c, 1)) == 1 || (got < 0 && errno == EINTR)) {
      if (got == 1 && c == '\n') break;
      if (got == 1) line += c;
    }
    return line;
  }
  std::string Ask(const std::string& command) {
    Send(command);
    return Line();
  }
  // Waits for the worker's "ready": its transaction is held.
  bool WaitReady() { return Line() == "ready"; }
  // Closes the worker's stdin.
  void Release() {
    if (FStdin >= 0) close(FStdin);
    FStdin = -1;
  }
  void Kill() { Signal(SIGKILL); }
  void Signal(int signal) { kill(FPid, signal); }
  // The exit code, or -signal.
  int Wait() {
    int status = 0;
    while (waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
    }
    FPid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

private:
  pid_t FPid = -1;
  int FStdin = -1;
  int FStdout = -1;
};

}  // namespace lyravox
