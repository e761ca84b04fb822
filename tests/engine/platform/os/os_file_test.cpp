/*
 * Checks the file handle layer. This covers opening with dispositions and share modes, positioned
 * reads and writes, byte range locks, the hook that can refuse changes, and the numbered error
 * codes that TdwGetLastOSError keeps per thread. Share modes and locks are checked between handles
 * of one process and, through ChildProcess, between processes. In the cross-process tests a child
 * takes a lock or an exclusive open, signals that it is ready and holds it until Kill. Children
 * leak their handle with release() so that no destructor undoes the lock before _exit; the hold
 * must then vanish once the child is killed.
 */
#include "platform/os/os_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/os/child_process.h"
#include "engine/platform/scratch_directory.h"
#include "platform/os/os_file_hook.h"

namespace lyravox {
namespace {

// Opens an existing file with DenyNone, for writing unless told otherwise. A null result means the
// open failed, and the reason is left in TdwGetLastOSError.
std::unique_ptr<TdwOSFile> OpenShared(const std::string& path, bool write = true) {
  return TdwOSFile::Open(path, write, TdwOpenDisposition::OpenExisting,
                         TdwShareMode::DenyNone);
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(TdwOSFileErrors, MapErrnoToTheNumbersOfTheFileInterfaces) {
  const struct {
    int Errno;
    uint32_t Error;
  } cases[] = {
      {ENOENT, 2},        {ENOTDIR, 3},   {EMFILE, 4},   {ENFILE, 4},       {EACCES, 5},
      {EPERM, 5},         {EISDIR, 5},    {EBADF, 6},    {EXDEV, 17},       {EROFS, 19},
      {EBUSY, 32},        {ETXTBSY, 32},  {EWOULDBLOCK, 32}, {EINVAL, 87},  {ENOSPC, 112},
      {EDQUOT, 112},      {ENOTEMPTY, 145}, {EEXIST, 183}, {ENAMETOOLONG, 206}, {EIO, 31},
      {ELOOP, 31},
  };
  // The table fixes how errno values become the numbers the later tests expect: for example EBUSY
  // and EWOULDBLOCK become 32, the code share refusals report, and EINVAL becomes 87.
  for (const auto& c : cases) EXPECT_EQ(TdwErrorFromErrno(c.Errno), c.Error) << c.Errno;
}

TEST(TdwOSFileErrors, AMissingNameIs2AndAMissingDirectory3) {
  ScratchDirectory dir;
  EXPECT_EQ(OpenShared(dir / "missing"), nullptr);
  EXPECT_EQ(TdwGetLastOSError(), 2u);
  EXPECT_EQ(TdwOSFile::Open(dir / "no-dir/new", true, TdwOpenDisposition::CreateAlways,
                            TdwShareMode::Exclusive),
            nullptr);
  EXPECT_EQ(TdwGetLastOSError(), 3u);
  dir.Write("plain", "x");
  // plain is a regular file, so using it as a directory fails with ENOTDIR, which maps to 3 like a
  // missing directory.
  EXPECT_EQ(OpenShared(dir / "plain/below"), nullptr) << "a file used as a directory";
  EXPECT_EQ(TdwGetLastOSError(), 3u);
}

TEST(TdwOSFileErrors, TextsAreOursWithANumberedFallback) {
  EXPECT_EQ(TdwSystemErrorText(2), u"File not found.");
  EXPECT_EQ(TdwSystemErrorText(183), u"The file already exists.");
  EXPECT_EQ(TdwSystemErrorText(9999), u"System error 9999");
}

TEST(TdwOSFileErrors, TheLastErrorBelongsToTheThread) {
  TdwSetLastOSError(33);
  // A new thread starts with error 0, and what it sets stays with that thread, so the 33 set
  // before the thread is still there after join.
  std::thread([] {
    EXPECT_EQ(TdwGetLastOSError(), 0u);
    TdwSetLastOSError(5);
  }).join();
  EXPECT_EQ(TdwGetLastOSError(), 33u);
}

TEST(TdwOSFile, DispositionsCreateTruncateAndRefuse) {
  ScratchDirectory dir;
  const std::string path = dir / "file";
  EXPECT_EQ(OpenShared(path), nullptr);

  auto created = TdwOSFile::Open(path, true, TdwOpenDisposition::CreateNew,
                                 TdwShareMode::DenyNone);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->Write(0, Bytes("content")), 7);
  created.reset();

  // CreateNew on an existing file must fail with 183 and keep the content instead of truncating
  // it.
  EXPECT_EQ(TdwOSFile::Open(path, true, TdwOpenDisposition::CreateNew, TdwShareMode::DenyNone),
            nullptr);
  EXPECT_EQ(TdwGetLastOSError(), 183u);
  EXPECT_EQ(dir.Read("file"), "content");

  auto truncated = TdwOSFile::Open(path, true, TdwOpenDisposition::CreateAlways,
                                   TdwShareMode::Exclusive);
  ASSERT_NE(truncated, nullptr);
  EXPECT_EQ(truncated->Size(), 0);
}

TEST(TdwOSFile, CreateAlwaysLeavesAFileHeldExclusivelyElsewhereIntact) {
  ScratchDirectory dir;
  dir.Write("held", "precious");
  auto holder = TdwOSFile::Open(dir / "held", true, TdwOpenDisposition::OpenExisting,
                                TdwShareMode::Exclusive);
  ASSERT_NE(holder, nullptr);
  // The refusal, 32, must come before any truncation, since the content is read back unchanged
  // afterwards.
  EXPECT_EQ(TdwOSFile::Open(dir / "held", true, TdwOpenDisposition::CreateAlways,
                            TdwShareMode::Exclusive),
            nullptr);
  EXPECT_EQ(TdwGetLastOSError(), 32u);
  EXPECT_EQ(dir.Read("held"), "precious");
}

TEST(TdwOSFile, RefusesWhatIsNotARegularFile) {
  ScratchDirectory dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
  // Both kinds of name fail with 5, the code EACCES and EISDIR map to, for read and write handles
  // alike.
  for (const char* name : {"sub", "pipe"}) {
    for (const bool write : {false, true}) {
      // A pipe without a writer must not make the open wait.
      EXPECT_EQ(OpenShared(dir / name, write), nullptr) << name;
      EXPECT_EQ(TdwGetLastOSError(), 5u) << name;
    }
  }
  EXPECT_EQ(OpenShared(std::string("file\0name", 9)), nullptr);
  EXPECT_EQ(TdwGetLastOSError(), 123u) << "a NUL would cut the name short";
}

TEST(TdwOSFile, ReadsAndWritesWholeCountsAtPositions) {
  ScratchDirectory dir;
  dir.Write("file", "");
  auto file = OpenShared(dir / "file");
  ASSERT_NE(file, nullptr);
  // Writing at position 5 into an empty file extends it to 8 bytes, and the gap reads back as
  // zeros.
  EXPECT_EQ(file->Write(5, Bytes("abc")), 3);
  EXPECT_EQ(file->Size(), 8);

  std::vector<uint8_t> data(10, 0xEE);
  EXPECT_EQ(file->Read(0, data), 8) << "short only at the end of the file";
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 8),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 'a', 'b', 'c'}));
  EXPECT_EQ(file->Read(100, data), 0);

  // A negative position, and a write whose end would pass the largest int64 offset, are both
  // refused with 87.
  EXPECT_EQ(file->Read(-1, data), -1);
  EXPECT_EQ(TdwGetLastOSError(), 87u);
  EXPECT_EQ(file->Write(std::numeric_limits<int64_t>::max(), Bytes("x")), -1);
  EXPECT_EQ(TdwGetLastOSError(), 87u);

  EXPECT_TRUE(file->Truncate(6));
  EXPECT_EQ(file->Size(), 6);
  EXPECT_TRUE(file->Sync());
}

