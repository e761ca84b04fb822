#include "storage/container/compound_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <numeric>
#include <vector>

#include "engine/platform/scratch_directory.h"
#include "engine/storage/container/os_file_hooks.h"
#include "platform/memory/memory.h"
#include "platform/os/os_file.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file_format.h"
#include "storage/files/file_system_errors.h"

namespace lyravox {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t index = 0; index < size; ++index) bytes[index] = static_cast<uint8_t>(seed + index * 7 + index / 8192);
  return bytes;
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh container in a folder of this test.
class CompoundFile : public testing::Test {
protected:
  void SetUp() override {
    FPath = FDir / "Data.tdbd";
    FFile.SetFileName(FPath.u16string());
    FFile.NewFile();
  }
  void TearDown() override { FFile.Close(); }

  void Put(std::u16string_view name, const std::vector<uint8_t>& bytes) {
    const TdwHandle handle = FFile.CreateFile(name);
    ASSERT_GE(handle, 32) << FFile.GetLastError();
    ASSERT_EQ(FFile.FileWrite(handle, 0, bytes), static_cast<int64_t>(bytes.size()));
    FFile.CloseFile(handle);
  }
  std::vector<uint8_t> Get(std::u16string_view name) {
    const TdwHandle handle = FFile.OpenFile(name, 0);
    EXPECT_GE(handle, 32);
    std::vector<uint8_t> bytes(static_cast<size_t>(FFile.GetFileSize(handle)));
    EXPECT_EQ(FFile.FileRead(handle, 0, bytes), static_cast<int64_t>(bytes.size()));
    FFile.CloseFile(handle);
    return bytes;
  }
  int32_t Check() {
    FFile.Close();
    std::vector<std::u16string> defects;
    const int32_t count = FFile.PerformCheck([&](const std::u16string& path, const std::u16string& msg) {
      defects.push_back(path + u": " + msg);
    });
    for (const auto& defect : defects) ADD_FAILURE() << std::string(defect.begin(), defect.end());
    return count;
  }

  ScratchDirectory FScratch;
  fs::path FDir{FScratch.Path()};
  fs::path FPath;
  TdwCompoundFileIntf FFile;
};

TEST_F(CompoundFile, NewContainerIsByteExact) {
  const std::vector<uint8_t> bytes = ReadAll(FPath);
  ASSERT_EQ(bytes.size(), 8301u);
  const uint32_t header[] = {0x39E47581, 1, 8192, 2, 109, 0x80000000, 0};
  for (size_t field = 0; field < 7; ++field) EXPECT_EQ(TdwMemory::ReadUInt32(bytes, 4 * field), header[field]);
  for (size_t offset = 28; offset < 1024; ++offset) ASSERT_EQ(bytes[offset], 0) << offset;
  EXPECT_EQ(TdwMemory::ReadInt32(bytes, 1024), -1);
  EXPECT_EQ(TdwMemory::ReadInt32(bytes, 1028), -1);
  EXPECT_EQ(bytes[8192], 0);
  EXPECT_EQ(TdwMemory::ReadInt32(bytes, 8192 + 105), -1);
  EXPECT_TRUE(TdwCompoundFileIntf::IsCompoundFile(FPath.u16string()));
  EXPECT_EQ(Check(), 0);
}

TEST_F(CompoundFile, MembersRoundTripAcrossSizes) {
  const size_t sizes[] = {0, 1, 8191, 8192, 8193, 3 * 8192 + 5, 200000};
  const auto name = [](size_t index) { return u"f" + std::u16string(1, static_cast<char16_t>(u'0' + index)) + u".bin"; };
  FFile.Open();
  for (size_t index = 0; index < std::size(sizes); ++index)
    Put(name(index), Pattern(sizes[index], static_cast<uint8_t>(index)));
  FFile.Close();
  FFile.Open();
  for (size_t index = 0; index < std::size(sizes); ++index)
    EXPECT_EQ(Get(name(index)), Pattern(sizes[index], static_cast<uint8_t>(index))) << sizes[index];
  EXPECT_EQ(Check(), 0);
}

