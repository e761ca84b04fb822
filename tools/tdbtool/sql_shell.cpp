/*
 * Runs the SQL shell over the database named by the first operand, fed either the remaining
 * operands or standard input. Standard input is read from a pipe in chunks, or from a terminal
 * through a line editor. Every source goes through a statement reader, and RunReady hands its
 * complete pieces to statements or dot commands until the shell is told to stop. Failures are
 * counted and printed on stderr after stdout is flushed. The count sets the exit status and, with
 * bail, stops the run.
 */
#include "tdbtool/sql_shell.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/text/utf16.h"
#include "tdbtool/output_format.h"
#include "tdbtool/sql_line_editor.h"

namespace lyravox {

namespace {

constexpr const char* kPrompt = "sql> ";
constexpr const char* kContinuationPrompt = "...> ";

// The mode given, else table on a terminal and list elsewhere.
TTdbToolSqlMode InitialMode(const TTdbToolArguments& arguments) {
  if (arguments.Mode) return ParseSqlShellMode(*arguments.Mode).value_or(TTdbToolSqlMode::List);
  return isatty(STDOUT_FILENO) ? TTdbToolSqlMode::Table : TTdbToolSqlMode::List;
}

}  // namespace

int TdbToolSql(const TTdbToolArguments& arguments) {
  TTdbToolSqlShell shell(arguments);
  if (arguments.Operands.size() > 1)
    shell.RunTexts({arguments.Operands.begin() + 1, arguments.Operands.end()});
  else
    shell.RunStandardInput();
  return shell.AnyFailed() ? 1 : 0;
}

TTdbToolSqlShell::TTdbToolSqlShell(const TTdbToolArguments& arguments)
    : FPassword(arguments.Password.value_or("")),
      FDatabase(arguments.Operands.at(0), false, arguments.Create),
      FOutput{InitialMode(arguments), arguments.Header, arguments.NullText.value_or("")},
      FInteractive(arguments.Operands.size() == 1 && isatty(STDIN_FILENO)),
      FBail(arguments.Bail),
      FBreak(FDatabase.Session().CtrlU) {
  // An enciphered table that SQL opens is tried once with the key given.
  if (!FPassword.empty()) {
    // The set is shared by every copy of the callback. The first request for a table name gets the
    // key and 0, and a later request for the same name gets 1 and no answer, so the key is offered
    // once per table.
    auto tried = std::make_shared<std::set<std::u16string>>();
    FDatabase.Services().SetPasswordCallback(
        [key = Utf8ToUtf16(FPassword), tried](int16_t, std::u16string_view tableName, std::u16string& answer) {
          if (!tried->insert(std::u16string(tableName)).second) return 1;
          answer = key;
          return 0;
        });
  }
}

void TTdbToolSqlShell::RunTexts(const std::vector<std::string>& texts) {
  // Each operand has a reader of its own, so a statement left without ";" ends with its operand
  // instead of joining the next one.
  for (const std::string& text : texts) {
    if (Stopped()) return;
    RunText(text);
  }
}

void TTdbToolSqlShell::RunText(std::string_view text) {
  TTdbToolSqlStatementReader reader;
  reader.Add(text);
  if (!RunReady(reader)) return;
  reader.Finish();
  RunReady(reader);
}

bool TTdbToolSqlShell::RunReady(TTdbToolSqlStatementReader& reader) {
  while (std::optional<TTdbToolSqlInput> input = reader.Next()) {
    // Checked before each piece, so once a failure stops the shell under bail, the pieces still
    // queued are not run.
    if (Stopped()) return false;
    if (input->Kind == TTdbToolSqlInput::TKind::DotCommand)
      RunDotCommand(*input);
    else
      RunStatement(*input);
  }
  return !Stopped();
}

void TTdbToolSqlShell::RunStandardInput() {
  if (FInteractive)
    RunTerminal();
  else
    RunPipe();
}

// Standard input is read as it comes, so statements run while a producer still writes;
// an interrupted read (Ctrl+C between statements) is read again.
void TTdbToolSqlShell::RunPipe() {
  TTdbToolSqlStatementReader reader;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      Fail("standard input: " + FormatReason(Utf8ToUtf16(std::strerror(errno))));
      return;
    }
    if (got == 0) break;
    reader.Add(std::string_view(buffer, static_cast<size_t>(got)));
    if (!RunReady(reader)) return;
  }
  reader.Finish();
  RunReady(reader);
}

void TTdbToolSqlShell::RunTerminal() {
  // The prompt is drawn where the rows go when that is the terminal, else beside the
  // errors.
  std::FILE* screen = isatty(STDOUT_FILENO) ? stdout : stderr;
  TTdbToolLineEditor editor(stdin, screen, SqlShellHistoryFile(), FBreak.Flag());
  TTdbToolSqlStatementReader reader;
  std::string line;
  for (;;) {
    const TTdbToolLineEditor::TResult result =
        editor.ReadLine(reader.InStatement() ? kContinuationPrompt : kPrompt, line);
    if (result == TTdbToolLineEditor::TResult::End) break;
    // A Ctrl+C at the prompt drops the begun statement, and breaks nothing later.
    FBreak.Clear();
    if (result == TTdbToolLineEditor::TResult::Interrupted) {
      reader.Discard();
      continue;
    }
    editor.AddHistory(line);
    reader.Add(line + "\n");
    if (!RunReady(reader)) return;
  }
  // Reached only at the end of input, not when a stop returned early; the line feed leaves the
  // screen on a fresh line after the last prompt.
  std::fputc('\n', screen);
  reader.Finish();
  RunReady(reader);
}

void TTdbToolSqlShell::Fail(const std::string& reason) {
  ++FFailures;
  // Rows already written to stdout come out before the failure line when both go to the same
  // screen.
  std::fflush(stdout);
  std::fprintf(stderr, "tdbtool: %s: %s\n", FDatabase.FileName().c_str(), reason.c_str());
}

void TTdbToolSqlShell::FailStatement(int16_t code, std::u16string_view message,
                                     const TTdbToolTextPosition* position) {
  // Code 5 at row 2, column 7 gives "error 5 at 2:7: " before the formatted message; without a
  // position the " at" part is left out.
  std::string reason = "error " + std::to_string(code);
  if (position != nullptr) reason += " at " + std::to_string(position->Row) + ":" + std::to_string(position->Column);
  Fail(reason + ": " + FormatReason(message));
}

void TTdbToolSqlShell::FailWithLastError(const TTdbToolTextPosition* position) {
  const TTdbServices& services = FDatabase.Services();
  FailStatement(services.LastErrorCode(), services.LastErrorMsg(), position);
}

}  // namespace lyravox
