// Page sites: where a page lies in the file, what reading it costs, and the accessors.

#include "storage/cache/storage_page_site.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/storage/cache/page_cache_fixtures.h"
#include "platform/memory/memory.h"
#include "storage/cache/page_manager_errors.h"

namespace lyravox {
namespace {

// Bytes from past the end of the source stay zero, so a slice can stand for a page that reaches
// past the end of the file.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  std::vector<uint8_t> part(count, 0);
  for (size_t index = 0; index < count && from + index < bytes.size(); ++index) part[index] = bytes[from + index];
  return part;
}

std::vector<uint8_t> ToVector(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

using PageSites = PageCacheTest;

struct PlacementCase {
  int32_t PageSize;
  int32_t PageNo;
  // Reads always cover whole 8192-byte tiles, so ReadPos is the start of the tile that holds the
  // page, not the page's own offset.
  int64_t ReadPos;   // the one request that reads the page
  size_t ReadSize;
  friend void PrintTo(const PlacementCase& value, std::ostream* out) {
    *out << "size" << value.PageSize << "_page" << value.PageNo;
  }
};

class PagePlacement : public PageCacheTest, public testing::WithParamInterface<PlacementCase> {};

// The file holds four tiles, and each case must be served by exactly one read request.
TEST_P(PagePlacement, OneRequestBringsTheWholeBufferAndThePageIsAtItsPlace) {
  const PlacementCase& param = GetParam();
  const std::vector<uint8_t> content = PagePattern(4 * 8192);
  WriteFile("t.dat", content);
  auto storage = Client("t.dat");
  storage->SetPageSize(param.PageSize);
  storage->Open(false, false);

  auto site = storage->ReadPage(param.PageNo);
  EXPECT_EQ(FFileSystem.Reads, std::vector<TRecordingFileSystem::Request>({{param.ReadPos, param.ReadSize}}));
  EXPECT_EQ(ToVector(site->Memory()),
            Slice(content, static_cast<size_t>(param.PageNo) * static_cast<size_t>(param.PageSize),
                  static_cast<size_t>(param.PageSize)));
  EXPECT_EQ(site->PageSize(), param.PageSize);
  EXPECT_EQ(storage->ReadCount(), 1);
}

// Page 3 of 4096 bytes starts at byte 12288, inside tile 1, which is read from 8192; page 17 of
// 512 bytes starts at 8704, also in tile 1; a 16384-byte page covers two tiles and takes them in
// one 16384-byte read.
INSTANTIATE_TEST_SUITE_P(PageSizes, PagePlacement,
                         testing::Values(PlacementCase{4096, 3, 8192, 8192},     // tile 1, offset 4096
                                         PlacementCase{8192, 2, 16384, 8192},
                                         PlacementCase{16384, 1, 16384, 16384},  // tiles 2 and 3 at once
                                         PlacementCase{512, 17, 8192, 8192},
                                         PlacementCase{4096, 0, 0, 8192}),
                         [](const auto& info) { return testing::PrintToString(info.param); });

// With 4096-byte pages, pages 2 and 3 share tile 1 (bytes 8192 to 16383).
TEST_F(PageSites, PagesSharingATileAreReadOnce) {
  WriteFile("t.dat", PagePattern(2 * 8192));
  auto storage = Client("t.dat");
  storage->SetPageSize(4096);
  storage->Open(false, false);
  auto site = storage->ReadPage(2);
  auto other = storage->ReadPage(3);
  site->LoadPage(2);  // pointing again at the same page
  EXPECT_EQ(FFileSystem.Reads.size(), 1u);
  EXPECT_EQ(storage->ReadCount(), 1);
  // Both pages lie in one buffer, page 3 directly after page 2.
  EXPECT_EQ(site->GetAddress(0) + 4096, other->GetAddress(0));
}

TEST_F(PageSites, SwitchingWithinAPinnedTileFollowsThePageSizeAndCount) {
  const std::vector<uint8_t> pattern = PagePattern(2 * 8192);
  WriteFile("t.dat", pattern);
  auto storage = Client("t.dat");
  storage->SetPageSize(256);
  storage->Open(false, false);
  auto site = storage->ReadPage(1);
  // Page 1 of 256 bytes starts at byte 256, in tile 0.
  EXPECT_EQ(*site->GetAddress(0), pattern[256]);
  // Another page size of the same tiles per page keeps the cached tile; its pages lie
  // elsewhere in it.
  storage->SetPageSize(512);
  // Page 3 of 512 bytes, byte 1536, is still in the pinned tile 0, so no read is needed.
  site->LoadPage(3);
  EXPECT_EQ(*site->GetAddress(0), pattern[3 * 512]);
  // Page 20 of 512 bytes starts at byte 10240, in tile 1, which costs the second read counted
  // below.
  site->LoadPage(20);
  EXPECT_EQ(*site->GetAddress(0), pattern[20 * 512]);
  // Pages of the tile that the storage no longer holds are refused, though the tile is
  // still pinned.
  storage->SetPageCount(16);
  try {
    site->LoadPage(21);
    ADD_FAILURE() << "page 21 was loaded";
  } catch (const ETdbPageManager& error) {
    EXPECT_EQ(error.Message(), u"Loading page 21 of storage \"t.dat\": Page no is invalid");
  }
  EXPECT_EQ(FFileSystem.Reads.size(), 2u);
}

struct PageCountCase {
  int32_t PageSize;
  // Three tiles are 24576 bytes; a last page that only partly fits still counts, so 16384-byte
  // pages give 2.
  int64_t PageCount;  // of a file of three tiles
  friend void PrintTo(const PageCountCase& value, std::ostream* out) { *out << "size" << value.PageSize; }
};

class PageCounts : public PageCacheTest, public testing::WithParamInterface<PageCountCase> {};

TEST_P(PageCounts, TheFirstPageBeyondIsRefusedBeforeAnyRead) {
  WriteFile("t.dat", PagePattern(3 * 8192));
  auto storage = Client("t.dat");
  storage->SetPageSize(GetParam().PageSize);
  storage->Open(false, false);
  ASSERT_EQ(storage->PageCount(), GetParam().PageCount);

  auto site = storage->CreatePageSite();
  const auto last = static_cast<int32_t>(GetParam().PageCount);
  // One past the last page and -1 are both refused before any read of the file.
  for (const int32_t pageNo : {last, -1}) {
    try {
      site->LoadPage(pageNo);
      ADD_FAILURE() << "page " << pageNo << " was loaded";
    } catch (const ETdbPageManager& error) {
      EXPECT_EQ(error.Message(), u"Loading page " + Utf8ToUtf16(std::to_string(pageNo)) +
                                     u" of storage \"t.dat\": Page no is invalid");
    }
  }
  EXPECT_TRUE(FFileSystem.Reads.empty());
  site->LoadPage(last - 1);
  EXPECT_EQ(site->PageNo(), last - 1);
}

INSTANTIATE_TEST_SUITE_P(PageSizes, PageCounts,
                         testing::Values(PageCountCase{4096, 6}, PageCountCase{8192, 3},
                                         PageCountCase{16384, 2},  // the last page ends beyond the file
                                         PageCountCase{512, 48}),
                         [](const auto& info) { return testing::PrintToString(info.param); });

TEST_F(PageSites, ALargePageCutByTheEndOfTheFileIsZeroBeyondIt) {
  const std::vector<uint8_t> content = PagePattern(3 * 8192);
  WriteFile("t.dat", content);
  auto storage = Client("t.dat");
  storage->SetPageSize(16384);
  storage->Open(false, false);
  auto site = storage->ReadPage(1);
  // The request asks for the whole 16384-byte page even though the file holds only 8192 bytes
  // after byte 16384.
  EXPECT_EQ(FFileSystem.Reads, std::vector<TRecordingFileSystem::Request>({{16384, 16384}}));
  std::vector<uint8_t> expected = Slice(content, 16384, 8192);
  // The half of the page past the end of the file must be zeros.
  expected.resize(16384, 0);
  EXPECT_EQ(ToVector(site->Memory()), expected);
}

class NewPages : public PageCacheTest, public testing::WithParamInterface<int32_t> {};

TEST_P(NewPages, InitPageGrowsByOnePageWithoutTouchingTheFile) {
  const int32_t pageSize = GetParam();
  WriteFile("t.dat", PagePattern(2 * 8192));
  auto storage = Client("t.dat");
  storage->SetPageSize(pageSize);
  storage->Open(false, false);
  const int64_t pages = storage->PageCount();
  // Touches is reset after Open so that only what NewPage and the write do is counted.
  FFileSystem.Touches = 0;

  auto site = storage->NewPage(static_cast<int32_t>(pages));
  EXPECT_EQ(storage->PageCount(), pages + 1);
  // The size grows by exactly one page, on top of the file's two tiles.
  EXPECT_EQ(storage->Size(), 2 * 8192 + pageSize);
  EXPECT_EQ(ToVector(site->Memory()), std::vector<uint8_t>(static_cast<size_t>(pageSize), 0));
  site->WriteInt32(pageSize - 4, 0x01020304);
  EXPECT_EQ(FFileSystem.Touches, 0);
  // Until the flush, the new page exists only in the cache, and the file keeps its old length.
  EXPECT_EQ(FileBytes("t.dat").size(), 2u * 8192);

  storage->Flush();
  const std::vector<uint8_t> bytes = FileBytes("t.dat");
  ASSERT_EQ(bytes.size(), 2u * 8192 + static_cast<size_t>(pageSize));
  EXPECT_EQ(TdwMemory::ReadInt32(bytes, bytes.size() - 4), 0x01020304);
}

INSTANTIATE_TEST_SUITE_P(PageSizes, NewPages, testing::Values(8192, 16384));

TEST_F(PageSites, WritersAreLittleEndianAndReachTheFileAtFlush) {
  WriteFile("t.dat", std::vector<uint8_t>(8192, 0));
  auto storage = Client("t.dat");
  storage->SetPageSize(4096);
  storage->Open(false, false);
  auto site = storage->ReadPage(1);
  site->WriteInt8(0, -2);
  site->WriteInt16(1, 0x1234);
  // -0x789ABCDF is 0x87654321 as a 32-bit value, so the file must hold 21 43 65 87.
  site->WriteInt32(3, -0x789ABCDF);
  int32_t offset = site->WriteWPAnsiString(7, "Arany");
  // A WP ansi string is a two-byte length followed by its bytes: 7 + 2 + 5 = 14.
  EXPECT_EQ(offset, 7 + 2 + 5);
  offset = site->WriteWPWideString(offset, u"Ady Endre \u0151");
  // The wide string has 11 UTF-16 units after its two-byte length: 14 + 2 + 22 = 38.
  EXPECT_EQ(offset, 14 + 2 + 2 * 11);

  EXPECT_EQ(site->ReadInt8(0), -2);
  EXPECT_EQ(site->ReadInt16(1), 0x1234);
  EXPECT_EQ(site->ReadInt32(3), -0x789ABCDF);
  EXPECT_EQ(site->ReadWPAnsiString(7), "Arany");
  EXPECT_EQ(site->ReadWPWideString(14), u"Ady Endre \u0151");

  storage->Flush();
  const std::vector<uint8_t> bytes = FileBytes("t.dat");
  // The expected bytes end with the wide string's length 11 and its first unit 'A' in
  // little-endian order.
  const std::vector<uint8_t> expected = {0xFE, 0x34, 0x12, 0x21, 0x43, 0x65, 0x87, 5, 0, 'A', 'r', 'a', 'n', 'y', 11, 0, 'A', 0};
  EXPECT_EQ(Slice(bytes, 4096, expected.size()), expected);
  // Page 0 was never written and stays all zeros in the file.
  EXPECT_EQ(Slice(bytes, 0, 4096), std::vector<uint8_t>(4096, 0));
}

TEST_F(PageSites, AccessesOutsideThePageAreRefusedAndChangeNothing) {
  WriteFile("t.dat", PagePattern(8192));
  auto storage = Client("t.dat");
  storage->SetPageSize(4096);
  storage->Open(false, false);
  auto site = storage->ReadPage(0);
  std::vector<uint8_t> buffer(10);
  // Each access needs at least one byte past the page: ReadInt32 at 4093 needs 4093 to 4096, the
  // ansi string at 4093 needs 2 + 2 bytes, the wide string at 4092 needs 2 + 4, Copy ends at 4097,
  // and the buffer accesses reach offset 11 of a 10-byte buffer.
  const std::vector<std::pair<const char*, std::function<void()>>> accesses = {
      {"ReadInt32 at the end", [&] { site->ReadInt32(4093); }},
      {"ReadInt8 before the start", [&] { site->ReadInt8(-1); }},
      {"WriteInt16 at the end", [&] { site->WriteInt16(4095, 1); }},
      {"WriteInt32 into the next page", [&] { site->WriteInt32(4094, 1); }},
      {"WriteWPAnsiString too long", [&] { site->WriteWPAnsiString(4093, "ab"); }},
      {"WriteWPWideString too long", [&] { site->WriteWPWideString(4092, u"ab"); }},
      {"Copy into the next page", [&] { site->Copy(0, 4090, 7); }},
      {"Copy negative count", [&] { site->Copy(0, 10, -1); }},
      {"CopyFrom beyond the source", [&] { site->CopyFrom(buffer, 5, 0, 6); }},
      {"CopyTo beyond the target", [&] { site->CopyTo(0, buffer, 5, 6); }},
      {"GetAddress at the end", [&] { site->GetAddress(4096); }},
  };
  for (const auto& [name, access] : accesses) EXPECT_THROW(access(), EDwMemoryRange) << name;
  storage->Flush();
  // No write at flush proves that none of the refused writes marked the page dirty.
  EXPECT_TRUE(FFileSystem.Writes.empty());
  EXPECT_EQ(ToVector(site->Memory()), Slice(PagePattern(8192), 0, 4096));
}

TEST_F(PageSites, CopiesWithinAndBetweenPages) {
  WriteFile("t.dat", PagePattern(8192));
  auto storage = Client("t.dat");
  storage->SetPageSize(4096);
  storage->Open(false, false);
  const std::vector<uint8_t> content = PagePattern(8192);
  auto first = storage->ReadPage(0);
  auto second = storage->ReadPage(1);

  // The source and target overlap, yet bytes 2 to 11 end up holding the original bytes 0 to 9, as
  // they would after a memmove.
  first->Copy(0, 2, 10);  // overlapping, forwards
  EXPECT_EQ(Slice(ToVector(first->Memory()), 2, 10), Slice(content, 0, 10));
  second->CopyFrom(*first, 2, 100, 10);
  EXPECT_EQ(Slice(ToVector(second->Memory()), 100, 10), Slice(content, 0, 10));
  const std::vector<uint8_t> source = {9, 8, 7};
  // Copies source bytes 1 and 2, {8, 7}, to offset 0 of page 1.
  second->CopyFrom(source, 1, 0, 2);
  std::vector<uint8_t> target(4, 0);
  second->CopyTo(0, target, 1, 3);
  // Page 1 bytes 0 to 2 go to target positions 1 to 3, and position 0 keeps its zero.
  EXPECT_EQ(target, std::vector<uint8_t>({0, 8, 7, content[4096 + 2]}));

  storage->Flush();
  const std::vector<uint8_t> bytes = FileBytes("t.dat");
  EXPECT_EQ(Slice(bytes, 2, 10), Slice(content, 0, 10));
  // Page 1 starts at byte 4096 of the file, so the two copied bytes appear there.
  EXPECT_EQ(Slice(bytes, 4096, 2), std::vector<uint8_t>({8, 7}));
}

TEST_F(PageSites, MovePageCopiesThePageToANewPlace) {
  const std::vector<uint8_t> content = PagePattern(8192);
  WriteFile("t.dat", content);
  auto storage = Client("t.dat");
  storage->SetPageSize(4096);
  storage->Open(false, false);
  auto site = storage->ReadPage(1);
  // Moving page 1 to number 5 makes 5 the last page, so the storage grows to six pages.
  site->MovePage(5);
  EXPECT_EQ(site->PageNo(), 5);
  EXPECT_EQ(storage->PageCount(), 6);
  EXPECT_EQ(ToVector(site->Memory()), Slice(content, 4096, 4096));

  storage->Flush();
  const std::vector<uint8_t> bytes = FileBytes("t.dat");
  // Six pages of 4096 bytes are three tiles.
  ASSERT_EQ(bytes.size(), 3u * 8192);
  EXPECT_EQ(Slice(bytes, 5 * 4096, 4096), Slice(content, 4096, 4096));
  // The old page 1 keeps its bytes in the file, so the move copies the page rather than clearing
  // its source.
  EXPECT_EQ(Slice(bytes, 0, 8192), content);
  // Page 2, between the file's old end and the moved page, reads as zeros.
  EXPECT_EQ(Slice(bytes, 8192, 4096), std::vector<uint8_t>(4096, 0));
}

TEST_F(PageSites, ASiteOfAClosedOrDestroyedClientHoldsNothing) {
  WriteFile("t.dat", PagePattern(8192));
  auto storage = Client("t.dat");
  storage->Open(false, false);
  auto site = storage->ReadPage(0);

  storage->Close();
  // Closing the storage detaches its sites, so they point at no page and refuse to read.
  EXPECT_EQ(site->PageNo(), -1);
  EXPECT_THROW(site->ReadInt8(0), ETdbPageManager);
  try {
    site->LoadPage(0);
    ADD_FAILURE() << "loaded from a closed storage";
  } catch (const ETdbPageManager& error) {
    EXPECT_EQ(error.Message(), u"Loading page 0 of storage \"t.dat\": Storage is not open");
  }
  storage->Open(false, false);
  // Once the storage is open again, the same site can load pages again.
  site->LoadPage(0);
  storage.reset();
  // Destroying the storage leaves the site without a storage, so it refuses any later load.
  EXPECT_EQ(site->ClientStorage(), nullptr);
  EXPECT_THROW(site->LoadPage(0), ETdbPageManager);
  // The page's buffer still counts toward the manager's cache after its storage is gone.
  EXPECT_EQ(FManager.CacheSize(), 8192);  // its buffer went back to the pool
}

}  // namespace
}  // namespace lyravox