TEST_F(CompoundFile, TruncateFreesTilesAndShrinksTheFile) {
  FFile.Open();
  Put(u"a.bin", Pattern(5 * 8192, 1));
  Put(u"b.bin", Pattern(8192, 2));  // one tile: freed, it heads the free list and is the last tile
  FFile.Close();
  const auto grown = fs::file_size(FPath);
  FFile.Open();
  const TdwHandle handle = FFile.OpenFile(u"b.bin", 0);
  FFile.SetFileSize(handle, 0);
  EXPECT_EQ(FFile.GetFileSize(handle), 0);
  FFile.CloseFile(handle);
  EXPECT_EQ(FFile.GetFirstPageNo(u"b.bin"), -1);
  FFile.Close();
  EXPECT_EQ(fs::file_size(FPath), grown - 8192);
  FFile.Open();
  EXPECT_EQ(Get(u"a.bin"), Pattern(5 * 8192, 1));
  EXPECT_EQ(Check(), 0);
}

TEST_F(CompoundFile, DeleteRenameAndTheirRefusals) {
  FFile.Open();
  Put(u"a.bin", Pattern(10000, 3));
  Put(u"b.bin", Pattern(100, 4));
  ASSERT_TRUE(FFile.CreateDir(u"sub"));
  const TdwHandle open = FFile.OpenFile(u"a.bin", 0);
  EXPECT_FALSE(FFile.DeleteFile(u"a.bin"));
  EXPECT_EQ(FFile.GetLastError(), 32u);
  EXPECT_FALSE(FFile.RenameFile(u"a.bin", u"c.bin"));
  EXPECT_EQ(FFile.GetLastError(), 32u);
  FFile.CloseFile(open);
  EXPECT_FALSE(FFile.RenameFile(u"a.bin", u"sub\\a.bin"));
  EXPECT_FALSE(FFile.RenameFile(u"a.bin", u"B.BIN"));
  EXPECT_EQ(FFile.GetLastError(), 183u);
  EXPECT_TRUE(FFile.RenameFile(u"a.bin", u"c.bin"));
  EXPECT_TRUE(FFile.DeleteFile(u"b.bin"));
  EXPECT_FALSE(FFile.FileExists(u"b.bin"));
  EXPECT_EQ(Get(u"c.bin"), Pattern(10000, 3));
  EXPECT_FALSE(FFile.DeleteFile(u"b.bin"));
  EXPECT_EQ(FFile.GetLastError(), 2u);

  // A directory holding an open file keeps its name, and a directory with entries stays.
  Put(u"sub\\in.bin", Pattern(50, 5));
  const TdwHandle inner = FFile.OpenFile(u"sub\\in.bin", 0);
  EXPECT_FALSE(FFile.RenameFile(u"sub", u"other"));
  EXPECT_EQ(FFile.GetLastError(), 32u);
  FFile.CloseFile(inner);
  EXPECT_FALSE(FFile.RemoveDir(u"sub"));
  EXPECT_TRUE(FFile.RenameFile(u"sub", u"other"));
  EXPECT_EQ(Get(u"other\\in.bin"), Pattern(50, 5));
  EXPECT_EQ(Check(), 0);
}

