#include "app/startup/data_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/startup/embedded_resources.h"

namespace lyravox {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out) << path;
}

std::vector<uint8_t> Resource(std::u16string_view name) {
  const auto resource = FindEmbeddedResource(name);
  EXPECT_TRUE(resource.has_value());
  return resource ? std::vector<uint8_t>(resource->begin(), resource->end())
                  : std::vector<uint8_t>();
}

std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every case runs in a fresh temporary directory made current; the old current
// directory comes back afterwards.
class DataFileTest : public testing::Test {
protected:
  void SetUp() override {
    FOldDirectory = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "lyravox_data_file_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FDirectory = pattern;
    fs::current_path(FDirectory);
  }

  void TearDown() override {
    std::error_code error;
    fs::current_path(FOldDirectory, error);
    fs::permissions(FDirectory, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(FDirectory, error);
  }

  fs::path FOldDirectory;
  fs::path FDirectory;
};

TEST_F(DataFileTest, WritesTheResourceByteForByteIntoTheCurrentDirectory) {
  const fs::path besideExecutable = fs::read_symlink("/proc/self/exe").parent_path();
  ASSERT_NE(besideExecutable, FDirectory);

  for (std::u16string_view name : {u"Resource_1", u"NewContainer"}) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    DataFile file;
    const ProvisionResult result = file.Provision(name);
    ASSERT_EQ(result, ProvisionResult::Success);
    EXPECT_TRUE(ProvisionMessage(result).empty());
    EXPECT_EQ(file.Path(), FDirectory / "Data.tdbd");
    EXPECT_EQ(ReadBytes(FDirectory / "Data.tdbd"), Resource(name));
    EXPECT_EQ(Entries(FDirectory), std::vector<std::string>{"Data.tdbd"});
    EXPECT_FALSE(fs::exists(besideExecutable / "Data.tdbd"));
    file.Remove();
  }
}

TEST_F(DataFileTest, ProvisionsTheLexiconResourceByDefault) {
  DataFile file;
  ASSERT_EQ(file.Provision(), ProvisionResult::Success);
  EXPECT_EQ(ReadBytes(file.Path()), Resource(kDataResourceName));
}

TEST_F(DataFileTest, ReplacesADataFileLeftBehind) {
  // Longer than the resource, so that writing over it without truncating would show.
  WriteBytes(FDirectory / "Data.tdbd", std::vector<uint8_t>(100000, 0xAB));
  DataFile file;
  ASSERT_EQ(file.Provision(u"NewContainer"), ProvisionResult::Success);
  EXPECT_EQ(ReadBytes(FDirectory / "Data.tdbd"), Resource(u"NewContainer"));
  EXPECT_EQ(Entries(FDirectory), std::vector<std::string>{"Data.tdbd"});
}

// The path is fixed when the file is provisioned: changing directory afterwards neither
// hides the file nor points the removal at another directory's Data.tdbd.
TEST_F(DataFileTest, KeepsThePathOfProvisioningForExistsAndRemove) {
  const fs::path first = FDirectory / "first";
  const fs::path second = FDirectory / "second";
  fs::create_directory(first);
  fs::create_directory(second);

  DataFile file;
  EXPECT_FALSE(file.Exists());
  file.Remove();  // nothing provisioned yet: nothing to do

  fs::current_path(first);
  ASSERT_EQ(file.Provision(u"NewContainer"), ProvisionResult::Success);
  fs::current_path(second);
  const std::vector<uint8_t> decoy = {'k', 'e', 'e', 'p'};
  WriteBytes(second / "Data.tdbd", decoy);

  EXPECT_EQ(file.Path(), first / "Data.tdbd");
  EXPECT_TRUE(file.Exists());
  file.Remove();
  EXPECT_FALSE(file.Exists());
  EXPECT_TRUE(Entries(first).empty());

  file.Remove();  // already gone: nothing happens
  EXPECT_FALSE(file.Exists());
  EXPECT_EQ(ReadBytes(second / "Data.tdbd"), decoy);
}

ino_t InodeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_ino;
}

// Two DataFile objects stand for two instances of the program here: their locks
// conflict as those of two processes do (the real program's instances are in
// program_instances_test.cpp). A running instance writes into the file through the
// engine, so a second one must neither rewrite nor replace it.
TEST_F(DataFileTest, ASecondInstanceUsesTheFileAsItIsAndOnlyTheLastRemovesIt) {
  DataFile first;
  ASSERT_EQ(first.Provision(u"NewContainer"), ProvisionResult::Success);
  const fs::path path = first.Path();
  const ino_t inode = InodeOf(path);
  std::vector<uint8_t> changed = ReadBytes(path);
  changed.back() ^= 0xFF;
  {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(changed.size() - 1));
    out.put(static_cast<char>(changed.back()));
  }

  DataFile second;
  ASSERT_EQ(second.Provision(u"NewContainer"), ProvisionResult::Success);
  EXPECT_EQ(InodeOf(path), inode);
  EXPECT_EQ(ReadBytes(path), changed);

  first.Remove();
  EXPECT_TRUE(second.Exists());
  EXPECT_EQ(InodeOf(path), inode);
  first.Remove();  // once is enough: the second's file stays
  EXPECT_TRUE(second.Exists());
  second.Remove();
  EXPECT_TRUE(Entries(FDirectory).empty());
}

