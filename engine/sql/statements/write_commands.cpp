/*
 * Runs INSERT, UPDATE and DELETE against one target table that the session holds open for writing.
 * Each command opens its target in OpenTables and turns its column references into target field
 * numbers in PrepareExecution. In Execute it writes through the target's accessor. Sub-queries, an
 * INSERT's source and an UPDATE's value sub-queries, are split off in Split as static queries and
 * run before any record changes. Multi-record changes run inside one table batch committed at the
 * end. Helpers signal failure by throwing, and each public step catches the exception, records it
 * and answers a negated code.
 */
#include "sql/statements/write_commands.h"

#include <algorithm>
#include <vector>

#include "sql/cursors/cursor.h"
#include "sql/expressions/expression.h"
#include "sql/expressions/sql_catalog.h"
#include "sql/expressions/sql_errors.h"
#include "sql/statements/command_list.h"
#include "sql/statements/cursor_type.h"
#include "sql/statements/query.h"
#include "sql/tree/delete_command.h"
#include "sql/tree/insert_command.h"
#include "sql/tree/update_command.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/base_table.h"
#include "tables/relations/table_batch.h"

namespace lyravox {

namespace {

// A failure the session has recorded already.
void Check(int32_t result) {
  // Turns a negative result into an exception so a helper stops at the first failure; the catch in
  // each public step turns it back into a code.
  if (result < 0) throw ETdbEngine(kTdbNonCriticalCode);
}

// "The number of columns given does not fit".
constexpr int16_t kTdbErrorColumnCount = 57;

[[noreturn]] void RaiseColumnCount() { throw ETdbEngine(kTdbErrorColumnCount); }

// The stored table under the target relation: every change of a statement is one batch
// of it, so that a statement failing part way leaves it as it was.
TTdbBaseTable& TargetTable(TTdbAccessor& target) {
  // Batches work on stored tables only, so a target relation of any other kind is rejected with
  // its name.
  auto* table = dynamic_cast<TTdbBaseTable*>(&target.Relation());
  if (table == nullptr) throw ETdbEngine(kTdbErrorInvalidParameter, {TdbFormatArg(target.Relation().StdName())});
  return *table;
}

// The record numbers of the records that satisfy the condition (all of them without
// one), in record order. Collected before anything changes, so that no change can move
// a record into or out of the walk.
std::vector<int32_t> MatchingRecords(TTdbAccessor& accessor, TTdbSearchCondition* condition) {
  std::vector<int32_t> records;
  Check(accessor.SetAccess(kTdbAccessPhysical));
  // First and Next answer 0 while they stand on a record and anything else ends the walk, so an
  // empty table gives an empty list.
  for (int16_t at = accessor.First(); at == 0; at = accessor.Next()) {
    if (condition == nullptr || condition->Evaluate()) records.push_back(accessor.RecordNo());
  }
  return records;
}

// The column of the target a column reference of the command names (50 for none).
int16_t TargetColumn(const TTdbRelation& target, const TTdbExpression& column) {
  const std::u16string name = column.ColumnName();
  // A qualified reference such as T.PRICE is looked up by its last part, PRICE; a name without a
  // point is used whole.
  const size_t point = name.rfind(u'.');
  const int16_t fieldNo = target.FindColumn(point == std::u16string::npos ? name : name.substr(point + 1), false);
  // FindColumn answers a 1-based field number; 0 or below means the target has no such column.
  if (fieldNo <= 0) throw ETdbEngine(kTdbErrorUnknownIdentifier, {TdbFormatArg(name)});
  return fieldNo;
}

// Computes the value and writes it into the column's field of the record the target
// edits or appends; memo, wide memo and blob values become the record's pending values.
void Assign(TTdbAccessor& target, int16_t fieldNo, const TTdbExpression& column, TTdbExpression& value) {
  using namespace TdbColumnTypes;
  const TdbColumnType code = target.Relation().GetDataType(fieldNo);
  // Short columns take the value through the column expression; only long columns need the
  // pending-value path below.
  if (!IsLongColumnType(code)) {
    AssignToColumn(column, value);
    return;
  }
  // Calculated here so that its type and NULL state can be read before choosing how to store it.
  value.Calculate();
  const TTdbDataType& type = *value.DataType();
  if (type.IsNull(value.Value())) {
    Check(target.SetAsString(fieldNo, static_cast<const std::u16string*>(nullptr)));
  } else if (code == Blob) {
    // A blob begins with its two type bytes; a value given in SQL is of type 0. A binary
    // value (a parameter given as bytes) is taken as it is, a text in the ANSI code page.
    std::string data(2, '\0');
    if (IsBinaryColumnType(type.ColumnType())) {
      const std::vector<uint8_t> bytes = type.GetBytes(value.Value());
      data.append(bytes.begin(), bytes.end());
    } else {
      // For example, the text 'ab' becomes four bytes: the two zero type bytes, then 'a' and 'b'.
      data += type.GetAnsiString(value.Value());
    }
    Check(target.SetBlob(fieldNo, std::move(data)));
  } else {
    // Memo and wide memo columns both take the value as a wide string.
    const std::u16string text = type.GetWideString(value.Value());
    Check(target.SetAsString(fieldNo, &text));
  }
}

}  // namespace

// --- the target --------------------------------------------------------------------------

int16_t TTdbWriteCommand::OpenTarget() {
  const std::u16string& name = SqlCommand().TableName();
  const int16_t rltnIdx = Catalog().TryOpenTable(name, u"", Catalog().StatementTableRights(), true, true);
  // A negative index from the open is handed back as the failure, before anything is recorded on
  // the command.
  if (rltnIdx < 0) return rltnIdx;
  TTdbRelation& relation = *Catalog().GetRelation(rltnIdx);
  // A table this session opened read-only earlier is the one the name finds.
  if (relation.ReadOnly()) return Catalog().Services().SetLastError(kTdbErrorNoWriteAccess, {TdbFormatArg(name)});
  // The target is recorded, marked as used and given its own context with one accessor, which
  // TargetAccessor later finds by index.
  SetTargetRltnIdx(rltnIdx);
  MutableUsedRelations().set(static_cast<size_t>(rltnIdx));
  NewContext();
  AddContextAccessor(rltnIdx, u"WriteCommand_Base");
  return 0;
}

// Valid only after OpenTarget has built the context and its accessor.
TTdbAccessor& TTdbWriteCommand::TargetAccessor() const { return *GetContext()->GetAccessor(TargetRltnIdx()); }

// --- INSERT ------------------------------------------------------------------------------

TTdbInsertCommand::TTdbInsertCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand)
    : TTdbWriteCommand(catalog, std::move(sqlCommand)) {}

