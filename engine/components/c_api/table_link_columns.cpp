// Link columns of a table handle: the text a linked record shows, and the record a text
// names. A linked record shows the text of its first column that is neither its record
// id nor a memo or blob value; a text "(n)" names the record with id n.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/c_api/handle_calls.h"
#include "components/c_api/table_arguments.h"
#include "components/c_api/text_buffers.h"
#include "tables/collation/builtin_collation.h"

using namespace lyravox;

namespace {

// TdbTableFindLinkedRecordId's match kinds.
constexpr int32_t kMatchedStart = 1;
constexpr int32_t kMatchedWhole = 2;

// The relation a link column links to; null for a column that is no link column or
// whose table is not open.
TTdbRelation* LinkedRelation(TTdbCursor& cursor, int16_t fieldNo) {
  TTdbRelation& relation = cursor.Relation();
  if (fieldNo < 1 || fieldNo > relation.ColumnCount()) return nullptr;
  if (relation.GetDataType(fieldNo) != TdbColumnTypes::Link) return nullptr;
  const std::u16string linkedName = relation.GetLinkedTableName(fieldNo);
  // A link column naming no table links the relation to itself.
  return linkedName.empty() ? &relation : cursor.Session().FindRelation(linkedName);
}

// The column whose text a record of the relation shows; 0 for none.
int16_t DisplayColumn(const TTdbRelation& relation) {
  for (int16_t fieldNo = 1; fieldNo <= relation.ColumnCount(); ++fieldNo) {
    const TdbColumnType type = relation.GetDataType(fieldNo);
    if (type != TdbColumnTypes::RecordId && !IsLongColumnType(type)) return fieldNo;
  }
  return 0;
}

// The text record recordNo shows; none when it cannot be read.
std::optional<std::u16string> DisplayTextOf(TTdbRelation& relation, int16_t displayColumn, int32_t recordNo) {
  std::vector<uint8_t> record(static_cast<size_t>(relation.RecordSize()));
  if (relation.ReadRecord(recordNo, record) < 0) return std::nullopt;
  std::u16string text;
  if (relation.GetAsStringW(record, displayColumn, text) < 0) return std::nullopt;
  return text;
}

// The id of "(n)": n, or 0 for a text of another form.
int32_t ParenthesizedId(std::u16string_view text) {
  if (text.size() < 3 || text.front() != u'(' || text.back() != u')') return 0;
  int64_t id = 0;
  for (const char16_t c : text.substr(1, text.size() - 2)) {
    if (c < u'0' || c > u'9') return 0;
    id = id * 10 + (c - u'0');
    if (id > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(id);
}

}  // namespace

extern "C" {

int32_t TdbTableGetLinkInfo1(TdbTableHdl tableHdl, int32_t fieldNo, int32_t recordId, TdbChar* buffer,
                             int32_t maxLen) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    TTdbRelation* linked = LinkedRelation(cursor, FieldNoArg(fieldNo));
    if (linked == nullptr || recordId <= 0) return TDB_ERR_UNKNOWN_COLUMN;
    const int16_t displayColumn = DisplayColumn(*linked);
    const int32_t recordNo = linked->FindRecordId(recordId);
    if (displayColumn == 0 || recordNo <= 0) return TDB_ERR_UNKNOWN_COLUMN;
    const std::optional<std::u16string> text = DisplayTextOf(*linked, displayColumn, recordNo);
    if (!text) return TDB_ERR_UNKNOWN_COLUMN;
    CopyOutText(*text, buffer, maxLen);
    return static_cast<int32_t>(text->size());
  });
}

// The record id of the linked record whose text is idInfo (matchKind 2), or, failing
// that, of the first whose text begins with it (matchKind 1); letters compare without
// case and accents. TDB_ERR_NO_RECORD when none matches.
int32_t TdbTableFindLinkedRecordId(TdbTableHdl tableHdl, int32_t fieldNo, const TdbChar* idInfo,
                                   int32_t* matchKind) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    TTdbRelation* linked = LinkedRelation(cursor, FieldNoArg(fieldNo));
    if (linked == nullptr || !linked->HasRecordId()) return TDB_ERR_UNKNOWN_COLUMN;
    const std::u16string_view wanted = InText(idInfo);
    int32_t found = 0;
    int32_t kind = 0;
    if (const int32_t id = ParenthesizedId(wanted); id > 0 && linked->FindRecordId(id) > 0) {
      found = id;
      kind = kMatchedWhole;
    }
    const int16_t displayColumn = DisplayColumn(*linked);
    const bool searchTexts = displayColumn != 0 && !wanted.empty();
    for (int32_t recordNo = searchTexts ? linked->GetFirstRecordNo() : 0; recordNo > 0 && kind < kMatchedWhole;
         recordNo = linked->GetNextRecordNo(recordNo)) {
      const std::optional<std::u16string> text = DisplayTextOf(*linked, displayColumn, recordNo);
      if (!text) continue;
      int32_t matched = 0;
      if (BuiltinCompare(*text, wanted, 0) == 0) {
        matched = kMatchedWhole;
      } else if (kind == 0 && text->size() > wanted.size() &&
                 BuiltinCompare(std::u16string_view(*text).substr(0, wanted.size()), wanted, 0) == 0) {
        matched = kMatchedStart;
      }
      if (matched <= kind) continue;
      const int32_t id = linked->ReadRecordId(recordNo);
      if (id <= 0) continue;
      found = id;
      kind = matched;
    }
    if (found == 0) return TDB_ERR_NO_RECORD;
    if (matchKind != nullptr) *matchKind = kind;
    return found;
  });
}

}  // extern "C"