TEST(TdwOSFile, AHandleOpenedForReadingRefusesToChangeTheFile) {
  ScratchDirectory dir;
  dir.Write("file", "keep");
  auto file = OpenShared(dir / "file", false);
  ASSERT_NE(file, nullptr);
  // Writable reports how the handle was opened. The refused write and truncate both set 5 and
  // leave the bytes as they were.
  EXPECT_FALSE(file->Writable());
  EXPECT_EQ(file->Write(0, Bytes("gone")), -1);
  EXPECT_EQ(TdwGetLastOSError(), 5u);
  EXPECT_FALSE(file->Truncate(0));
  EXPECT_EQ(TdwGetLastOSError(), 5u);
  EXPECT_EQ(dir.Read("file"), "keep");
}

TEST(TdwOSFile, ShareModesLetInOnlyCompatibleOpens) {
  using enum TdwShareMode;
  // The first handle opens for writing and the second for reading, so DenyWrite lets the reader
  // in. An Exclusive second open is refused after each of the three first modes. first and second
  // are destroyed at the end of every iteration, so each case starts with no handle open.
  const struct {
    TdwShareMode First;
    TdwShareMode Second;
    bool SecondOpens;
  } cases[] = {
      {Exclusive, Exclusive, false}, {Exclusive, DenyNone, false}, {DenyNone, Exclusive, false},
      {DenyWrite, Exclusive, false}, {DenyNone, DenyNone, true},   {DenyWrite, DenyNone, true},
  };
  ScratchDirectory dir;
  dir.Write("file", "");
  for (const auto& c : cases) {
    auto first = TdwOSFile::Open(dir / "file", true, TdwOpenDisposition::OpenExisting, c.First);
    ASSERT_NE(first, nullptr);
    auto second = TdwOSFile::Open(dir / "file", false, TdwOpenDisposition::OpenExisting,
                                  c.Second);
    EXPECT_EQ(second != nullptr, c.SecondOpens)
        << static_cast<int>(c.First) << " then " << static_cast<int>(c.Second);
    if (!c.SecondOpens) {
      EXPECT_EQ(TdwGetLastOSError(), 32u);
    }
  }
}