TTdbInsertCommand::~TTdbInsertCommand() = default;

int16_t TTdbInsertCommand::Split() {
  auto& insert = static_cast<TTdbSqlInsertCommand&>(SqlCommand());
  // INSERT ... VALUES has nothing to split.
  if (insert.SourceQuery() == nullptr) return 0;
  // The source rows are computed once, before any of them is written: a result set,
  // never a live view that the inserts themselves would change.
  std::unique_ptr<TTdbSqlQuery> source = insert.SourceQuery()->CloneQuery();
  source->SetParentCommand(&insert);
  auto query = std::make_unique<TTdbQuery>(Catalog(), std::move(source));
  query->SetRequestedCursorType(TTdbCursorType::tctStatic);
  SubCommands().Add(std::move(query));
  // The source query may split further in turn; its answer is this command's answer.
  return SubCommands().SplitCommands();
}

void TTdbInsertCommand::RenameSplitTables() {}

int16_t TTdbInsertCommand::OpenTables() { return OpenTarget(); }

int16_t TTdbInsertCommand::PrepareExecution() {
  // Base preparation runs first, and its failure is answered as it is.
  if (const int16_t result = TTdbWriteCommand::PrepareExecution(); result < 0) return result;
  try {
    if (static_cast<TTdbSqlInsertCommand&>(SqlCommand()).SourceQuery() != nullptr) {
      MapSourceColumns();
    } else {
      PrepareValues();
    }
    return 0;
  } catch (...) {
    return RecordException(std::current_exception());
  }
}

