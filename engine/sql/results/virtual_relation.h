#pragma once

// TTdbVirtualRelation: another relation under a second name. A query opens one per
// table it names, so that each mention of a table reads through accessors of its own;
// the records, indexes, memo and blob values and locks are all the base relation's, and
// every operation is passed to it. Only the name, the open state and a copy of the
// columns belong to the virtual relation.
//
// It listens to the base relation and tells its own accessors what the base told it,
// so that accessors of the virtual relation follow changes made through any path.

#include <cstdint>
#include <string>

#include "tables/relations/relation.h"
#include "tables/relations/relation_listener.h"

namespace lyravox {

class TTdbVirtualRelation final : public TTdbRelation, private TTdbRelationListener {
public:
  // Listens to the base relation, which must outlive it.
  TTdbVirtualRelation(TTdbServices& services, std::u16string name, TTdbRelation& baseRelation);
  ~TTdbVirtualRelation() override;

  // Takes a copy of the base relation's columns, its rights and system index numbers.
  void OpenFiles();
  void Close();

  TTdbRelation* BaseRelation() const override { return &FBaseRelation; }
  bool Active() const override { return FIsOpen; }
  std::u16string Name() const override { return FName; }
  std::u16string FullName() const override { return FName; }
  int16_t Level() const override { return FBaseRelation.Level(); }
  int32_t RecordCount() override { return FBaseRelation.RecordCount(); }

  int32_t GetFirstRecordNo() override { return FBaseRelation.GetFirstRecordNo(); }
  int32_t GetNextRecordNo(int32_t recordNo) override { return FBaseRelation.GetNextRecordNo(recordNo); }
  int32_t GetPrevRecordNo(int32_t recordNo) override { return FBaseRelation.GetPrevRecordNo(recordNo); }
  int32_t GetLastRecordNo() override { return FBaseRelation.GetLastRecordNo(); }
  int16_t ReadRecord(int32_t recordNo, std::span<uint8_t> buffer) override {
    return FBaseRelation.ReadRecord(recordNo, buffer);
  }
  void InitRecord(std::span<uint8_t> buffer, bool preset) override { FBaseRelation.InitRecord(buffer, preset); }
  int32_t AppendRecord(std::span<uint8_t> buffer, const TTdbBlobDataList& blobs) override {
    return FBaseRelation.AppendRecord(buffer, blobs);
  }
  int16_t ReplaceRecord(std::span<uint8_t> buffer, std::span<const uint8_t> origBuffer, const TTdbBlobDataList& blobs,
                        int32_t recordNo) override {
    return FBaseRelation.ReplaceRecord(buffer, origBuffer, blobs, recordNo);
  }
  int16_t DeleteRecord(std::span<const uint8_t> buffer, int32_t recordNo) override {
    return FBaseRelation.DeleteRecord(buffer, recordNo);
  }
  int32_t SetAutoNum(std::span<uint8_t> buffer) override { return FBaseRelation.SetAutoNum(buffer); }
  void CancelAutoNum(int32_t recordId) override { FBaseRelation.CancelAutoNum(recordId); }
  int32_t ReadNextRecordId() override { return FBaseRelation.ReadNextRecordId(); }
  int16_t AdjustRecordId(std::span<const uint8_t> buffer) override { return FBaseRelation.AdjustRecordId(buffer); }

  int32_t GetMemoLength(int16_t fieldNo, int32_t blockIdx) override {
    return FBaseRelation.GetMemoLength(fieldNo, blockIdx);
  }
  int16_t ReadMemoString(int16_t fieldNo, int32_t blockIdx, int32_t maxLen, bool supressCrLf,
                         std::string& memo) override {
    return FBaseRelation.ReadMemoString(fieldNo, blockIdx, maxLen, supressCrLf, memo);
  }
  int32_t GetBlobLength(int16_t fieldNo, int32_t blockIdx) override {
    return FBaseRelation.GetBlobLength(fieldNo, blockIdx);
  }
  int32_t GetBlobType(int16_t fieldNo, int32_t blockIdx) override { return FBaseRelation.GetBlobType(fieldNo, blockIdx); }
  int16_t ReadBlobData(int16_t fieldNo, int32_t blockIdx, std::string& data) override {
    return FBaseRelation.ReadBlobData(fieldNo, blockIdx, data);
  }
  int16_t ReadBlobDataWide(int16_t fieldNo, int32_t blockIdx, std::u16string& data) override {
    return FBaseRelation.ReadBlobDataWide(fieldNo, blockIdx, data);
  }

