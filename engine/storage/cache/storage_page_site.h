#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace lyravox {

class TTdbClientStorage;
class TTdbStorage;
class TTdbStoragePage;

// A cursor on one page of a client storage. While it points at a page it pins the
// cached buffer holding it, so the buffer stays in memory and in place; the accessors
// read and write that page at byte offsets, little-endian, and every access is checked
// against the page (EDwMemoryRange) before a byte moves. Writers mark the page dirty.
//
// A page that was thrown away while pinned (Undo, Invalidate, a smaller page count)
// is read again from the file by the next access. One thread uses a site at a time.
class TTdbStoragePageSite {
public:
  explicit TTdbStoragePageSite(TTdbClientStorage& clientStorage);
  ~TTdbStoragePageSite();
  TTdbStoragePageSite(const TTdbStoragePageSite&) = delete;
  TTdbStoragePageSite& operator=(const TTdbStoragePageSite&) = delete;

  // Points at an existing page: 0 <= pageNo < PageCount, else nothing is read and the
  // error names the page. Pointing again at the same page, or at another page of the
  // buffer already pinned, takes no lock.
  void LoadPage(int32_t pageNo);
  // Points at a page that may lie beyond the end of the file; such a page starts as
  // zeros and the storage grows to cover it. The file is not touched until a flush.
  void InitPage(int32_t pageNo);
  void UnloadPage();
  // Copies the current page to pageNo (as InitPage) and points there; the copy is
  // dirty.
  void MovePage(int32_t pageNo);
  // Marks the page dirty; the writers below do it themselves, GetAddress and Memory
  // users must.
  void Modify();

  int8_t ReadInt8(int32_t offset);
  int16_t ReadInt16(int32_t offset);
  int32_t ReadInt32(int32_t offset);
  void WriteInt8(int32_t offset, int8_t value);
  void WriteInt16(int32_t offset, int16_t value);
  void WriteInt32(int32_t offset, int32_t value);
  // A 16-bit byte count, then the bytes (code-page text).
  std::string ReadWPAnsiString(int32_t offset);
  // Answers the offset just behind the written string. At most 65535 bytes are kept.
  int32_t WriteWPAnsiString(int32_t offset, const std::string& value);
  // A 16-bit count of UTF-16 code units, then the units.
  std::u16string ReadWPWideString(int32_t offset);
  int32_t WriteWPWideString(int32_t offset, const std::u16string& value);
  // Within the page; the ranges may overlap.
  void Copy(int32_t offsetFrom, int32_t offsetTo, int32_t count);
  void CopyFrom(std::span<const uint8_t> source, int32_t offsetFrom, int32_t offsetTo, int32_t count);
  void CopyFrom(TTdbStoragePageSite& source, int32_t offsetFrom, int32_t offsetTo, int32_t count);
  void CopyTo(int32_t offsetFrom, std::span<uint8_t> dest, int32_t offsetTo, int32_t count);
  // Direct access to the page: a byte inside it, and the whole page.
  uint8_t* GetAddress(int32_t offset);
  std::span<uint8_t> Memory();

  int32_t PageSize() const;
  // -1 when the site points at no page.
  int32_t PageNo() const { return FPageNo; }
  // Null once its client storage is destroyed.
  TTdbClientStorage* ClientStorage() const { return FClientStorage; }

private:
  friend class TTdbClientStorage;

  void Point(int32_t pageNo, bool init);
  // Points at another page of the pinned buffer when the page lies there, the buffer
  // is valid and the page exists (or init); false, changing nothing, otherwise.
  bool PointWithinPinned(int32_t pageNo, bool init);
  // Unpins; the site points at nothing.
  void Release() noexcept;
  // The page loaded and valid, read again if it was thrown away.
  void Require();
  void MarkDirty();
  std::span<uint8_t> Bytes() const;

  TTdbClientStorage* FClientStorage;
  int32_t FPageNo = -1;
  int32_t FTileOffset = 0;
  int32_t FPageSize = 0;
  TTdbStoragePage* FStorageTile = nullptr;
  // The storage of the pinned buffer; its client storage keeps it open.
  TTdbStorage* FStorage = nullptr;
};

}  // namespace lyravox
