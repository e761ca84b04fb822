// Client storages: opening and sharing files, ciphers, flushing, throwing changes away,
// and the file's size and page size.

#include "storage/cache/client_storage.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/storage/cache/page_cache_fixtures.h"
#include "platform/memory/memory.h"
#include "storage/cache/page_manager_errors.h"
#include "storage/crypto/cryptor.h"

namespace lyravox {
namespace {

using ClientStorages = PageCacheTest;

// Copies count bytes starting at from, and from + count must not pass the end of bytes. For
// example, Slice(plain, 16384, 16384) is the second 16384-byte page.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                              bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// The message of the ETdbPageManager (or subclass) that call raises, or "" when none.
template <typename Exception = ETdbPageManager, typename Call>
std::u16string MessageOf(Call call) {
  // Only Exception or a subclass is caught and its message returned, while any other exception
  // leaves the test through this call. An empty result means the call threw nothing, so a test
  // that names a subclass also checks the exception's type.
  try {
    call();
  } catch (const Exception& error) {
    return error.Message();
  }
  return u"";
}

TEST_F(ClientStorages, AMissingFileIsNotFound) {
  // The open fails with the not-found type and leaves the storage closed.
  auto storage = Client("missing.dat");
  EXPECT_EQ(MessageOf<ETdbPMStorageNotFound>([&] { storage->Open(false, false); }),
            u"Storage \"missing.dat\" not found");
  EXPECT_FALSE(storage->IsOpen());
}

TEST_F(ClientStorages, AClientHandleMustBePositive) {
  // A handle of 0 is refused as the storage is built, before any file is touched.
  EXPECT_THROW(TTdbClientStorage(FManager, FFileSystem, 0), ETdbPageManager);
}

TEST_F(ClientStorages, NewStorageCreatesAnEmptyFileWithTheSetPageSize) {
  // The existing 100 bytes show that NewStorage empties a file that is already there rather than
  // keeping its content.
  WriteFile("t.dat", PagePattern(100));
  auto storage = Client("t.dat");
  storage->SetPageSize(4096);
  storage->NewStorage();
  EXPECT_EQ(storage->PageSize(), 4096);
  EXPECT_EQ(storage->PageCount(), 0);
  EXPECT_TRUE(FileBytes("t.dat").empty());

  // While the first client holds the file, a second NewStorage on it fails. The system's error
  // number is carried into the message, as it is for the directory that does not exist.
  auto other = Client("t.dat");
  EXPECT_EQ(MessageOf([&] { other->NewStorage(); }), u"Cannot create storage t.dat: Error 32");
  auto elsewhere = Client("no/such/dir/t.dat");
  EXPECT_EQ(MessageOf([&] { elsewhere->NewStorage(); }), u"Cannot create storage no/such/dir/t.dat: Error 3");
}

TEST_F(ClientStorages, ClientsOfOneFileShareItsPages) {
  // Two 8192-byte pages, so page 1 starts at byte 8192, which is where the flushed value is read
  // back.
  WriteFile("t.dat", PagePattern(2 * 8192));
  auto first = Client("t.dat");
  auto second = Client("t.dat", nullptr, kClient + 1);
  first->Open(false, false);
  // The second client joins the storage the first opened, even though it asks for read-only, so
  // both report one storage handle.
  second->Open(true, false);
  EXPECT_EQ(first->StorageHdl(), second->StorageHdl());

  auto page = first->ReadPage(1);
  page->WriteInt32(0, 4711);
  auto seen = second->ReadPage(1);
  EXPECT_EQ(seen->ReadInt32(0), 4711);
  // Only one file read happens in all: the second client gets the page the first already loaded,
  // with the first's change in it.
  EXPECT_EQ(FFileSystem.Reads.size(), 1u);

  // The second client writes the first one's change.
  second->Flush();
  EXPECT_EQ(TdwMemory::ReadInt32(FileBytes("t.dat"), 8192), 4711);
}

TEST_F(ClientStorages, HandlesOfClosedStoragesAreReused) {
  // Empty files are enough here, since no page is read.
  for (const char* name : {"a.dat", "b.dat", "c.dat"}) WriteFile(name, {});
  auto a = Client("a.dat");
  auto b = Client("b.dat");
  auto c = Client("c.dat");
  a->Open(false, false);
  b->Open(false, false);
  EXPECT_EQ(a->StorageHdl(), 1);
  EXPECT_EQ(b->StorageHdl(), 2);
  a->Close();
  c->Open(false, false);
  // The handle freed by closing a is given to c instead of a new one.
  EXPECT_EQ(c->StorageHdl(), 1);
}

// The parameters say whether the first and the second opener ask for exclusive access. The case
// where neither does is left out, because two shared openers join.
class ExclusiveOpens : public PageCacheTest, public testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(ExclusiveOpens, ASecondOpenerIsRefusedWhenEitherIsExclusive) {
  const bool firstExclusive = std::get<0>(GetParam());
  const bool secondExclusive = std::get<1>(GetParam());
  WriteFile("t.dat", PagePattern(8192));
  auto first = Client("t.dat");
  auto second = Client("t.dat");
  first->Open(false, firstExclusive);
  EXPECT_EQ(MessageOf<ETdbPMStorageAccessDenied>([&] { second->Open(false, secondExclusive); }),
            u"Cannot open storage \"t.dat\": May not be opened twice if one is exclusive");
  EXPECT_FALSE(second->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Modes, ExclusiveOpens,
                         testing::Values(std::tuple(true, false), std::tuple(false, true), std::tuple(true, true)));

// Joining a storage opened read-only would leave a writer whose changes fail only when
// they are flushed; it is refused at the open. Readers join.
TEST_F(ClientStorages, AWriterCannotJoinAStorageOpenReadOnly) {
  WriteFile("t.dat", PagePattern(8192));
  auto reader = Client("t.dat");
  auto writer = Client("t.dat", nullptr, kClient + 1);
  auto otherReader = Client("t.dat", nullptr, kClient + 2);
  reader->Open(true, false);
  // The writer is refused while the read-only opener holds the file, and it stays closed. Another
  // read-only opener joins under the same handle.
  EXPECT_EQ(MessageOf<ETdbPMStorageAccessDenied>([&] { writer->Open(false, false); }),
            u"Cannot open storage \"t.dat\": The storage is open read-only");
  EXPECT_FALSE(writer->IsOpen());
  otherReader->Open(true, false);
  EXPECT_EQ(otherReader->StorageHdl(), reader->StorageHdl());

  // Once every reader has closed, the same writer opens and its change reaches the file.
  reader->Close();
  otherReader->Close();
  writer->Open(false, false);
  writer->ReadPage(0)->WriteInt32(0, 4711);
  writer->Flush();
  EXPECT_EQ(TdwMemory::ReadInt32(FileBytes("t.dat"), 0), 4711);
}

// A failed Initialize is reported, but the cryptor is still returned so the test goes on.
TdwCryptor Initialized(TdwEncryptionMethod method, const std::u16string& key) {
  TdwCryptor cryptor(method, key);
  EXPECT_TRUE(cryptor.Initialize());
  return cryptor;
}

TEST_F(ClientStorages, OpenersThatDoNotEncipherAlikeAreRefused) {
  WriteFile("t.dat", PagePattern(8192));
  TdwCryptor key1 = Initialized(emFast, u"first key");
  TdwCryptor key1Again = Initialized(emFast, u"first key");
  TdwCryptor key2 = Initialized(emFast, u"second key");
  // Each pair is refused: enciphered then plain, plain then enciphered, and two different keys.
  const std::vector<std::pair<TdwCryptor*, TdwCryptor*>> refused = {
      {&key1, nullptr}, {nullptr, &key1}, {&key1, &key2}};
  for (const auto& [open, join] : refused) {
    auto first = Client("t.dat", open);
    auto second = Client("t.dat", join);
    first->Open(false, false);
    EXPECT_EQ(MessageOf<ETdbPMStorageAccessDenied>([&] { second->Open(false, false); }), u"Wrong encryption");
  }
  // Two cryptors made separately with the same method and key are accepted as alike, so the match
  // is not made by object.
  auto first = Client("t.dat", &key1);
  auto second = Client("t.dat", &key1Again);
  first->Open(false, false);
  second->Open(false, false);
  EXPECT_EQ(first->StorageHdl(), second->StorageHdl());
}

TEST_F(ClientStorages, AnEncipheredStorageWritesCiphertextTileByTileAndReadsItBack) {
  TdwCryptor cryptor = Initialized(emRijndael, u"titok");
  // Two pages of 16384 bytes, each spanning two 8192-byte tiles.
  const std::vector<uint8_t> plain = PagePattern(2 * 16384);
  {
    auto storage = Client("t.dat", &cryptor);
    storage->SetPageSize(16384);
    storage->NewStorage();
    for (int32_t pageNo = 0; pageNo < 2; ++pageNo) {
      auto site = storage->NewPage(pageNo);
      // Copies 16384 bytes from offset pageNo * 16384 of plain to the start of the new page.
      site->CopyFrom(plain, pageNo * 16384, 0, 16384);
    }
    storage->Flush();
    // The pages stay in the clear in memory.
    auto site = storage->ReadPage(1);
    EXPECT_EQ(std::vector<uint8_t>(site->Memory().begin(), site->Memory().end()), Slice(plain, 16384, 16384));
    storage->Close();
  }
  const std::vector<uint8_t> stored = FileBytes("t.dat");
  ASSERT_EQ(stored.size(), plain.size());
  std::unique_ptr<TTdbEncryption> cipher = cryptor.CreateEncryption();
  std::vector<uint8_t> expected = plain;
  // The expected file enciphers each of the four 8192-byte tiles on its own, so a two-tile page is
  // stored as two separately enciphered blocks.
  for (size_t tile = 0; tile < 4; ++tile) cipher->EncryptBlock(expected.data() + tile * 8192, 8192);
  EXPECT_EQ(stored, expected);

  // Since this manager has no pages cached, page 1 can only come from reading and deciphering the
  // file.
  TTdbPageManager manager;  // nothing cached
  TdwCryptor again = Initialized(emRijndael, u"titok");
  TTdbClientStorage reader(manager, FFileSystem, kClient, &again);
  reader.SetName(u"t.dat");
  reader.SetPageSize(16384);
  reader.Open(true, false);
  auto site = reader.ReadPage(1);
  EXPECT_EQ(std::vector<uint8_t>(site->Memory().begin(), site->Memory().end()), Slice(plain, 16384, 16384));
}

TEST_F(ClientStorages, AnEncipheredFileGrowsByEncipheredZeroTiles) {
  TdwCryptor cryptor = Initialized(emFast, u"kulcs");
  auto storage = Client("t.dat", &cryptor);
  storage->NewStorage();
  // Page 2 is created in an empty storage, and the test never writes pages 0 and 1 before it.
  storage->NewPage(2)->WriteInt32(0, 77);
  storage->Flush();
  storage->Close();

  storage->Open(false, false);
  // Reopened, the file holds three pages. The two skipped pages read back as zeros after
  // deciphering, so the gap was filled with enciphered zero tiles.
  EXPECT_EQ(storage->PageCount(), 3);
  for (int32_t pageNo : {0, 1}) {
    auto site = storage->ReadPage(pageNo);
    EXPECT_EQ(std::vector<uint8_t>(site->Memory().begin(), site->Memory().end()), std::vector<uint8_t>(8192, 0))
        << "page " << pageNo;
  }
  EXPECT_EQ(storage->ReadPage(2)->ReadInt32(0), 77);
}

TEST_F(ClientStorages, UndoReturnsToWhatIsOnDisk) {
  const std::vector<uint8_t> content = PagePattern(2 * 8192);
  WriteFile("t.dat", content);
  auto storage = Client("t.dat");
  // With 4096-byte pages, the 16384-byte file holds four pages, two per tile.
  storage->SetPageSize(4096);
  storage->Open(false, false);
  auto pinned = storage->ReadPage(1);
  pinned->WriteInt32(0, -1);
  storage->ReadPage(3)->WriteInt32(8, -1);  // dirty, unpinned
  // NewPage(6) grows the count to 8, not 7: page 6 lies in tile 3, and that tile's two pages, 6
  // and 7, are counted together.
  storage->NewPage(6)->WriteInt32(0, -1);
  ASSERT_EQ(storage->PageCount(), 8);

  // Undo drops every change. The count returns to the file's 4 pages, the pinned page and the
  // unpinned dirty page both read the file's bytes again, and the new page is gone, so the flush
  // that follows writes nothing.
  storage->Undo();
  EXPECT_EQ(storage->PageCount(), 4);
  EXPECT_EQ(pinned->ReadInt32(0), TdwMemory::ReadInt32(content, 4096));
  EXPECT_EQ(storage->ReadPage(3)->ReadInt32(8), TdwMemory::ReadInt32(content, 3 * 4096 + 8));
  storage->Flush();
  EXPECT_EQ(FileBytes("t.dat"), content);
  EXPECT_TRUE(FFileSystem.Writes.empty());
}

TEST_F(ClientStorages, InvalidateTakesWhatAnotherWriterPutIntoTheFile) {
  WriteFile("t.dat", PagePattern(8192));
  auto storage = Client("t.dat");
  storage->Open(false, false);
  auto site = storage->ReadPage(0);
  ASSERT_EQ(site->ReadInt32(0), TdwMemory::ReadInt32(PagePattern(8192), 0));

  // Another process rewrote and grew the file.
  WriteFile("t.dat", PagePattern(2 * 8192, 99));
  // The site still held from before sees the new bytes after Invalidate, and the page count
  // follows the grown file.
  storage->Invalidate();
  EXPECT_EQ(storage->PageCount(), 2);
  EXPECT_EQ(site->ReadInt32(0), TdwMemory::ReadInt32(PagePattern(8192, 99), 0));
}

TEST_F(ClientStorages, DirectAccessBypassesTheCache) {
  WriteFile("t.dat", std::vector<uint8_t>(8192, 0));
  auto storage = Client("t.dat");
  storage->Open(false, false);
  const std::vector<uint8_t> header = {1, 2, 3, 4};
  // Each direct call returns the number of bytes it moved.
  EXPECT_EQ(storage->WriteDirect(10, header), 4);
  std::vector<uint8_t> read(4);
  EXPECT_EQ(storage->ReadDirect(10, read), 4);
  EXPECT_EQ(read, header);
  // The only file read recorded is the direct one of 4 bytes at offset 10, so the direct write did
  // not load the page it touched into the cache.
  EXPECT_TRUE(FFileSystem.Reads.size() == 1 && FFileSystem.Reads[0] == (TRecordingFileSystem::Request{10, 4}));
}

TEST_F(ClientStorages, APageCountBecomesTheFileSizeAtFlush) {
  WriteFile("t.dat", PagePattern(4 * 8192));
  auto storage = Client("t.dat");
  // With 4096-byte pages, the file's four tiles make 8 pages, and page 7 is the last.
  storage->SetPageSize(4096);
  storage->Open(false, false);
  auto beyond = storage->ReadPage(7);

  // Counts are kept in whole tiles: 3 pages need two tiles, which hold 4 pages, so the count
  // becomes 4 and page 7 now lies beyond it.
  storage->SetPageCount(3);  // two tiles
  EXPECT_EQ(storage->PageCount(), 4);
  // The site still held for page 7 refuses reads once its page is past the end.
  EXPECT_THROW(beyond->ReadInt8(0), ETdbPageManager);
  storage->Flush();
  // The flush cuts the file down to the two tiles that are kept.
  EXPECT_EQ(FileBytes("t.dat"), Slice(PagePattern(4 * 8192), 0, 2 * 8192));

  // Growing without writing still gives the file its size, in zeros, so that it
  // opens with the same page count again.
  storage->SetPageCount(10);
  storage->Flush();
  std::vector<uint8_t> expected = Slice(PagePattern(4 * 8192), 0, 2 * 8192);
  expected.resize(5 * 8192, 0);
  EXPECT_EQ(FileBytes("t.dat"), expected);
  storage->Close();
  storage->Open(false, false);
  EXPECT_EQ(storage->PageCount(), 10);
}

TEST_F(ClientStorages, PageSizesThatWouldStraddleTilesAreRefused) {
  auto storage = Client("t.dat");
  // The refused sizes are zero, a negative size, sizes that neither divide 8192 nor are multiples
  // of it (3000, 6144, and 12288, which is one and a half tiles), and one above 16 MiB. The
  // accepted sizes either divide 8192 or are whole tiles up to 16 MiB, such as 24576, which is
  // three tiles.
  for (const int32_t pageSize : {0, -4096, 3000, 12288, 6144, 16 * 1024 * 1024 + 8192}) {
    EXPECT_EQ(MessageOf([&] { storage->SetPageSize(pageSize); }),
              u"Setting page size of storage \"t.dat\": Page size " + Utf8ToUtf16(std::to_string(pageSize)) +
                  u" is not supported");
  }
  for (const int32_t pageSize : {1, 512, 4096, 8192, 16384, 24576, 16 * 1024 * 1024}) {
    storage->SetPageSize(pageSize);
    EXPECT_EQ(storage->PageSize(), pageSize);
  }
}

TEST_F(ClientStorages, AChangeOfTilesPerPageWaitsForTheDirtyPages) {
  WriteFile("t.dat", PagePattern(4 * 8192));
  auto storage = Client("t.dat");
  storage->Open(false, false);
  auto site = storage->ReadPage(1);
  site->WriteInt8(0, 1);
  // With 8192-byte pages and page 1 dirty, moving to 16384 is refused while that page is unsaved.
  EXPECT_EQ(MessageOf([&] { storage->SetPageSize(16384); }),
            u"Setting page size of storage \"t.dat\": Storage has unsaved pages");
  storage->SetPageSize(4096);  // still one tile per page: the pages stay
  EXPECT_EQ(storage->PageCount(), 8);

  storage->Flush();
  // After the flush nothing is dirty, so 16384 is taken. The four tiles make 2 pages, and
  // reloading page 1 reads its 16384 bytes from offset 16384.
  storage->SetPageSize(16384);
  EXPECT_EQ(storage->PageCount(), 2);
  site->LoadPage(1);
  EXPECT_EQ(site->PageSize(), 16384);
  EXPECT_EQ(FFileSystem.Reads.back(), (TRecordingFileSystem::Request{16384, 16384}));
}

// The parameter is what the recorded file system's write returns: either -1 or a count short of a
// full 8192-byte tile.
class FailingWrites : public PageCacheTest, public testing::WithParamInterface<int64_t> {};

TEST_P(FailingWrites, AWriteThatIsNotCompleteFailsTheFlushAndKeepsThePageDirty) {
  WriteFile("t.dat", std::vector<uint8_t>(2 * 8192, 0));
  auto storage = Client("t.dat");
  storage->Open(false, false);
  storage->ReadPage(0)->WriteInt32(0, 11);
  storage->ReadPage(1)->WriteInt32(0, 22);

  // Writes give this result until it is reset.
  FFileSystem.WriteResult = GetParam();
  // The flush fails with the tile-saving message, and nothing it tried to write counts as saved.
  EXPECT_EQ(MessageOf([&] { storage->Flush(); }), u"Saving tile: Cannot write tile to storage");
  FFileSystem.WriteResult.reset();
  FFileSystem.Writes.clear();
  storage->Flush();
  // Both pages are written again, side by side in one write.
  EXPECT_EQ(FFileSystem.Writes, (std::vector<TRecordingFileSystem::Request>{{0, 2 * 8192}}));
  const std::vector<uint8_t> bytes = FileBytes("t.dat");
  // Both values reach the file once writes succeed again.
  EXPECT_EQ(TdwMemory::ReadInt32(bytes, 0), 11);
  EXPECT_EQ(TdwMemory::ReadInt32(bytes, 8192), 22);
}

INSTANTIATE_TEST_SUITE_P(Results, FailingWrites, testing::Values(-1, 0, 100, 8191));

TEST_F(ClientStorages, BuffersFromThePoolBringNoBytesOfTheirLastFile) {
  // The pattern filling this file marks its bytes, so they would show up if a reused buffer
  // carried them.
  WriteFile("secret.dat", PagePattern(2 * 8192, 0x55));
  WriteFile("short.dat", PagePattern(100, 3));
  {
    auto secret = Client("secret.dat");
    secret->Open(false, false);
    secret->ReadPage(0);
    secret->ReadPage(1);
  }
  ASSERT_EQ(FManager.CacheSize(), 2 * 8192);  // both buffers wait in the pool

  auto fresh = Client("fresh.dat");
  fresh->NewStorage();
  // Page 0 of the new storage gets one value, and the expected file is that value followed by
  // zeros, so the buffer taken from the pool was cleared.
  fresh->NewPage(0)->WriteInt32(0, 5);
  fresh->Flush();
  std::vector<uint8_t> expected(8192, 0);
  expected[0] = 5;
  EXPECT_EQ(FileBytes("fresh.dat"), expected);

  // A file of only 100 bytes: its page 0 is those bytes followed by zeros up to 8192.
  auto cut = Client("short.dat");
  cut->Open(false, false);
  auto site = cut->ReadPage(0);
  std::vector<uint8_t> page(site->Memory().begin(), site->Memory().end());
  expected = PagePattern(100, 3);
  expected.resize(8192, 0);
  EXPECT_EQ(page, expected);
  // The cache size is unchanged, so these pages took their buffers from the pool rather than new
  // ones.
  EXPECT_EQ(FManager.CacheSize(), 2 * 8192);
}

// The parameters are read-only, exclusive, and the open mode expected for that pair.
class ReopenModes : public PageCacheTest, public testing::WithParamInterface<std::tuple<bool, bool, uint32_t>> {};

TEST_P(ReopenModes, UpdateDirOpensTheFileAgainAsItWasOpened) {
  const auto [readOnly, exclusive, mode] = GetParam();
  WriteFile("t.dat", PagePattern(8192));
  auto storage = Client("t.dat");
  storage->Open(readOnly, exclusive);
  storage->UpdateDir();
  // UpdateDir opens the file a second time, and both opens pass the same mode. The page still
  // reads the file's bytes afterwards.
  EXPECT_EQ(FFileSystem.OpenModes, std::vector<uint32_t>({mode, mode}));
  EXPECT_EQ(storage->ReadPage(0)->ReadInt32(0), TdwMemory::ReadInt32(PagePattern(8192), 0));
}

INSTANTIATE_TEST_SUITE_P(Modes, ReopenModes,
                         testing::Values(std::tuple(true, true, 0x10u), std::tuple(false, true, 0x12u),
                                         std::tuple(true, false, 0x40u), std::tuple(false, false, 0x42u)));

TEST_F(ClientStorages, AReadOnlyStorageStaysReadOnlyAfterUpdateDir) {
  WriteFile("t.dat", PagePattern(8192));
  auto storage = Client("t.dat");
  storage->Open(true, false);
  storage->UpdateDir();
  const std::vector<uint8_t> bytes = {1};
  // The direct write is refused with -1, and the file is left unchanged.
  EXPECT_EQ(storage->WriteDirect(0, bytes), -1);
  EXPECT_EQ(FileBytes("t.dat"), PagePattern(8192));
}

TEST_F(ClientStorages, TheLastClientToCloseWritesWhatIsDirty) {
  WriteFile("t.dat", std::vector<uint8_t>(8192, 0));
  auto first = Client("t.dat");
  auto second = Client("t.dat");
  first->Open(false, false);
  second->Open(false, false);
  first->ReadPage(0)->WriteInt32(4, 99);
  // The first close leaves the dirty page in place while the second client still holds the
  // storage. Nothing is written until the last client closes.
  first->Close();
  EXPECT_TRUE(FFileSystem.Writes.empty());
  second->Close();
  EXPECT_EQ(TdwMemory::ReadInt32(FileBytes("t.dat"), 4), 99);
}

TEST_F(ClientStorages, ACloseThatCannotWriteKeepsTheClientOpen) {
  WriteFile("t.dat", std::vector<uint8_t>(8192, 0));
  auto storage = Client("t.dat");
  storage->Open(false, false);
  storage->ReadPage(0)->WriteInt32(4, 99);
  FFileSystem.WriteResult = -1;
  // A close that cannot write throws and keeps the client open, along with its dirty page.
  EXPECT_THROW(storage->Close(), ETdbPageManager);
  EXPECT_TRUE(storage->IsOpen());

  // Undo throws the change away, so the next close has nothing to write and succeeds even though
  // writes still fail.
  storage->Undo();
  storage->Close();
  EXPECT_FALSE(storage->IsOpen());
  EXPECT_EQ(FileBytes("t.dat"), std::vector<uint8_t>(8192, 0));
}

}  // namespace
}  // namespace lyravox