  int16_t FirstIndexNo() const override { return FBaseRelation.FirstIndexNo(); }
  int16_t LastIndexNo() const override { return FBaseRelation.LastIndexNo(); }
  int16_t IndexCount() const override { return FBaseRelation.IndexCount(); }
  const TTdbSortDef* GetIndexDef(int16_t indexNo) const override { return FBaseRelation.GetIndexDef(indexNo); }
  const TTdbKeyForm* GetKeyForm(int16_t indexNo) override { return FBaseRelation.GetKeyForm(indexNo); }
  std::u16string GetIndexName(int16_t indexNo) const override { return FBaseRelation.GetIndexName(indexNo); }
  TTdbSortDef NativeSortDef() const override { return FBaseRelation.NativeSortDef(); }
  int16_t FindIndex(const TTdbSortDef& indexDef, TTdbIndexFindOptions options, bool& reverse) override {
    return FBaseRelation.FindIndex(indexDef, options, reverse);
  }
  int16_t FindFirstIndexInfo(int16_t indexNo, std::span<uint8_t> item) override {
    return FBaseRelation.FindFirstIndexInfo(indexNo, item);
  }
  int16_t FindLastIndexInfo(int16_t indexNo, std::span<uint8_t> item) override {
    return FBaseRelation.FindLastIndexInfo(indexNo, item);
  }
  int16_t FindNextIndexInfo(int16_t indexNo, std::span<uint8_t> item) override {
    return FBaseRelation.FindNextIndexInfo(indexNo, item);
  }
  int16_t FindPrevIndexInfo(int16_t indexNo, std::span<uint8_t> item) override {
    return FBaseRelation.FindPrevIndexInfo(indexNo, item);
  }
  int16_t FindSortInfo(int16_t indexNo, std::span<uint8_t> item) override {
    return FBaseRelation.FindSortInfo(indexNo, item);
  }
  int32_t IndexItemCount(int16_t indexNo) override { return FBaseRelation.IndexItemCount(indexNo); }

  int32_t IntegrityRuleCount() const override { return FBaseRelation.IntegrityRuleCount(); }
  const TTdbForeignKeyDef* GetIntegrityRule(int32_t index) const override {
    return FBaseRelation.GetIntegrityRule(index);
  }
  TTdbRelation* GetIntegrityRuleParent(int32_t index) const override {
    return FBaseRelation.GetIntegrityRuleParent(index);
  }

  int16_t BeginRead(bool wait) override { return FBaseRelation.BeginRead(wait); }
  int16_t BeginUpgrade(bool wait) override { return FBaseRelation.BeginUpgrade(wait); }
  int16_t BeginWrite(bool wait) override { return FBaseRelation.BeginWrite(wait); }
  int16_t BeginExclusive() override { return FBaseRelation.BeginExclusive(); }
  void EndRead() override { FBaseRelation.EndRead(); }
  void EndUpgrade() override { FBaseRelation.EndUpgrade(); }
  void EndWrite() override { FBaseRelation.EndWrite(); }
  void EndExclusive() override { FBaseRelation.EndExclusive(); }
  // The record is refused while another accessor of this relation edits it, and then
  // asked of the base relation as for any of its accessors.
  int16_t CheckEdit(int32_t recordNo, const TTdbRelationListener* excluded) override;
  void SwitchEdit(int32_t fromRecordNo, int32_t toRecordNo) override {
    FBaseRelation.SwitchEdit(fromRecordNo, toRecordNo);
  }
  void EndEdit(int32_t recordNo) override { FBaseRelation.EndEdit(recordNo); }
  int16_t CheckUpdate() override { return FBaseRelation.CheckUpdate(); }
  uint32_t LockingTimeout() const override { return FBaseRelation.LockingTimeout(); }

private:
  // What the base relation tells, passed on to this relation's accessors.
  void RelationChanged() override { NotifyChanged(); }
  void RecordDeleted(int32_t recordNo) override { NotifyDeleted(recordNo); }
  void RecordMoved(int32_t from, int32_t to) override { NotifyMoved(from, to); }
  void RelationEmptied() override { NotifyEmptied(); }
  void IndexesChanged() override { NotifyIndexesChanged(); }
  bool UsesIndex(int16_t indexNo) const override;
  bool EditsRecord(int32_t recordNo) const override;

  std::u16string FName;
  TTdbRelation& FBaseRelation;
  bool FIsOpen = false;
};

}  // namespace lyravox