TEST_F(CompoundFile, LookupsFollowEveryChangeOfADirectory) {
  // More entries than one read of a directory brings, in the root and in a sub-folder.
  FFile.Open();
  ASSERT_TRUE(FFile.CreateDir(u"sub"));
  const auto name = [](const char16_t* folder, int index) {
    std::u16string text = folder;
    for (const int digit : {index / 100, index / 10 % 10, index % 10}) text += static_cast<char16_t>(u'0' + digit);
    return text + u".bin";
  };
  for (int index = 0; index < 150; ++index) {
    Put(name(u"m", index), Pattern(10, static_cast<uint8_t>(index)));
    Put(name(u"sub\\s", index), Pattern(12, static_cast<uint8_t>(index)));
  }
  const auto entryOf = [&](std::u16string_view path) {
    TdwFindFileRec rec;
    const int32_t entry = FFile.FindFirstFile(path, 0, rec) ? rec.DirIndex : -1;
    FFile.FindFileClose(rec);
    return entry;
  };
  EXPECT_EQ(Get(u"m000.bin"), Pattern(10, 0));
  EXPECT_EQ(Get(u"M149.BIN"), Pattern(10, 149));
  EXPECT_EQ(Get(u"sub\\S077.bin"), Pattern(12, 77));
  EXPECT_EQ(entryOf(u"m100.bin"), 101);  // after "sub"
  EXPECT_EQ(FFile.OpenFile(u"m150.bin", 0), -1);
  EXPECT_EQ(FFile.GetLastError(), 2u);

  // A deleted entry is free for the next new name; a renamed one answers only to the
  // new name, in its old place.
  ASSERT_TRUE(FFile.DeleteFile(u"m010.bin"));
  EXPECT_EQ(FFile.OpenFile(u"m010.bin", 0), -1);
  Put(u"fresh.bin", Pattern(5, 200));
  EXPECT_EQ(entryOf(u"fresh.bin"), 11);
  ASSERT_TRUE(FFile.RenameFile(u"m020.bin", u"Renamed.bin"));
  EXPECT_EQ(FFile.OpenFile(u"m020.bin", 0), -1);
  EXPECT_EQ(Get(u"renamed.BIN"), Pattern(10, 20));
  EXPECT_EQ(entryOf(u"renamed.bin"), 21);
  ASSERT_TRUE(FFile.RenameFile(u"renamed.bin", u"m020.bin"));
  EXPECT_EQ(Get(u"m020.bin"), Pattern(10, 20));
  EXPECT_EQ(FFile.OpenFile(u"renamed.bin", 0), -1);
  ASSERT_TRUE(FFile.DeleteFile(u"sub\\s149.bin"));
  EXPECT_FALSE(FFile.FileExists(u"sub\\s149.bin"));
  EXPECT_TRUE(FFile.FileExists(u"sub\\s148.bin"));
  FFile.Close();

  // A directory that holds one name twice (only damage does that): the first entry of
  // the name is the one found, as before the directory was ever searched.
  FFile.Open();
  EXPECT_EQ(Get(u"m030.bin"), Pattern(10, 30));
  FFile.Close();
  {
    const int32_t entry31 = 32;  // "sub" comes first
    const std::unique_ptr<TdwOSFile> raw =
        TdwOSFile::Open(FPath.string(), true, TdwOpenDisposition::OpenExisting, TdwShareMode::DenyNone);
    ASSERT_TRUE(raw);
    const std::vector<uint8_t> sameName = {'m', '0', '3', '0', '.', 'b', 'i', 'n'};
    ASSERT_EQ(raw->Write(8192 + int64_t{entry31} * kTdwEntrySize, sameName), 8);
  }
  FFile.Open();
  EXPECT_EQ(Get(u"m030.bin"), Pattern(10, 30));
  ASSERT_TRUE(FFile.DeleteFile(u"m030.bin"));
  EXPECT_EQ(Get(u"m030.bin"), Pattern(10, 31));
}

TEST_F(CompoundFile, LongAndUnconvertibleNamesAreRefusedNotCut) {
  FFile.Open();
  const std::u16string longest(79, u'x');
  Put(longest, Pattern(10, 1));
  EXPECT_EQ(FFile.CreateFile(longest + u"y"), -1);
  EXPECT_EQ(FFile.GetLastError(), 206u);
  EXPECT_EQ(FFile.CreateFile(u"Pet\u0151fi"), -1);  // not in code page 1252
  EXPECT_EQ(FFile.GetLastError(), 123u);
  EXPECT_EQ(Get(longest), Pattern(10, 1));
}

TEST_F(CompoundFile, WritesHaveNoHolesAndAppendAtTileBoundaries) {
  FFile.Open();
  const TdwHandle handle = FFile.CreateFile(u"a.bin");
  const std::vector<uint8_t> tile = Pattern(8192, 9);
  EXPECT_EQ(FFile.FileWrite(handle, 1, tile), 0);
  EXPECT_EQ(FFile.GetFileSize(handle), 0);
  EXPECT_EQ(FFile.FileWrite(handle, 0, tile), 8192);
  EXPECT_EQ(FFile.FileWrite(handle, 8192, tile), 8192);
  EXPECT_EQ(FFile.GetFileSize(handle), 16384);
  FFile.CloseFile(handle);
  EXPECT_EQ(Check(), 0);
}

