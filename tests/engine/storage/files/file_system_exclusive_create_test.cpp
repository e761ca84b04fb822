// What a lock file needs of a file system beyond opening files: creating a file only
// when nobody has, and telling whether a name still leads to the file a handle has open.

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/platform/scratch_directory.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file.h"
#include "storage/files/os_file_system.h"

namespace lyravox {
namespace {

// Two handles with this mode can share a file; the tests that need exclusion pass
// kTdwShareExclusive themselves.
constexpr uint32_t kSharedReadWrite = kTdwAccessReadWrite | kTdwShareDenyNone;

class ExclusiveCreateTest : public testing::Test {
protected:
  ScratchDirectory FScratch;
  // FScratch is declared first, so it exists before this initializer reads its path. Relative
  // names such as u"x.tdbl" therefore resolve inside the scratch directory.
  TdwOSFileSystem FFileSystem{Utf8ToUtf16(FScratch.Path())};
};

TEST_F(ExclusiveCreateTest, CreatesOnlyWhatDoesNotExist) {
  const TdwHandle first = FFileSystem.CreateNewFile(u"x.tdbl", kSharedReadWrite);
  ASSERT_TRUE(TdwFileSystem::IsValidHandle(first));
  const uint8_t byte[] = {7};
  EXPECT_EQ(FFileSystem.FileWrite(first, 0, byte), 1);
  EXPECT_EQ(FFileSystem.CreateNewFile(u"x.tdbl", kSharedReadWrite), kTdwInvalidHandle);
  EXPECT_EQ(FFileSystem.GetLastError(), kTdwErrorAlreadyExists);
  EXPECT_EQ(FScratch.Read("x.tdbl"), "\x07") << "the existing file is left alone";

  // The mode's sharing holds as for OpenFile.
  const TdwHandle exclusive = FFileSystem.CreateNewFile(u"y", kTdwAccessReadWrite | kTdwShareExclusive);
  ASSERT_TRUE(TdwFileSystem::IsValidHandle(exclusive));
  // The exclusive share mode of "y" makes even a shared open fail, as it would for a file opened
  // with OpenFile.
  EXPECT_EQ(FFileSystem.OpenFile(u"y", kSharedReadWrite), kTdwInvalidHandle);
  EXPECT_EQ(FFileSystem.GetLastError(), kTdwErrorSharingViolation);
  // A mode of 0x03 is refused with kTdwErrorInvalidParameter, and no file is created.
  EXPECT_EQ(FFileSystem.CreateNewFile(u"z", 0x03), kTdwInvalidHandle);
  EXPECT_EQ(FFileSystem.GetLastError(), kTdwErrorInvalidParameter);
  EXPECT_EQ(FFileSystem.CreateNewFile(u"no-dir/z", kSharedReadWrite), kTdwInvalidHandle);
  EXPECT_EQ(FFileSystem.GetLastError(), kTdwErrorPathNotFound);
}

TEST_F(ExclusiveCreateTest, KnowsWhetherANameStillLeadsToTheOpenFile) {
  const TdwHandle handle = FFileSystem.CreateNewFile(u"x.tdbl", kSharedReadWrite);
  ASSERT_TRUE(TdwFileSystem::IsValidHandle(handle));
  EXPECT_TRUE(FFileSystem.IsSameFile(handle, u"x.tdbl"));
  EXPECT_TRUE(FFileSystem.IsSameFile(handle, Utf8ToUtf16(FScratch / "x.tdbl")));
  // link adds a second directory entry for the same file, so IsSameFile must compare file identity
  // and not the spelling of the name.
  ASSERT_EQ(link((FScratch / "x.tdbl").c_str(), (FScratch / "hard").c_str()), 0);
  EXPECT_TRUE(FFileSystem.IsSameFile(handle, u"hard")) << "the same file by another name";

  ASSERT_TRUE(FFileSystem.DeleteFile(u"x.tdbl"));
  // Once the name is deleted, the open handle no longer has a name to match, and the lookup
  // reports kTdwErrorFileNotFound.
  EXPECT_FALSE(FFileSystem.IsSameFile(handle, u"x.tdbl"));
  EXPECT_EQ(FFileSystem.GetLastError(), kTdwErrorFileNotFound);
  const TdwHandle successor = FFileSystem.CreateNewFile(u"x.tdbl", kSharedReadWrite);
  ASSERT_TRUE(TdwFileSystem::IsValidHandle(successor));
  EXPECT_FALSE(FFileSystem.IsSameFile(handle, u"x.tdbl")) << "a new file of the old name";
  EXPECT_TRUE(FFileSystem.IsSameFile(successor, u"x.tdbl"));
  // Handle 99 is expected to be open nowhere, which makes the call fail with
  // kTdwErrorInvalidHandle.
  EXPECT_FALSE(FFileSystem.IsSameFile(99, u"x.tdbl"));
  EXPECT_EQ(FFileSystem.GetLastError(), kTdwErrorInvalidHandle);
}

// A container cannot create atomically or tell files apart by identity; it says so
// instead of pretending.
TEST_F(ExclusiveCreateTest, AContainerRefusesBoth) {
  // Both calls below fail with kTdwErrorNoLockingSupport, so a lock file on a container fails
  // openly instead of running without exclusion.
  TdwCompoundFileIntf container;
  EXPECT_EQ(container.CreateNewFile(u"x.tdbl", kSharedReadWrite), kTdwInvalidHandle);
  EXPECT_EQ(container.GetLastError(), kTdwErrorNoLockingSupport);
  EXPECT_FALSE(container.IsSameFile(0, u"x.tdbl"));
  EXPECT_EQ(container.GetLastError(), kTdwErrorNoLockingSupport);
}

}  // namespace
}  // namespace lyravox
