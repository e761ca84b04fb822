// The result set's shape and what it passes on: columns and their origins, row
// numbers, memo and blob values from their sources, locks.

#include "sql/results/result_set.h"

#include <utility>

#include "sql/expressions/sql_catalog.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

// With rights at 0, no append, edit or delete is possible, and IsLive stays false until rights are
// granted.
TTdbResultSet::TTdbResultSet(TTdbSqlCatalog& catalog, std::u16string name)
    : TTdbRelation(catalog.Services()), FCatalog(catalog), FName(std::move(name)) {
  SetStdName(FName);
  // Rows are collected before anything may be written.
  SetRights(0);
}

// Unregisters this set from the relation it follows, so that relation no longer holds it among its
// accessors.
TTdbResultSet::~TTdbResultSet() { ListenTo(nullptr); }

// Requires exactly one origin per column. Calculated long columns are refused because long values
// are read from a source column, which only data origins have. The table level comes from the
// first column's type, or 6 with no columns. The index definition, key form and sorted columns are
// reset, since they described the old columns.
void TTdbResultSet::SetSchema(TTdbColumnDefs columnDefs, std::vector<TTdbColumnOrigin> columnOrigins) {
  if (columnDefs.Count() != static_cast<int32_t>(columnOrigins.size())) {
    throw ETdbEngine(kTdbErrorInvalidParameter);
  }
  for (int32_t c = 0; c < columnDefs.Count(); ++c) {
    if (columnOrigins[c].Kind == TCursorColumnKind::qckCalculated &&
        IsLongColumnType(columnDefs.GetColumnDef(c).ColumnType())) {
      throw ETdbEngine(kTdbErrorFeatureNotSupported, {StdName(), std::u16string(u"Calculated long column")});
    }
  }
  FTableLevel = columnDefs.Count() > 0 ? columnDefs.GetColumnDef(0).DataType().Level() : 6;
  SetColumnDefs(std::move(columnDefs));
  FColumnOrigins = std::move(columnOrigins);
  FIndexDef = std::make_unique<TTdbSortDef>();
  FKeyForm.reset();
  FSortedColumns.clear();
}

// Stops following the relation first, because that relation belonged to the accessors being
// replaced.
void TTdbResultSet::SetAccessors(std::unique_ptr<TTdbSqlContext> accessors) {
  ListenTo(nullptr);
  FAccessors = std::move(accessors);
}

// Stops following the relation first, because that relation belonged to the plan being replaced.
void TTdbResultSet::SetQueryExecutionPlan(std::unique_ptr<TTdbQueryExecutionPlan> plan) {
  ListenTo(nullptr);
  FQEP = std::move(plan);
}

// Copies values by name; names this set does not own are ignored. Its own type is adopted only
// when it has none yet, and a given variable without a value or a type sets its own to NULL.
void TTdbResultSet::UpdateVariableValues(const TTdbSqlVariableList& variables) {
  for (size_t i = 0; i < variables.Count(); ++i) {
    const TTdbSqlVariable& given = variables[i];
    TTdbSqlVariable* own = FVariables->Find(given.Name());
    if (own == nullptr) continue;
    if (own->DataType() == nullptr && given.DataType() != nullptr) own->SetDataType(given.DataType());
    if (given.HasValue() && given.DataType() != nullptr) {
      own->Assign(given.Value(), *given.DataType());
    } else {
      own->SetNull();
    }
  }
}

// Live means some write right and exactly one relation in the plan, whose records the rows then
// stand for.
bool TTdbResultSet::IsLive() const {
  return (Rights() & (tarAppend | tarEdit | tarDelete)) != 0 && FQEP && FQEP->GetRltnIdxCount() == 1;
}