// A member that grows by a tile with every change and rewrites its last tile in the
// next one, as the page cache writes a file that grows by small changes: every tile
// reaches the disk once, at the write-back, with what it holds last.
TEST_F(CompoundFile, AGrowingMemberWritesEachTileOnce) {
  constexpr int kSteps = 8;
  FFile.Open();
  const TdwHandle handle = FFile.CreateFile(u"grow.bin");
  ASSERT_GE(handle, 32);
  std::mutex mutex;
  std::map<int64_t, int> writes;  // whole-tile writes by position in the container
  {
    const ScopedOSFileHook hook([&](TdwOSFileOperation operation, const std::string&, int64_t position,
                                    int64_t length) {
      const std::lock_guard lock(mutex);
      if (operation == TdwOSFileOperation::Write && length == 8192) ++writes[position];
      return true;
    });
    ASSERT_TRUE(FFile.BeginUpdate());
    for (int step = 0; step < kSteps; ++step) {
      ASSERT_EQ(FFile.FileWrite(handle, step * 8192, Pattern(8192, static_cast<uint8_t>(step))), 8192);
      if (step == 0) continue;
      const std::vector<uint8_t> last = Pattern(8192, static_cast<uint8_t>(step + 100));
      ASSERT_EQ(FFile.FileWrite(handle, (step - 1) * 8192, last), 8192);
    }
    FFile.EndUpdate(true);
  }
  FFile.CloseFile(handle);
  const std::lock_guard lock(mutex);
  EXPECT_GE(writes.size(), static_cast<size_t>(kSteps));
  for (const auto& [position, count] : writes) EXPECT_EQ(count, 1) << "tile " << position / 8192;
  std::vector<uint8_t> expected;
  for (int step = 0; step < kSteps; ++step) {
    const std::vector<uint8_t> tile = Pattern(8192, static_cast<uint8_t>(step + 1 < kSteps ? step + 101 : step));
    expected.insert(expected.end(), tile.begin(), tile.end());
  }
  EXPECT_EQ(Get(u"grow.bin"), expected);
  EXPECT_EQ(Check(), 0);
}

TEST_F(CompoundFile, ExtendedFilesReadZerosNotStaleBytes) {
  FFile.Open();
  Put(u"old.bin", Pattern(4 * 8192, 0xAB));
  ASSERT_TRUE(FFile.DeleteFile(u"old.bin"));
  Put(u"keep.bin", Pattern(10, 1));  // keeps the freed tiles from being trimmed away
  const TdwHandle handle = FFile.CreateFile(u"new.bin");
  FFile.FileWrite(handle, 0, Pattern(100, 5));
  FFile.SetFileSize(handle, 3 * 8192);
  std::vector<uint8_t> bytes(3 * 8192);
  ASSERT_EQ(FFile.FileRead(handle, 0, bytes), 3 * 8192);
  FFile.CloseFile(handle);
  for (size_t index = 100; index < bytes.size(); ++index) ASSERT_EQ(bytes[index], 0) << index;
  EXPECT_EQ(Check(), 0);
}

// Makes writes beyond a file size fail with EFBIG, as a full disk would, for the
// lifetime of the object.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &FOld);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, FOld.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &FOld); }

private:
  rlimit FOld{};
};

