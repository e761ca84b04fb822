#include "platform/os/shell_open.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/os/recording_opener.h"

namespace lyravox {
namespace {

using namespace std::string_literals;

// Children of this process, running or ended but never waited for.
int Children() {
  int children = 0;
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return -1;
  while (const dirent* entry = readdir(processes)) {
    if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
    std::ifstream in("/proc/"s + entry->d_name + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(in), {}};
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(stat.c_str() + nameEnd + 1, " %c %ld", &state, &parent) == 2 &&
        parent == getpid()) {
      ++children;
    }
  }
  closedir(processes);
  return children;
}

TEST(TdwShellOpen, HandsTheTargetToTheOpenerAsItsOnlyArgumentWithoutAShell) {
  RecordingOpener opener;
  const std::vector<std::string> targets = {
      "https://lyravox.example.org/lexikon?nev=Pet%C5%91fi&oldal=2",
      "mailto:info@lyravox.example.org",
      "a b; touch '" + (opener.Directory() / "shell-ran") + "' $(id) `id` \"x\" *",
      "https://példa.example.hu/őszi-ünnep",
  };
  for (size_t i = 0; i < targets.size(); ++i) {
    EXPECT_TRUE(TdwShellOpen(targets[i])) << targets[i];
    const std::vector<std::string> opened = opener.WaitForTargets(i + 1);
    ASSERT_EQ(opened.size(), i + 1) << targets[i];
    EXPECT_EQ(opened.back(), targets[i]);
  }
  EXPECT_FALSE(opener.Directory().Exists("shell-ran"));
}

TEST(TdwShellOpen, RefusesTargetsTheOpenerWouldMisreadWithoutStartingIt) {
  RecordingOpener opener;
  for (const std::string& target : {""s, "-"s, "--help"s, "-n https://example.org"s,
                                    "https://example.org/\0--help"s}) {
    EXPECT_FALSE(TdwShellOpen(target)) << target;
  }
  // Opened after the refused ones: had any of them started the opener, its line would
  // be there first.
  ASSERT_TRUE(TdwShellOpen("https://example.org/-after"));
  EXPECT_EQ(opener.WaitForTargets(1), std::vector<std::string>{"https://example.org/-after"});
}

TEST(TdwShellOpen, AnswersFalseWhenTheOpenerCannotBeStarted) {
  RecordingOpener opener;
  opener.Directory().Write("not-executable", "#!/bin/sh\nexit 0\n");
  for (const std::string& program :
       {opener.Directory() / "missing", opener.Directory() / "not-executable"}) {
    setenv("LYRAVOX_OPEN_COMMAND", program.c_str(), 1);
    EXPECT_FALSE(TdwShellOpen("https://example.org")) << program;
  }
}

TEST(TdwShellOpen, StartsXdgOpenFromThePathWhenNoOpenerIsNamed) {
  RecordingOpener opener;
  // The recording script doubles as xdg-open in a PATH of its own.
  ASSERT_EQ(symlink(opener.Program().c_str(), (opener.Directory() / "xdg-open").c_str()), 0);
  const std::string previousPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", opener.Directory().Path().c_str(), 1);
  for (const bool empty : {false, true}) {
    if (empty) {
      setenv("LYRAVOX_OPEN_COMMAND", "", 1);
    } else {
      unsetenv("LYRAVOX_OPEN_COMMAND");
    }
    EXPECT_TRUE(TdwShellOpen("https://example.org/" + std::to_string(empty)));
  }
  setenv("PATH", previousPath.c_str(), 1);
  std::vector<std::string> opened = opener.WaitForTargets(2);
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/0", "https://example.org/1"}));
}

TEST(TdwShellOpen, LeavesNoZombieBehind) {
  RecordingOpener opener;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(TdwShellOpen("https://example.org/" + std::to_string(i)));
  ASSERT_EQ(opener.WaitForTargets(3).size(), 3u);
  // The scripts end right after writing their line. An ended child that nobody waits
  // for stays this process's child for good, so they must all be gone in time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Children() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(Children(), 0);
}

}  // namespace
}  // namespace lyravox