// The accessor of the plan's first relation. It throws when there is no plan, no accessors or no
// relation.
TTdbAccessor& TTdbResultSet::PrimaryAccessor() const {
  TTdbAccessor* accessor =
      FQEP && FAccessors && FQEP->GetRltnIdxCount() > 0 ? FAccessors->GetAccessor(FQEP->GetRltnIdx(0)) : nullptr;
  if (accessor == nullptr) throw ETdbEngine(kTdbErrorInvalidParameter);
  return *accessor;
}

// Like PrimaryAccessor, but gives null instead of throwing.
TTdbRelation* TTdbResultSet::GetPrimaryBaseRelation() const {
  if (!FQEP || !FAccessors || FQEP->GetRltnIdxCount() == 0) return nullptr;
  TTdbAccessor* accessor = FAccessors->GetAccessor(FQEP->GetRltnIdx(0));
  return accessor != nullptr ? &accessor->Relation() : nullptr;
}

// Only data columns with a source relation (RltnIdx > 0) have a source accessor.
TTdbAccessor* TTdbResultSet::SourceAccessor(const TTdbColumnOrigin& origin) const {
  if (origin.Kind != TCursorColumnKind::qckData || origin.RltnIdx <= 0 || !FAccessors) return nullptr;
  return FAccessors->GetAccessor(origin.RltnIdx);
}

// Drops every row and leaves row-list mode, then tells the listening accessors that the set is
// empty.
void TTdbResultSet::CloseFiles() {
  FRowList.Clear();
  FUsingRowList = false;
  NotifyEmptied();
}

// --- rows ------------------------------------------------------------------------------

int32_t TTdbResultSet::GetFirstRecordNo() { return FRowList.Empty() ? -kTdbErrorRecordNotFound : 1; }

// Row numbers are 1-based positions. Zero gives 1, so a walk can start before the first row; with
// 3 rows, the next of 3 fails.
int32_t TTdbResultSet::GetNextRecordNo(int32_t recordNo) {
  return recordNo >= 0 && recordNo < FRowList.Count() ? recordNo + 1 : -kTdbErrorRecordNotFound;
}

// Count()+1 stands for the position past the last row: with 3 rows, the previous of 4 is 3 and the
// previous of 1 fails.
int32_t TTdbResultSet::GetPrevRecordNo(int32_t recordNo) {
  return recordNo >= 2 && recordNo <= FRowList.Count() + 1 ? recordNo - 1 : -kTdbErrorRecordNotFound;
}

int32_t TTdbResultSet::GetLastRecordNo() { return FRowList.Empty() ? -kTdbErrorRecordNotFound : FRowList.Count(); }

// Column 0 of a row holds the primary relation's record number; positions are 1-based while the
// list is 0-based. An out-of-range position or a row without a positive primary record returns
// SetLastError's answer.
int32_t TTdbResultSet::PrimaryRecordNo(int32_t recordNo) {
  if (recordNo < 1 || recordNo > FRowList.Count() || FRowList.RecordNo(recordNo - 1, 0) <= 0) {
    return Services().SetLastError(kTdbErrorRecordNotFound);
  }
  return FRowList.RecordNo(recordNo - 1, 0);
}

// --- memo and blob values ------------------------------------------------------------------

TTdbRelation& TTdbResultSet::SourceOfLongColumn(int16_t fieldNo, int16_t& sourceFieldNo) const {
  // Throws an invalid-parameter error for a column outside 1..ColumnCount, and a type mismatch
  // when the column is not copied from a source column.
  if (fieldNo < 1 || fieldNo > ColumnCount()) throw ETdbEngine(kTdbErrorInvalidParameter);
  const TTdbColumnOrigin& origin = FColumnOrigins[fieldNo - 1];
  TTdbAccessor* accessor = SourceAccessor(origin);
  if (accessor == nullptr || origin.FieldNo <= 0) throw ETdbEngine(kTdbErrorTypeMismatch);
  sourceFieldNo = origin.FieldNo;
  return accessor->Relation();
}