TEST_F(CompoundFile, FailedWriteBackIsReportedAndReleasesTheLock) {
  FFile.Open();
  const TdwHandle handle = FFile.CreateFile(u"a.bin");
  {
    FileSizeLimit limit(fs::file_size(FPath));
    // The new tile reaches the disk only at write-back, on the background thread.
    ASSERT_EQ(FFile.FileWrite(handle, 0, Pattern(100, 1)), 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_THROW(FFile.BeginRead(), EdwCompoundFileError);
  const auto other = TdwOSFile::Open(FPath.string(), true, TdwOpenDisposition::OpenExisting, TdwShareMode::DenyNone);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->IsRangeLockedElsewhere(kTdwLockAreaStart, kTdwLockAreaEnd - kTdwLockAreaStart));
  try {
    FFile.Close();
    ADD_FAILURE() << "Close must report the lost write-back";
  } catch (const EdwCompoundFileError& error) {
    EXPECT_NE(error.Message().find(u"Cannot commit page"), std::u16string::npos);
  }
  EXPECT_FALSE(FFile.IsOpen());
}

TEST_F(CompoundFile, CompressDropsFreeTilesAndKeepsMembers) {
  FFile.Open();
  Put(u"a.bin", Pattern(4 * 8192 + 3, 1));
  Put(u"gap.bin", Pattern(6 * 8192, 2));
  Put(u"b.bin", Pattern(2 * 8192, 3));
  ASSERT_TRUE(FFile.CreateDir(u"sub"));
  Put(u"sub\\c.bin", Pattern(9000, 4));
  ASSERT_TRUE(FFile.DeleteFile(u"gap.bin"));
  EXPECT_EQ(FFile.FreePagesCount(), 6);
  FFile.Compress();
  EXPECT_EQ(FFile.FreePagesCount(), 0);
  EXPECT_EQ(Get(u"a.bin"), Pattern(4 * 8192 + 3, 1));
  EXPECT_EQ(Get(u"b.bin"), Pattern(2 * 8192, 3));
  EXPECT_EQ(Get(u"sub\\c.bin"), Pattern(9000, 4));
  EXPECT_TRUE(fs::exists(FDir / "Data.bak.tdbd"));
  EXPECT_FALSE(fs::exists(FDir / "Data.tmp.tdbd"));
  EXPECT_EQ(Check(), 0);
}

TEST_F(CompoundFile, CompressKeepsTheOriginalWhenTheCopyFails) {
  FFile.Open();
  Put(u"a.bin", Pattern(20 * 8192, 1));
  Put(u"b.bin", Pattern(8192, 2));
  ASSERT_TRUE(FFile.DeleteFile(u"b.bin"));
  Put(u"c.bin", Pattern(10, 3));
  FFile.Close();
  const std::vector<uint8_t> original = ReadAll(FPath);
  FFile.Open();
  {
    FileSizeLimit limit(5 * 8192);
    EXPECT_THROW(FFile.Compress(), EdwInOutError);
  }
  EXPECT_FALSE(fs::exists(FDir / "Data.tmp.tdbd"));
  EXPECT_EQ(Get(u"a.bin"), Pattern(20 * 8192, 1));
  FFile.Close();
  EXPECT_EQ(ReadAll(FPath), original);
}

TEST_F(CompoundFile, CompressRefusesAReadOnlyContainer) {
  FFile.Open();
  Put(u"a.bin", Pattern(3 * 8192, 1));
  Put(u"gap.bin", Pattern(2 * 8192, 2));
  Put(u"b.bin", Pattern(10, 3));
  ASSERT_TRUE(FFile.DeleteFile(u"gap.bin"));
  FFile.Close();
  const std::vector<uint8_t> original = ReadAll(FPath);
  FFile.SetReadOnly(true);
  FFile.Open();
  EXPECT_THROW(FFile.Compress(), EdwInOutError);
  FFile.Close();
  EXPECT_EQ(ReadAll(FPath), original);
  EXPECT_FALSE(fs::exists(FDir / "Data.bak.tdbd"));
}

// A second object of this process joins the container only within the access of the
// object that opened it first; a refused one is left closed and the first works on.
TEST_F(CompoundFile, JoiningTheOpenContainerKeepsItsAccess) {
  struct Access {
    bool ReadOnly, Exclusive;
  };
  const struct {
    Access First, Second;
    const char* Refusal;  // nullptr: the second joins
  } cases[] = {
      {{false, true}, {false, false}, "is open exclusively"},
      {{false, true}, {true, false}, "is open exclusively"},
      {{true, true}, {true, false}, "is open exclusively"},
      {{true, false}, {false, false}, "is open read-only"},
      {{true, false}, {true, false}, nullptr},
      {{false, false}, {true, false}, nullptr},
      {{false, false}, {false, false}, nullptr},
  };
  FFile.Open();
  Put(u"a.bin", Pattern(100, 1));
  FFile.Close();
  for (const auto& entry : cases) {
    const auto describe = [](Access access) {
      return std::string(access.ReadOnly ? "read-only" : "read-write") + (access.Exclusive ? " exclusive" : " shared");
    };
    SCOPED_TRACE("first " + describe(entry.First) + ", second " + describe(entry.Second));
    FFile.SetReadOnly(entry.First.ReadOnly);
    FFile.SetExclusive(entry.First.Exclusive);
    FFile.Open();
    TdwCompoundFileIntf second;
    second.SetFileName(FPath.u16string());
    second.SetReadOnly(entry.Second.ReadOnly);
    second.SetExclusive(entry.Second.Exclusive);
    if (entry.Refusal) {
      try {
        second.Open();
        ADD_FAILURE() << "the second open was not refused";
      } catch (const EdwCompoundFileError& error) {
        EXPECT_NE(error.Message().find(Utf8ToUtf16(entry.Refusal)), std::u16string::npos);
      }
      EXPECT_FALSE(second.IsOpen());
    } else {
      second.Open();
      EXPECT_TRUE(second.IsOpen());
      second.Close();
    }
    EXPECT_EQ(Get(u"a.bin"), Pattern(100, 1));
    FFile.Close();
    // Nothing of a refused open stays registered: the file opens afresh.
    second.Open();
    second.Close();
  }
}

TEST_F(CompoundFile, DirectoriesNestAtMost256Deep) {
  FFile.Open();
  std::u16string path;
  for (int level = 0; level < kTdwMaxDirectoryDepth; ++level) {
    path += level == 0 ? u"d" : u"\\d";
    ASSERT_TRUE(FFile.CreateDir(path)) << level;
  }
  EXPECT_FALSE(FFile.CreateDir(path + u"\\d"));
  EXPECT_EQ(FFile.GetLastError(), 206u);
  Put(path + u"\\leaf.bin", Pattern(100, 1));
  EXPECT_EQ(Get(path + u"\\leaf.bin"), Pattern(100, 1));
  EXPECT_EQ(Check(), 0);
}

// Like the lexicon's own data, which needs three master tiles: the FAT entries of tiles
// 0 to 1791 lie in tile 0, those up to 3839 in the second master tile, the rest in the
// third.
TEST_F(CompoundFile, AMasterChainOfThreeTilesHoldsEveryLink) {
  const std::vector<std::pair<std::u16string, std::vector<uint8_t>>> members = {
      {u"T_Szerzo.tdbt", Pattern(22 * 8192, 1)},
      {u"T_Szerzo.tdbm", Pattern(327 * 8192 + 100, 2)},
      {u"T_Szerzo.tdbb", Pattern(3600 * 8192, 3)},
  };
  FFile.Open();
  for (const auto& [name, bytes] : members) Put(name, bytes);
  FFile.Close();
  FFile.Open();
  const int32_t second = FFile.GetSuccessorPage(0);
  const int32_t third = FFile.GetSuccessorPage(second);
  EXPECT_GE(second, 1792);
  EXPECT_GT(third, second);
  EXPECT_EQ(FFile.GetSuccessorPage(third), -1);
  EXPECT_GT(FFile.PageCount(), 3840);
  EXPECT_EQ(fs::file_size(FPath), static_cast<uintmax_t>(FFile.PageCount()) * 8192);
  for (const auto& [name, bytes] : members) EXPECT_EQ(Get(name), bytes);

  // Tiles freed in one master tile's range and taken again, and new ones at the end.
  ASSERT_TRUE(FFile.DeleteFile(u"T_Szerzo.tdbm"));
  const std::vector<uint8_t> grown = Pattern(500 * 8192 + 7, 4);
  Put(u"T_Szerzo.tdbm", grown);
  FFile.Close();
  FFile.Open();
  EXPECT_EQ(FFile.GetSuccessorPage(0), second);
  EXPECT_EQ(FFile.GetSuccessorPage(second), third);
  EXPECT_EQ(Get(u"T_Szerzo.tdbt"), members[0].second);
  EXPECT_EQ(Get(u"T_Szerzo.tdbm"), grown);
  EXPECT_EQ(Get(u"T_Szerzo.tdbb"), members[2].second);
  EXPECT_EQ(Check(), 0);
}

// Whether a thread of this process sleeps, waiting for a lock.
bool Sleeps(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  const std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
  const size_t name = text.rfind(')');
  return name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'S';
}

// One thread holds a transaction and, inside it, opens and closes another container,
// while a second thread closes an object of the held container and so waits for the
// transaction. Taken in opposite orders, their locks would hold both threads forever;
// run in a child process that an alarm ends, so a deadlock fails the test.
TEST_F(CompoundFile, ClosingWhileATransactionOpensAnotherContainerDoesNotDeadlock) {
  const fs::path otherPath = FDir / "Other.tdbd";
  TdwCompoundFileIntf other;
  other.SetFileName(otherPath.u16string());
  other.NewFile();
  EXPECT_EXIT(
      {
        alarm(10);
        TdwCompoundFileIntf second;
        second.SetFileName(FPath.u16string());
        FFile.Open();
        second.Open();
        if (!FFile.BeginWrite()) std::_Exit(2);
        std::atomic<pid_t> closer{0};
        std::thread closing([&] {
          closer = gettid();
          second.Close();  // waits for the transaction
        });
        while (closer == 0 || !Sleeps(closer)) std::this_thread::yield();
        other.Open();
        other.Close();
        FFile.EndWrite();
        closing.join();
        FFile.Close();
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lyravox
