// What a base table tells of its files: their names, their sizes and whether a memo or
// blob file was found damaged.

#include "tables/relations/base_table.h"

namespace lyravox {

std::vector<std::u16string> TTdbBaseTable::GetFileNames() const {
  std::vector<std::u16string> names{FFileName};
  if (FMemo) names.push_back(CompanionName(FLevel >= 6 ? u".tdbm" : u".mmo"));
  if (FBlob) names.push_back(CompanionName(FLevel >= 6 ? u".tdbb" : u".blb"));
  for (size_t indexNo = 0; indexNo < FIndexes.size(); ++indexNo) {
    const std::unique_ptr<TIndexSlot>& slot = FIndexes[indexNo];
    if (slot && !slot->Temporary()) names.push_back(IndexFileNameOf(GetIndexName(static_cast<int16_t>(indexNo))));
  }
  return names;
}

bool TTdbBaseTable::IsMemoDamaged() const { return FMemo && FMemo->Damaged(); }

bool TTdbBaseTable::IsBlobDamaged() const { return FBlob && FBlob->Damaged(); }

int64_t TTdbBaseTable::StorageSize() const { return FDataFile && FDataFile->IsOpen() ? FDataFile->StorageSize() : 0; }

int64_t TTdbBaseTable::GetMemoStorageSize() const { return FMemo ? FMemo->FileSize() : 0; }

int64_t TTdbBaseTable::GetBlobStorageSize() const { return FBlob ? FBlob->FileSize() : 0; }

}  // namespace lyravox
