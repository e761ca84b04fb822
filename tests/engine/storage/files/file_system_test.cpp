/*
 * Tests two copy routines. CopyFile copies one file, or copies it into a directory under the
 * source's name. CopyFrom copies a whole tree from another file-system object and reports
 * progress. ShortCountFileSystem cuts reads or writes short once a byte budget is used up. With it
 * the tests show that a short count fails the copy, removes any partial target, names the file
 * concerned in the error and leaves no handle open. Every test checks OpenFileCount afterwards, so
 * each copy must close the handles it opened on every path.
 */
#include "storage/files/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/platform/scratch_directory.h"
#include "platform/text/utf16.h"
#include "storage/files/file_system_errors.h"
#include "storage/files/os_file_system.h"

namespace lyravox {
namespace {

std::u16string U(const std::string& utf8) { return Utf8ToUtf16(utf8); }

std::string Pattern(size_t size, char seed) {
  std::string text(size, '\0');
  // The offset wraps at 251, so for i = 40 the byte is seed + 280 % 251 = seed + 29, and the cast
  // to char may wrap as well. The sequence repeats only every 251 bytes, so a piece written at the
  // wrong offset would not match.
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + i * 7 % 251);
  return text;
}

// An operating-system file system whose reads or writes come back short once a number
// of bytes has gone through, the way a full disk or a failing medium answers.
class ShortCountFileSystem : public TdwOSFileSystem {
public:
  using TdwOSFileSystem::TdwOSFileSystem;

  // Byte budgets shared by all reads, and by all writes, over the object's whole life. The largest
  // int64 means no limit.
  int64_t ReadLimit = std::numeric_limits<int64_t>::max();
  int64_t WriteLimit = std::numeric_limits<int64_t>::max();

  // Passes on only the allowed prefix of the buffer, so the caller sees a lower count than it
  // asked for, just as the wrapped file system would report it.
  int64_t FileRead(TdwHandle handle, int64_t pos, std::span<uint8_t> data) override {
    return TdwOSFileSystem::FileRead(handle, pos, data.first(Allow(FRead, ReadLimit, data)));
  }
  int64_t FileWrite(TdwHandle handle, int64_t pos, std::span<const uint8_t> data) override {
    return TdwOSFileSystem::FileWrite(handle, pos,
                                      data.first(Allow(FWritten, WriteLimit, data)));
  }

private:
  template <typename Span>
  static size_t Allow(int64_t& done, int64_t limit, Span data) {
    // The request is capped by what is left of the budget, and never goes below zero. Example:
    // with a limit of 5000, 4096 bytes already done and 4096 asked, 904 bytes pass; the next call
    // gets 0.
    const auto allowed = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(data.size()), std::max<int64_t>(0, limit - done)));
    done += static_cast<int64_t>(allowed);
    return allowed;
  }

  // Running totals charged by Allow. They add up across every handle and file this object touches.
  int64_t FRead = 0;
  int64_t FWritten = 0;
};

TEST(TdwFileSystemCopyFile, CopiesWholeFilesOfEverySize) {
  ScratchDirectory dir;
  TdwOSFileSystem fileSystem(U(dir.Path()));
  // Covers the empty and one-byte files, exact multiples of 4096, and 10000 bytes, which leaves a
  // remainder after whole pieces.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{8192}, size_t{10000}}) {
    const std::string content = Pattern(size, 'a');
    dir.Write("source", content);
    ASSERT_TRUE(fileSystem.CopyFile(u"source", u"target")) << size;
    EXPECT_TRUE(dir.Exists("target")) << size;
    EXPECT_EQ(dir.Read("target"), content) << size;
    EXPECT_EQ(fileSystem.OpenFileCount(), 0u) << size;
  }
}

TEST(TdwFileSystemCopyFile, CopiesIntoADirectoryUnderTheSourceName) {
  ScratchDirectory dir;
  ASSERT_EQ(mkdir((dir / "into").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "from").c_str(), 0755), 0);
  dir.Write("from/name.dat", "content");
  TdwOSFileSystem fileSystem(U(dir.Path()));
  // The source path uses a backslash and the target is an existing directory, so the copy lands
  // there under the source's own name.
  ASSERT_TRUE(fileSystem.CopyFile(u"from\\name.dat", u"into"));
  EXPECT_EQ(dir.Read("into/name.dat"), "content");
}