TEST(TdwOSFile, ARefusedShareModeChangeKeepsTheOldMode) {
  ScratchDirectory dir;
  dir.Write("file", "");
  auto mine = OpenShared(dir / "file");
  auto other = OpenShared(dir / "file");
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(other, nullptr);

  EXPECT_FALSE(mine->ChangeShareMode(TdwShareMode::Exclusive));
  EXPECT_EQ(TdwGetLastOSError(), 32u);
  EXPECT_EQ(mine->ShareMode(), TdwShareMode::DenyNone);
  // Once the other handle closes, mine is the only holder, so the upgrade further down can
  // succeed.
  other.reset();
  EXPECT_EQ(TdwOSFile::Open(dir / "file", true, TdwOpenDisposition::OpenExisting,
                            TdwShareMode::Exclusive),
            nullptr)
      << "the refused change must not have dropped the shared lock";

  EXPECT_TRUE(mine->ChangeShareMode(TdwShareMode::Exclusive));
  EXPECT_EQ(OpenShared(dir / "file"), nullptr);
  EXPECT_TRUE(mine->ChangeShareMode(TdwShareMode::DenyNone));
  EXPECT_NE(OpenShared(dir / "file"), nullptr);
}

TEST(TdwOSFile, TellsTheSameFileByIdentityNotByName) {
  ScratchDirectory dir;
  dir.Write("file", "");
  dir.Write("other", "");
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_EQ(link((dir / "file").c_str(), (dir / "alias").c_str()), 0);
  auto file = OpenShared(dir / "file");
  // sub/../file, the hard link alias and the plain path all reach one file, so identity has to
  // come from the opened file and not from comparing path strings.
  auto viaParent = OpenShared(dir / "sub/../file");
  auto alias = OpenShared(dir / "alias");
  auto other = OpenShared(dir / "other");
  EXPECT_TRUE(file->SameFileAs(*viaParent));
  EXPECT_TRUE(file->SameFileAs(*alias));
  EXPECT_FALSE(file->SameFileAs(*other));
}

// The seam tests use to cut a sequence of writes short: what the hook refuses fails as
// the system would fail it, and nothing of it reaches the file.
TEST(TdwOSFileHook, SeesEveryChangeAndRefusesWhatItIsToldTo) {
  ScratchDirectory dir;
  dir.Write("f", "0123456789");
  auto file = OpenShared(dir / "f");
  ASSERT_TRUE(file);
  std::vector<std::string> seen;
  // The hook gets the operation, the handle's path, the position and the length, and lets the
  // change through when it returns true. Here everything at position 4 is refused.
  TdwSetOSFileHook([&](TdwOSFileOperation operation, const std::string& path, int64_t position, int64_t length) {
    EXPECT_EQ(path, dir / "f");
    seen.push_back(std::to_string(static_cast<int>(operation)) + ":" + std::to_string(position) + ":" +
                   std::to_string(length));
    return position != 4;
  });
  EXPECT_EQ(file->Write(2, Bytes("ab")), 2);
  EXPECT_EQ(file->Write(4, Bytes("cd")), -1);
  // A refused write fails with 31, the code EIO maps to, and writes nothing. A refused lock fails
  // with 33 instead, the same code a lock conflict reports below.
  EXPECT_EQ(TdwGetLastOSError(), 31u);
  EXPECT_FALSE(file->Truncate(4));
  EXPECT_EQ(TdwGetLastOSError(), 31u);
  EXPECT_FALSE(file->LockRange(4, 3));
  EXPECT_EQ(TdwGetLastOSError(), 33u);
  EXPECT_TRUE(file->LockRange(5, 1));
  TdwSetOSFileHook({});
  // The hook sees refused calls as well as allowed ones: writes appear as 0, the truncate as 1
  // with length 0, and locks as 2.
  EXPECT_EQ(seen, (std::vector<std::string>{"0:2:2", "0:4:2", "1:4:0", "2:4:3", "2:5:1"}));
  EXPECT_EQ(dir.Read("f"), "01ab456789");
  EXPECT_TRUE(file->Truncate(4));
  EXPECT_EQ(dir.Read("f"), "01ab");
}

