// The real lyravox program and its data file, in processes of their own: it writes the
// database it carries to Data.tdbd in its current directory, byte for byte the one the
// build made; instances in one directory share that file, and only the last to leave
// removes it; a leftover nobody holds is replaced; a directory it cannot write into
// shows "Hiba történt - 2 !". Told to end (SIGTERM), it ends as after a confirmed exit.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/program_process.h"
#include "engine/platform/scratch_directory.h"

namespace lyravox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Start-up under the sanitizers takes a few seconds on a busy machine.
constexpr auto kStartTimeout = 60s;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<ino_t> InodeAt(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return status.st_ino;
}

class ProgramInstances : public testing::Test {
protected:
  ProgramInstances() : FDataFile(FDirectory / "Data.tdbd") {
    // The program runs as "nobody" in some cases; it must reach its directory.
    fs::permissions(FDirectory.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
  }

  std::unique_ptr<ProgramProcess> Start(const std::string& name, TProgramUser user = TProgramUser::Same) {
    return std::make_unique<ProgramProcess>(FDirectory.Path(), FLogs / (name + ".stderr"), user);
  }
  // Ends the program as the system does; it leaves as after a confirmed exit.
  static void End(ProgramProcess& program) {
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(30s), 0) << program.Stderr();
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(FDirectory.Path()))
      names.push_back(entry.path().filename().string());
    return names;
  }

  ScratchDirectory FDirectory;
  ScratchDirectory FLogs;
  const std::string FDataFile;
  const std::string FBuilt = ReadFile(LYRAVOX_LEXICON_DATABASE);
};

TEST_F(ProgramInstances, WritesTheBuiltDatabaseAndRemovesItWhenToldToEnd) {
  ASSERT_GT(FBuilt.size(), 1'000'000u);
  std::unique_ptr<ProgramProcess> program = Start("only");
  ASSERT_TRUE(program->WaitUntilHeld(FDataFile, kStartTimeout)) << program->Stderr();
  EXPECT_TRUE(ReadFile(FDataFile) == FBuilt) << "Data.tdbd differs from the built database";
  EXPECT_EQ(Entries(), std::vector<std::string>{"Data.tdbd"});
  End(*program);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(ProgramInstances, ASecondInstanceUsesTheFileAndOnlyTheLastRemovesIt) {
  std::unique_ptr<ProgramProcess> first = Start("first");
  const std::optional<ino_t> firstFile = first->WaitUntilHeld(FDataFile, kStartTimeout);
  ASSERT_TRUE(firstFile) << first->Stderr();
  std::unique_ptr<ProgramProcess> second = Start("second");
  ASSERT_EQ(second->WaitUntilHeld(FDataFile, kStartTimeout), firstFile) << second->Stderr();
  EXPECT_EQ(InodeAt(FDataFile), firstFile);
  EXPECT_EQ(first->HeldInode(FDataFile), firstFile);

  End(*first);
  EXPECT_EQ(InodeAt(FDataFile), firstFile);
  EXPECT_TRUE(ReadFile(FDataFile) == FBuilt);
  End(*second);
  EXPECT_TRUE(Entries().empty());
}

// A file whose instance was killed, and one that no instance ever held, are leftovers:
// the next instance writes the database anew.
TEST_F(ProgramInstances, ALeftoverNobodyHoldsIsReplaced) {
  std::unique_ptr<ProgramProcess> killed = Start("killed");
  const std::optional<ino_t> leftover = killed->WaitUntilHeld(FDataFile, kStartTimeout);
  ASSERT_TRUE(leftover) << killed->Stderr();
  killed->Signal(SIGKILL);
  EXPECT_EQ(killed->Wait(30s), std::nullopt);
  ASSERT_EQ(InodeAt(FDataFile), leftover);

  std::unique_ptr<ProgramProcess> next = Start("next");
  const std::optional<ino_t> written = next->WaitUntilHeld(FDataFile, kStartTimeout);
  ASSERT_TRUE(written) << next->Stderr();
  EXPECT_NE(written, leftover);
  EXPECT_TRUE(ReadFile(FDataFile) == FBuilt);
  End(*next);

  { std::ofstream(FDataFile, std::ios::binary) << "not a database"; }
  std::unique_ptr<ProgramProcess> last = Start("last");
  ASSERT_TRUE(last->WaitUntilHeld(FDataFile, kStartTimeout)) << last->Stderr();
  EXPECT_TRUE(ReadFile(FDataFile) == FBuilt);
  End(*last);
  EXPECT_TRUE(Entries().empty());
}

// Two instances started at once: both wait at the directory's gate, which the test holds,
// and once it opens one writes the file and the other joins it.
TEST_F(ProgramInstances, InstancesStartingTogetherShareOneFile) {
  const int gate = ::open(FDirectory.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(gate, LOCK_EX), 0);
  std::unique_ptr<ProgramProcess> one = Start("one");
  std::unique_ptr<ProgramProcess> two = Start("two");
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(Entries().empty());
  EXPECT_TRUE(one->Running() && two->Running());
  ::close(gate);

  const std::optional<ino_t> file = one->WaitUntilHeld(FDataFile, kStartTimeout);
  ASSERT_TRUE(file) << one->Stderr();
  EXPECT_EQ(two->WaitUntilHeld(FDataFile, kStartTimeout), file) << two->Stderr();
  EXPECT_EQ(Entries(), std::vector<std::string>{"Data.tdbd"});
  End(*two);
  EXPECT_EQ(InodeAt(FDataFile), file);
  End(*one);
  EXPECT_TRUE(Entries().empty());
}

// Run by root, the program runs as "nobody", whom the directory's permissions stop.
TEST_F(ProgramInstances, AReadOnlyDirectoryShowsTheSecondMessage) {
  fs::permissions(FDirectory.Path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  std::unique_ptr<ProgramProcess> program = Start("read-only", TProgramUser::Unprivileged);
  ASSERT_TRUE(program->WaitForStderr("lyravox: Hiba történt - 2 !", kStartTimeout)) << program->Stderr();
  // The message waits for its OK; nothing was written meanwhile.
  EXPECT_TRUE(program->Running());
  EXPECT_TRUE(Entries().empty());
  program->Signal(SIGTERM);
  EXPECT_TRUE(program->Wait(30s).has_value()) << program->Stderr();
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace lyravox
