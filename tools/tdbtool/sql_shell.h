#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sql/expressions/sql_catalog.h"
#include "tdbtool/arguments.h"
#include "tdbtool/database.h"
#include "tdbtool/sql_break.h"
#include "tdbtool/sql_output.h"
#include "tdbtool/sql_statement_reader.h"

namespace lyravox {

// tdbtool sql FILE [SQL...]: runs the statements of the operands, or of standard input
// (with a prompt on a terminal), on the database FILE. Answers the exit status: 1 when
// any statement or dot command failed.
int TdbToolSql(const TTdbToolArguments& arguments);

// The SQL shell over one database. Each statement runs on its own: a failure is one
// line on stderr, "tdbtool: FILE: error CODE at ROW:COL: MESSAGE", and the shell goes
// on with the next unless it was told to bail.
class TTdbToolSqlShell {
public:
  explicit TTdbToolSqlShell(const TTdbToolArguments& arguments);

  // The SQL operands one after the other, each a source of its own.
  void RunTexts(const std::vector<std::string>& texts);
  // Standard input, with a prompt when it is a terminal.
  void RunStandardInput();
  bool AnyFailed() const noexcept { return FFailures > 0; }

private:
  // Runs every piece the reader has ready; false once the shell is to stop.
  bool RunReady(TTdbToolSqlStatementReader& reader);
  bool Stopped() const noexcept { return FQuit || (FBail && AnyFailed()); }
  // A whole text (an operand, a file of .read) as one source.
  void RunText(std::string_view text);
  void RunPipe();
  void RunTerminal();

  // One statement (sql_statement_run.cpp): nothing it raises ends the shell.
  void RunStatement(const TTdbToolSqlInput& input);
  void ExecuteStatement(const TTdbToolSqlInput& input);
  // The rows of a result relation, through the index given (from 128 on: none); false
  // when reading them failed (reported).
  bool PrintRows(TTdbSqlCatalog& catalog, TTdbRltnIdx result, int16_t indexNo);
  // One dot command (sql_dot_commands.cpp).
  void RunDotCommand(const TTdbToolSqlInput& input);
  void ReadFile(const std::string& fileName);
  void PrintSchema(const std::u16string& tableName);

  // Failure lines on stderr; each marks the run as failed.
  void Fail(const std::string& reason);
  void FailStatement(int16_t code, std::u16string_view message, const TTdbToolTextPosition* position);
  void FailWithLastError(const TTdbToolTextPosition* position = nullptr);

  std::string FPassword;
  TTdbToolDatabase FDatabase;
  TTdbToolSqlOutputSettings FOutput;
  bool FInteractive;
  bool FBail;
  bool FTimer = false;
  bool FPlan = false;
  // Failures reported so far.
  int32_t FFailures = 0;
  bool FQuit = false;
  int FReadDepth = 0;
  TTdbToolSqlBreak FBreak;
};

}  // namespace lyravox
