// The page cache over a single-file container: a flush is one write transaction, a busy
// container leaves every page dirty, and other processes see what was flushed. The
// other processes are real ones (container_worker).


#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/storage/cache/page_cache_fixtures.h"
#include "engine/storage/container_worker_process.h"
#include "platform/memory/memory.h"
#include "storage/cache/page_manager_errors.h"
#include "storage/container/compound_file.h"

namespace lyravox {
namespace {

// A container that counts the writes reaching it.
class TCountingContainer : public TdwCompoundFileIntf {
public:
  // Every write that reaches the container is counted, the test's own writes included, so a test
  // compares the counter before and after a call instead of expecting an absolute number.
  int64_t FileWrite(TdwHandle handle, int64_t pos, std::span<const uint8_t> data) override {
    ++Writes;
    return TdwCompoundFileIntf::FileWrite(handle, pos, data);
  }
  // A resize is counted as a write too, so a flush that only grew or cut a member would still show
  // up in Writes.
  void SetFileSize(TdwHandle handle, int64_t size) override {
    ++Writes;
    TdwCompoundFileIntf::SetFileSize(handle, size);
  }
  int Writes = 0;
};

// Each byte becomes two lowercase hex digits, so {0x0D, 0x0A} gives "0d0a", the form a worker's
// output line is compared against; digits holds the two digits and the terminating zero.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char digits[3];
  for (const uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

class PageCacheContainer : public testing::Test {
protected:
  // A fresh container file is created and opened for each test; FStorage was bound to FContainer
  // when the fixture was built and only gets its member name here.
  void SetUp() override {
    FContainer.SetFileName(Utf8ToUtf16(FPath));
    FContainer.NewFile();
    FContainer.Open();
    FManager.RegisterClient(1, 40960);
    FStorage.SetName(u"t.dat");
  }
  // The storage is closed before the container it writes through.
  void TearDown() override {
    FStorage.Close();
    FContainer.Close();
  }

  // Reads a whole member straight from the container, past the page cache, so a test sees exactly
  // what a flush left in the file.
  std::vector<uint8_t> Member(std::u16string_view name) {
    const TdwHandle handle = FContainer.OpenFile(name, 0);
    EXPECT_GE(handle, 32);
    std::vector<uint8_t> bytes(static_cast<size_t>(FContainer.GetFileSize(handle)));
    EXPECT_EQ(FContainer.FileRead(handle, 0, bytes), static_cast<int64_t>(bytes.size()));
    FContainer.CloseFile(handle);
    return bytes;
  }

  // The container's own check finds no defect (it needs the container closed).
  void ExpectSoundContainer() {
    // PerformCheck needs the container closed, so it is closed for the check and reopened
    // afterwards; a test that still holds a reader storage must drop it before calling this.
    FContainer.Close();
    std::vector<std::u16string> defects;
    EXPECT_EQ(FContainer.PerformCheck([&](const std::u16string& path, const std::u16string& msg) {
      defects.push_back(path + u": " + msg);
    }), 0);
    EXPECT_EQ(defects, std::vector<std::u16string>());
    FContainer.Open();
  }

  ScratchDirectory FScratch;
  // FPath is initialized from FScratch, so FScratch must stay declared above it.
  std::string FPath = FScratch / "Data.tdbd";
  // FStorage's initializer takes references to FManager and FContainer, so both must stay declared
  // above it.
  TCountingContainer FContainer;
  TTdbPageManager FManager;
  TTdbClientStorage FStorage{FManager, FContainer, 1};
};

TEST_F(PageCacheContainer, AFlushedStorageIsAMemberFileWithoutStaleTiles) {
  // Tiles freed by a deleted member come back to the next one that grows.
  const TdwHandle old = FContainer.CreateFile(u"old.dat");
  // Four tiles of 0xEE are written and the member deleted, so t.dat's growth reuses those tiles;
  // the all-zero expectation below proves none of the 0xEE bytes show through in the gaps between
  // the two written pages.
  const std::vector<uint8_t> leftovers(4 * 8192, 0xEE);
  ASSERT_EQ(FContainer.FileWrite(old, 0, leftovers), static_cast<int64_t>(leftovers.size()));
  FContainer.CloseFile(old);
  ASSERT_TRUE(FContainer.DeleteFile(u"old.dat"));

  // With 4096-byte pages, pages 0 and 7 make eight pages, 8 * 4096 = 32768 bytes, the same four
  // tiles the deleted member freed.
  FStorage.SetPageSize(4096);
  FStorage.NewStorage();
  FStorage.NewPage(0)->WriteWPAnsiString(0, "first");
  FStorage.NewPage(7)->WriteWPAnsiString(10, "last");
  FStorage.Flush();
  FStorage.UpdateDir();

  // The expected member is built with the same two-byte length prefix that WriteWPAnsiString
  // writes, at byte 0 and at 7 * 4096 + 10 = 28682.
  std::vector<uint8_t> expected(4 * 8192, 0);
  for (const auto& [pos, text] : std::vector<std::pair<size_t, std::string>>{{0, "first"}, {7 * 4096 + 10, "last"}})
    TdwMemory::WriteWordString(expected, pos, text);
  EXPECT_EQ(Member(u"t.dat"), expected);

  FStorage.Close();
  auto reader = std::make_unique<TTdbClientStorage>(FManager, FContainer, 1);
  // The name differs from t.dat only in case, so opening it proves the container matches member
  // names regardless of case.
  reader->SetName(u"T.DAT");  // the container ignores case
  reader->SetPageSize(4096);
  reader->Open(true, false);
  // 32768 bytes at 4096 per page give eight pages.
  EXPECT_EQ(reader->PageCount(), 8);
  EXPECT_EQ(reader->ReadPage(7)->ReadWPAnsiString(10), "last");
  // The reader is destroyed before ExpectSoundContainer closes the container under it.
  reader.reset();

  ExpectSoundContainer();
}

TEST_F(PageCacheContainer, DirtyPagesReachTheMemberWhereverTheyLie) {
  // More pages in a row than one write takes, a gap, pages behind it, and then pages
  // rewritten inside the file: every page lands at its place, the gap reads as zeros.
  constexpr int32_t kPage = 8192;
  // Two patterns with different seeds make the rewritten pages differ from the first flush byte
  // for byte.
  const std::vector<uint8_t> first = PagePattern(48 * kPage, 3);
  const std::vector<uint8_t> second = PagePattern(48 * kPage, 7);
  const auto put = [&](const std::vector<uint8_t>& pattern, int32_t pageNo, bool isNew) {
    auto site = isNew ? FStorage.NewPage(pageNo) : FStorage.ReadPage(pageNo);
    site->CopyFrom(pattern, pageNo * kPage, 0, kPage);
  };
  FStorage.SetPageSize(kPage);
  FStorage.NewStorage();
  // Pages 0 to 39 form a run of new pages, then 40 to 44 are skipped and 45 to 47 are created
  // behind that gap.
  for (int32_t pageNo = 0; pageNo < 40; ++pageNo) put(first, pageNo, true);
  for (int32_t pageNo = 45; pageNo < 48; ++pageNo) put(first, pageNo, true);
  FStorage.Flush();
  // These pages already exist, so ReadPage is used and the rewrites land inside the file rather
  // than at its end.
  for (int32_t pageNo = 3; pageNo < 38; ++pageNo) put(second, pageNo, false);
  put(second, 46, false);
  FStorage.Flush();
  FStorage.UpdateDir();

  std::vector<uint8_t> expected = first;
  // The five pages never created must read back as zeros in the member.
  std::fill(expected.begin() + 40 * kPage, expected.begin() + 45 * kPage, uint8_t{0});
  std::copy(second.begin() + 3 * kPage, second.begin() + 38 * kPage, expected.begin() + 3 * kPage);
  std::copy(second.begin() + 46 * kPage, second.begin() + 47 * kPage, expected.begin() + 46 * kPage);
  EXPECT_EQ(Member(u"t.dat"), expected);

  FStorage.Close();
  ExpectSoundContainer();
}

TEST_F(PageCacheContainer, ABusyContainerFailsTheFlushBeforeAnythingIsWritten) {
  FStorage.NewStorage();
  // The default page size gives 8192-byte pages here, so page 1, never written, lies between the
  // two dirty pages and must read as zeros.
  FStorage.NewPage(0)->WriteInt32(0, 1111);
  FStorage.NewPage(2)->WriteInt32(0, 3333);

  // The worker process holds the container for writing until it is released; waiting for its
  // "ready" line makes sure the hold is in place before the flush.
  ContainerWorker holder({FPath, "hold-write"});
  ASSERT_EQ(holder.Line(), "ready");
  const int writesBefore = FContainer.Writes;
  try {
    FStorage.Flush();
    ADD_FAILURE() << "flushed into a busy container";
  } catch (const ETdbPageManager& error) {
    EXPECT_EQ(error.Message(), u"Flushing storage \"t.dat\": The container is busy");
  }
  // An unchanged counter shows the refused flush made no write or resize at all.
  EXPECT_EQ(FContainer.Writes, writesBefore);

  holder.Release();
  ASSERT_EQ(holder.Wait(), 0);
  // The second flush succeeds only because the failed one left every page dirty.
  FStorage.Flush();
  EXPECT_GT(FContainer.Writes, writesBefore);
  const std::vector<uint8_t> bytes = Member(u"t.dat");
  ASSERT_EQ(bytes.size(), 3u * 8192);
  EXPECT_EQ(TdwMemory::ReadInt32(bytes, 0), 1111);
  EXPECT_EQ(TdwMemory::ReadInt32(bytes, 8192), 0);
  EXPECT_EQ(TdwMemory::ReadInt32(bytes, 2 * 8192), 3333);
  // The member the worker wrote while it held the container keeps the size it wrote.
  EXPECT_EQ(Member(u"held.bin").size(), 3u * 8192 + 17);  // the other process's work stands
}

TEST_F(PageCacheContainer, AReopenRefusedByABusyContainerKeepsTheStoragesFile) {
  FStorage.NewStorage();
  FStorage.NewPage(0)->WriteInt32(0, 1111);
  FStorage.Flush();
  FStorage.UpdateDir();

  ContainerWorker holder({FPath, "hold-write"});
  ASSERT_EQ(holder.Line(), "ready");
  // While the other process holds the container, reopening the storage's member fails with access
  // denied.
  EXPECT_THROW(FStorage.UpdateDir(), ETdbPMStorageAccessDenied);
  holder.Release();
  ASSERT_EQ(holder.Wait(), 0);

  // Reads and flushes go on through the handle the storage kept.
  FStorage.NewPage(1)->WriteInt32(0, 2222);
  FStorage.Flush();
  // After Invalidate, page 0 has to be read again through that same handle.
  FStorage.Invalidate();
  EXPECT_EQ(FStorage.ReadPage(0)->ReadInt32(0), 1111);
  FStorage.UpdateDir();
  const std::vector<uint8_t> bytes = Member(u"t.dat");
  // Page 1 at 8192 bytes per page makes the member two pages long.
  ASSERT_EQ(bytes.size(), 2u * 8192);
  EXPECT_EQ(TdwMemory::ReadInt32(bytes, 8192), 2222);
}

TEST_F(PageCacheContainer, AnotherProcessSeesFlushedPagesAndTheirsAreSeenHere) {
  FStorage.NewStorage();
  auto site = FStorage.NewPage(1);
  // The value sits at the start of page 1, byte 8192, stored little-endian.
  site->WriteInt32(0, 0x0A0B0C0D);
  FStorage.Flush();
  FStorage.UpdateDir();
  // Eight bytes from byte 8190 are the last two bytes of page 0, the four bytes of the value, and
  // two more zeros of page 1.
  ContainerWorker reader({FPath, "read", "t.dat", "8190", "8"});
  // Little-endian storage puts 0x0A0B0C0D into the file as 0D 0C 0B 0A.
  EXPECT_EQ(reader.Line(), Hex({0, 0, 0x0D, 0x0C, 0x0B, 0x0A, 0, 0}));
  EXPECT_EQ(reader.Wait(), 0);

  // The site lets go of its page so the invalidation below can drop the cached copy.
  site->UnloadPage();
  // The worker replaces the member with the 13 bytes of the text, so the file is now shorter than
  // one page.
  ASSERT_EQ(ContainerWorker({FPath, "set", "t.dat", "Petofi Sandor"}).Wait(), 0);
  FStorage.Invalidate();
  // A 13-byte file still counts as one page.
  EXPECT_EQ(FStorage.PageCount(), 1);
  site->LoadPage(0);
  std::vector<uint8_t> text(13);
  site->CopyTo(0, text, 0, 13);
  EXPECT_EQ(AsText(text), "Petofi Sandor");
  // Byte 13 lies past the end of the 13-byte file and reads as zero.
  EXPECT_EQ(site->ReadInt8(13), 0);
}

}  // namespace
}  // namespace lyravox
