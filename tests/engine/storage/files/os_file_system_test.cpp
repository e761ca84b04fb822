/*
 * Tests the operating-system file system. It covers how names are expanded against a base
 * directory, with either slash and with . and .. parts. It covers handles as small, reusable table
 * indexes shared by several threads. It also covers open modes for access and sharing, cutting a
 * file's size, byte-range locks, directory search records, existence checks, renames and error
 * texts. Most failures show up as a return value plus a numeric code from GetLastError, which the
 * tests read right after the call. Size calls raise EdwInOutError instead.
 */
#include "storage/files/os_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/scratch_directory.h"
#include "platform/os/date_time.h"
#include "platform/text/utf16.h"
#include "storage/files/file_system_errors.h"

namespace lyravox {
namespace {

std::u16string U(const std::string& utf8) { return Utf8ToUtf16(utf8); }

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(TdwOSFileSystemPaths, ExpandsRelativeNamesAgainstTheBaseDirectory) {
  const struct {
    const char16_t* Base;
    const char16_t* Name;
    const char16_t* Expanded;
  } cases[] = {
      {u"/a/b/c", u"..\\..\\x", u"/a/x"},
      {u"/a/b/c", u"../../x", u"/a/x"},
      {u"/a/b/c", u"x", u"/a/b/c/x"},
      {u"/a/b/c", u"./x", u"/a/b/c/x"},
      {u"/a/b/c", u".\\sub\\x", u"/a/b/c/sub/x"},
      {u"/a/b/c", u"/y", u"/y"},
      {u"/a/b/c", u"\\y\\z", u"/y/z"},
      {u"/a/b/c", u"..", u"/a/b"},
      {u"/a/b/c", u"", u"/a/b/c"},
      {u"/a/b/c", u"../../../../x", u"/x"},
      {u"/a/b/c/", u"x", u"/a/b/c/x"},
      {u"\\a\\b", u"x", u"/a/b/x"},
      {u"/", u"x", u"/x"},
      {u"/", u"../x", u"/x"},
      {u"data", u"../x", u"./x"},
      {u"data", u"../../x", u"../x"},
      {u"", u"x", u"x"},
      {u"", u"..\\x", u"../x"},
  };
  // Backslashes count as separators and come out as slashes. Under an absolute base, .. stops at
  // the root. Under a relative base, .. can leave the base: "data" with "../x" gives "./x", and
  // one more .. gives "../x". An absolute name ignores the base, and an empty name yields the base
  // itself.
  TdwOSFileSystem fileSystem;
  for (const auto& c : cases) {
    fileSystem.SetBaseDirectory(c.Base);
    EXPECT_EQ(fileSystem.ExpandFileName(c.Name), c.Expanded)
        << Utf16ToUtf8(c.Base) << " + " << Utf16ToUtf8(c.Name);
  }
}

TEST(TdwOSFileSystemPaths, EveryOperationTakesItsPathThroughTheBase) {
  ScratchDirectory dir;
  // The base, base/deeper, does not exist yet. CreateDir through "..\\..\\base" and then
  // "..\\deeper" makes it, which shows that relative names resolve from the base even before it
  // exists.
  TdwOSFileSystem fileSystem(U(dir / "base/deeper"));
  ASSERT_TRUE(fileSystem.CreateDir(u"..\\..\\base"));
  ASSERT_TRUE(fileSystem.CreateDir(u"..\\deeper"));
  // The file lands one level up, in base. Later calls reach it by the same relative name, written
  // with either kind of slash.
  const TdwHandle handle = fileSystem.CreateFile(u"..\\file");
  ASSERT_GE(handle, 0);
  fileSystem.CloseFile(handle);
  EXPECT_TRUE(dir.Exists("base/file"));
  EXPECT_TRUE(fileSystem.FileExists(u"../file"));
  EXPECT_TRUE(fileSystem.RenameFile(u"../file", u"moved"));
  EXPECT_TRUE(dir.Exists("base/deeper/moved"));
  EXPECT_TRUE(fileSystem.DeleteFile(u"./moved"));
  EXPECT_TRUE(fileSystem.RemoveDir(u"../deeper"));
  EXPECT_FALSE(dir.Exists("base/deeper"));
}

TEST(TdwOSFileSystem, HandlesAreSmallIndexesReusedAfterClose) {
  ScratchDirectory dir;
  TdwOSFileSystem fileSystem(U(dir.Path()));
  // Handles count from 0 in the order files are opened. Closing handle 0 frees it for the next
  // open.
  const TdwHandle a = fileSystem.CreateFile(u"a");
  const TdwHandle b = fileSystem.CreateFile(u"b");
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  fileSystem.CloseFile(a);
  EXPECT_EQ(fileSystem.OpenFileCount(), 1u);
  // CreateFile opens without sharing, so a second open of b fails with 32, even a read-only one
  // that allows sharing.
  EXPECT_EQ(fileSystem.OpenFile(u"b", kTdwAccessRead | kTdwShareDenyNone), -1)
      << "b was created exclusive";
  EXPECT_EQ(fileSystem.GetLastError(), 32u);
  EXPECT_EQ(fileSystem.CreateFile(u"c"), a);

  std::vector<uint8_t> data(4);
  // -1, the next unused index 2, and a far index all count as bad handles for read, lock and close
  // alike. Each sets error 6.
  for (const TdwHandle bad : {-1, 2, 99}) {
    EXPECT_EQ(fileSystem.FileRead(bad, 0, data), -1);
    EXPECT_EQ(fileSystem.GetLastError(), 6u);
    EXPECT_EQ(fileSystem.LockFile(bad, 0, 1, true), -1);
    EXPECT_EQ(fileSystem.GetLastError(), 6u);
    fileSystem.CloseFile(bad);
    EXPECT_EQ(fileSystem.GetLastError(), 6u);
  }
  try {
    // GetFileSize raises an exception instead of returning a code; the message carries the same
    // number.
    fileSystem.GetFileSize(7);
    FAIL() << "a bad handle has no size";
  } catch (const EdwInOutError& error) {
    EXPECT_EQ(error.Message(), u"Windows cannot determine file size (6).");
  }
}

TEST(TdwOSFileSystem, ThreadsOpenUseAndCloseFilesAtOnce) {
  // Each thread keeps a few files open while it opens more, so the handle table grows
  // while the others look handles up in it.
  ScratchDirectory dir;
  TdwOSFileSystem fileSystem(U(dir.Path()));
  // Each thread writes its file's name into the file and reads it back from offset 0. Any mismatch
  // or short count is added to that thread's own slot, so no two threads share a counter.
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        std::vector<TdwHandle> handles;
        for (int k = 0; k < 3; ++k) {
          const std::string name = std::to_string(t) + "_" + std::to_string(round) + "_" + std::to_string(k);
          const TdwHandle handle = fileSystem.CreateFile(U(name));
          const std::vector<uint8_t> written = Bytes(name);
          std::vector<uint8_t> read(written.size());
          if (handle < 0 || fileSystem.FileWrite(handle, 0, written) != static_cast<int64_t>(written.size()) ||
              fileSystem.FileRead(handle, 0, read) != static_cast<int64_t>(read.size()) || read != written)
            ++wrong[static_cast<size_t>(t)];
          handles.push_back(handle);
        }
        for (const TdwHandle handle : handles) fileSystem.CloseFile(handle);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
  // Every handle was closed, so the table is empty again.
  EXPECT_EQ(fileSystem.OpenFileCount(), 0u);
}

TEST(TdwOSFileSystem, OpenModesSetAccessAndSharing) {
  ScratchDirectory dir;
  dir.Write("file", "data");
  TdwOSFileSystem fileSystem(U(dir.Path()));
  // A missing file sets error 2. Each of the mode values that follows is refused with error 87,
  // even though the file exists.
  EXPECT_EQ(fileSystem.OpenFile(u"missing", 0x40), -1);
  EXPECT_EQ(fileSystem.GetLastError(), 2u);
  for (const uint32_t bad : {0x43u, 0x50u, 0x70u}) {
    EXPECT_EQ(fileSystem.OpenFile(u"file", bad), -1) << bad;
    EXPECT_EQ(fileSystem.GetLastError(), 87u) << bad;
  }

  const TdwHandle reader = fileSystem.OpenFile(u"file", 0x40);
  // Reader and writer share the file, so both opens succeed on it at once.
  const TdwHandle writer = fileSystem.OpenFile(u"file", 0x42);
  ASSERT_GE(reader, 0);
  ASSERT_GE(writer, 0);
  // Writing through the read-only handle fails with 5. The writer's single byte replaces 'd' at
  // offset 0, which gives "Data".
  EXPECT_EQ(fileSystem.FileWrite(reader, 0, Bytes("x")), -1);
  EXPECT_EQ(fileSystem.GetLastError(), 5u);
  EXPECT_EQ(fileSystem.FileWrite(writer, 0, Bytes("D")), 1);
  // An open with 0x10 is refused with 32 while the other two handles are open.
  EXPECT_EQ(fileSystem.OpenFile(u"file", 0x10), -1);
  EXPECT_EQ(fileSystem.GetLastError(), 32u);
  fileSystem.CloseFile(reader);
  fileSystem.CloseFile(writer);
  EXPECT_EQ(dir.Read("file"), "Data");

  // Sharing 0 is as exclusive as 0x10.
  const TdwHandle exclusive = fileSystem.OpenFile(u"file", 0x00);
  ASSERT_GE(exclusive, 0);
  EXPECT_EQ(fileSystem.OpenFile(u"file", 0x40), -1);
  fileSystem.CloseFile(exclusive);
}

TEST(TdwOSFileSystem, PhysicallyExclusiveMakesEveryOpenExclusive) {
  ScratchDirectory dir;
  dir.Write("file", "");
  TdwOSFileSystem fileSystem(U(dir.Path()));
  // With PhysicallyExclusive set, every open keeps a second file-system object out, whatever
  // sharing its mode asks for.
  fileSystem.PhysicallyExclusive = true;
  for (const uint32_t mode : {0x40u, 0x42u, 0x20u}) {
    const TdwHandle first = fileSystem.OpenFile(u"file", mode);
    ASSERT_GE(first, 0) << mode;
    TdwOSFileSystem other(U(dir.Path()));
    EXPECT_EQ(other.OpenFile(u"file", 0x40), -1) << mode;
    EXPECT_EQ(other.GetLastError(), 32u) << mode;
    fileSystem.CloseFile(first);
  }
}

TEST(TdwOSFileSystem, SetFileSizeOnlyShrinks) {
  ScratchDirectory dir;
  dir.Write("file", "0123456789");
  TdwOSFileSystem fileSystem(U(dir.Path()));
  const TdwHandle handle = fileSystem.OpenFile(u"file", 0x42);
  ASSERT_GE(handle, 0);
  // A size beyond the end leaves the file at 10 bytes. EndOfFile is true from position 10 on, and
  // after the cut from the new size, 4.
  fileSystem.SetFileSize(handle, 100);
  EXPECT_EQ(fileSystem.GetFileSize(handle), 10) << "a larger size leaves the file alone";
  EXPECT_FALSE(fileSystem.EndOfFile(handle, 9));
  EXPECT_TRUE(fileSystem.EndOfFile(handle, 10));
  fileSystem.SetFileSize(handle, 4);
  EXPECT_EQ(fileSystem.GetFileSize(handle), 4);
  EXPECT_TRUE(fileSystem.EndOfFile(handle, 4));
  fileSystem.CloseFile(handle);
  EXPECT_EQ(dir.Read("file"), "0123");

  const TdwHandle reader = fileSystem.OpenFile(u"file", 0x40);
  try {
    // Cutting through a read-only handle raises EdwInOutError rather than returning a code.
    fileSystem.SetFileSize(reader, 1);
    FAIL() << "a handle opened for reading cannot cut the file";
  } catch (const EdwInOutError& error) {
    EXPECT_EQ(error.Message(), u"Cannot set end of of file");
  }
  fileSystem.CloseFile(reader);
}

TEST(TdwOSFileSystem, LockFileAnswersOneZeroOrMinusOne) {
  ScratchDirectory dir;
  dir.Write("file", "");
  TdwOSFileSystem fileSystem(U(dir.Path()));
  const TdwHandle a = fileSystem.OpenFile(u"file", 0x42);
  const TdwHandle b = fileSystem.OpenFile(u"file", 0x40);
  // A range runs from its first offset up to, but not including, its second. Handle a holds 768 to
  // 777, so b's range starting at 777 overlaps and is refused (0, error 33), while a range
  // starting at 778 is just past it and is granted. Requests with false as the last argument are
  // refused as well.
  EXPECT_EQ(fileSystem.LockFile(a, 768, 778, true), 1);
  EXPECT_EQ(fileSystem.LockFile(b, 777, 778, false), 0) << "every lock is exclusive";
  EXPECT_EQ(fileSystem.GetLastError(), 33u);
  EXPECT_EQ(fileSystem.LockFile(b, 778, 779, false), 1);
  // An empty range or a negative start is an error (-1), not a refusal (0).
  EXPECT_EQ(fileSystem.LockFile(a, 5, 5, true), -1) << "an empty range";
  EXPECT_EQ(fileSystem.GetLastError(), 87u);
  EXPECT_EQ(fileSystem.LockFile(a, -1, 5, true), -1);

  // Unlocking a range that differs from the locked one releases nothing: b stays refused at 768
  // until a unlocks exactly 768 to 778.
  fileSystem.UnlockFile(a, 768, 777, true);
  EXPECT_EQ(fileSystem.GetLastError(), 158u) << "not the range that was locked";
  EXPECT_EQ(fileSystem.LockFile(b, 768, 769, false), 0);
  fileSystem.UnlockFile(a, 768, 778, true);
  EXPECT_EQ(fileSystem.LockFile(b, 768, 769, false), 1);
}

TEST(TdwOSFileSystemSearch, FillsTheRecordAndFiltersByAttributes) {
  ScratchDirectory dir;
  dir.Write("Pet\xC5\x91" "fi.txt", "12345");
  dir.Write("old.txt", "");
  ASSERT_EQ(mkdir((dir / "sub.txt").c_str(), 0755), 0);
  // utimensat takes the access time first and the modification time second. The search record is
  // expected to pack the second one.
  const struct timespec times[2] = {{1000000000, 0}, {1536775672, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "Pet\xC5\x91" "fi.txt").c_str(), times, 0), 0);
  const struct timespec ancient[2] = {{0, 0}, {100000000, 0}};  // 1973
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "old.txt").c_str(), ancient, 0), 0);

  TdwOSFileSystem fileSystem(U(dir.Path()));
  TdwFindFileRec rec;
  std::vector<std::u16string> names;
  // Attribute 0 returns plain files only. When the list runs out, FindNextFile answers false and
  // leaves error 18. FindFileClose then ends the search.
  for (bool found = fileSystem.FindFirstFile(u"*.txt", 0, rec); found;
       found = fileSystem.FindNextFile(rec))
    names.push_back(rec.Name);
  EXPECT_EQ(fileSystem.GetLastError(), 18u);
  fileSystem.FindFileClose(rec);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Petőfi.txt", u"old.txt"}))
      << "attribute 0 leaves directories out";

  // ? matches the single non-ASCII letter, which is two bytes in UTF-8, so wildcards match
  // characters, not bytes.
  ASSERT_TRUE(fileSystem.FindFirstFile(u"Pet?fi.txt", 0, rec));
  EXPECT_EQ(rec.Size, 5);
  EXPECT_EQ(rec.Attr, 0u);
  EXPECT_EQ(rec.Time, DateTimeToDosDateTime(UnixTimeToDateTime(1536775672)))
      << "the write time, packed";
  ASSERT_TRUE(fileSystem.FindFirstFile(u"old.txt", 0, rec));
  EXPECT_EQ(rec.Time, 0x00210000u) << "before 1980 is pinned to the earliest DOS time";
  // Passing the directory attribute lets directories match, and the record marks them in Attr.
  ASSERT_TRUE(fileSystem.FindFirstFile(u"sub.*", kTdwAttrDirectory, rec));
  EXPECT_EQ(rec.Name, u"sub.txt");
  EXPECT_EQ(rec.Attr & kTdwAttrDirectory, kTdwAttrDirectory);
  fileSystem.FindFileClose(rec);

  // No match sets error 2, and a missing directory in the pattern sets 3. FindNextFile on a record
  // whose search failed has no search open and sets 6.
  EXPECT_FALSE(fileSystem.FindFirstFile(u"*.dat", 511, rec));
  EXPECT_EQ(fileSystem.GetLastError(), 2u);
  EXPECT_FALSE(fileSystem.FindFirstFile(u"missing\\*.*", 511, rec));
  EXPECT_EQ(fileSystem.GetLastError(), 3u);
  EXPECT_FALSE(fileSystem.FindNextFile(rec)) << "a failed search leaves nothing open";
  EXPECT_EQ(fileSystem.GetLastError(), 6u);
}

