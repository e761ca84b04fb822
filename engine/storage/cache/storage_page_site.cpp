/*
 * Gives a client a movable view of one page of its storage: a site pins the cached buffer holding
 * the page's tiles and works on the page at an offset inside it. LoadPage and InitPage go through
 * Point, which first tries to stay inside the pinned buffer without the manager's lock and
 * otherwise, under the lock, keeps, shares, reloads or replaces the buffer. Every access calls
 * Require first, so an invalidated buffer is pointed at again before use, and every write then
 * marks the buffer dirty for the client.
 */
#include "storage/cache/storage_page_site.h"

#include <algorithm>
#include <cstring>

#include "platform/memory/memory.h"
#include "platform/os/critical_section.h"
#include "storage/cache/client_storage.h"
#include "storage/cache/page_geometry.h"
#include "storage/cache/page_manager.h"
#include "storage/cache/page_manager_errors.h"

namespace lyravox {

namespace {

// Offsets and counts arrive signed; a negative one becomes a size no page has, and
// the range check refuses it like any other overrun.
size_t Unsigned(int32_t value) { return static_cast<size_t>(static_cast<int64_t>(value) < 0 ? -1 : value); }

}  // namespace

TTdbStoragePageSite::TTdbStoragePageSite(TTdbClientStorage& clientStorage) : FClientStorage(&clientStorage) {
  clientStorage.AddSite(*this);
}

TTdbStoragePageSite::~TTdbStoragePageSite() {
  if (FClientStorage == nullptr) return;
  Release();
  FClientStorage->RemoveSite(*this);
}

// Gives back the pin, if any, and forgets the page; a page number of -1 means none.
void TTdbStoragePageSite::Release() noexcept {
  if (FStorageTile != nullptr && FClientStorage != nullptr)
    FClientStorage->PageManager().ReleaseStorageTile(FStorageTile);
  FStorageTile = nullptr;
  FStorage = nullptr;
  FPageNo = -1;
}

void TTdbStoragePageSite::LoadPage(int32_t pageNo) { Point(pageNo, false); }

void TTdbStoragePageSite::InitPage(int32_t pageNo) { Point(pageNo, true); }

void TTdbStoragePageSite::UnloadPage() { Release(); }

void TTdbStoragePageSite::Point(int32_t pageNo, bool init) {
  // The storage's name only goes into a message: taken when one is made, not on every
  // switch of page.
  const auto context = [&] {
    const std::u16string name = FClientStorage != nullptr ? FClientStorage->Name() : std::u16string();
    return TdbPageManagerText(init ? u"Initializing page %d of storage \"%s\"" : u"Loading page %d of storage \"%s\"",
                              {int64_t{pageNo}, name});
  };
  if (FClientStorage == nullptr || !FClientStorage->IsOpen()) throw ETdbPageManager(context(), u"Storage is not open");
  // The fast path needs neither the lock nor a lookup.
  if (PointWithinPinned(pageNo, init)) return;
  TTdbClientStorage& client = *FClientStorage;
  TTdbPageManager& manager = client.PageManager();
  // Held to the end, so the storage's page size and count cannot change under the checks below.
  TdwCriticalSectionGuard guard(manager.Lock());
  TTdbStorage& storage = manager.StorageOf(client.StorageHdl());
  const int32_t pageSize = storage.PageSize();
  // InitPage may name a page past the end, to grow the storage; LoadPage may not.
  if (pageNo < 0 || (!init && pageNo >= storage.PageCount())) throw ETdbPageManager(context(), u"Page no is invalid");
  const TTdbPageLocation location = TdbLocatePage(pageNo, pageSize);

  TTdbStoragePage* page = FStorageTile;
  const bool sameTiles = page != nullptr && page->StorageHdl() == storage.Handle() &&
                         page->TileNo() == location.TileNo && page->TileCount() == location.TileCount;
  // Only an invalid buffer asks for a replacement; since Find skips invalid buffers, it answers a
  // copy another site has already read again, or null.
  TTdbStoragePage* valid = sameTiles && page->IsInvalid() ? storage.Find(location.TileNo, location.TileCount) : nullptr;
  if (sameTiles && !page->IsInvalid()) {
    // Still the right buffer.
  } else if (valid != nullptr) {
    // Another site has read the tile again meanwhile: share that copy, never keep a
    // second one that could be changed apart from it.
    valid->Pin();
    manager.ReleaseStorageTile(page);
    FStorageTile = valid;
  } else if (sameTiles && page->Locks() == 1) {
    // An invalid buffer pinned by this site alone is read again where it is. One that
    // other sites pin stays as it is for them to leave (its bytes may be in use by
    // another thread right now); this site takes a fresh buffer below.
    if (location.TileNo < storage.TileCount()) {
      manager.LoadTile(storage, *page, u"Reloading tile");
      // Counts only actual file reads; a cache hit below is not counted.
      ++client.FReadCount;
    } else {
      // Beyond the end only InitPage gets here: the page starts again as zeros.
      std::fill(page->Bytes().begin(), page->Bytes().end(), uint8_t{0});
      // Grows the storage to the end of these tiles and never shrinks it: with 8 tiles, a buffer
      // of tiles 10 and 11 makes it max(8, 12) = 12.
      storage.SetTileCount(std::max(storage.TileCount(), location.TileNo + location.TileCount));
    }
    // Reloaded or zeroed, the buffer is marked clean, which also lifts its invalid mark.
    page->SetClientHdl(TTdbStoragePage::kClean);
  } else {
    // A site holds at most one pin, so the old one goes before another is taken.
    Release();
    if (location.TileNo < storage.TileCount()) {
      bool loaded = false;
      FStorageTile = manager.ReadStorageTile(client.ClientHdl(), storage.Handle(), location.TileNo,
                                             location.TileCount, &loaded);
      if (loaded) ++client.FReadCount;
    } else {
      FStorageTile = manager.NewStorageTile(client.ClientHdl(), storage.Handle(), location.TileNo, location.TileCount);
    }
  }
  FStorage = &storage;
  FPageNo = pageNo;
  FTileOffset = location.Offset;
  FPageSize = pageSize;
}

bool TTdbStoragePageSite::PointWithinPinned(int32_t pageNo, bool init) {
  // A pinned buffer keeps its tiles, and its storage stays while its client is open;
  // the page size and count are read as the lock left them last.
  if (FStorageTile == nullptr || FStorage == nullptr || pageNo < 0) return false;
  const int32_t pageSize = FStorage->PageSize();
  const TTdbPageLocation location = TdbLocatePage(pageNo, pageSize);
  // A different buffer, an invalid one, or a page past the end for LoadPage leaves the work to
  // Point.
  if (FStorageTile->TileNo() != location.TileNo || FStorageTile->TileCount() != location.TileCount ||
      FStorageTile->IsInvalid() || (!init && pageNo >= FStorage->PageCount()))
    return false;
  FPageNo = pageNo;
  FTileOffset = location.Offset;
  FPageSize = pageSize;
  return true;
}

// Every access comes through here: with no page it raises, and an invalidated buffer is replaced
// by pointing at the same page again.
void TTdbStoragePageSite::Require() {
  if (FStorageTile == nullptr) {
    const std::u16string name = FClientStorage != nullptr ? FClientStorage->Name() : std::u16string();
    throw ETdbPageManager(TdbPageManagerText(u"Accessing page of storage \"%s\"", {name}), u"No page is loaded");
  }
  if (FStorageTile->IsInvalid()) Point(FPageNo, false);
}

// No validity check of its own, so callers run Require first.
std::span<uint8_t> TTdbStoragePageSite::Bytes() const {
  return FStorageTile->Bytes().subspan(static_cast<size_t>(FTileOffset), static_cast<size_t>(FPageSize));
}

void TTdbStoragePageSite::MarkDirty() {
  // Dirty stays dirty until a flush under the manager's lock, so this look is enough.
  if (FStorageTile->IsDirty()) return;
  // The manager checks again under its lock, so two sites racing here mark the page only once.
  FClientStorage->PageManager().Modify(*FStorageTile, FClientStorage->ClientHdl());
}

void TTdbStoragePageSite::Modify() {
  Require();
  MarkDirty();
}

// Copies this page to pageNo through the client's work site, which keeps the source pinned while
// InitPage moves this site to another buffer; memmove covers a source and target that share one
// buffer, and the work site lets go only after the copy.
void TTdbStoragePageSite::MovePage(int32_t pageNo) {
  Require();
  TTdbStoragePageSite& work = FClientStorage->WorkPage();
  work.LoadPage(FPageNo);
  InitPage(pageNo);
  const std::span<uint8_t> source = work.Bytes();
  const std::span<uint8_t> target = Bytes();
  std::memmove(target.data(), source.data(), std::min(source.size(), target.size()));
  MarkDirty();
  work.Release();
}

int8_t TTdbStoragePageSite::ReadInt8(int32_t offset) {
  Require();
  return TdwMemory::ReadInt8(Bytes(), Unsigned(offset));
}

int16_t TTdbStoragePageSite::ReadInt16(int32_t offset) {
  Require();
  return TdwMemory::ReadInt16(Bytes(), Unsigned(offset));
}

int32_t TTdbStoragePageSite::ReadInt32(int32_t offset) {
  Require();
  return TdwMemory::ReadInt32(Bytes(), Unsigned(offset));
}

void TTdbStoragePageSite::WriteInt8(int32_t offset, int8_t value) {
  Require();
  TdwMemory::WriteInt8(Bytes(), Unsigned(offset), value);
  // Marked dirty only once the write returns, so a write that raises leaves the dirty state as it
  // was.
  MarkDirty();
}

void TTdbStoragePageSite::WriteInt16(int32_t offset, int16_t value) {
  Require();
  TdwMemory::WriteInt16(Bytes(), Unsigned(offset), value);
  MarkDirty();
}

void TTdbStoragePageSite::WriteInt32(int32_t offset, int32_t value) {
  Require();
  TdwMemory::WriteInt32(Bytes(), Unsigned(offset), value);
  MarkDirty();
}

std::string TTdbStoragePageSite::ReadWPAnsiString(int32_t offset) {
  Require();
  return TdwMemory::ReadWordString(Bytes(), Unsigned(offset));
}

int32_t TTdbStoragePageSite::WriteWPAnsiString(int32_t offset, const std::string& value) {
  Require();
  const size_t written = TdwMemory::WriteWordString(Bytes(), Unsigned(offset), value);
  MarkDirty();
  // Answers the offset just past the string: at offset 10 with 7 bytes written, 17.
  return offset + static_cast<int32_t>(written);
}

std::u16string TTdbStoragePageSite::ReadWPWideString(int32_t offset) {
  Require();
  return TdwMemory::ReadWideWordString(Bytes(), Unsigned(offset));
}

int32_t TTdbStoragePageSite::WriteWPWideString(int32_t offset, const std::u16string& value) {
  Require();
  const size_t written = TdwMemory::WriteWideWordString(Bytes(), Unsigned(offset), value);
  MarkDirty();
  return offset + static_cast<int32_t>(written);
}

void TTdbStoragePageSite::Copy(int32_t offsetFrom, int32_t offsetTo, int32_t count) {
  Require();
  const std::span<uint8_t> bytes = Bytes();
  // Both ranges are checked before anything moves; memmove lets them overlap.
  TdwMemory::CheckRange(bytes.size(), Unsigned(offsetFrom), Unsigned(count));
  TdwMemory::CheckRange(bytes.size(), Unsigned(offsetTo), Unsigned(count));
  std::memmove(bytes.data() + offsetTo, bytes.data() + offsetFrom, Unsigned(count));
  MarkDirty();
}

void TTdbStoragePageSite::CopyFrom(std::span<const uint8_t> source, int32_t offsetFrom, int32_t offsetTo,
                                   int32_t count) {
  Require();
  const std::span<uint8_t> bytes = Bytes();
  TdwMemory::CheckRange(source.size(), Unsigned(offsetFrom), Unsigned(count));
  TdwMemory::CheckRange(bytes.size(), Unsigned(offsetTo), Unsigned(count));
  std::memmove(bytes.data() + offsetTo, source.data() + offsetFrom, Unsigned(count));
  MarkDirty();
}

void TTdbStoragePageSite::CopyFrom(TTdbStoragePageSite& source, int32_t offsetFrom, int32_t offsetTo,
                                   int32_t count) {
  source.Require();
  // The source may be a site of another storage; it is made valid before its bytes are used.
  CopyFrom(source.Bytes(), offsetFrom, offsetTo, count);
}

void TTdbStoragePageSite::CopyTo(int32_t offsetFrom, std::span<uint8_t> dest, int32_t offsetTo, int32_t count) {
  Require();
  const std::span<uint8_t> bytes = Bytes();
  TdwMemory::CheckRange(bytes.size(), Unsigned(offsetFrom), Unsigned(count));
  TdwMemory::CheckRange(dest.size(), Unsigned(offsetTo), Unsigned(count));
  // Only this page is read, so it is not marked dirty.
  std::memmove(dest.data() + offsetTo, bytes.data() + offsetFrom, Unsigned(count));
}

uint8_t* TTdbStoragePageSite::GetAddress(int32_t offset) {
  Require();
  const std::span<uint8_t> bytes = Bytes();
  TdwMemory::CheckRange(bytes.size(), Unsigned(offset), 1);
  // Only the first byte is checked, and writes through the pointer do not mark the page dirty.
  return bytes.data() + offset;
}

std::span<uint8_t> TTdbStoragePageSite::Memory() {
  Require();
  return Bytes();
}

int32_t TTdbStoragePageSite::PageSize() const {
  // With a buffer, the size it was pointed with; without one, the client's current size, or 0 with
  // no client.
  if (FStorageTile != nullptr) return FPageSize;
  return FClientStorage != nullptr ? FClientStorage->PageSize() : 0;
}

}  // namespace lyravox
