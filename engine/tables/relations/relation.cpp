/*
 * Base behaviour of a relation. It holds the column definitions and a record buffer sized from
 * them, reads and writes single fields of a record image as text, finds records by their record
 * id, tests locks by taking and releasing them, and tells accessors and record listeners of
 * changes. Many operations do nothing of their own here. Writes record a permission-denied error,
 * memo and blob reads give empty values, index walks report the index as corrupt, and lock calls
 * succeed at once. Errors come back as the negative result of FServices.SetLastError, and
 * exceptions caught inside a method become such results through Fail.
 */
#include "tables/relations/relation.h"

#include <algorithm>
#include <stdexcept>

#include "platform/memory/memory.h"
#include "platform/text/ansi_code_page.h"
#include "platform/text/utf16.h"
#include "storage/locks/lock_file_errors.h"
#include "tables/errors/message_numbers.h"
#include "tables/expressions/no_expression_factory.h"
#include "tables/keys/index_specification.h"
#include "tables/types/data_type.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// The expression factory every relation starts with: a function-local static, built on the first
// call and shared by all relations.
TTdbNoExpressionFactory& NoExpressions() {
  static TTdbNoExpressionFactory factory;
  return factory;
}

}  // namespace

// FServices is kept as a reference, so the services must outlive the relation. FFactory starts at
// the shared factory so CalcIndexDefinition always has one to use.
TTdbRelation::TTdbRelation(TTdbServices& services) : FServices(services), FFactory(&NoExpressions()) {}

TTdbRelation::~TTdbRelation() = default;

// A handle joins session and index: for session 2 and index 5 it is (2 - 1) * 256 + 5 = 261. An
// index of zero or below is returned unchanged.
int16_t TTdbRelation::GetRltnHdl() const noexcept {
  if (FRltnIdx <= 0) return FRltnIdx;
  return static_cast<int16_t>((FServices.SessionHdl() - 1) * 256 + FRltnIdx);
}

// Replacing the definitions recomputes everything derived from them. FHasMemo counts only memo
// columns, while FHasBlob covers both blob and wide memo columns. FRecordIdFieldNo is 1-based,
// with 0 meaning none, and the buffer is refilled with zeros at the new record size.
void TTdbRelation::SetColumnDefs(TTdbColumnDefs columnDefs) {
  FColumnDefs = std::move(columnDefs);
  FHasMemo = false;
  FHasBlob = false;
  FRecordIdFieldNo = 0;
  for (int32_t c = 0; c < FColumnDefs.Count(); ++c) {
    const TdbColumnType code = FColumnDefs.GetColumnDef(c).ColumnType();
    if (code == Memo) FHasMemo = true;
    if (code == Blob || code == WideMemo) FHasBlob = true;
    // Only the first record-id column counts; any later one is ignored here.
    if (code == RecordId && FRecordIdFieldNo == 0) FRecordIdFieldNo = static_cast<int16_t>(c + 1);
  }
  FRecBuffer.assign(static_cast<size_t>(FColumnDefs.RecordSize()), 0);
}

// Leaves the same state SetColumnDefs would leave for an empty set of columns.
void TTdbRelation::ClearDefinitions() {
  FColumnDefs.Clear();
  FHasMemo = false;
  FHasBlob = false;
  FRecordIdFieldNo = 0;
  FRecBuffer.clear();
}

// Turns a caught exception into a recorded last error and its negative result. A non-critical
// engine code is recorded without arguments. A lock-file error keeps its own code and arguments,
// and other exceptions become the unknown-error code with their message as the argument, a
// std::exception's UTF-8 text converted first.
int16_t TTdbRelation::Fail(const std::exception_ptr& exception) {
  try {
    std::rethrow_exception(exception);
  } catch (const ETdbEngine& error) {
    if (error.Code() == kTdbNonCriticalCode) return FServices.SetLastError(kTdbNonCriticalCode);
    return FServices.SetLastError(error);
  } catch (const ETdbLockFileError& error) {
    return FServices.SetLastError(error.Code(), error.Args());
  } catch (const EdwException& error) {
    return FServices.SetLastError(kTdbUnknownErrorCode, {TdbFormatArg(error.Message())});
  } catch (const std::exception& error) {
    return FServices.SetLastError(kTdbUnknownErrorCode, {TdbFormatArg(Utf8ToUtf16(error.what()))});
  }
}

