#pragma once

// container_worker (tests/engine/storage/container_worker.cpp) in a process of its own,
// so that every client of a container in a cross-process test is a real process. Its
// stdout is read here; closing its stdin lets a held transaction go.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern char** environ;

namespace lyravox {

class WorkerProcess {
public:
  explicit WorkerProcess(std::vector<std::string> args) {
    int input[2];
    int output[2];
    EXPECT_EQ(pipe2(input, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(output, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    args.insert(args.begin(), CONTAINER_WORKER);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&FPid, CONTAINER_WORKER, &actions, nullptr, argv.data(), environ), 0);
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

  // The next line the worker prints.
  std::string Line() {
    std::string line;
    char c;
    while (read(FStdout, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Waits for the worker's "ready": its transaction is held.
  bool WaitReady() { return Line() == "ready"; }
  void Release() {
    if (FStdin >= 0) close(FStdin);
    FStdin = -1;
  }
  void Kill() { kill(FPid, SIGKILL); }
  // The exit code, or -signal.
  int Wait() {
    int status = 0;
    waitpid(FPid, &status, 0);
    FPid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

private:
  pid_t FPid = -1;
  int FStdin = -1;
  int FStdout = -1;
};

}  // namespace lyravox
