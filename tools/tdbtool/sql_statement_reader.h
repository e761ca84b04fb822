#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace lyravox {

// Where a piece of input begins: 1-based row and column, a column counting characters
// (a tab is one).
struct TTdbToolTextPosition {
  int32_t Row = 1;
  int32_t Column = 1;
};

// A piece of the shell's input: an SQL statement without its ";", or a dot command
// (the whole line after the dot).
struct TTdbToolSqlInput {
  enum class TKind { Statement, DotCommand };
  TKind Kind = TKind::Statement;
  std::string Text;
  TTdbToolTextPosition Start;  // of Text's first character in the source
};

// Cuts the shell's input into statements and dot commands, as it arrives, a line or a
// whole text at a time. A statement ends at a ";" that stands outside quotes ('...'
// strings, "..." and [...] names) and outside comments (-- or // to the end of the
// line, /* ... */); it may span lines, and a line may hold several. A line whose first
// character other than blanks is "." while no statement is begun is a dot command.
// Statements holding nothing but blanks and comments are dropped.
class TTdbToolSqlStatementReader {
public:
  // Appends input; complete pieces become available through Next.
  void Add(std::string_view text);
  // The next complete piece, in input order.
  std::optional<TTdbToolSqlInput> Next();
  // The end of the input: a last line without a line feed is taken, and a begun
  // statement without a final ";" becomes available through Next as well.
  void Finish();
  // Whether a statement is begun (more than blanks and comments since the last end), so
  // that the prompt asks for its continuation.
  bool InStatement() const noexcept { return FHasContent; }
  // Forgets the begun statement and any unfinished line (the prompt's Ctrl+C).
  void Discard();

private:
  enum class TState { Text, SingleQuote, DoubleQuote, Bracket, LineComment, BlockComment };

  void TakeLine(std::string_view line);
  void EndStatement();

  std::deque<TTdbToolSqlInput> FReady;
  std::string FStatement;
  TTdbToolTextPosition FStatementStart;
  bool FHasContent = false;
  TState FState = TState::Text;
  // The line not yet ended by a line feed.
  std::string FLine;
  TTdbToolTextPosition FPosition;
};

}  // namespace lyravox