// --- records ---------------------------------------------------------------------------

void TTdbRelation::InitRecord(std::span<uint8_t> buffer, bool preset) {
  // The buffer must hold at least a full record. All bytes are zeroed first, then each
  // not-nullable date or time stamp gets its type's default written through a reference into the
  // buffer. With preset set, SetAutoNum is asked for an automatic number, which in this base gives
  // 0 and writes nothing.
  std::fill(buffer.begin(), buffer.end(), uint8_t{0});
  for (int32_t c = 0; c < FColumnDefs.Count(); ++c) {
    const TTdbColumnDef& column = FColumnDefs.GetColumnDef(c);
    const TdbColumnType code = column.ColumnType();
    if ((code == Date || code == TimeStamp) && !column.Nullable()) {
      TTdbDataValue field;
      column.DataType().SetReference(field, buffer.data() + column.Position());
      column.DataType().GetDefault(field);
    }
  }
  if (preset) SetAutoNum(buffer);
}

// These write operations change nothing. Each records permission denied and returns that error's
// result.
int32_t TTdbRelation::AppendRecord(std::span<uint8_t>, const TTdbBlobDataList&) {
  return FServices.SetLastError(kTdbErrorPermissionDenied);
}

int16_t TTdbRelation::ReplaceRecord(std::span<uint8_t>, std::span<const uint8_t>,
                                    const TTdbBlobDataList&, int32_t) {
  return FServices.SetLastError(kTdbErrorPermissionDenied);
}

int16_t TTdbRelation::DeleteRecord(std::span<const uint8_t>, int32_t) {
  return FServices.SetLastError(kTdbErrorPermissionDenied);
}

// No automatic numbering here: SetAutoNum, CancelAutoNum and ReadNextRecordId neither store nor
// hand out numbers.
int32_t TTdbRelation::SetAutoNum(std::span<uint8_t>) { return 0; }

void TTdbRelation::CancelAutoNum(int32_t) {}

int32_t TTdbRelation::ReadNextRecordId() { return 0; }

// Gives 0 when there is no record-id column and also when the stored id is NULL, since value_or
// turns an empty value into 0. A read failure passes its negative result on, and the record is
// read into a temporary buffer so FRecBuffer is left untouched.
int32_t TTdbRelation::ReadRecordId(int32_t recordNo) {
  if (!HasRecordId()) return 0;
  std::vector<uint8_t> record(static_cast<size_t>(RecordSize()));
  if (const int16_t read = ReadRecord(recordNo, record); read < 0) return read;
  try {
    return GetInt32(record, RecordIdFieldNo()).value_or(0);
  } catch (...) {
    return Fail(std::current_exception());
  }
}

