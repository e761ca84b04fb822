/*
 * Splits incoming text into lines, keeping an unfinished tail in FLine, and scans each line byte
 * by byte through a state machine of text, quotes, brackets and comments. Characters from a
 * statement's first non-blank one are appended to FStatement. An outside ";" or the end of input
 * moves the statement, trimmed, into the FReady queue that Next drains in order. FPosition follows
 * every byte consumed, so each piece records the row and column, in characters, where it starts.
 */
#include "tdbtool/sql_statement_reader.h"

namespace lyravox {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// A byte that continues a UTF-8 character rather than beginning one.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void TTdbToolSqlStatementReader::Add(std::string_view text) {
  size_t start = 0;
  // Each complete line, line feed included, is taken whole; Add("a;\nb") takes "a;\n" and keeps
  // "b" until a later line feed or Finish.
  for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
    FLine.append(text.substr(start, end + 1 - start));
    TakeLine(FLine);
    FLine.clear();
    start = end + 1;
  }
  FLine.append(text.substr(start));
}

void TTdbToolSqlStatementReader::Finish() {
  if (!FLine.empty()) {
    TakeLine(FLine);
    FLine.clear();
  }
  EndStatement();
  // An open quote or comment ends with the input, so it does not carry into input added later.
  FState = TState::Text;
}

std::optional<TTdbToolSqlInput> TTdbToolSqlStatementReader::Next() {
  if (FReady.empty()) return std::nullopt;
  TTdbToolSqlInput input = std::move(FReady.front());
  FReady.pop_front();
  return input;
}

void TTdbToolSqlStatementReader::Discard() {
  FStatement.clear();
  FHasContent = false;
  FState = TState::Text;
  FLine.clear();
}

void TTdbToolSqlStatementReader::EndStatement() {
  if (FHasContent) {
    while (!FStatement.empty() && IsBlank(FStatement.back())) FStatement.pop_back();
    FReady.push_back({TTdbToolSqlInput::TKind::Statement, std::move(FStatement), FStatementStart});
  }
  FStatement.clear();
  FHasContent = false;
}

void TTdbToolSqlStatementReader::TakeLine(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t\r\n\f\v");
  // A dot only counts outside quotes and comments and before any statement text, so ".x" inside a
  // multi-line string stays part of that string.
  if (FState == TState::Text && !FHasContent && first != std::string_view::npos && line[first] == '.') {
    std::string_view command = line.substr(first + 1);
    while (!command.empty() && IsBlank(command.back())) command.remove_suffix(1);
    TTdbToolTextPosition start = FPosition;
    for (size_t i = 0; i < first; ++i) start.Column += IsContinuationByte(line[i]) ? 0 : 1;
    FReady.push_back({TTdbToolSqlInput::TKind::DotCommand, std::string(command), start});
    FStatement.clear();
    // A last line taken by Finish has no line feed and leaves the row where it is.
    if (line.ends_with('\n')) {
      ++FPosition.Row;
      FPosition.Column = 1;
    }
    return;
  }

  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    const char next = i + 1 < line.size() ? line[i + 1] : '\0';
    // How many characters this step takes (a comment's opening or closing pair is two).
    size_t taken = 1;
    bool ends = false;
    switch (FState) {
      case TState::Text:
        if ((c == '-' && next == '-') || (c == '/' && next == '/')) {
          FState = TState::LineComment;
          taken = 2;
        } else if (c == '/' && next == '*') {
          FState = TState::BlockComment;
          taken = 2;
        } else if (c == ';') {
          ends = true;
        } else if (!IsBlank(c)) {
          if (!FHasContent) {
            FHasContent = true;
            // The start is the position of this first non-blank character, taken before FPosition
            // moves past it; blanks and comments before it are never appended, and a ";" is never
            // appended.
            FStatementStart = FPosition;
          }
          if (c == '\'') FState = TState::SingleQuote;
          if (c == '"') FState = TState::DoubleQuote;
          if (c == '[') FState = TState::Bracket;
        }
        break;
      // A doubled quote closes the text and opens it again at once.
      case TState::SingleQuote:
        if (c == '\'') FState = TState::Text;
        break;
      case TState::DoubleQuote:
        if (c == '"') FState = TState::Text;
        break;
      case TState::Bracket:
        if (c == ']') FState = TState::Text;
        break;
      case TState::LineComment:
        if (c == '\n') FState = TState::Text;
        break;
      case TState::BlockComment:
        if (c == '*' && next == '/') {
          FState = TState::Text;
          taken = 2;
        }
        break;
    }
    if (ends) {
      EndStatement();
    } else if (FHasContent) {
      FStatement.append(line.substr(i, taken));
    }
    // Columns count characters: "é", two bytes, moves the column by one, since its second byte is
    // a continuation byte.
    for (size_t k = i; k < i + taken && k < line.size(); ++k) {
      if (line[k] == '\n') {
        ++FPosition.Row;
        FPosition.Column = 1;
      } else if (!IsContinuationByte(line[k])) {
        ++FPosition.Column;
      }
    }
    i += taken - 1;
  }
}

}  // namespace lyravox
