// A managed database's table list: its two catalog tables, made when the database is,
// and the rows that enter and take out a table and its columns.

#include <algorithm>

#include "components/session/catalog.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/fault_point.h"

namespace lyravox {

namespace {

using namespace TdbColumnTypes;

// Texts of the list longer than its columns hold are cut; the tables' own definitions
// stay whole in their files.
constexpr size_t kListTextLength = 128;
// The table list marks its key column with option 0x10.
constexpr TdbColumnOptions kKeyColumnOption = 0x10;

struct TListColumn {
  const char16_t* Name;
  TdbColumnType Type;
  int32_t Size;
  TdbColumnOptions Options;
};

constexpr TListColumn kTableColumns[] = {
    {u"Name", WideString, 44, 0},
    {u"FileName", WideString, 255, 0},
    {u"Key", WideString, 40, kKeyColumnOption},
};
constexpr TListColumn kColumnColumns[] = {
    {u"Table", WideString, 44, 0},
    {u"Name", WideString, 40, 0},
    {u"DataType", SmallInt, 0, 0},
    {u"Param", Integer, 0, 0},
    {u"SelectOfLink", WideString, 128, 0},
    {u"RangeOrFormula", WideString, 128, 0},
    {u"Default", WideString, 128, 0},
};

std::u16string Cut(std::u16string text) {
  if (text.size() > kListTextLength) text.resize(kListTextLength);
  return text;
}

// The record numbers of the rows whose field holds name, highest first, so that a heap
// table can delete them in turn (each moves only its last record, one already looked at).
std::vector<int32_t> RowsNaming(TTdbRelation& list, int16_t fieldNo, std::u16string_view name) {
  std::vector<int32_t> rows;
  std::vector<uint8_t> record(static_cast<size_t>(list.RecordSize()));
  for (int32_t recordNo = list.GetLastRecordNo(); recordNo > 0; recordNo = list.GetPrevRecordNo(recordNo)) {
    if (list.ReadRecord(recordNo, record) < 0) throw ETdbEngine(kTdbNonCriticalCode);
    if (list.GetWideString(record, fieldNo) == name) rows.push_back(recordNo);
  }
  return rows;
}

void DeleteRowsNaming(TTdbRelation& list, int16_t fieldNo, std::u16string_view name) {
  std::vector<uint8_t> record(static_cast<size_t>(list.RecordSize()));
  for (int32_t recordNo : RowsNaming(list, fieldNo, name)) {
    if (list.ReadRecord(recordNo, record) < 0 || list.DeleteRecord(record, recordNo) < 0) {
      throw ETdbEngine(kTdbNonCriticalCode);
    }
  }
}

}  // namespace

int16_t TTdbCatalog::CreateCatalogTables(TTdbEncryptionMethod method, std::u16string_view key) {
  if (!IsOpen()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FLocation)});
  const auto make = [&](std::u16string_view name, std::span<const TListColumn> columns, int32_t capacity,
                        std::vector<std::u16string>& made) -> int16_t {
    TTdbTableDef def(6);
    for (const TListColumn& column : columns) {
      const int16_t added =
          def.AddColumn(FServices, *FFactory, column.Name, column.Type, column.Size, column.Options, u"", u"");
      if (added < 0) return added;
    }
    TTdbNewTable table(std::move(def));
    table.Capacity = capacity;
    table.EncryptionMethod = method;
    table.Key = std::u16string(key);
    return TdbCreateTable(*FTableSession, TdbTableFileName(name, 6), table, &made);
  };
  std::vector<std::u16string> tables;
  std::vector<std::u16string> columns;
  if (const int16_t result = make(kUserTables, kTableColumns, 1000, tables); result < 0) return result;
  if (const int16_t result = make(kUserColumns, kColumnColumns, 10000, columns); result < 0) {
    for (const std::u16string& file : tables) FTableSession->DataFileSystem.DeleteFile(file);
    return result;
  }
  return 0;
}