// Gives a record number, or the negated record-not-found code when nothing matches; an id of zero
// or below never matches. It first tries an index whose order is exactly the record-id column. If
// no such index has a key form, for example the physical-order index, which the base gives no key
// form, it reads every record in record-number order instead.
int32_t TTdbRelation::FindRecordId(int32_t recordId) {
  constexpr int32_t kNone = -kTdbErrorRecordNotFound;
  if (!HasRecordId() || recordId <= 0) return kNone;
  std::vector<uint8_t> record(static_cast<size_t>(RecordSize()));
  bool reverse = false;
  const int16_t indexNo = FindIndex(GetFieldName(RecordIdFieldNo()), tifoExact, reverse);
  if (const TTdbKeyForm* form = indexNo >= 0 ? GetKeyForm(indexNo) : nullptr) {
    // The key of a record holding the id, searched for from before every record.
    InitRecord(record, false);
    // InitRecord runs without preset so no automatic number is drawn; only the id is set in the
    // probe record. Record number 0 in CalcIndexInfo builds the key that sorts before every real
    // record holding the id.
    SetInt32(record, RecordIdFieldNo(), recordId);
    std::vector<uint8_t> key(static_cast<size_t>(form->ItemSize()));
    if (const int32_t length = CalcIndexInfo(record, indexNo, 0, key); length < 0) return length;
    // FindSortInfo overwrites item with the entry it lands on, so key is kept apart to compare
    // against. The id is found only when the search succeeds and that entry's key equals the
    // probe's key; the entry's reference is then the record number.
    std::vector<uint8_t> item = key;
    const int16_t found = FindSortInfo(indexNo, item);
    if (found < 0) return found;
    return found == 0 && form->CompareKeys(item, key) == 0 ? IndexInfoReference(item) : kNone;
  }
  // The scan stops when the next number is 0 or negative. A NULL id (an empty optional) never
  // equals recordId.
  for (int32_t recordNo = GetFirstRecordNo(); recordNo > 0; recordNo = GetNextRecordNo(recordNo)) {
    if (const int16_t read = ReadRecord(recordNo, record); read < 0) return read;
    if (GetInt32(record, RecordIdFieldNo()) == recordId) return recordNo;
  }
  return kNone;
}

// Record ids cannot be adjusted here; the error names the table by FStdName.
int16_t TTdbRelation::AdjustRecordId(std::span<const uint8_t>) {
  return FServices.SetLastError(kTdbErrorNotSupported, {TdbFormatArg(FStdName)});
}

// --- memo and blob values --------------------------------------------------------------

int32_t TTdbRelation::GetMemoLength(int16_t, int32_t) { return 0; }

// With no memo or blob storage, every length and type is 0 and every read clears its output and
// reports success. A long value therefore reads as empty, not as an error.
int16_t TTdbRelation::ReadMemoString(int16_t, int32_t, int32_t, bool, std::string& memo) {
  memo.clear();
  return 0;
}

int32_t TTdbRelation::GetBlobLength(int16_t, int32_t) { return 0; }

int32_t TTdbRelation::GetBlobType(int16_t, int32_t) { return 0; }

int16_t TTdbRelation::ReadBlobData(int16_t, int32_t, std::string& data) {
  data.clear();
  return 0;
}

int16_t TTdbRelation::ReadBlobDataWide(int16_t, int32_t, std::u16string& data) {
  data.clear();
  return 0;
}

// --- indexes ---------------------------------------------------------------------------

const TTdbSortDef* TTdbRelation::GetIndexDef(int16_t) const { return nullptr; }

// No index definitions or key forms exist here. GetKeyForm's null makes CalcIndexInfo and
// IndexLess fail for every index, and GetIndexName's empty name is what the index errors report.
const TTdbKeyForm* TTdbRelation::GetKeyForm(int16_t) { return nullptr; }

std::u16string TTdbRelation::GetIndexName(int16_t) const { return {}; }

TTdbSortDef TTdbRelation::NativeSortDef() const { return TTdbSortDef(); }

int16_t TTdbRelation::FindIndex(const TTdbSortDef& indexDef, TTdbIndexFindOptions options,
                                bool& reverse) {
  // Without tifoIncludeSpecial no index is ever found. Otherwise the only candidate is the
  // physical order, chosen when the requested definition is covered by NativeSortDef. Covers sets
  // reverse, and reverse order is allowed unless tifoNoReverse is given.
  reverse = false;
  if ((options & tifoIncludeSpecial) == 0) return -1;
  return indexDef.Covers(NativeSortDef(), (options & tifoNoReverse) == 0, reverse)
             ? kTdbPhysicalOrderIndexNo
             : -1;
}

std::unique_ptr<TTdbSortDef> TTdbRelation::CalcIndexDefinition(std::u16string_view specification,
                                                              bool unique) const {
  // Parses the specification against this relation's columns, level, case sensitivity and
  // expression factory.
  return lyravox::CalcIndexDefinition(specification, unique, FColumnDefs, Level(), FCaseSensitive, *FFactory);
}