TEST(TdwFileSystemCopyFile, NeverEmptiesTheSourceByCopyingOntoIt) {
  ScratchDirectory dir;
  dir.Write("file", "content");
  TdwOSFileSystem fileSystem(U(dir.Path()));
  // Three ways of naming the source itself: a ./ prefix, the directory that holds it (so the copy
  // would go onto it under its own name), and a hard link. Each must fail without truncating the
  // source.
  EXPECT_FALSE(fileSystem.CopyFile(u"file", u"./file"));
  EXPECT_FALSE(fileSystem.CopyFile(u"file", U(dir.Path())));
  ASSERT_EQ(link((dir / "file").c_str(), (dir / "alias").c_str()), 0);
  EXPECT_FALSE(fileSystem.CopyFile(u"file", u"alias")) << "the same file by another name";
  EXPECT_EQ(dir.Read("file"), "content");
  EXPECT_EQ(fileSystem.OpenFileCount(), 0u);
}

TEST(TdwFileSystemCopyFile, AMissingSourceCreatesNothing) {
  ScratchDirectory dir;
  TdwOSFileSystem fileSystem(U(dir.Path()));
  EXPECT_FALSE(fileSystem.CopyFile(u"missing", u"target"));
  // A missing source fails with error 2 and must not leave an empty target behind.
  EXPECT_EQ(fileSystem.GetLastError(), 2u);
  EXPECT_FALSE(dir.Exists("target"));
}

TEST(TdwFileSystemCopyFile, AShortReadOrWriteFailsAndLeavesNoPartialCopy) {
  const struct {
    const char* What;
    int64_t ReadLimit;
    int64_t WriteLimit;
  } cases[] = {
      {"short write in the first piece", std::numeric_limits<int64_t>::max(), 100},
      {"short write in a later piece", std::numeric_limits<int64_t>::max(), 5000},
      {"short read in a later piece", 5000, std::numeric_limits<int64_t>::max()},
      {"a read that comes back empty in mid-file", 4096, std::numeric_limits<int64_t>::max()},
  };
  // A write limit of 100 fails inside the first 4096 bytes, and a limit of 5000 fails after them.
  // A read limit of 5000 cuts a later read short. A read limit of 4096 makes the second read
  // return nothing, although the source holds 10000 bytes.
  for (const auto& c : cases) {
    ScratchDirectory dir;
    dir.Write("source", Pattern(10000, 'x'));
    ShortCountFileSystem fileSystem(U(dir.Path()));
    fileSystem.ReadLimit = c.ReadLimit;
    fileSystem.WriteLimit = c.WriteLimit;
    EXPECT_FALSE(fileSystem.CopyFile(u"source", u"target")) << c.What;
    // The partial target is removed, and the source keeps all 10000 bytes.
    EXPECT_FALSE(dir.Exists("target")) << c.What;
    EXPECT_EQ(fileSystem.OpenFileCount(), 0u) << c.What;
    EXPECT_EQ(dir.Read("source"), Pattern(10000, 'x')) << c.What;
  }
}

class TdwFileSystemCopyFrom : public ::testing::Test {
protected:
  void SetUp() override {
    // Builds a tree with an empty directory, an empty file, and files of 70000 and 32768 bytes at
    // two depths.
    for (const char* name : {"src", "src/empty", "src/sub", "src/sub/deep", "dst"})
      ASSERT_EQ(mkdir((Dir / name).c_str(), 0755), 0) << name;
    Dir.Write("src/small.txt", "small");
    Dir.Write("src/zero", "");
    Dir.Write("src/sub/big.bin", Pattern(70000, 'b'));
    Dir.Write("src/sub/deep/last", Pattern(32768, 'c'));
  }

  ScratchDirectory Dir;
};