TEST(TdwOSFileLocks, TwoHandlesOfOneProcessConflict) {
  ScratchDirectory dir;
  dir.Write("file", "");
  auto a = OpenShared(dir / "file");
  auto b = OpenShared(dir / "file");
  // The lock covers bytes 10 to 14, so a second handle of this same process is refused anywhere in
  // them, and byte 15 is the first free one; locks belong to handles, not to the process.
  ASSERT_TRUE(a->LockRange(10, 5));

  EXPECT_FALSE(b->LockRange(12, 1));
  EXPECT_EQ(TdwGetLastOSError(), 33u);
  EXPECT_TRUE(b->IsRangeLockedElsewhere(14, 10));
  EXPECT_FALSE(a->IsRangeLockedElsewhere(10, 5)) << "its own lock is not elsewhere";
  EXPECT_FALSE(b->IsRangeLockedElsewhere(15, 100));
  EXPECT_TRUE(b->LockRange(15, 1)) << "the byte after the range is free";

  // Unlocking only part of a held range fails with 158. Only the exact range comes free, and
  // freeing it a second time fails.
  EXPECT_FALSE(a->UnlockRange(10, 4));
  EXPECT_EQ(TdwGetLastOSError(), 158u) << "only exactly a held range is released";
  EXPECT_TRUE(a->UnlockRange(10, 5));
  EXPECT_FALSE(a->UnlockRange(10, 5));
  EXPECT_TRUE(b->LockRange(10, 5));
}

TEST(TdwOSFileLocks, ASecondLockThroughTheSameHandleIsRefused) {
  ScratchDirectory dir;
  dir.Write("file", "");
  auto file = OpenShared(dir / "file");
  ASSERT_TRUE(file->LockRange(0, 4));
  EXPECT_FALSE(file->LockRange(0, 4));
  EXPECT_EQ(TdwGetLastOSError(), 33u);
  // Bytes 3 and 4 overlap the held bytes 0 to 3, so this lock is refused, while bytes 4 and 5 only
  // touch them.
  EXPECT_FALSE(file->LockRange(3, 2));
  EXPECT_TRUE(file->LockRange(4, 2));
  // Releasing one of two adjacent ranges keeps the other: the kernel merged them.
  EXPECT_TRUE(file->UnlockRange(0, 4));
  auto other = OpenShared(dir / "file");
  EXPECT_TRUE(other->LockRange(0, 4));
  EXPECT_FALSE(other->LockRange(4, 1));
}

TEST(TdwOSFileLocks, RefusesRangesTheKernelWouldMisread) {
  ScratchDirectory dir;
  dir.Write("file", "");
  auto file = OpenShared(dir / "file");
  const uint64_t max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // Each case is either empty or ends past the largest int64 offset: one byte at max, max bytes
  // from 1, or a start beyond max.
  const struct {
    uint64_t Start;
    uint64_t Length;
  } cases[] = {{0, 0}, {max, 1}, {1, max}, {max + 1, 1}};
  for (const auto& c : cases) {
    EXPECT_FALSE(file->LockRange(c.Start, c.Length)) << c.Start << "+" << c.Length;
    EXPECT_EQ(TdwGetLastOSError(), 87u);
    // For a range that cannot be locked, the query answers true, so a caller treats the range as
    // unavailable.
    EXPECT_TRUE(file->IsRangeLockedElsewhere(c.Start, c.Length));
  }
  auto other = OpenShared(dir / "file");
  EXPECT_TRUE(other->LockRange(0, 1000)) << "no refused request left a lock behind";
}

TEST(TdwOSFileLocks, AHandleOpenedForReadingLocksExclusively) {
  ScratchDirectory dir;
  dir.Write("file", "");
  auto reader1 = OpenShared(dir / "file", false);
  auto reader2 = OpenShared(dir / "file", false);
  // A handle opened only for reading still reports exclusive locks here, so two readers conflict
  // on the same byte.
  ASSERT_TRUE(reader1->ExclusiveLocks());
  ASSERT_TRUE(reader1->LockRange(768, 1));
  EXPECT_FALSE(reader2->LockRange(768, 1));
  EXPECT_EQ(TdwGetLastOSError(), 33u);
  EXPECT_TRUE(reader2->LockRange(769, 1));
}