// Turns any exception, SourceOfLongColumn's included, into the reader's result type through Fail,
// so the 16-bit and the 32-bit readers share one path.
template <class TRead>
auto TTdbResultSet::ReadFromSource(int16_t fieldNo, TRead read) {
  try {
    int16_t sourceFieldNo = 0;
    TTdbRelation& source = SourceOfLongColumn(fieldNo, sourceFieldNo);
    return read(source, sourceFieldNo);
  } catch (...) {
    return static_cast<decltype(read(std::declval<TTdbRelation&>(), int16_t{}))>(Fail(std::current_exception()));
  }
}

int32_t TTdbResultSet::GetMemoLength(int16_t fieldNo, int32_t blockIdx) {
  return ReadFromSource(fieldNo, [&](TTdbRelation& source, int16_t f) { return source.GetMemoLength(f, blockIdx); });
}

int16_t TTdbResultSet::ReadMemoString(int16_t fieldNo, int32_t blockIdx, int32_t maxLen, bool supressCrLf,
                                      std::string& memo) {
  return ReadFromSource(fieldNo, [&](TTdbRelation& source, int16_t f) {
    return source.ReadMemoString(f, blockIdx, maxLen, supressCrLf, memo);
  });
}

int32_t TTdbResultSet::GetBlobLength(int16_t fieldNo, int32_t blockIdx) {
  return ReadFromSource(fieldNo, [&](TTdbRelation& source, int16_t f) { return source.GetBlobLength(f, blockIdx); });
}

int32_t TTdbResultSet::GetBlobType(int16_t fieldNo, int32_t blockIdx) {
  return ReadFromSource(fieldNo, [&](TTdbRelation& source, int16_t f) { return source.GetBlobType(f, blockIdx); });
}

int16_t TTdbResultSet::ReadBlobData(int16_t fieldNo, int32_t blockIdx, std::string& data) {
  return ReadFromSource(fieldNo, [&](TTdbRelation& source, int16_t f) { return source.ReadBlobData(f, blockIdx, data); });
}

int16_t TTdbResultSet::ReadBlobDataWide(int16_t fieldNo, int32_t blockIdx, std::u16string& data) {
  return ReadFromSource(fieldNo,
                        [&](TTdbRelation& source, int16_t f) { return source.ReadBlobDataWide(f, blockIdx, data); });
}

// --- locks -----------------------------------------------------------------------------------

int16_t TTdbResultSet::BeginRead(bool) { return FCatalog.WaitReadFiles(FReadLockRelations); }

// Releases the same set of relations that BeginRead waited for.
void TTdbResultSet::EndRead() { FCatalog.EndReadFiles(FReadLockRelations); }

// Write locks go to the primary base relation only; without one they succeed with 0.
int16_t TTdbResultSet::BeginUpgrade(bool wait) {
  TTdbRelation* primary = GetPrimaryBaseRelation();
  return primary != nullptr ? primary->BeginUpgrade(wait) : 0;
}

int16_t TTdbResultSet::BeginWrite(bool wait) {
  TTdbRelation* primary = GetPrimaryBaseRelation();
  return primary != nullptr ? primary->BeginWrite(wait) : 0;
}

int16_t TTdbResultSet::BeginExclusive() {
  TTdbRelation* primary = GetPrimaryBaseRelation();
  return primary != nullptr ? primary->BeginExclusive() : 0;
}

void TTdbResultSet::EndUpgrade() {
  if (TTdbRelation* primary = GetPrimaryBaseRelation()) primary->EndUpgrade();
}

void TTdbResultSet::EndWrite() {
  if (TTdbRelation* primary = GetPrimaryBaseRelation()) primary->EndWrite();
}

void TTdbResultSet::EndExclusive() {
  if (TTdbRelation* primary = GetPrimaryBaseRelation()) primary->EndExclusive();
}

// Maps the row to its primary record, and passes a negative answer on as the error.
int16_t TTdbResultSet::CheckEdit(int32_t recordNo, const TTdbRelationListener*) {
  const int32_t primaryRecordNo = PrimaryRecordNo(recordNo);
  if (primaryRecordNo < 0) return static_cast<int16_t>(primaryRecordNo);
  // The row's accessors are this relation's, none of the primary relation's.
  return GetPrimaryBaseRelation()->CheckEdit(primaryRecordNo, nullptr);
}