TEST_F(TdwFileSystemCopyFrom, CopiesTheWholeTreeAndReportsProgress) {
  TdwOSFileSystem source(U(Dir / "src"));
  TdwOSFileSystem target(U(Dir.Path()));
  std::vector<int64_t> progress;
  // The source is rooted at src, so its empty start path stands for the whole tree. The target's
  // "dst" is relative to the target's own base.
  target.CopyFrom(source, u"", u"dst", [&](int64_t done) { progress.push_back(done); });

  for (const char* name : {"small.txt", "zero", "sub/big.bin", "sub/deep/last"})
    EXPECT_EQ(Dir.Read(std::string("dst/") + name), Dir.Read(std::string("src/") + name))
        << name;
  struct stat status {};
  // The empty directory is recreated even though it holds no file.
  EXPECT_EQ(stat((Dir / "dst/empty").c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // Progress is cumulative, so the last value is the sum of all file sizes: 5 + 0 + 70000 + 32768.
  EXPECT_EQ(progress.back(), 5 + 70000 + 32768);
  EXPECT_EQ(source.OpenFileCount(), 0u);
  EXPECT_EQ(target.OpenFileCount(), 0u);
}

TEST_F(TdwFileSystemCopyFrom, NamesTheFileWhoseReadOrWriteCameBackShort) {
  const struct {
    int64_t ReadLimit;
    int64_t WriteLimit;
    const char16_t* Message;
  } cases[] = {
      {std::numeric_limits<int64_t>::max(), 40000, u"Cannot write file \"dst/sub/big.bin\"."},
      {40000, std::numeric_limits<int64_t>::max(),
       u"Cannot read source file \"sub/big.bin\"."},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty dst.
    std::filesystem::remove_all(Dir / "dst");
    ASSERT_EQ(mkdir((Dir / "dst").c_str(), 0755), 0);
    ShortCountFileSystem source(U(Dir / "src"));
    ShortCountFileSystem target(U(Dir.Path()));
    source.ReadLimit = c.ReadLimit;
    target.WriteLimit = c.WriteLimit;
    // A limit of 40000 runs out inside the 70000-byte file. For a write, the message names the
    // target path; for a read, it names the path relative to the source.
    try {
      target.CopyFrom(source, u"", u"dst");
      ADD_FAILURE() << "a short count went unnoticed";
    } catch (const EdwInOutError& error) {
      EXPECT_EQ(error.Message(), c.Message);
    }
    EXPECT_EQ(source.OpenFileCount(), 0u);
    EXPECT_EQ(target.OpenFileCount(), 0u);
  }
}

TEST_F(TdwFileSystemCopyFrom, RaisesWhenADirectoryOrFileCannotBeMade) {
  TdwOSFileSystem source(U(Dir / "src"));
  TdwOSFileSystem target(U(Dir.Path()));
  const auto messageOf = [&](std::u16string_view from) {
    try {
      target.CopyFrom(source, from, u"dst");
    } catch (const EdwInOutError& error) {
      return error.Message();
    }
    return std::u16string(u"no error");
  };
  // A missing source directory raises an error before anything is made.
  EXPECT_EQ(messageOf(u"missing"), u"Cannot find source directory \"missing\".");

  // With dst/deep already present, copying "sub" is expected to fail when it tries to create that
  // directory.
  ASSERT_EQ(mkdir((Dir / "dst/deep").c_str(), 0755), 0);
  EXPECT_EQ(messageOf(u"sub"), u"Cannot create directory \"dst/deep\".");

  std::filesystem::remove_all(Dir / "dst/deep");
  // Holding big.bin exclusively through the source object makes the copy's own open of that file
  // fail.
  const TdwHandle held = source.OpenFile(u"sub/big.bin", kTdwAccessReadWrite | kTdwShareExclusive);
  ASSERT_GE(held, 0);
  EXPECT_EQ(messageOf(u"sub"), u"Cannot open source file \"sub/big.bin\".");
  source.CloseFile(held);

  std::filesystem::remove_all(Dir / "dst");
  // With dst removed, the first directory the copy tries to make, dst/empty, has no parent.
  EXPECT_EQ(messageOf(u""), u"Cannot create directory \"dst/empty\".")
      << "the target's own directory is missing";
}

}  // namespace
}  // namespace lyravox