TEST(TdwOSFileLocks, ALockHeldByAnotherProcessIsRefusedAndVanishesWithIt) {
  ScratchDirectory dir;
  dir.Write("file", "");
  const std::string path = dir / "file";
  // The child returns 1 or 2 at its two failure points; when Ready is false, ExitCode shows which
  // one was hit.
  ChildProcess child([&path] {
    auto file = OpenShared(path);
    if (file == nullptr) return 1;
    if (!file->LockRange(100, 10)) return 2;
    file.release();  // _exit ends the child with the lock held
    return 0;
  });
  ASSERT_TRUE(child.Ready()) << "child failed with " << child.ExitCode();

  auto file = OpenShared(path);
  // The child holds bytes 100 to 109, so 105 and 109 are inside its range and 110 is just past it.
  EXPECT_FALSE(file->LockRange(105, 1));
  EXPECT_EQ(TdwGetLastOSError(), 33u);
  EXPECT_TRUE(file->IsRangeLockedElsewhere(109, 1));
  EXPECT_TRUE(file->LockRange(110, 1));

  // Kill sends SIGKILL and then waits for the child to be reaped, so its lock is gone before the
  // next check runs.
  child.Kill();
  EXPECT_FALSE(file->IsRangeLockedElsewhere(100, 10));
  EXPECT_TRUE(file->LockRange(100, 10));
}

TEST(TdwOSFileLocks, AReadOnlyDescriptorsLocksStillExcludeWriters) {
  ScratchDirectory dir;
  // The directory is opened up and the file made read-only. After dropping to an ordinary user,
  // the child can then open the file for reading but not for writing.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  dir.Write("file", "");
  ASSERT_EQ(chmod((dir / "file").c_str(), 0444), 0);
  const std::string path = dir / "file";
  ChildProcess child([&path] {
    // The superuser may write anything; an ordinary user may not write this file.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 1;
    auto file = OpenShared(path, false);
    if (file == nullptr) return 2;
    // Such a descriptor must not report exclusive locks; the rest of the test shows that its lock
    // still keeps a writer out.
    if (file->ExclusiveLocks()) return 3;
    if (!file->LockRange(0, 1)) return 4;
    file.release();
    return 0;
  });
  ASSERT_TRUE(child.Ready()) << "child failed with " << child.ExitCode();

  // The file becomes writable again only in the parent, after the child already holds its lock.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  auto writer = OpenShared(path);
  ASSERT_NE(writer, nullptr);
  EXPECT_FALSE(writer->LockRange(0, 1));
  EXPECT_EQ(TdwGetLastOSError(), 33u);
  child.Kill();
  EXPECT_TRUE(writer->LockRange(0, 1));
}

TEST(TdwOSFileShare, AnExclusiveOpenKeepsOtherProcessesOutAndIsKeptOut) {
  ScratchDirectory dir;
  dir.Write("file", "");
  const std::string path = dir / "file";
  {
    ChildProcess holder([&path] {
      auto file = TdwOSFile::Open(path, true, TdwOpenDisposition::OpenExisting,
                                  TdwShareMode::Exclusive);
      if (file == nullptr) return 1;
      file.release();
      return 0;
    });
    ASSERT_TRUE(holder.Ready()) << "child failed with " << holder.ExitCode();
    // While the child holds its exclusive open, even a read-only DenyNone open here fails with 32.
    EXPECT_EQ(OpenShared(path, false), nullptr);
    EXPECT_EQ(TdwGetLastOSError(), 32u);
    holder.Kill();
    EXPECT_NE(OpenShared(path, false), nullptr) << "the share lock died with the child";
  }

  auto exclusive = TdwOSFile::Open(path, false, TdwOpenDisposition::OpenExisting,
                                   TdwShareMode::Exclusive);
  ASSERT_NE(exclusive, nullptr);
  // The child tries both a DenyNone and an Exclusive open against the parent's exclusive handle.
  // That handle is read-only, so its exclusivity does not depend on write access.
  ChildProcess intruder([&path] {
    for (const TdwShareMode share : {TdwShareMode::DenyNone, TdwShareMode::Exclusive}) {
      if (TdwOSFile::Open(path, false, TdwOpenDisposition::OpenExisting, share) != nullptr)
        return 1;
      if (TdwGetLastOSError() != 32) return 2;
    }
    return 0;
  });
  // Ready means the child's body returned 0, that is, both opens failed with 32; otherwise
  // ExitCode tells which check failed.
  EXPECT_TRUE(intruder.Ready()) << "child failed with " << intruder.ExitCode();
}

}  // namespace
}  // namespace lyravox
