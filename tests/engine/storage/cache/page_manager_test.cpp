// The page manager itself: registered file systems, and keeping the cache under its
// limit without giving up a dirty or pinned page.

#include "storage/cache/page_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/storage/cache/page_cache_fixtures.h"
#include "platform/memory/memory.h"
#include "storage/cache/page_manager_errors.h"

namespace lyravox {
namespace {

// Tells when it is closed and destroyed.
class TWatchedFileSystem : public TdwOSFileSystem {
public:
  // The two flags belong to the test, so it can still read them after the manager has destroyed
  // this object.
  TWatchedFileSystem(bool& closed, bool& destroyed) : FClosed(closed), FDestroyed(destroyed) {}
  ~TWatchedFileSystem() override { FDestroyed = true; }
  // Close only raises the flag and does not call the base class.
  void Close() override { FClosed = true; }

private:
  bool& FClosed;
  bool& FDestroyed;
};

TEST(PageManagerFileSystems, ARegisteredFileSystemIsSharedAndFreedWithItsLastReference) {
  TTdbPageManager manager;
  bool closed = false;
  bool destroyed = false;
  auto fileSystem = std::make_unique<TWatchedFileSystem>(closed, destroyed);
  TdwFileSystem* raw = fileSystem.get();
  // AddFileSystem takes ownership of the file system; the raw pointer is kept only to compare and
  // to release.
  ASSERT_TRUE(manager.AddFileSystem(u"/data/Lexikon.tdbd", std::move(fileSystem)));
  EXPECT_EQ(manager.GetFileSystem(u"/data/Lexikon.tdbd"), raw);
  // A lookup that differs only in case finds nothing, so registered names are case sensitive.
  EXPECT_EQ(manager.GetFileSystem(u"/data/lexikon.tdbd"), nullptr);

  // After one AddFileSystem and one GetFileSystem, the first release leaves the file system open
  // and the second closes and destroys it.
  manager.ReleaseFileSystem(raw);
  EXPECT_FALSE(closed);
  manager.ReleaseFileSystem(raw);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(manager.GetFileSystem(u"/data/Lexikon.tdbd"), nullptr);
}

TEST(PageManagerFileSystems, ANameIsRegisteredOnce) {
  TTdbPageManager manager;
  ASSERT_TRUE(manager.AddFileSystem(u"/data", std::make_unique<TdwOSFileSystem>()));
  auto second = std::make_unique<TdwOSFileSystem>();
  // Registering a name a second time is refused.
  EXPECT_FALSE(manager.AddFileSystem(u"/data", std::move(second)));
  // After the refused registration the unique_ptr still holds its object, so ownership passes only
  // when the name is accepted.
  EXPECT_NE(second, nullptr);  // still the caller's
}

TEST(PageManagerFileSystems, ReleasingAnUnknownFileSystemIsRefused) {
  TTdbPageManager manager;
  TdwOSFileSystem stranger(u"/data/lexicon");
  try {
    // This file system was never registered, so the release throws, and the message names its root
    // path.
    manager.ReleaseFileSystem(&stranger);
    ADD_FAILURE() << "released";
  } catch (const ETdbPageManager& error) {
    EXPECT_EQ(error.Message(), u"Releasing file system: File system \"/data/lexicon\" not fond");
  }
}

TEST(PageManagerFileSystems, AFileSystemWithOpenStoragesKeepsItsLastReference) {
  ScratchDirectory scratch;
  scratch.Write("t.dat", "x");
  TTdbPageManager manager;
  ASSERT_TRUE(manager.AddFileSystem(u"here", std::make_unique<TdwOSFileSystem>(Utf8ToUtf16(scratch.Path()))));
  TdwFileSystem* fileSystem = manager.GetFileSystem(u"here");
  // This release matches the GetFileSystem call above and leaves the reference the registration
  // holds.
  manager.ReleaseFileSystem(fileSystem);
  {
    TTdbClientStorage storage(manager, *fileSystem, 1);
    storage.SetName(u"t.dat");
    storage.Open(false, false);
    // While a storage is open on the file system, the last release throws and keeps it registered,
    // and the open storage can still read.
    EXPECT_THROW(manager.ReleaseFileSystem(fileSystem), ETdbPageManager);
    EXPECT_EQ(storage.ReadPage(0)->ReadInt8(0), 'x');
  }
  // Once the storage is destroyed at the end of the block, the same release succeeds and the name
  // disappears.
  manager.ReleaseFileSystem(fileSystem);
  EXPECT_EQ(manager.GetFileSystem(u"here"), nullptr);
}

// Two calls to TdbPageManager return one object.
TEST(PageManagerProcess, TheProcessHasOneManager) { EXPECT_EQ(&TdbPageManager(), &TdbPageManager()); }

class CacheLimit : public PageCacheTest {
protected:
  void SetUp() override {
    // Unregistering the client that the base fixture registered leaves a cache limit of 0, which
    // the tests below start from.
    FManager.UnregisterClient(kClient, 40960);
    // 32 pages of the default 8192 bytes, each page different.
    WriteFile("t.dat", PagePattern(32 * 8192));
    FStorage = Client("t.dat");
    FStorage->Open(false, false);
  }
  std::unique_ptr<TTdbClientStorage> FStorage;
};

TEST_F(CacheLimit, LoadsWorkWithoutAnyLimitAndKeepNothingUnneeded) {
  ASSERT_EQ(FManager.CacheLimit(), 0);
  auto site = FStorage->CreatePageSite();
  for (int32_t pageNo = 0; pageNo < 32; ++pageNo) {
    site->LoadPage(pageNo);
    EXPECT_EQ(site->ReadInt32(0), TdwMemory::ReadInt32(PagePattern(32 * 8192), static_cast<size_t>(pageNo) * 8192));
    // Even with no limit, the cache never holds more than two tiles during the walk, so a page the
    // site moves away from is not kept.
    EXPECT_LE(FManager.CacheSize(), 2 * 8192);
  }
  site->UnloadPage();
  FManager.UnregisterClient(kClient, 0);
  EXPECT_EQ(FManager.CacheSize(), 0);
}

TEST_F(CacheLimit, DirtyAndPinnedPagesAreNeverGivenUp) {
  // Page 0 is made dirty and then let go, so it is neither pinned nor clean.
  auto dirty = FStorage->ReadPage(0);
  dirty->WriteInt32(0, 12345);
  dirty->UnloadPage();
  auto pinned = FStorage->ReadPage(1);
  // Page 1 stays pinned through its site; its address is kept to prove the buffer never moves.
  uint8_t* const address = pinned->GetAddress(0);
  const size_t readsBefore = FFileSystem.Reads.size();

  auto site = FStorage->CreatePageSite();
  for (int32_t pageNo = 2; pageNo < 32; ++pageNo) site->LoadPage(pageNo);
  site->UnloadPage();
  FManager.UnregisterClient(kClient, 0);
  // After 30 more loads, only the dirty and the pinned tile remain, 2 * 8192 bytes.
  EXPECT_EQ(FManager.CacheSize(), 2 * 8192);
  // Each of the 30 other pages was read exactly once.
  EXPECT_EQ(FFileSystem.Reads.size(), readsBefore + 30);

  EXPECT_EQ(pinned->GetAddress(0), address);
  EXPECT_EQ(pinned->ReadInt32(0), TdwMemory::ReadInt32(PagePattern(32 * 8192), 8192));
  EXPECT_EQ(FStorage->ReadPage(0)->ReadInt32(0), 12345);
  EXPECT_EQ(FFileSystem.Reads.size(), readsBefore + 30);  // neither was read again
  site->LoadPage(2);
  // Page 2 needs a new read, so a clean page was dropped while the dirty and pinned ones stayed.
  EXPECT_EQ(FFileSystem.Reads.size(), readsBefore + 31);  // a clean one was given up
}

TEST_F(CacheLimit, TheCacheStaysNearItsLimitAndShrinksWhenTheClientLeaves) {
  // The 64 passed here equals 64 * 1024 bytes, eight 8192-byte tiles, and the cache may run one
  // tile above that while a load is in progress.
  FManager.RegisterClient(kClient, 64);  // eight tiles
  auto site = FStorage->CreatePageSite();
  for (int32_t round = 0; round < 3; ++round) {
    for (int32_t pageNo = 0; pageNo < 32; ++pageNo) {
      site->LoadPage(pageNo);
      EXPECT_LE(FManager.CacheSize(), 64 * 1024 + 8192);
    }
  }
  site->UnloadPage();
  FManager.UnregisterClient(kClient, 64);
  EXPECT_EQ(FManager.CacheSize(), 0);
}

// Paging at the limit takes the buffers of the pages it gives up instead of freeing
// them and allocating new ones: the cache never falls far below its limit.
TEST_F(CacheLimit, PagingAtTheLimitReusesTheBuffersItGivesUp) {
  FManager.RegisterClient(kClient, 64);  // eight tiles
  auto site = FStorage->CreatePageSite();
  bool full = false;
  for (int32_t round = 0; round < 3; ++round) {
    for (int32_t pageNo = 0; pageNo < 32; ++pageNo) {
      site->LoadPage(pageNo);
      // The lower bound is checked only once the cache has reached its limit; before that, the
      // cache is still filling.
      full = full || FManager.CacheSize() >= 64 * 1024;
      if (full) {
        // Two tiles below the limit is the lowest the cache may fall while it pages at the limit.
        EXPECT_GE(FManager.CacheSize(), 64 * 1024 - 2 * 8192) << "page " << pageNo;
      }
    }
  }
  EXPECT_TRUE(full);
  site->UnloadPage();
}

TEST_F(CacheLimit, ACacheGrownByDirtyPagesShrinksOnceTheyAreWritten) {
  FManager.RegisterClient(kClient, 64);  // eight tiles
  auto site = FStorage->CreatePageSite();
  // All 24 pages are dirtied, three times the limit, and none of them can be dropped before it is
  // written.
  for (int32_t pageNo = 0; pageNo < 24; ++pageNo) {
    site->LoadPage(pageNo);
    site->WriteInt32(4, pageNo);
  }
  site->UnloadPage();
  // The dirty pages keep the cache at least 24 tiles large, far over its limit.
  EXPECT_GE(FManager.CacheSize(), 24 * 8192);
  FStorage->Flush();
  site->LoadPage(30);
  // Once the flush has written them, a single further load brings the cache back to at most its
  // limit plus one tile.
  EXPECT_LE(FManager.CacheSize(), 64 * 1024 + 8192);
  site->UnloadPage();
}

TEST_F(CacheLimit, ACacheThatCannotShrinkSaysSo) {
  std::vector<std::u16string> log;
  FManager.SetLog([&](const std::u16string& message) { log.push_back(message); });
  auto pinned = FStorage->ReadPage(0);
  // Loading page 1 finds the cache over the limit of 0 with only the pinned page 0 and this one in
  // it, which is logged exactly once; the returned site is dropped at once.
  FStorage->ReadPage(1);
  EXPECT_EQ(log, std::vector<std::u16string>({u"Cache size is over limit (0) but cannot be reduced"}));
}

TEST_F(CacheLimit, ThreadsSharingAStorageUnderConstantEvictionSeeTheirOwnPages) {
  // 32 here means four tiles, so the four threads, each with its own client on the same file, keep
  // evicting one another's pages.
  FManager.RegisterClient(kClient, 32);
  const std::vector<uint8_t> content = PagePattern(32 * 8192);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int32_t thread = 0; thread < 4; ++thread) {
    threads.emplace_back([&, thread] {
      auto client = Client("t.dat");
      client->Open(false, false);
      auto site = client->CreatePageSite();
      for (int32_t round = 0; round < 200; ++round) {
        // Because 7 and 32 share no factor, each thread visits all 32 pages; thread 1 in round 3,
        // for example, loads (21 + 5) % 32 = 26.
        const int32_t pageNo = (round * 7 + thread * 5) % 32;
        site->LoadPage(pageNo);
        // Offset 100 is never written, so it must always hold the original pattern; any other
        // value means a thread saw someone else's page.
        if (site->ReadInt32(100) != TdwMemory::ReadInt32(content, static_cast<size_t>(pageNo) * 8192 + 100)) ++wrong;
        // Each page is written only by the thread whose number equals pageNo % 4, so every page
        // has exactly one writer, and every page gets written.
        if (pageNo % 4 == thread) site->WriteInt32(0, pageNo);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  FStorage->Flush();
  const std::vector<uint8_t> bytes = FileBytes("t.dat");
  for (int32_t pageNo = 0; pageNo < 32; ++pageNo)
    EXPECT_EQ(TdwMemory::ReadInt32(bytes, static_cast<size_t>(pageNo) * 8192), pageNo) << pageNo;
}

}  // namespace
}  // namespace lyravox
