// One SQL statement of the shell: parsed, prepared and executed through the engine's
// statement, its result (when it is a query) read through a cursor and printed.

#include <chrono>
#include <cstdio>

#include "platform/errors/exception.h"
#include "platform/text/utf16.h"
#include "sql/cursors/cursor.h"
#include "sql/statements/statement.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/values/column_type.h"
#include "tdbtool/sql_plan_text.h"
#include "tdbtool/sql_shell.h"
#include "tdbtool/sql_values.h"

namespace lyravox {

namespace {

// Bytes of a blob a table cell shows; the size tells the rest.
constexpr size_t kTableBlobBytes = 16;
// Index numbers from here on name no index of a result.
constexpr int16_t kFirstNonIndexNo = 128;

// A position the parser gives within the statement's text, in the input the statement
// came from.
TTdbToolTextPosition InputPosition(const TTdbToolTextPosition& start, int32_t row, int32_t column) {
  if (row <= 1) return {start.Row, start.Column + column - 1};
  return {start.Row + row - 1, column};
}

std::vector<TTdbToolSqlColumn> ResultColumns(const TTdbRelation& relation) {
  std::vector<TTdbToolSqlColumn> columns;
  for (int32_t c = 0; c < relation.ColumnCount(); ++c) {
    const TTdbColumnDef& column = relation.ColumnDefs().GetColumnDef(c);
    const TdbColumnType code = column.DataType().ColumnType();
    columns.push_back({Utf16ToUtf8(column.Name()), IsNumericColumnType(code) && code != TdbColumnTypes::Boolean});
  }
  return columns;
}

}  // namespace

void TTdbToolSqlShell::RunStatement(const TTdbToolSqlInput& input) {
  // The statement records what fails in it; whatever else is raised ends this
  // statement alone, an engine error with its code, anything else as error 52.
  const int32_t failuresBefore = FFailures;
  try {
    ExecuteStatement(input);
  } catch (const ETdbEngine& error) {
    FailStatement(error.Code(), error.Message(), nullptr);
  } catch (const EdwException& error) {
    FailStatement(kTdbUnknownErrorCode, error.Message(), nullptr);
  } catch (const std::exception& error) {
    FailStatement(kTdbUnknownErrorCode, Utf8ToUtf16(error.what()), nullptr);
  }
  // A break that ended the statement is spent; one that came after its rows waits for
  // the next statement.
  if (FFailures != failuresBefore) FBreak.Clear();
  std::fflush(stdout);
}

void TTdbToolSqlShell::ExecuteStatement(const TTdbToolSqlInput& input) {
  TTdbCatalog& catalog = FDatabase.Session().Catalog();
  FDatabase.Services().ClearLastError();
  const auto started = std::chrono::steady_clock::now();
  TTdbStatement statement(catalog);
  // A snapshot of the rows: nothing the shell prints changes while it is printed.
  statement.SetRequestedCursorType(TTdbCursorType::tctStatic);
  if (statement.SetText(Utf8ToUtf16(input.Text)) < 0) {
    if (statement.LastErrorRow() > 0) {
      const TTdbToolTextPosition position =
          InputPosition(input.Start, statement.LastErrorRow(), statement.LastErrorCol());
      return FailWithLastError(&position);
    }
    return FailWithLastError();
  }
  if (statement.Prepare() < 0 || statement.Execute() < 0) return FailWithLastError();
  if (FPlan) {
    const std::string plan = SqlShellPlanText(statement);
    std::fwrite(plan.data(), 1, plan.size(), stdout);
  }
  if (const TTdbRltnIdx result = statement.GetResultRltnIdx(); result > 0)
    if (!PrintRows(catalog, result, statement.GetResultIndexNo())) return;
  if (FTimer) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    std::printf("time: %.3f s\n", elapsed.count());
  }
}

bool TTdbToolSqlShell::PrintRows(TTdbSqlCatalog& catalog, TTdbRltnIdx result, int16_t indexNo) {
  TTdbCursor cursor(0, catalog, result, u"ResultTable");
  if (cursor.Open() < 0 ||
      (indexNo < kFirstNonIndexNo && cursor.SetIndex(cursor.Relation().GetIndexName(indexNo), false) < 0)) {
    FailWithLastError();
    return false;
  }
  TTdbToolSqlResultWriter writer(FOutput, ResultColumns(cursor.Relation()), stdout);
  const size_t blobBytes = FOutput.Mode == TTdbToolSqlMode::Table ? kTableBlobBytes : SIZE_MAX;
  const int32_t columnCount = cursor.GetCountFields();
  int16_t moved = cursor.First();
  for (; moved >= 0; moved = cursor.Next()) {
    // A Ctrl+C while rows are printed stops the printing.
    if (FBreak.Requested()) {
      writer.Finish();
      const ETdbEngine canceled(kTdbErrorOperationCanceled);
      FailStatement(canceled.Code(), canceled.Message(), nullptr);
      return false;
    }
    TTdbToolSqlRow row;
    row.reserve(static_cast<size_t>(columnCount));
    for (int16_t fieldNo = 1; fieldNo <= columnCount; ++fieldNo)
      row.push_back(SqlShellValueText(cursor.Accessor(), fieldNo, blobBytes));
    writer.AddRow(row);
  }
  writer.Finish();
  if (moved != -11) {
    FailWithLastError();
    return false;
  }
  return true;
}

}  // namespace lyravox