std::array<std::u16string, 3> TTdbCatalog::ColumnTexts(const TTdbRelation& relation, int16_t fieldNo) {
  const TTdbFieldSpec spec = relation.GetFieldSpec(fieldNo);
  // A calculation that only gives a new record its first value is the default.
  const bool initial = (relation.GetColumnDef(fieldNo).CalculationPurposes() &
                        TdbPurposeBit(TTdbCalculationPurpose::clpInitialization)) != 0;
  std::u16string calculation = initial ? std::u16string() : spec.RangeOrFormula;
  std::u16string initialValue = initial ? spec.RangeOrFormula : std::u16string();
  return {Cut(spec.SelectOrLink), Cut(std::move(calculation)), Cut(std::move(initialValue))};
}

bool TTdbCatalog::IsListed(std::u16string_view tableName) {
  TTdbRelation* tables = FindRelation(kUserTables);
  if (tables == nullptr) return false;
  try {
    return !RowsNaming(*tables, 1, tableName).empty();
  } catch (...) {
    tables->Fail(std::current_exception());
    return false;
  }
}

int16_t TTdbCatalog::EnterIntoTableList(TTdbRltnIdx rltnIdx, std::u16string_view key) {
  TTdbRelation* tables = FindRelation(kUserTables);
  TTdbRelation* columns = FindRelation(kUserColumns);
  TTdbRelation* relation = GetRelation(rltnIdx);
  if (tables == nullptr || columns == nullptr || relation == nullptr) {
    return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(std::u16string(kUserTables))});
  }
  const std::u16string name = CalcStdTableName(relation->Name());
  try {
    // Columns left of a table no longer listed are not this one's.
    DeleteRowsNaming(*columns, 1, name);
    std::vector<uint8_t> record(static_cast<size_t>(tables->RecordSize()));
    tables->InitRecord(record, false);
    tables->SetWideString(record, 1, name);
    tables->SetWideString(record, 2, relation->FullName());
    tables->SetWideString(record, 3, key);
    if (tables->AppendRecord(record, {}) < 0) throw ETdbEngine(kTdbNonCriticalCode);
    TdbFaultPoint(u"catalog.table");
    record.assign(static_cast<size_t>(columns->RecordSize()), 0);
    for (int16_t fieldNo = 1; fieldNo <= relation->ColumnCount(); ++fieldNo) {
      const TTdbFieldSpec spec = relation->GetFieldSpec(fieldNo);
      const std::array<std::u16string, 3> texts = ColumnTexts(*relation, fieldNo);
      columns->InitRecord(record, false);
      columns->SetWideString(record, 1, name);
      columns->SetWideString(record, 2, spec.Name);
      columns->SetInt16(record, 3, spec.FldType);
      columns->SetInt32(record, 4, spec.Param);
      for (int16_t text = 0; text < 3; ++text) columns->SetWideString(record, static_cast<int16_t>(5 + text), texts[static_cast<size_t>(text)]);
      if (columns->AppendRecord(record, {}) < 0) throw ETdbEngine(kTdbNonCriticalCode);
    }
    TdbFaultPoint(u"catalog.columns");
    return 0;
  } catch (...) {
    const int16_t error = tables->Fail(std::current_exception());
    try {
      DeleteRowsNaming(*tables, 1, name);
      DeleteRowsNaming(*columns, 1, name);
    } catch (...) {
      // The error that stopped the entry is the one to tell.
    }
    return error;
  }
}

int16_t TTdbCatalog::RemoveFromTableList(std::u16string_view tableName) {
  TTdbRelation* tables = FindRelation(kUserTables);
  TTdbRelation* columns = FindRelation(kUserColumns);
  if (tables == nullptr || columns == nullptr) {
    return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(std::u16string(kUserTables))});
  }
  try {
    DeleteRowsNaming(*tables, 1, tableName);
    DeleteRowsNaming(*columns, 1, tableName);
    return 0;
  } catch (...) {
    return tables->Fail(std::current_exception());
  }
}

}  // namespace lyravox