// Passed on only when both rows have a primary record.
void TTdbResultSet::SwitchEdit(int32_t fromRecordNo, int32_t toRecordNo) {
  const int32_t from = PrimaryRecordNo(fromRecordNo);
  const int32_t to = PrimaryRecordNo(toRecordNo);
  if (from > 0 && to > 0) GetPrimaryBaseRelation()->SwitchEdit(from, to);
}

void TTdbResultSet::EndEdit(int32_t recordNo) {
  const int32_t primaryRecordNo = PrimaryRecordNo(recordNo);
  if (primaryRecordNo > 0) GetPrimaryBaseRelation()->EndEdit(primaryRecordNo);
}

// Index 0 is skipped. The first negative answer is returned at once; otherwise the result is 1 if
// any relation reports a change, else 0.
int16_t TTdbResultSet::CheckUpdate() {
  int16_t changed = 0;
  for (size_t i = 1; i < FReadLockRelations.size(); ++i) {
    if (!FReadLockRelations.test(i)) continue;
    TTdbRelation* relation = FCatalog.GetRelation(static_cast<TTdbRltnIdx>(i));
    if (relation == nullptr) continue;
    const int16_t result = relation->CheckUpdate();
    if (result < 0) return result;
    if (result > 0) changed = 1;
  }
  return changed;
}

// Without a primary relation the timeout is 0.
uint32_t TTdbResultSet::LockingTimeout() const {
  const TTdbRelation* primary = GetPrimaryBaseRelation();
  return primary != nullptr ? primary->LockingTimeout() : 0;
}

// --- following the primary relation ------------------------------------------------------

void TTdbResultSet::ListenTo(TTdbRelation* relation) {
  // This set follows at most one relation. The same relation again is a no-op, so the set is never
  // registered twice.
  if (relation == FListenedRelation) return;
  if (FListenedRelation != nullptr) FListenedRelation->RemoveAccessor(*this);
  FListenedRelation = relation;
  if (FListenedRelation != nullptr) FListenedRelation->AddAccessor(*this);
}

// The position is 0-based while record numbers are 1-based. With 5 rows and position 1, record 2
// is deleted and records 3, 4 and 5 move to 2, 3 and 4.
void TTdbResultSet::RemoveRow(int32_t position) {
  const int32_t count = FRowList.Count();
  FRowList.Erase(position);
  // The rows behind it move up one place each; accessors on them move with them.
  NotifyDeleted(position + 1);
  for (int32_t recordNo = position + 2; recordNo <= count; ++recordNo) NotifyMoved(recordNo, recordNo - 1);
  NotifyChanged();
}

// Walks backwards so that erasing does not skip the next row, and removes every row whose primary
// record was deleted.
void TTdbResultSet::RecordDeleted(int32_t recordNo) {
  if (!FFollowDeletions) return;
  for (int32_t p = FRowList.Count() - 1; p >= 0; --p) {
    if (FRowList.RecordNo(p, 0) == recordNo) {
      RemoveRow(p);
      FRowRemovedByNews = true;
    }
  }
}

// Only the primary record number stored in column 0 is rewritten; the row keeps its position.
void TTdbResultSet::RecordMoved(int32_t from, int32_t to) {
  if (!FFollowDeletions) return;
  for (int32_t p = 0; p < FRowList.Count(); ++p) {
    if (FRowList.RecordNo(p, 0) == from) FRowList.Row(p)[0] = to;
  }
}

// Unlike a plain CloseFiles, this keeps row-list mode on afterwards.
void TTdbResultSet::RelationEmptied() {
  if (!FFollowDeletions) return;
  CloseFiles();
  FUsingRowList = true;
}

}  // namespace lyravox