void TTdbInsertCommand::PrepareValues() {
  auto& insert = static_cast<TTdbSqlInsertCommand&>(SqlCommand());
  const TTdbRelation& target = TargetAccessor().Relation();
  // For example, a three-column target with VALUES (1, 2, 3) gets columns 1 to 3 by name, while
  // VALUES (1, 2) raises error 57.
  if (insert.ColumnCount() == 0) {
    // Without a column list the values go to the columns in order, and must be as many.
    if (insert.ValueCount() != static_cast<size_t>(target.ColumnCount())) RaiseColumnCount();
    for (int16_t fieldNo = 1; fieldNo <= target.ColumnCount(); ++fieldNo) {
      // The columns are added to the parsed command itself, so a later preparation sees a column
      // list and takes the count check below instead.
      insert.AddColumn(TTdbExpression::CreateColumn(target.GetFieldName(fieldNo)));
    }
  } else if (insert.ColumnCount() != insert.ValueCount()) {
    RaiseColumnCount();
  }
  // Cleared so that a repeated preparation does not append a second set of field numbers.
  FFieldNos.clear();
  for (size_t i = 0; i < insert.ColumnCount(); ++i) {
    FFieldNos.push_back(TargetColumn(target, insert.Column(i)));
    insert.Column(i).Prepare(*GetContext());
    insert.Value(i).SetReferenceExpression(&insert.Column(i));
    insert.Value(i).Prepare(*GetContext());
  }
}

void TTdbInsertCommand::MapSourceColumns() {
  auto& insert = static_cast<TTdbSqlInsertCommand&>(SqlCommand());
  const TTdbRelation& target = TargetAccessor().Relation();
  // Sub-command 0 is the source query that Split added; its result relation gives the source
  // columns.
  const auto& query = static_cast<TTdbQuery&>(SubCommands().GetCommand(0));
  const TTdbRelation& source = *Catalog().GetRelation(query.ResultRltnIdx());
  // Without a column list every target column is filled, so the source must give exactly that many
  // columns.
  const size_t listed = insert.ColumnCount() > 0 ? insert.ColumnCount() : static_cast<size_t>(target.ColumnCount());
  if (listed != static_cast<size_t>(source.ColumnCount())) RaiseColumnCount();
  // One slot per target column, holding the 1-based source column or 0 for a column left unset.
  // For example, INSERT INTO T (C, A) SELECT x, y, with A as field 1 and C as field 3 of three,
  // gives {2, 0, 1}.
  FTransfer.assign(static_cast<size_t>(target.ColumnCount()), 0);
  for (size_t i = 0; i < listed; ++i) {
    const int16_t fieldNo = insert.ColumnCount() > 0 ? TargetColumn(target, insert.Column(i)) : static_cast<int16_t>(i + 1);
    FTransfer[static_cast<size_t>(fieldNo - 1)] = static_cast<int16_t>(i + 1);
  }
}

int32_t TTdbInsertCommand::Execute() {
  try {
    return static_cast<TTdbSqlInsertCommand&>(SqlCommand()).SourceQuery() != nullptr ? ExecuteSelect() : ExecuteValues();
  } catch (...) {
    return RecordException(std::current_exception());
  }
}

int32_t TTdbInsertCommand::ExecuteValues() {
  TTdbAccessor& target = TargetAccessor();
  auto& insert = static_cast<TTdbSqlInsertCommand&>(SqlCommand());
  // Append starts a new record; a failure after this point cancels it, so no half-filled record is
  // posted.
  Check(target.Append());
  try {
    for (size_t i = 0; i < FFieldNos.size(); ++i) Assign(target, FFieldNos[i], insert.Column(i), insert.Value(i));
    Check(target.Post());
  } catch (...) {
    // Rethrown after Cancel so that the outer catch records the error.
    target.Cancel();
    throw;
  }
  return 1;
}