TEST(TdwOSFileSystemSearch, FileAndDirectoryExistence) {
  ScratchDirectory dir;
  dir.Write("file", "");
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  TdwOSFileSystem fileSystem(U(dir.Path()));
  EXPECT_TRUE(fileSystem.FileExists(u"file"));
  // FileExists is false for a directory, and DirectoryExists is false for a file. A trailing slash
  // of either kind, an absolute path and the root all count as directories; the empty name does
  // not.
  EXPECT_FALSE(fileSystem.FileExists(u"sub"));
  EXPECT_FALSE(fileSystem.FileExists(u"missing"));
  EXPECT_TRUE(fileSystem.DirectoryExists(u"sub"));
  EXPECT_TRUE(fileSystem.DirectoryExists(u"sub/"));
  EXPECT_TRUE(fileSystem.DirectoryExists(u"sub\\"));
  EXPECT_TRUE(fileSystem.DirectoryExists(U(dir.Path())));
  EXPECT_TRUE(fileSystem.DirectoryExists(u"/"));
  EXPECT_FALSE(fileSystem.DirectoryExists(u"file"));
  EXPECT_FALSE(fileSystem.DirectoryExists(u"missing"));
  EXPECT_FALSE(fileSystem.DirectoryExists(u""));
}

TEST(TdwOSFileSystem, RenameKeepsAnExistingTarget) {
  ScratchDirectory dir;
  dir.Write("a", "a");
  dir.Write("b", "b");
  TdwOSFileSystem fileSystem(U(dir.Path()));
  // RenameFile does not overwrite: with b present it fails with 183, and b keeps its content.
  EXPECT_FALSE(fileSystem.RenameFile(u"a", u"b"));
  EXPECT_EQ(fileSystem.GetLastError(), 183u);
  EXPECT_EQ(dir.Read("b"), "b");
}

TEST(TdwFileSystem, ErrorMessages) {
  // Codes 1000 and 1001 have texts of the file system's own; other codes fall through to the
  // system's text.
  EXPECT_EQ(TdwFileSystem::GetErrorMessage(1000), u"No locking support");
  EXPECT_EQ(TdwFileSystem::GetErrorMessage(1001), u"Unknown reason");
  EXPECT_EQ(TdwFileSystem::GetErrorMessage(32), TdwSystemErrorText(32));
}

}  // namespace
}  // namespace lyravox
