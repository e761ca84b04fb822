#pragma once

// A relation without records, for filling a catalog's slots cheaply: a query result
// that found nothing, as far as the catalog can tell.

#include <string>

#include "tables/relations/relation.h"

namespace lyravox::test {

class EmptyRelation : public TTdbRelation {
public:
  EmptyRelation(TTdbServices& services, std::u16string name) : TTdbRelation(services), FName(std::move(name)) {
    SetStdName(FName);
  }
  bool Active() const override { return true; }
  std::u16string Name() const override { return FName; }
  std::u16string FullName() const override { return FName; }
  int16_t Level() const override { return 6; }
  int32_t RecordCount() override { return 0; }
  int32_t GetFirstRecordNo() override { return -19; }
  int32_t GetNextRecordNo(int32_t) override { return -19; }
  int32_t GetPrevRecordNo(int32_t) override { return -19; }
  int32_t GetLastRecordNo() override { return -19; }
  int16_t ReadRecord(int32_t, std::span<uint8_t>) override { return Services().SetLastError(19); }

private:
  std::u16string FName;
};

// A relation that shows another one under a second name with a copy of its columns, as
// a query's view of a table does (its records are left out here).
class ViewRelation : public EmptyRelation {
public:
  ViewRelation(TTdbServices& services, std::u16string name, TTdbRelation& base)
      : EmptyRelation(services, std::move(name)), FBase(base) {
    SetColumnDefs(base.ColumnDefs().Clone());
  }
  TTdbRelation* BaseRelation() const override { return &FBase; }

private:
  TTdbRelation& FBase;
};

}  // namespace lyravox::test