TEST_F(DataFileTest, AFileLeftByAnInstanceThatEndedWithoutRemovingItIsReplaced) {
  ino_t leftover = 0;
  {
    DataFile ended;
    ASSERT_EQ(ended.Provision(u"NewContainer"), ProvisionResult::Success);
    leftover = InodeOf(ended.Path());
  }
  DataFile next;
  ASSERT_EQ(next.Provision(), ProvisionResult::Success);
  EXPECT_NE(InodeOf(next.Path()), leftover);
  EXPECT_EQ(ReadBytes(next.Path()), Resource(kDataResourceName));
}

// Someone deleted the first instance's file by hand and a second instance wrote a new
// one: leaving, the first must not take the second's file with it.
TEST_F(DataFileTest, RemoveLeavesAFileThisInstanceDidNotWrite) {
  DataFile first;
  ASSERT_EQ(first.Provision(u"NewContainer"), ProvisionResult::Success);
  ASSERT_EQ(::unlink(first.Path().c_str()), 0);
  DataFile second;
  ASSERT_EQ(second.Provision(), ProvisionResult::Success);
  first.Remove();
  EXPECT_TRUE(second.Exists());
  EXPECT_EQ(ReadBytes(second.Path()), Resource(kDataResourceName));
  second.Remove();
  EXPECT_FALSE(second.Exists());
}

// A file someone holds for itself (an exclusive open of the database) can be neither
// used nor replaced.
TEST_F(DataFileTest, AFileHeldExclusivelyIsNeitherUsedNorReplaced) {
  const std::vector<uint8_t> held = {'h', 'e', 'l', 'd'};
  WriteBytes(FDirectory / "Data.tdbd", held);
  const int descriptor = ::open((FDirectory / "Data.tdbd").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(descriptor, LOCK_EX), 0);
  DataFile file;
  EXPECT_EQ(file.Provision(), ProvisionResult::FileNotWritten);
  EXPECT_EQ(ReadBytes(FDirectory / "Data.tdbd"), held);
  ::close(descriptor);
  ASSERT_EQ(file.Provision(), ProvisionResult::Success);
  EXPECT_EQ(ReadBytes(FDirectory / "Data.tdbd"), Resource(kDataResourceName));
}

TEST_F(DataFileTest, MissingResourceFailsWithTheFirstMessageAndWritesNothing) {
  DataFile file;
  const ProvisionResult result = file.Provision(u"NoSuchResource");
  EXPECT_EQ(result, ProvisionResult::ResourceMissing);
  EXPECT_EQ(ProvisionMessage(result), u"Hiba történt - 1 !");
  EXPECT_TRUE(Entries(FDirectory).empty());
  EXPECT_FALSE(file.Exists());

  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteBytes(FDirectory / "Data.tdbd", old);
  EXPECT_EQ(file.Provision(u"NoSuchResource"), ProvisionResult::ResourceMissing);
  EXPECT_EQ(ReadBytes(FDirectory / "Data.tdbd"), old);
}

// Directories where creating the file fails even for root, who passes every
// permission check.
TEST_F(DataFileTest, UncreatableFileFailsWithTheSecondMessage) {
  {
    SCOPED_TRACE("a directory named Data.tdbd is in the way");
    fs::create_directory(FDirectory / "Data.tdbd");
    DataFile file;
    const ProvisionResult result = file.Provision();
    EXPECT_EQ(result, ProvisionResult::FileNotWritten);
    EXPECT_EQ(ProvisionMessage(result), u"Hiba történt - 2 !");
    EXPECT_EQ(Entries(FDirectory), std::vector<std::string>{"Data.tdbd"});  // no temporary
    EXPECT_FALSE(file.Exists());
    file.Remove();
    EXPECT_TRUE(fs::is_directory(FDirectory / "Data.tdbd"));
  }
  {
    SCOPED_TRACE("a process directory of procfs");
    fs::current_path("/proc/self");
    DataFile file;
    EXPECT_EQ(file.Provision(), ProvisionResult::FileNotWritten);
    EXPECT_FALSE(file.Exists());
  }
}

TEST_F(DataFileTest, ReadOnlyDirectoryFailsWithTheSecondMessage) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root writes into read-only directories";
  }
  fs::permissions(FDirectory, fs::perms::owner_read | fs::perms::owner_exec);
  DataFile file;
  EXPECT_EQ(file.Provision(), ProvisionResult::FileNotWritten);
  EXPECT_TRUE(Entries(FDirectory).empty());
}

// A file size limit cuts the write short partway (EFBIG), for root too: what was
// there before stays whole and no temporary is left behind.
TEST_F(DataFileTest, WriteCutShortKeepsWhatWasThere) {
  for (const bool leftBehind : {false, true}) {
    SCOPED_TRACE(leftBehind ? "with an old file" : "without an old file");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    if (leftBehind) {
      WriteBytes(FDirectory / "Data.tdbd", old);
    }
    ASSERT_GT(Resource(kDataResourceName).size(), 4096u);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    DataFile file;
    const ProvisionResult result = file.Provision();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result, ProvisionResult::FileNotWritten);
    if (leftBehind) {
      EXPECT_EQ(ReadBytes(FDirectory / "Data.tdbd"), old);
      EXPECT_EQ(Entries(FDirectory), std::vector<std::string>{"Data.tdbd"});
    } else {
      EXPECT_TRUE(Entries(FDirectory).empty());
      EXPECT_FALSE(file.Exists());
    }
  }
}

}  // namespace
}  // namespace lyravox
