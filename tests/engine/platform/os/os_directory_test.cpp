/*
 * Checks the directory and path calls, and the name matching that searches use, against the
 * numbered error codes the file layer reports through TdwGetLastOSError. TdwMatchesMask compares
 * character by character, and case matters. A search begun with Start yields entries through Next
 * until it returns false, which must leave error 18. Searches list names in order, include links
 * that resolve and leave out special files. Each failed call is checked both for its false or null
 * result and for the code it set.
 */
#include "platform/os/os_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/platform/scratch_directory.h"
#include "platform/os/os_file.h"

namespace lyravox {
namespace {

std::vector<std::string> NamesFound(const std::string& directory, const std::string& mask) {
  std::vector<std::string> names;
  auto search = TdwDirectorySearch::Start(directory, mask);
  // A failed start returns a one-name marker list, so the caller's expectation fails with a
  // visible message instead of matching an empty list.
  if (search == nullptr) return {"<failed>"};
  TdwDirectoryEntry entry;
  while (search->Next(entry)) names.push_back(entry.Name);
  EXPECT_EQ(TdwGetLastOSError(), 18u) << "the end of a search is 18";
  return names;
}

TEST(TdwMatchesMask, WildcardsStandForCharactersNotBytes) {
  // The empty mask matches nothing, even though "*" matches the empty name, and "*.*" matches a
  // name with no dot at all.
  const struct {
    const char* Name;
    const char* Mask;
    bool Matches;
  } cases[] = {
      {"a.txt", "*", true},
      {"", "*", true},
      {"noext", "*.*", true},
      {"a.txt", "?.txt", true},
      {"ab.txt", "?.txt", false},
      {".txt", "?.txt", false},
      {"\xC5\x91.txt", "?.txt", true},  // one character of two bytes
      {"\xC5\x91.txt", "??.txt", false},
      {"T_Szerzo.tdbt", "*.tdb?", true},
      {"T_Szerzo.tdbt", "T_*.TDBT", false},  // names differ by case, as in the file system
      {"abbbc", "a*b*c", true},
      {"abbbd", "a*b*c", false},
      {"ab", "a*b*", true},
      {"name", "name", true},
      {"name", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TdwMatchesMask(c.Name, c.Mask), c.Matches) << c.Name << " ~ " << c.Mask;
}

TEST(TdwDirectory, CreatesAndRemovesDirectoriesWithTheirErrors) {
  ScratchDirectory dir;
  EXPECT_TRUE(TdwCreateDirectory(dir / "sub"));
  // Creating what already exists reports 183, the code EEXIST maps to in the file tests; a missing
  // parent directory reports 3.
  EXPECT_FALSE(TdwCreateDirectory(dir / "sub"));
  EXPECT_EQ(TdwGetLastOSError(), 183u);
  EXPECT_FALSE(TdwCreateDirectory(dir / "missing/sub"));
  EXPECT_EQ(TdwGetLastOSError(), 3u);

  dir.Write("sub/file", "x");
  // A directory that still holds a file is not removed and reports 145, the code ENOTEMPTY maps
  // to; deleting a directory as if it were a file reports 5.
  EXPECT_FALSE(TdwRemoveDirectory(dir / "sub"));
  EXPECT_EQ(TdwGetLastOSError(), 145u);
  EXPECT_FALSE(TdwDeleteFile(dir / "sub"));
  EXPECT_EQ(TdwGetLastOSError(), 5u);
  EXPECT_TRUE(TdwDeleteFile(dir / "sub/file"));
  EXPECT_FALSE(TdwDeleteFile(dir / "sub/file"));
  EXPECT_EQ(TdwGetLastOSError(), 2u);
  EXPECT_TRUE(TdwRemoveDirectory(dir / "sub"));
  EXPECT_FALSE(TdwRemoveDirectory(dir / "sub"));
  EXPECT_EQ(TdwGetLastOSError(), 2u);
  // The name is built with its length so that the NUL stays inside it. The call must reject it
  // with 123 instead of acting on the cut-short name "a".
  EXPECT_FALSE(TdwCreateDirectory(std::string("a\0b", 3)));
  EXPECT_EQ(TdwGetLastOSError(), 123u);
}

TEST(TdwDirectory, RenameNeverReplacesAnExistingTarget) {
  ScratchDirectory dir;
  dir.Write("old", "old content");
  dir.Write("taken", "taken content");
  // The target exists, so the rename must fail with 183 and leave both files as they were.
  EXPECT_FALSE(TdwRenameFile(dir / "old", dir / "taken"));
  EXPECT_EQ(TdwGetLastOSError(), 183u);
  EXPECT_EQ(dir.Read("old"), "old content");
  EXPECT_EQ(dir.Read("taken"), "taken content");

  EXPECT_FALSE(TdwRenameFile(dir / "missing", dir / "new"));
  EXPECT_EQ(TdwGetLastOSError(), 2u);
  EXPECT_FALSE(TdwRenameFile(dir / "old", dir / "no-dir/new"));
  EXPECT_EQ(TdwGetLastOSError(), 3u);

  EXPECT_TRUE(TdwRenameFile(dir / "old", dir / "new"));
  EXPECT_FALSE(dir.Exists("old"));
  EXPECT_EQ(dir.Read("new"), "old content");
}

TEST(TdwDirectory, StatusFollowsLinksAndReportsTheWriteTime) {
  ScratchDirectory dir;
  dir.Write("file", "12345");
  // utimensat takes the access time first and the modification time second, so only the second
  // pair may come back as the write time.
  const struct timespec times[2] = {{1000000000, 0}, {1500000000, 250000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "file").c_str(), times, 0), 0);
  ASSERT_EQ(symlink("file", (dir / "link").c_str()), 0);

  TdwFileStatus status;
  // The status is read through the link, so size and times are those of the file, while IsLink
  // still reports that the name itself is a link.
  ASSERT_TRUE(TdwGetFileStatus(dir / "link", status));
  EXPECT_EQ(status.Size, 5);
  EXPECT_EQ(status.ModifiedSeconds, 1500000000) << "the write time, not the access time";
  EXPECT_EQ(status.ModifiedNanoseconds, 250000000);
  EXPECT_FALSE(status.IsDirectory);
  EXPECT_TRUE(status.IsLink);

  ASSERT_TRUE(TdwGetFileStatus(dir.Path(), status));
  EXPECT_TRUE(status.IsDirectory);
  EXPECT_EQ(status.Size, 0);
  EXPECT_FALSE(status.IsLink);
  EXPECT_FALSE(TdwGetFileStatus(dir / "missing", status));
  EXPECT_EQ(TdwGetLastOSError(), 2u);
}

TEST(TdwDirectorySearch, ListsMatchingFilesAndDirectoriesInNameOrder) {
  ScratchDirectory dir;
  dir.Write("b.txt", "bb");
  dir.Write("a.txt", "a");
  dir.Write("c.dat", "");
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(symlink("a.txt", (dir / "link.txt").c_str()), 0);

  // Name order puts "." and ".." first. The fifo and the link to nowhere are left out, while the
  // link to a.txt is listed.
  EXPECT_EQ(NamesFound(dir.Path(), "*.*"),
            (std::vector<std::string>{".", "..", "a.txt", "b.txt", "c.dat", "link.txt", "sub"}));
  EXPECT_EQ(NamesFound(dir.Path(), "*.txt"),
            (std::vector<std::string>{"a.txt", "b.txt", "link.txt"}));
  EXPECT_EQ(NamesFound(dir.Path(), "?.txt"), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(NamesFound(dir.Path(), "b.txt"), (std::vector<std::string>{"b.txt"}));
  // Masks are matched with case, and a mask naming the fifo exactly still finds nothing, so
  // special files are never returned.
  EXPECT_EQ(NamesFound(dir.Path(), "B.TXT"), std::vector<std::string>{});
  EXPECT_EQ(NamesFound(dir.Path(), "pipe"), std::vector<std::string>{});

  auto search = TdwDirectorySearch::Start(dir.Path(), "s*");
  ASSERT_NE(search, nullptr);
  TdwDirectoryEntry entry;
  ASSERT_TRUE(search->Next(entry));
  EXPECT_EQ(entry.Name, "sub");
  EXPECT_TRUE(entry.Status.IsDirectory);
  search = TdwDirectorySearch::Start(dir.Path(), "b.txt");
  ASSERT_TRUE(search->Next(entry));
  EXPECT_EQ(entry.Status.Size, 2);
}

TEST(TdwDirectorySearch, AMissingDirectoryIsAMissingPath) {
  ScratchDirectory dir;
  dir.Write("file", "");
  // A regular file where the directory should be also counts as a missing path, 3, for a wildcard
  // mask and a plain one alike.
  for (const char* name : {"missing", "file"}) {
    for (const char* mask : {"*", "name"}) {
      EXPECT_EQ(TdwDirectorySearch::Start(dir / name, mask), nullptr) << name << "/" << mask;
      EXPECT_EQ(TdwGetLastOSError(), 3u) << name << "/" << mask;
    }
  }
  // A mask that contains a slash is refused as a bad name, 123, instead of being searched in a
  // subdirectory.
  EXPECT_EQ(TdwDirectorySearch::Start(dir.Path(), "a/b"), nullptr);
  EXPECT_EQ(TdwGetLastOSError(), 123u);
}

}  // namespace
}  // namespace lyravox
