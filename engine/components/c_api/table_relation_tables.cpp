// Relation columns: a record's entries in the relation table behind such a column. A
// relation table row pairs a record id of the table (its first column) with a record id
// of the related table (its second).

#include <optional>
#include <string>

#include "components/c_api/handle_calls.h"
#include "components/c_api/text_buffers.h"
#include "components/session/catalog.h"
#include "platform/text/utf16.h"

using namespace lyravox;

namespace {

constexpr int16_t kOwnerColumn = 1;
constexpr int16_t kRelatedColumn = 2;

std::optional<int32_t> ReadId(const TTdbRelation& relation, std::span<uint8_t> record, int16_t fieldNo) {
  if (relation.GetDataType(fieldNo) == TdbColumnTypes::Link) return relation.GetLink(record, fieldNo);
  return relation.GetInt32(record, fieldNo);
}

void WriteId(const TTdbRelation& relation, std::span<uint8_t> record, int16_t fieldNo, int32_t id) {
  if (relation.GetDataType(fieldNo) == TdbColumnTypes::Link) {
    relation.SetLink(record, fieldNo, id);
  } else {
    relation.SetInt32(record, fieldNo, id);
  }
}

bool IsRelationTable(const TTdbRelation& relation) { return relation.ColumnCount() >= kRelatedColumn; }

// The record number of the entry pairing recordId with relatedId; 0 for none.
int32_t FindEntry(TTdbRelation& relationTable, int32_t recordId, int32_t relatedId) {
  std::vector<uint8_t> record(static_cast<size_t>(relationTable.RecordSize()));
  for (int32_t recordNo = relationTable.GetFirstRecordNo(); recordNo > 0;
       recordNo = relationTable.GetNextRecordNo(recordNo)) {
    if (relationTable.ReadRecord(recordNo, record) < 0) continue;
    if (ReadId(relationTable, record, kOwnerColumn) == recordId &&
        ReadId(relationTable, record, kRelatedColumn) == relatedId) {
      return recordNo;
    }
  }
  return 0;
}

}  // namespace

extern "C" {

int32_t TdbTableCreateRelTable(TdbTableHdl tableHdl, const void* record, int32_t recordSize,
                               const TdbChar* fieldName) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    TTdbRelation& relation = cursor.Relation();
    const std::span<const uint8_t> image = InBytes(record, recordSize);
    if (image.size() < static_cast<size_t>(relation.RecordSize())) return TDB_ERR_BUFFER_TOO_SMALL;
    const int16_t fieldNo = relation.FindColumn(InText(fieldName), false);
    if (fieldNo <= 0) return TDB_ERR_UNKNOWN_COLUMN;
    if (relation.GetDataType(fieldNo) != TdbColumnTypes::Relation) return TDB_ERR_WRONG_COLUMN_TYPE;
    if (!relation.HasRecordId()) return TDB_ERR_NO_RECORD_ID_COLUMN;
    auto* catalog = dynamic_cast<TTdbCatalog*>(&cursor.Session());
    if (catalog == nullptr) return TDB_ERR_NO_RELATION_TABLE;
    TTdbRltnIdx relationTableIdx = 0;
    for (const TTdbColumnLink& link : catalog->GetLinks(cursor.RltnIdx()).Columns) {
      if (link.FieldNo == fieldNo) relationTableIdx = link.LinkedRltnIdx;
    }
    const TTdbRelation* relationTable = catalog->GetRelation(relationTableIdx);
    if (relationTable == nullptr || !IsRelationTable(*relationTable)) return TDB_ERR_NO_RELATION_TABLE;
    std::vector<uint8_t> owner(image.begin(), image.begin() + relation.RecordSize());
    const int32_t recordId = relation.GetInt32(owner, relation.RecordIdFieldNo()).value_or(0);
    const int32_t entriesHdl = CreateCursorHandle(*catalog, relationTableIdx, u"RelTable");
    if (entriesHdl < 0) return entriesHdl;
    // The handle shows the record's entries alone: a list worked out at once.
    const std::u16string condition =
        relationTable->GetFieldName(kOwnerColumn) + u" = " + Utf8ToUtf16(std::to_string(recordId));
    if (const int16_t result = FindCursorHandle(entriesHdl)->SetUserSqlFilter(
            condition, TTdbExpressionSyntax::tesReruvARI, 1, false);
        result < 0) {
      DeleteCursorHandle(entriesHdl);
      return result;
    }
    return entriesHdl;
  });
}

// oldId -1 (or 0) adds an entry; newId 0 removes the entry pairing recordId with oldId;
// otherwise that entry's related id becomes newId. TDB_ERR_NO_RECORD when the entry to
// change or remove is not there.
int32_t TdbTableChangeRelEntry(TdbTableHdl tableHdl, int32_t recordId, int32_t oldId, int32_t newId) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    TTdbRelation& relationTable = cursor.Relation();
    if (!IsRelationTable(relationTable)) return TDB_ERR_WRONG_COLUMN_TYPE;
    if (oldId == newId) return 0;
    if (oldId <= 0) {
      if (const int16_t result = cursor.Append(); result < 0) return result;
      WriteId(relationTable, cursor.GetRecordPtr(), kOwnerColumn, recordId);
      WriteId(relationTable, cursor.GetRecordPtr(), kRelatedColumn, newId);
      return cursor.AppendConfirm();
    }
    const int32_t recordNo = FindEntry(relationTable, recordId, oldId);
    if (recordNo == 0 || cursor.SetRecordNo(recordNo) != recordNo) return TDB_ERR_NO_RECORD;
    if (newId <= 0) return cursor.DeleteRecord();
    if (const int16_t result = cursor.Edit(); result < 0) return result;
    WriteId(relationTable, cursor.GetRecordPtr(), kRelatedColumn, newId);
    return cursor.EditConfirm();
  });
}

}  // extern "C"