int16_t TTdbRelation::FindIndex(std::u16string_view sortOrder, TTdbIndexFindOptions options,
                                bool& reverse) {
  reverse = false;
  // Any exception while parsing the sort order, for example an unknown column name, gives -1 ("no
  // index") and records no last error.
  try {
    const std::unique_ptr<TTdbSortDef> request = CalcIndexDefinition(sortOrder, false);
    return FindIndex(*request, options, reverse);
  } catch (...) {
    return -1;
  }
}

// Every index walk, the key search and the item count all route here, so any index access without
// its own implementation fails the same way, naming the index.
int16_t TTdbRelation::FindFirstIndexInfo(int16_t indexNo, std::span<uint8_t>) {
  return FServices.SetLastError(kTdbErrorIndexCorrupt, {TdbFormatArg(GetIndexName(indexNo))});
}

int16_t TTdbRelation::FindLastIndexInfo(int16_t indexNo, std::span<uint8_t> item) {
  return FindFirstIndexInfo(indexNo, item);
}

int16_t TTdbRelation::FindNextIndexInfo(int16_t indexNo, std::span<uint8_t> item) {
  return FindFirstIndexInfo(indexNo, item);
}

int16_t TTdbRelation::FindPrevIndexInfo(int16_t indexNo, std::span<uint8_t> item) {
  return FindFirstIndexInfo(indexNo, item);
}

int16_t TTdbRelation::FindSortInfo(int16_t indexNo, std::span<uint8_t> item) {
  return FindFirstIndexInfo(indexNo, item);
}

int32_t TTdbRelation::IndexItemCount(int16_t indexNo) {
  // The count passes an empty item span and turns the recorded error result into a negative count.
  return FindFirstIndexInfo(indexNo, {});
}

int32_t TTdbRelation::CalcIndexInfo(std::span<const uint8_t> record, int16_t indexNo,
                                    int32_t recordNo, std::span<uint8_t> item) {
  // Builds into item the key of record for recordNo and returns its length, negative on failure. A
  // missing key form is reported as a corrupt index, and an exception while building passes
  // through Fail.
  const TTdbKeyForm* form = GetKeyForm(indexNo);
  if (form == nullptr) {
    return FServices.SetLastError(kTdbErrorIndexCorrupt, {TdbFormatArg(GetIndexName(indexNo))});
  }
  try {
    return form->Build(record, recordNo, item);
  } catch (...) {
    return Fail(std::current_exception());
  }
}

int16_t TTdbRelation::GetSysIndexNo() const noexcept {
  // Prefers the primary index, then the record-id index. A negative number counts as absent for
  // these two, while FInrIndexNo is returned as it is, even when negative.
  if (FPrimIndexNo >= 0) return FPrimIndexNo;
  if (FIdIndexNo >= 0) return FIdIndexNo;
  return FInrIndexNo;
}

bool TTdbRelation::IndexLess(int16_t indexNo, std::span<const uint8_t> x,
                             std::span<const uint8_t> y, bool& unique) {
  // unique is only ever cleared, when the two keys are equal. A caller sets it true before a
  // series of comparisons and afterwards learns whether any pair was equal. With no key form the
  // result is false and unique is left alone.
  const TTdbKeyForm* form = GetKeyForm(indexNo);
  if (form == nullptr) return false;
  bool equal = false;
  const bool less = form->Less(x, y, equal);
  if (equal) unique = false;
  return less;
}

// --- locks -----------------------------------------------------------------------------

