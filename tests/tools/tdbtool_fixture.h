#pragma once

// The fixture of the tdbtool tests: a scratch folder per test, and the built program run
// as a user runs it, with its output captured.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/memory/memory.h"
#include "storage/container/compound_file.h"
#include "storage/container/compound_file_format.h"

extern char** environ;

namespace lyravox::test {

namespace fs = std::filesystem;

struct ToolRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = ReadText(path);
  return {text.begin(), text.end()};
}

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Bytes no two tiles of which are alike, so that a tile copied to the wrong place shows.
inline std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed;
  for (uint8_t& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline int ExitStatus(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

// Runs args[0] with stdout and stderr captured in files of dir (no terminal), its
// standard input read from the file given.
inline ToolRun RunProgram(std::vector<std::string> args, const fs::path& dir, const std::string& input = "/dev/null") {
  const std::string out = (dir / "stdout.txt").string();
  const std::string err = (dir / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv = Argv(args);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ToolRun run;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
    return run;
  }
  run.Status = ExitStatus(pid);
  run.Out = ReadText(out);
  run.Err = ReadText(err);
  return run;
}

class TdbTool : public testing::Test {
protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() / ("lyravox_tdbtool_" + std::to_string(getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FDir);
    fs::create_directories(FDir);
    FFile = (FDir / "Data.tdbd").string();
  }
  void TearDown() override { fs::remove_all(FDir); }

  // Runs tdbtool with stdout and stderr captured in files (no terminal).
  ToolRun Run(std::vector<std::string> args) {
    args.insert(args.begin(), TDBTOOL_PATH);
    return RunProgram(std::move(args), FDir);
  }

  // Runs tdbtool with that text on its standard input.
  ToolRun RunWithInput(std::vector<std::string> args, const std::string& input) {
    const fs::path inputFile = FDir / "stdin.txt";
    WriteBytes(inputFile, std::vector<uint8_t>(input.begin(), input.end()));
    args.insert(args.begin(), TDBTOOL_PATH);
    return RunProgram(std::move(args), FDir, inputFile.string());
  }

  // Runs tdbtool and expects success without a word on stderr.
  std::string Ok(std::vector<std::string> args) {
    std::string shown;
    for (const std::string& arg : args) shown += " " + arg;
    const ToolRun run = Run(std::move(args));
    EXPECT_EQ(run.Status, 0) << "tdbtool" << shown << "\n" << run.Err;
    EXPECT_EQ(run.Err, "") << "tdbtool" << shown;
    return run.Out;
  }

  // Runs tdbtool with stderr on a pseudo-terminal; answers what the terminal got.
  ToolRun RunOnTerminal(std::vector<std::string> args) {
    ToolRun run;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
      if (master >= 0) close(master);
      return run;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    args.insert(args.begin(), TDBTOOL_PATH);
    const std::string out = (FDir / "stdout.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    std::vector<char*> argv = Argv(args);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(slave);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
      close(master);
      return run;
    }
    // Read while the program runs: a full terminal buffer would stop it. The master
    // reports an error once the program's end of the terminal is closed.
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) {
        run.Err.append(buffer, static_cast<size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    close(master);
    run.Status = ExitStatus(pid);
    run.Out = ReadText(out);
    return run;
  }

  fs::path Path(const std::string& name) const { return FDir / name; }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteBytes(Path(name), bytes);
    return Path(name).string();
  }
  std::vector<uint8_t> Get(const std::string& member) {
    const std::string target = Path("got.bin").string();
    Ok({"get", FFile, member, target});
    return ReadBytes(target);
  }
  // The figures of "info", by label.
  std::map<std::string, std::string> Info() {
    std::map<std::string, std::string> figures;
    for (const std::string& line : Lines(Ok({"info", FFile}))) {
      const size_t colon = line.find(':');
      const size_t value = line.find_first_not_of(' ', colon + 1);
      if (colon != std::string::npos && value != std::string::npos)
        figures[line.substr(0, colon)] = line.substr(value);
    }
    return figures;
  }
  // The first column of "ls".
  std::vector<std::string> Names(std::vector<std::string> lsArgs) {
    lsArgs.insert(lsArgs.begin(), "ls");
    std::vector<std::string> names;
    for (const std::string& line : Lines(Ok(std::move(lsArgs)))) names.push_back(line.substr(0, line.find("  ")));
    return names;
  }
  // Overwrites bytes of the container file, to build a damaged one.
  void Patch(int64_t offset, const std::vector<uint8_t>& bytes) {
    std::fstream file(FFile, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good());
  }
  static std::vector<uint8_t> Int32(int32_t value) {
    std::vector<uint8_t> bytes(4);
    TdwMemory::WriteInt32(bytes, 0, value);
    return bytes;
  }
  static std::vector<uint8_t> Int64(int64_t value) {
    std::vector<uint8_t> bytes(8);
    TdwMemory::WriteInt64(bytes, 0, value);
    return bytes;
  }
  // Offset of a field of root-directory entry index in the file.
  static int64_t RootEntryField(int index, int64_t fieldOffset) {
    return kTdwTileSize + index * kTdwEntrySize + fieldOffset;
  }

  fs::path FDir;
  std::string FFile;
};

}  // namespace lyravox::test