int32_t TTdbInsertCommand::ExecuteSelect() {
  // The source query runs in full before the first row is written.
  Check(SubCommands().Execute());
  const auto& query = static_cast<TTdbQuery&>(SubCommands().GetCommand(0));
  TTdbCursor source(0, Catalog(), query.ResultRltnIdx(), u"InsertCommand_Source");
  Check(source.Open());
  TTdbAccessor& target = TargetAccessor();
  TTdbTableBatch batch(TargetTable(target));
  Check(batch.Began());
  // ExportInto answers the rows copied or a negative failure, and Check stops before Commit on the
  // latter.
  const int32_t copied = source.ExportInto(target, false, FTransfer, {});
  Check(copied);
  Check(batch.Commit());
  return copied;
}

void TTdbInsertCommand::Unprepare() {
  // The prepared maps are dropped before the base command unprepares.
  FFieldNos.clear();
  FTransfer.clear();
  TTdbWriteCommand::Unprepare();
}

// --- UPDATE ------------------------------------------------------------------------------

TTdbUpdateCommand::TTdbUpdateCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand)
    : TTdbWriteCommand(catalog, std::move(sqlCommand)) {}

TTdbUpdateCommand::~TTdbUpdateCommand() = default;

int16_t TTdbUpdateCommand::Split() {
  auto& update = static_cast<TTdbSqlUpdateCommand&>(SqlCommand());
  // Cleared first so that a repeated split does not list a column twice.
  FSubQueryColumns.clear();
  for (size_t i = 0; i < update.ColumnCount(); ++i) {
    if (update.SubQuery(i) == nullptr) continue;
    std::unique_ptr<TTdbSqlQuery> subQuery = update.SubQuery(i)->CloneQuery();
    subQuery->SetParentCommand(&update);
    auto query = std::make_unique<TTdbQuery>(Catalog(), std::move(subQuery));
    query->SetRequestedCursorType(TTdbCursorType::tctStatic);
    // The index is taken before Add, so it is the position the query gets. For example, SET A =
    // (SELECT ...), B = 1, C = (SELECT ...) gives {0, 0} and {2, 1}.
    FSubQueryColumns.push_back({i, SubCommands().Count()});
    SubCommands().Add(std::move(query));
  }
  // The list is split only when a sub-query was found.
  return HasSubCommands() ? SubCommands().SplitCommands() : int16_t{0};
}

void TTdbUpdateCommand::RenameSplitTables() {}

int16_t TTdbUpdateCommand::OpenTables() { return OpenTarget(); }

int16_t TTdbUpdateCommand::PrepareExecution() {
  if (const int16_t result = TTdbWriteCommand::PrepareExecution(); result < 0) return result;
  try {
    auto& update = static_cast<TTdbSqlUpdateCommand&>(SqlCommand());
    const TTdbRelation& target = TargetAccessor().Relation();
    FFieldNos.clear();
    for (size_t i = 0; i < update.ColumnCount(); ++i) {
      FFieldNos.push_back(TargetColumn(target, update.Column(i)));
      update.Column(i).Prepare(*GetContext());
      // Only columns with a value expression are prepared here; sub-query columns are filled from
      // their sub-commands in Execute.
      if (TTdbExpression* value = update.Expression(i)) {
        value->SetReferenceExpression(&update.Column(i));
        value->Prepare(*GetContext());
      }
    }
    if (update.SearchCondition() != nullptr) update.SearchCondition()->Prepare(*GetContext());
    return 0;
  } catch (...) {
    return RecordException(std::current_exception());
  }
}