int16_t TTdbRelation::BeginRead(bool) { return 0; }
// These lock and edit calls succeed at once and hold nothing.
int16_t TTdbRelation::BeginUpgrade(bool) { return 0; }
int16_t TTdbRelation::BeginWrite(bool) { return 0; }
int16_t TTdbRelation::BeginExclusive() { return 0; }
void TTdbRelation::EndRead() {}
void TTdbRelation::EndUpgrade() {}
void TTdbRelation::EndWrite() {}
void TTdbRelation::EndExclusive() {}
int16_t TTdbRelation::CheckEdit(int32_t, const TTdbRelationListener*) { return 0; }
void TTdbRelation::SwitchEdit(int32_t, int32_t) {}
void TTdbRelation::EndEdit(int32_t) {}
int16_t TTdbRelation::CheckUpdate() { return 0; }

// Each check takes the lock and releases it at once, so the answer can change before the caller
// acts on it.
int16_t TTdbRelation::CheckRead() {
  if (const int16_t result = BeginRead(false); result < 0) return result;
  EndRead();
  return 0;
}

int16_t TTdbRelation::CheckUpgrade() {
  if (const int16_t result = BeginUpgrade(false); result < 0) return result;
  EndUpgrade();
  return 0;
}

// A write lock is only taken under an upgrade lock. The upgrade is always released last, and the
// write only when BeginWrite gave 0, after which its result is returned. The checks pass false,
// where WaitWrite passes true.
int16_t TTdbRelation::CheckWrite() {
  if (const int16_t result = BeginUpgrade(false); result < 0) return result;
  const int16_t result = BeginWrite(false);
  if (result == 0) EndWrite();
  EndUpgrade();
  return result;
}

int16_t TTdbRelation::CheckExclusive() {
  if (const int16_t result = BeginExclusive(); result < 0) return result;
  EndExclusive();
  return 0;
}

// On success both locks stay held; the caller must end the write lock, then the upgrade lock. On
// failure the upgrade lock is released here.
int16_t TTdbRelation::WaitWrite() {
  if (const int16_t result = BeginUpgrade(true); result < 0) return result;
  const int16_t result = BeginWrite(true);
  if (result < 0) EndUpgrade();
  return result;
}

// --- accessors -------------------------------------------------------------------------

void TTdbRelation::AddAccessor(TTdbRelationListener& accessor) {
  // Accessors are kept as plain pointers, once each, and are not owned. One must be removed before
  // it is destroyed.
  if (std::find(FClientAccessors.begin(), FClientAccessors.end(), &accessor) == FClientAccessors.end()) {
    FClientAccessors.push_back(&accessor);
  }
}

void TTdbRelation::RemoveAccessor(TTdbRelationListener& accessor) {
  std::erase(FClientAccessors, &accessor);
}

// The disable count never drops below zero, so an enable without a matching disable has no effect.
void TTdbRelation::EnableNotifications(bool enabled) noexcept {
  if (enabled) {
    if (FNotificationDisableCount > 0) --FNotificationDisableCount;
  } else {
    ++FNotificationDisableCount;
  }
}

void TTdbRelation::AddListener(TTdbRecordListener& listener) {
  if (std::find(FListeners.begin(), FListeners.end(), &listener) == FListeners.end()) FListeners.push_back(&listener);
}

void TTdbRelation::RemoveListener(TTdbRecordListener& listener) { std::erase(FListeners, &listener); }

// A listener's exception is logged at level 1 with the table's name and then dropped, so the
// remaining listeners are still told.
void TTdbRelation::TellListener(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& error) {
    FServices.LogMessage(1, u"Relation", FStdName + u": a record listener failed: " + Utf8ToUtf16(error.what()));
  } catch (...) {
    FServices.LogMessage(1, u"Relation", FStdName + u": a record listener failed");
  }
}

void TTdbRelation::NotifyRecordChange(const TTdbRecordChange& change) {
  // A listener may add or remove listeners while it is told.
  const std::vector<TTdbRecordListener*> listeners = FListeners;
  for (TTdbRecordListener* listener : listeners) {
    if (std::find(FListeners.begin(), FListeners.end(), listener) == FListeners.end()) continue;
    // Record listeners are told whatever the notification count, unlike accessors.
    TellListener([&] { listener->RecordChanged(*this, change); });
  }
}

