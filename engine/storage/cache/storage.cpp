/*
 * Keeps the page cache's record of one open file and finds its cached buffers through a fixed
 * table of buckets indexed by tile number. Insert, Find and Extract all pick the bucket from the
 * page's tile number, so a buffer must keep the tile number it was inserted under until it is
 * extracted. The dirty list holds raw pointers to buffers that the buckets own.
 */
#include "storage/cache/storage.h"

#include <algorithm>
#include <bit>

#include "storage/cache/page_geometry.h"
#include "storage/container/compound_file.h"

namespace lyravox {

namespace {

// With the clamp in the constructor, a file of 1000 tiles gets 1000 / 10 = 100 buckets, rounded up
// to 128; an empty file gets 64.
constexpr int64_t kMinBuckets = 64;
// A bucket per ten tiles, but a file of many gigabytes does not get a table of as many
// megabytes before a single page of it is read.
constexpr int64_t kMaxBuckets = int64_t{1} << 16;

// Only a to z change; every other code unit, non-ASCII letters included, compares as it is.
char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

}  // namespace

TTdbStorage::TTdbStorage(int32_t handle, std::u16string name, TdwFileSystem& fileSystem,
                         bool readOnly, bool exclusive, uint32_t openMode, TdwHandle fileHdl,
                         std::unique_ptr<TTdbEncryption> encryption, int64_t tileCount,
                         int32_t pageSize)
    : FHandle(handle),
      FName(std::move(name)),
      FFileSystem(fileSystem),
      FReadOnly(readOnly),
      FExclusive(exclusive),
      FOpenMode(openMode),
      FFileHdl(fileHdl),
      FEncryption(std::move(encryption)),
      FTileCount(tileCount),
      FPageSize(pageSize),
      // A power of two, so that a tile finds its bucket with a mask.
      FCachedPages(std::bit_ceil(static_cast<size_t>(std::clamp(tileCount / 10, kMinBuckets, kMaxBuckets)))) {}

int32_t TTdbStorage::TilesPerPage() const noexcept { return TdbTilesPerPage(PageSize()); }

int64_t TTdbStorage::PageCount() const noexcept { return TdbPageCount(TileCount(), PageSize()); }

TTdbStorage::TBucket& TTdbStorage::BucketOf(int64_t tileNo) {
  // The mask keeps the low bits of the tile number: with 128 buckets, tile 300 lands in bucket 300
  // & 127 = 44.
  return FCachedPages[static_cast<size_t>(tileNo) & (FCachedPages.size() - 1)];
}

const TTdbStorage::TBucket& TTdbStorage::BucketOf(int64_t tileNo) const {
  return FCachedPages[static_cast<size_t>(tileNo) & (FCachedPages.size() - 1)];
}

TTdbStoragePage* TTdbStorage::Find(int64_t tileNo, int32_t tileCount) const {
  for (const TCachedPage& cached : BucketOf(tileNo)) {
    // The tile count must match as well, since buffers of different sizes can start at one tile;
    // skipping invalid buffers lets a freshly read copy be found beside an old one that sites
    // still pin.
    if (cached.TileNo == tileNo && cached.Page->TileCount() == tileCount && !cached.Page->IsInvalid())
      return cached.Page.get();
  }
  return nullptr;
}

void TTdbStorage::Insert(std::unique_ptr<TTdbStoragePage> page) {
  const int64_t tileNo = page->TileNo();
  BucketOf(tileNo).push_back(TCachedPage{tileNo, std::move(page)});
}

std::unique_ptr<TTdbStoragePage> TTdbStorage::Extract(TTdbStoragePage& page) {
  TBucket& bucket = BucketOf(page.TileNo());
  const auto found = std::find_if(bucket.begin(), bucket.end(),
                                  [&](const TCachedPage& cached) { return cached.Page.get() == &page; });
  if (found == bucket.end()) return nullptr;
  std::unique_ptr<TTdbStoragePage> result = std::move(found->Page);
  *found = std::move(bucket.back());
  bucket.pop_back();
  return result;
}

std::vector<TTdbStoragePage*> TTdbStorage::CachedPages() const {
  std::vector<TTdbStoragePage*> pages;
  for (const TBucket& bucket : FCachedPages)
    for (const TCachedPage& cached : bucket) pages.push_back(cached.Page.get());
  return pages;
}

int64_t TTdbStorage::CachedBytes() const {
  int64_t bytes = 0;
  for (const TBucket& bucket : FCachedPages)
    for (const TCachedPage& cached : bucket) bytes += static_cast<int64_t>(cached.Page->MemorySize());
  return bytes;
}

void TTdbStorage::AddModified(TTdbStoragePage& page) { FModifiedPages.push_back(&page); }

// Removes every entry for the page; a page not listed is ignored.
void TTdbStorage::RemoveModified(TTdbStoragePage& page) { std::erase(FModifiedPages, &page); }

uint32_t TdbStorageOpenMode(bool readOnly, bool exclusive) {
  return (readOnly ? kTdwAccessRead : kTdwAccessReadWrite) |
         (exclusive ? kTdwShareExclusive : kTdwShareDenyNone);
}

bool TdbSameStorageName(TdwFileSystem& fileSystem, std::u16string_view name1,
                        std::u16string_view name2) {
  const std::u16string path1 = fileSystem.ExpandFileName(name1);
  const std::u16string path2 = fileSystem.ExpandFileName(name2);
  // Only a container ignores case; any other file system compares the expanded paths exactly, and
  // both compare only after expansion, so relative and absolute names of one file match.
  if (dynamic_cast<TdwCompoundFileIntf*>(&fileSystem) == nullptr) return path1 == path2;
  return std::equal(path1.begin(), path1.end(), path2.begin(), path2.end(),
                    [](char16_t a, char16_t b) { return AsciiUpper(a) == AsciiUpper(b); });
}

}  // namespace lyravox
