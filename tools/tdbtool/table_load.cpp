#include "tdbtool/table_load.h"

#include <string>
#include <vector>

#include "platform/text/utf16.h"
#include "tables/relations/base_table.h"
#include "tdbtool/database.h"
#include "tdbtool/interrupt_guard.h"
#include "tdbtool/load_rows.h"
#include "tdbtool/output_format.h"
#include "tdbtool/progress.h"
#include "tdbtool/tool_error.h"
#include "tdbtool/tsv_file.h"

namespace lyravox {

namespace {

// Appends rows to a table that this object holds the write lock of, so that no other
// session sees a part of them or appends in between; until Commit, the rows appended so
// far are removed again when the object goes.
class TTdbToolAppender {
public:
  TTdbToolAppender(TTdbToolDatabase& database, const std::u16string& tableName, TTdbBaseTable& table)
      : FDatabase(database), FTableName(tableName), FTable(table) {
    if (FTable.BeginUpgrade(true) < 0) FailWithLastError();
    if (FTable.BeginWrite(true) < 0) {
      FTable.EndUpgrade();
      FailWithLastError();
    }
    if (FTable.HasRecordId()) FNextRecordId = FTable.ReadNextRecordId();
  }
  ~TTdbToolAppender() {
    if (!FCommitted) RemoveAppended();
    FTable.EndWrite();
    FTable.EndUpgrade();
  }
  TTdbToolAppender(const TTdbToolAppender&) = delete;
  TTdbToolAppender& operator=(const TTdbToolAppender&) = delete;

  // Appends the row; false with the table's last error when it cannot be written.
  bool Append(TTdbToolLoadRow& row) {
    if (row.NumberIt && FTable.SetAutoNum(row.Record) < 0) return false;
    const int32_t recordNo = FTable.AppendRecord(row.Record, row.Values);
    if (recordNo < 0) return false;
    FAppended.push_back(recordNo);
    // A number the file gave moves the table's next number past it.
    return row.NumberIt || !FTable.HasRecordId() || FTable.AdjustRecordId(row.Record) >= 0;
  }

  void Commit() { FCommitted = true; }

  // Removes the rows appended, the last first, so that no record moves meanwhile, and
  // gives the table its next number back; false with the table's last error when a row
  // cannot be removed.
  bool RemoveAppended() {
    std::vector<uint8_t> record(static_cast<size_t>(FTable.RecordSize()));
    for (; !FAppended.empty(); FAppended.pop_back()) {
      const int32_t recordNo = FAppended.back();
      if (FTable.ReadRecord(recordNo, record) < 0 || FTable.DeleteRecord(record, recordNo) < 0) {
        FAppended.clear();
        return false;
      }
    }
    return !FTable.HasRecordId() || FTable.SetNextRecordId(FNextRecordId) >= 0;
  }

  std::u16string LastError() const { return FDatabase.Services().LastErrorMsg(); }

private:
  [[noreturn]] void FailWithLastError() const { FDatabase.FailTable(FTableName, LastError()); }

  TTdbToolDatabase& FDatabase;
  std::u16string FTableName;
  TTdbBaseTable& FTable;
  std::vector<int32_t> FAppended;
  int32_t FNextRecordId = 0;
  bool FCommitted = false;
};

}  // namespace

int TdbToolLoad(const TTdbToolArguments& arguments) {
  const std::string& dataFile = arguments.Operands.at(2);
  const TTdbToolTsv tsv = ReadTdbToolTsv(dataFile);
  TTdbToolDatabase database(arguments.Operands.at(0), false);
  const std::u16string name = TdbToolTableName(arguments.Operands.at(1));
  const std::u16string password = arguments.Password ? Utf8ToUtf16(*arguments.Password) : std::u16string();
  TTdbBaseTable& table = database.OpenTable(name, password, tarAppend | tarDelete, true);
  std::vector<TTdbToolLoadRow> rows = TdbToolLoadRows(table, tsv, dataFile);

  TTdbToolInterruptGuard interruptGuard;
  TTdbToolAppender appender(database, name, table);
  TTdbToolProgress progress("load " + Utf16ToUtf8(name), static_cast<int64_t>(rows.size()), TTdbToolProgressUnit::Rows);
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string failure;
    if (TTdbToolInterruptGuard::Interrupted())
      failure = "interrupted at line " + std::to_string(rows[i].LineNo);
    else if (!appender.Append(rows[i]))
      failure = "line " + std::to_string(rows[i].LineNo) + ": " + FormatReason(appender.LastError());
    if (!failure.empty()) {
      if (!appender.RemoveAppended())
        throw ETdbToolError(dataFile, failure + ", and the rows written before it could not be removed: " +
                                          FormatReason(appender.LastError()));
      throw ETdbToolError(dataFile, failure + " (nothing was loaded)");
    }
    progress.Update(static_cast<int64_t>(i + 1));
  }
  appender.Commit();
  progress.Finish();
  return 0;
}

}  // namespace lyravox