void TTdbRelation::NotifyChanged() {
  if (!NotificationsEnabled()) return;
  // The accessor notifications below are all skipped while notifications are disabled, except for
  // index changes.
  for (TTdbRelationListener* accessor : FClientAccessors) accessor->RelationChanged();
}

void TTdbRelation::NotifyDeleted(int32_t recordNo) {
  if (!NotificationsEnabled()) return;
  for (TTdbRelationListener* accessor : FClientAccessors) accessor->RecordDeleted(recordNo);
}

void TTdbRelation::NotifyMoved(int32_t from, int32_t to) {
  if (!NotificationsEnabled()) return;
  for (TTdbRelationListener* accessor : FClientAccessors) accessor->RecordMoved(from, to);
}

void TTdbRelation::NotifyEmptied() {
  if (!NotificationsEnabled()) return;
  for (TTdbRelationListener* accessor : FClientAccessors) accessor->RelationEmptied();
}

void TTdbRelation::NotifyIndexesChanged() {
  // Index changes reach accessors even while notifications are disabled.
  for (TTdbRelationListener* accessor : FClientAccessors) accessor->IndexesChanged();
}

// --- columns ---------------------------------------------------------------------------

int16_t TTdbRelation::FindColumn(std::u16string_view name, bool caseSensitive) const {
  // Gives a 1-based field number, or 0 when no column matches. The insensitive path adds 1 to
  // FColumnDefs.Find, so a Find result of -1 gives 0.
  if (caseSensitive) {
    for (int32_t c = 0; c < FColumnDefs.Count(); ++c) {
      if (FColumnDefs.GetColumnDef(c).Name() == name) return static_cast<int16_t>(c + 1);
    }
    return 0;
  }
  return static_cast<int16_t>(FColumnDefs.Find(name) + 1);
}

void TTdbRelation::GetValue(std::span<uint8_t> buffer, int16_t fieldNo, TTdbDataValue& value) const {
  const TTdbColumnDef& column = GetColumnDef(fieldNo);
  // Throws when the column would reach past the buffer.
  if (static_cast<size_t>(column.Position() + column.Size()) > buffer.size()) {
    throw std::out_of_range("record buffer");
  }
  // The value refers to the buffer's bytes, not a copy, so it is valid only while the buffer is
  // and sees later changes to it.
  column.DataType().SetReference(value, buffer.data() + column.Position());
}

void TTdbRelation::PutValue(std::span<uint8_t> buffer, int16_t fieldNo, const TTdbDataValue& value,
                            const TTdbDataType& dataType) const {
  TTdbDataValue field;
  GetValue(buffer, fieldNo, field);
  // Converts from dataType to the column's own type and writes the result straight into the
  // buffer.
  GetColumnDef(fieldNo).DataType().Assign(field, value, dataType);
}

int32_t TTdbRelation::GetBlockIdx(std::span<const uint8_t> buffer, int16_t fieldNo) const {
  // A memo or blob column stores a 32-bit reference at its position in the record; 0 means no
  // value.
  return TdwMemory::ReadInt32(buffer, static_cast<size_t>(GetColumnDef(fieldNo).Position()));
}

void TTdbRelation::SetBlockIdx(std::span<uint8_t> buffer, int16_t fieldNo, int32_t blockIdx) const {
  TdwMemory::WriteInt32(buffer, static_cast<size_t>(GetColumnDef(fieldNo).Position()), blockIdx);
}

