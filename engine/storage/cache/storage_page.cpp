#include "storage/cache/storage_page.h"

#include <algorithm>

#include "storage/cache/page_geometry.h"

namespace lyravox {

TTdbStoragePage::TTdbStoragePage(int32_t tileCount)
    : FMemory(static_cast<size_t>(tileCount) * kTdbTileSize, false), FTileCount(tileCount) {}

void TTdbStoragePage::Assign(int32_t storageHdl, int64_t tileNo, bool zeroFill) {
  // A pooled buffer still holds the bytes of whatever file it cached last, perhaps
  // deciphered; none of them may reach this storage's file.
  if (zeroFill) std::fill(FMemory.Bytes().begin(), FMemory.Bytes().end(), uint8_t{0});
  FStorageHdl = storageHdl;
  FTileNo = tileNo;
  FLocks = 0;
  SetClientHdl(kClean);
}

}  // namespace lyravox
