/*
 * Tests TdwFileSystemStream over a TdwOSFileSystem rooted in a scratch directory. Opening or
 * creating by name turns each failure into its own EdwInOutError subclass, with a message naming
 * the full path. Reads, writes and seeks move one shared position. Destroying a stream closes its
 * handle, which OpenFileCount confirms. Two streams on one file check range locking against each
 * other, and ExistingFileSystem forces the "already exists" path on create.
 */
#include "storage/files/file_system_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/scratch_directory.h"
#include "platform/text/utf16.h"
#include "storage/files/file_system_errors.h"
#include "storage/files/os_file_system.h"

namespace lyravox {
namespace {

std::u16string U(const std::string& utf8) { return Utf8ToUtf16(utf8); }

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Answers every create with "already exists", which the operating system's
// create-or-truncate never does but another file system may.
class ExistingFileSystem : public TdwOSFileSystem {
public:
  using TdwOSFileSystem::TdwOSFileSystem;
  // This sets the last error before returning the invalid handle, so the stream's create path
  // finds kTdwErrorAlreadyExists and throws EdwFileAlreadyExistsError.
  TdwHandle CreateFile(std::u16string_view) override {
    SetLastError(kTdwErrorAlreadyExists);
    return kTdwInvalidHandle;
  }
};

TEST(TdwFileSystemStream, CreateAndOpenFailuresRaiseTheirOwnKinds) {
  ScratchDirectory dir;
  dir.Write("held", "");
  TdwOSFileSystem fileSystem(U(dir.Path()));
  // construct must throw EdwInOutError. isKind then checks its dynamic type and the message must
  // match exactly. If nothing is thrown, the test records a failure, and an exception of any other
  // type leaves the test.
  const auto expectFailure = [](auto construct, auto isKind, const std::u16string& message) {
    try {
      construct();
      ADD_FAILURE() << "no exception for " << Utf16ToUtf8(message);
    } catch (const EdwInOutError& error) {
      EXPECT_TRUE(isKind(error)) << Utf16ToUtf8(error.Message());
      EXPECT_EQ(error.Message(), message);
    }
  };

  expectFailure([&] { TdwFileSystemStream(u"missing", 0x40, fileSystem); },
                [](const EdwInOutError& e) {
                  return dynamic_cast<const EdwFileNotFoundError*>(&e) != nullptr;
                },
                u"Cannot open file \"" + U(dir / "missing") + u"\". File not found.");

  const TdwHandle held = fileSystem.OpenFile(u"held", 0x12);
  expectFailure([&] { TdwFileSystemStream(u"held", 0x40, fileSystem); },
                [](const EdwInOutError& e) {
                  return dynamic_cast<const EdwOpenError*>(&e) != nullptr &&
                         dynamic_cast<const EdwFileNotFoundError*>(&e) == nullptr;
                },
                u"Cannot open file \"" + U(dir / "held") + u"\". " + TdwSystemErrorText(32));
  fileSystem.CloseFile(held);

  // A missing directory on create gives EdwCreateError but not the already-exists subclass, which
  // is kept for the override below.
  expectFailure([&] { TdwFileSystemStream(u"no-dir/new", kTdwStreamCreate, fileSystem); },
                [](const EdwInOutError& e) {
                  return dynamic_cast<const EdwCreateError*>(&e) != nullptr &&
                         dynamic_cast<const EdwFileAlreadyExistsError*>(&e) == nullptr;
                },
                u"Cannot create file \"" + U(dir / "no-dir/new") + u"\". Path not found.");

  ExistingFileSystem existing(U(dir.Path()));
  expectFailure([&] { TdwFileSystemStream(u"new", kTdwStreamCreate, existing); },
                [](const EdwInOutError& e) {
                  return dynamic_cast<const EdwFileAlreadyExistsError*>(&e) != nullptr;
                },
                u"Cannot create file \"" + U(dir / "new") + u"\". The file already exists.");
  // None of the failed constructions left a handle open on fileSystem.
  EXPECT_EQ(fileSystem.OpenFileCount(), 0u);
}

TEST(TdwFileSystemStream, ReadsWritesAndSeeksSequentially) {
  ScratchDirectory dir;
  dir.Write("file", "old content that goes");
  TdwOSFileSystem fileSystem(U(dir.Path()));
  {
    TdwFileSystemStream stream(u"file", kTdwStreamCreate, fileSystem);
    // kTdwStreamCreate truncates the existing file, so the old text is gone before "hello" is
    // written.
    EXPECT_EQ(stream.Size(), 0) << "create truncates";
    stream.WriteBuffer(Bytes("hello"));
    EXPECT_EQ(stream.Write(Bytes(" world")), 6);
    EXPECT_EQ(stream.Position(), 11);

    // Worked through "hello world" (11 bytes): End minus 5 is 6, and reading 5 bytes gives "world"
    // and leaves the position at 11. Current minus 11 is then 0, while Beginning minus 1 would be
    // before the start and returns -1.
    EXPECT_EQ(stream.Seek(-5, TdwSeekOrigin::End), 6);
    std::vector<uint8_t> data(5);
    stream.ReadBuffer(data);
    EXPECT_EQ(data, Bytes("world"));
    EXPECT_EQ(stream.Seek(-11, TdwSeekOrigin::Current), 0);
    EXPECT_EQ(stream.Seek(-1, TdwSeekOrigin::Beginning), -1);
    EXPECT_EQ(stream.Position(), 0) << "a refused seek does not move";

    EXPECT_EQ(stream.Seek(8, TdwSeekOrigin::Beginning), 8);
    std::vector<uint8_t> tooMuch(10);
    // Read returns what is there: bytes 8 to 10, which is 3. ReadBuffer, by contrast, throws when
    // it cannot fill its whole buffer.
    EXPECT_EQ(stream.Read(tooMuch), 3);
    EXPECT_EQ(stream.Position(), 11);
    EXPECT_THROW(stream.ReadBuffer(data), EdwStreamError) << "at the end of the file";
  }
  EXPECT_EQ(fileSystem.OpenFileCount(), 0u) << "the stream closed its handle";
  EXPECT_EQ(dir.Read("file"), "hello world");

  const TdwHandle reader = fileSystem.OpenFile(u"file", 0x40);
  {
    auto stream = TdwFileSystemStream::CreateFromHandle(reader, fileSystem);
    EXPECT_EQ(stream->Write(Bytes("x")), -1);
    EXPECT_EQ(stream->Position(), 0) << "a failed write does not move";
    EXPECT_THROW(stream->WriteBuffer(Bytes("x")), EdwStreamError);
  }
  EXPECT_EQ(fileSystem.OpenFileCount(), 0u);
  EXPECT_THROW(TdwFileSystemStream::CreateFromHandle(-1, fileSystem), EdwStreamError);
}

TEST(TdwFileSystemStream, IsRangeLockedOnAFreeRangeLeavesNoLockBehind) {
  ScratchDirectory dir;
  dir.Write("file", "");
  TdwOSFileSystem fileSystem(U(dir.Path()));
  TdwFileSystemStream stream(u"file", 0x42, fileSystem);
  TdwFileSystemStream other(u"file", 0x42, fileSystem);

  // The question must release anything it tried; otherwise other's lock on 0 to 3 below would be
  // refused.
  EXPECT_FALSE(stream.IsRangeLocked(0, 4));
  EXPECT_TRUE(other.LockRange(0, 4, true)) << "the question took no lock";
  // Byte 2 lies inside other's range 0 to 3, and 3 to 4 overlaps it, so the lock request after it
  // is refused.
  EXPECT_TRUE(stream.IsRangeLocked(2, 1));
  EXPECT_FALSE(stream.LockRange(3, 2, true));
  other.UnlockRange(0, 4, true);
  EXPECT_TRUE(stream.LockRange(3, 2, false));
  // Range 3 to 4 overlaps 0 to 3, so IsRangeLocked reports the lock taken with false as well.
  EXPECT_TRUE(other.IsRangeLocked(0, 4));

  try {
    // A zero-length range throws EdwStreamError, and its message names the stream by the relative
    // name it was opened with.
    stream.LockRange(10, 0, true);
    FAIL() << "an empty range is neither granted nor refused";
  } catch (const EdwStreamError& error) {
    EXPECT_EQ(error.Message(), u"Cannot lock storage \"file\"; error code = 87");
  }
}

}  // namespace
}  // namespace lyravox