int16_t TTdbRelation::GetAsStringW(std::span<uint8_t> buffer, int16_t fieldNo, std::u16string& text) {
  // The result is 1 when text was produced, 0 for a NULL or absent value, and negative on error. A
  // memo is read as ANSI and widened, a wide memo is read from the blob file, a blob is refused,
  // and every other type is converted by its data type.
  text.clear();
  try {
    const TdbColumnType code = GetDataType(fieldNo);
    if (code == Memo) {
      std::string memo;
      const int16_t result = GetAsStringA(buffer, fieldNo, memo);
      text = AnsiToUtf16(memo);
      return result;
    }
    if (code == WideMemo) {
      const int32_t blockIdx = GetBlockIdx(buffer, fieldNo);
      if (blockIdx == 0) return 0;
      const int16_t result = ReadBlobDataWide(fieldNo, blockIdx, text);
      return result < 0 ? result : int16_t{1};
    }
    if (code == Blob) return FServices.SetLastError(kTdbErrorTypeMismatch, {TdbFormatArg(GetFieldName(fieldNo))});
    TTdbDataValue value;
    GetValue(buffer, fieldNo, value);
    const TTdbDataType& type = GetColumnDef(fieldNo).DataType();
    if (type.IsNull(value)) return 0;
    text = type.ConvertToString(value);
    return 1;
  } catch (...) {
    return Fail(std::current_exception());
  }
}

int16_t TTdbRelation::GetAsStringA(std::span<uint8_t> buffer, int16_t fieldNo, std::string& text) {
  // Memo and ANSI columns are read without a detour through UTF-16. Every other type goes through
  // GetAsStringW, which handles memos itself, so the two never call each other in a loop.
  text.clear();
  try {
    const TdbColumnType code = GetDataType(fieldNo);
    if (code == Memo) {
      const int32_t blockIdx = GetBlockIdx(buffer, fieldNo);
      if (blockIdx == 0) return 0;
      const int16_t result = ReadMemoString(fieldNo, blockIdx, -1, false, text);
      return result < 0 ? result : int16_t{1};
    }
    if (code == AnsiString || code == Char) {
      TTdbDataValue value;
      GetValue(buffer, fieldNo, value);
      const TTdbDataType& type = GetColumnDef(fieldNo).DataType();
      if (type.IsNull(value)) return 0;
      text = type.GetAnsiString(value);
      return 1;
    }
    std::u16string wide;
    const int16_t result = GetAsStringW(buffer, fieldNo, wide);
    text = Utf16ToAnsi(wide);
    return result;
  } catch (...) {
    return Fail(std::current_exception());
  }
}

// Long columns cannot be set from text. A null pointer stores NULL. Text the type cannot convert
// throws, which becomes the recorded error through Fail.
int16_t TTdbRelation::SetAsStringW(std::span<uint8_t> buffer, int16_t fieldNo, const std::u16string* text) {
  try {
    const TdbColumnType code = GetDataType(fieldNo);
    if (IsLongColumnType(code)) {
      return FServices.SetLastError(kTdbErrorTypeMismatch, {TdbFormatArg(GetFieldName(fieldNo))});
    }
    TTdbDataValue value;
    GetValue(buffer, fieldNo, value);
    const TTdbDataType& type = GetColumnDef(fieldNo).DataType();
    if (text == nullptr) {
      type.ConvertFromString(value, std::nullopt);
    } else {
      type.ConvertFromString(value, std::u16string_view(*text));
    }
    return 0;
  } catch (...) {
    return Fail(std::current_exception());
  }
}

int16_t TTdbRelation::SetAsStringA(std::span<uint8_t> buffer, int16_t fieldNo, const std::string* text) {
  // The null pointer is passed on as is, and ANSI text is widened first.
  if (text == nullptr) return SetAsStringW(buffer, fieldNo, nullptr);
  const std::u16string wide = AnsiToUtf16(*text);
  return SetAsStringW(buffer, fieldNo, &wide);
}

std::u16string TTdbRelation::CalcIndexSpecification(const TTdbSortDef& indexDef) const {
  // Writes the definition as text using this relation's columns and level.
  return indexDef.CalcSpecification(FColumnDefs, Level(), true, false, 1, false);
}

std::u16string TTdbRelation::GetIndexSpecification(int16_t indexNo) const {
  // Gives empty text for an index without a definition, which with the base GetIndexDef is every
  // index.
  const TTdbSortDef* def = GetIndexDef(indexNo);
  return def != nullptr ? CalcIndexSpecification(*def) : std::u16string();
}

}  // namespace lyravox