int32_t TTdbUpdateCommand::Execute() {
  try {
    auto& update = static_cast<TTdbSqlUpdateCommand&>(SqlCommand());
    TTdbAccessor& target = TargetAccessor();
    // An empty target changes nothing, and its sub-queries are not run at all.
    if (target.RecordCount() == 0) return 0;
    // Sub-queries run once, before the records are collected, so every matching record takes the
    // same sub-query values.
    if (HasSubCommands()) Check(SubCommands().Execute());
    const std::vector<int32_t> records = MatchingRecords(target, update.SearchCondition());
    TTdbTableBatch batch(TargetTable(target));
    Check(batch.Began());
    for (const int32_t recordNo : records) {
      // Each record is reached by its number and edited in place; a failure cancels the edit and
      // ends the statement.
      Check(target.GotoRecord(recordNo));
      Check(target.Edit());
      try {
        for (size_t i = 0; i < FFieldNos.size(); ++i) {
          if (TTdbExpression* value = update.Expression(i)) Assign(target, FFieldNos[i], update.Column(i), *value);
        }
        for (const TSubQueryColumn& column : FSubQueryColumns) {
          const auto& query = static_cast<TTdbQuery&>(SubCommands().GetCommand(column.SubCommand));
          // A fresh accessor on the sub-query's result reads its first row, and that row's first
          // column is the value.
          TTdbAccessor value(*Catalog().GetRelation(query.ResultRltnIdx()));
          // FFieldNos is indexed by the position in the SET list, which TSubQueryColumn keeps as
          // Column.
          const int16_t fieldNo = FFieldNos[column.Column];
          if (value.First() == 0) {
            TTdbDataValue field;
            value.GetValue(1, field);
            Check(target.SetValue(fieldNo, field, value.Relation().GetColumnDef(1).DataType()));
          } else {
            Check(target.SetAsString(fieldNo, static_cast<const std::u16string*>(nullptr)));
          }
        }
        Check(target.Post());
      } catch (...) {
        target.Cancel();
        throw;
      }
    }
    Check(batch.Commit());
    // The count is of matching records, whether or not any value actually changed.
    return static_cast<int32_t>(records.size());
  } catch (...) {
    return RecordException(std::current_exception());
  }
}

void TTdbUpdateCommand::Unprepare() {
  FFieldNos.clear();
  FSubQueryColumns.clear();
  TTdbWriteCommand::Unprepare();
}

// --- DELETE ------------------------------------------------------------------------------

TTdbDeleteCommand::TTdbDeleteCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand)
    : TTdbWriteCommand(catalog, std::move(sqlCommand)) {}

TTdbDeleteCommand::~TTdbDeleteCommand() = default;

int16_t TTdbDeleteCommand::Split() { return 0; }

void TTdbDeleteCommand::RenameSplitTables() {}

int16_t TTdbDeleteCommand::OpenTables() { return OpenTarget(); }

int16_t TTdbDeleteCommand::PrepareExecution() {
  if (const int16_t result = TTdbWriteCommand::PrepareExecution(); result < 0) return result;
  try {
    if (TTdbSearchCondition* condition = static_cast<TTdbSqlDeleteCommand&>(SqlCommand()).SearchCondition()) {
      condition->Prepare(*GetContext());
    }
    return 0;
  } catch (...) {
    return RecordException(std::current_exception());
  }
}

int32_t TTdbDeleteCommand::Execute() {
  try {
    TTdbAccessor& target = TargetAccessor();
    // Without a condition every record is collected, so the table is emptied record by record.
    std::vector<int32_t> records =
        MatchingRecords(target, static_cast<TTdbSqlDeleteCommand&>(SqlCommand()).SearchCondition());
    TTdbTableBatch batch(TargetTable(target));
    Check(batch.Began());
    // From the last record back: a heap table fills the gap of a deleted record with its
    // last record, which then is never one still to be deleted.
    std::sort(records.rbegin(), records.rend());
    // For example, collected records 2, 5 and 9 are deleted as 9, 5, then 2.
    for (const int32_t recordNo : records) {
      Check(target.GotoRecord(recordNo));
      Check(target.DeleteRecord());
    }
    Check(batch.Commit());
    // The count is of the records matched, each deleted once.
    return static_cast<int32_t>(records.size());
  } catch (...) {
    return RecordException(std::current_exception());
  }
}

void TTdbDeleteCommand::Unprepare() { TTdbWriteCommand::Unprepare(); }

}  // namespace lyravox
