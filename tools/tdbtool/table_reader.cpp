/*
 * Wraps one catalog table for the tool's read commands: the constructor opens it, optionally
 * allowing temporary indexes, and begins a table read that the destructor ends. Record numbers
 * come either from the file's own record chain or from walking an index built for an order.
 * Records are read as raw bytes, and memo, wide memo and blob values are then fetched through the
 * field's block reference inside those bytes. Every engine failure is turned by Fail into an
 * ETdbToolError through the database, with the table's name.
 */
#include "tdbtool/table_reader.h"

#include "platform/text/utf16.h"
#include "storage/index/index_file_names.h"
#include "tables/accessor/accessor.h"
#include "tables/values/column_type.h"
#include "tdbtool/output_format.h"
#include "tdbtool/tool_error.h"

namespace lyravox {

namespace {

// tikUnknown and any value outside the enum fall through to "unknown".
std::string KindName(TTdbIndexKind kind) {
  switch (kind) {
    case TTdbIndexKind::tikUser: return "user";
    case TTdbIndexKind::tikTemporary: return "temporary";
    case TTdbIndexKind::tikAdl: return "link";
    case TTdbIndexKind::tikConstraint: return "constraint";
    case TTdbIndexKind::tikUnknown: break;
  }
  return "unknown";
}

}  // namespace

TTdbToolTable::TTdbToolTable(TTdbToolDatabase& database, const std::u16string& tableName,
                             const std::u16string& password, bool indexing)
    : FDatabase(database),
      FTableName(tableName),
      FTable(database.OpenTable(tableName, password, indexing ? tarIndex : 0)) {
  // A failed BeginRead throws from the constructor, so the destructor, and its EndRead, runs only
  // for a read that began.
  if (FTable.BeginRead(true) < 0) FailWithLastError();
}

TTdbToolTable::~TTdbToolTable() { FTable.EndRead(); }

// Field numbers are 1-based and found by identity: the column must be a reference into this
// table's own Columns(); an equal copy is not found and fails.
int16_t TTdbToolTable::FieldNo(const TTdbColumnDef& column) const {
  for (int32_t c = 0; c < Columns().Count(); ++c) {
    if (&Columns().GetColumnDef(c) == &column) return static_cast<int16_t>(c + 1);
  }
  Fail(u"no such column");
}

std::vector<int32_t> TTdbToolTable::RecordNumbers() {
  std::vector<int32_t> numbers;
  // The chain ends at the first number that is not positive.
  for (int32_t recNo = FTable.GetFirstRecordNo(); recNo > 0; recNo = FTable.GetNextRecordNo(recNo))
    numbers.push_back(recNo);
  return numbers;
}

std::vector<int32_t> TTdbToolTable::RecordNumbers(const std::u16string& order) {
  try {
    // The order text is checked first; the engine reports a bad one by throwing ETdbEngine, whose
    // message is passed on as a tool error.
    FTable.CalcIndexDefinition(order, false);
  } catch (const ETdbEngine& error) {
    Fail(error.Message());
  }
  bool reverse = false;
  // tifoCreate lets FindIndex make an index for the order; FindIndex may set reverse, which
  // SetAccess then uses for the walk direction.
  const int16_t indexNo = FTable.FindIndex(order, tifoCreate, reverse);
  if (indexNo < 0) FailWithLastError();
  TTdbAccessor accessor(FTable);
  if (accessor.SetAccess(indexNo, reverse) < 0) FailWithLastError();
  std::vector<int32_t> numbers;
  int16_t result = accessor.First();
  for (; result == 0; result = accessor.Next()) numbers.push_back(accessor.RecordNo());
  // The walk goes on while First and Next answer 0 and must end with -19; any other answer is
  // reported as the engine's last error.
  if (result != -19) FailWithLastError();
  return numbers;
}

std::vector<uint8_t> TTdbToolTable::ReadRecord(int32_t recNo) {
  std::vector<uint8_t> record(static_cast<size_t>(FTable.RecordSize()));
  if (FTable.ReadRecord(recNo, record) < 0) FailWithLastError();
  return record;
}

std::optional<std::string> TTdbToolTable::MemoText(const TTdbColumnDef& column, std::span<const uint8_t> record) {
  const int16_t fieldNo = FieldNo(column);
  const int32_t first = FTable.GetBlockIdx(record, fieldNo);
  // A block index of 0 means the field holds no value.
  if (first == 0) return std::nullopt;
  std::string text;
  if (FTable.ReadMemoString(fieldNo, first, -1, false, text) < 0) FailWithLastError();
  return text;
}

std::optional<std::u16string> TTdbToolTable::WideMemoText(const TTdbColumnDef& column,
                                                          std::span<const uint8_t> record) {
  const int16_t fieldNo = FieldNo(column);
  const int32_t first = FTable.GetBlockIdx(record, fieldNo);
  if (first == 0) return std::nullopt;
  std::u16string text;
  if (FTable.ReadBlobDataWide(fieldNo, first, text) < 0) FailWithLastError();
  return text;
}

std::optional<TTdbToolBlob> TTdbToolTable::Blob(const TTdbColumnDef& column, std::span<const uint8_t> record) {
  const int16_t fieldNo = FieldNo(column);
  const int32_t first = FTable.GetBlockIdx(record, fieldNo);
  if (first == 0) return std::nullopt;
  std::string stored;
  if (FTable.ReadBlobData(fieldNo, first, stored) < 0) FailWithLastError();
  TTdbToolBlob blob;
  if (stored.size() >= 2) {
    // The first two stored bytes are the blob type, low byte first: bytes 0x05 0x00 give type 5.
    // Stored data shorter than two bytes leaves type 0 and no content.
    blob.Type = static_cast<uint16_t>(static_cast<uint8_t>(stored[0]) | static_cast<uint8_t>(stored[1]) << 8);
    blob.Content.assign(stored.begin() + 2, stored.end());
  }
  return blob;
}

std::vector<TTdbToolIndex> TTdbToolTable::Indexes() {
  std::vector<TTdbToolIndex> indexes;
  // Index numbers run from 0 to LastIndexNo inclusive, and slots without a file are skipped; key,
  // uniqueness and item count are filled only when the index definition can be read, otherwise
  // Items stays empty.
  for (int16_t indexNo = 0; indexNo <= FTable.LastIndexNo(); ++indexNo) {
    TTdbIndexFile* file = FTable.GetIndexFile(indexNo);
    if (!file) continue;
    TTdbToolIndex index;
    index.Name = file->Name();
    index.Kind = KindName(file->Kind());
    if (FTable.GetIndexDef(indexNo) != nullptr) {
      index.Key = FTable.GetIndexSpecification(indexNo);
      if (file->MustBeUnique()) index.Kind += ", unique";
      index.Items = FTable.IndexItemCount(indexNo);
    }
    indexes.push_back(std::move(index));
  }
  return indexes;
}

void TTdbToolTable::Fail(const std::u16string& message) const { FDatabase.FailTable(FTableName, message); }

void TTdbToolTable::FailWithLastError() const { Fail(FDatabase.Services().LastErrorMsg()); }

}  // namespace lyravox
