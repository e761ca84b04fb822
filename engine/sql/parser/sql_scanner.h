#pragma once

// TSqlScanner: splits SQL text into tokens, one at a time. The parser reads the current
// token, moves on with NextToken and, to try one reading of the text and fall back to
// another, takes the scanner's State and later Restores it.

#include <cstdint>
#include <string>
#include <string_view>

#include "sql/parser/sql_parser_error.h"
#include "sql/parser/sql_token.h"

namespace lyravox {

// Everything the scanner knows after reading a token; copies of it are the saved states.
struct TSqlScannerState {
  size_t Pos = 0;          // 0-based index of the next unread character
  size_t TokenPos = 0;     // 0-based index where the current token starts
  TSqlTokenType TokenType = TSqlTokenType::sqltEndOfStatement;
  std::u16string TokenString;
  int32_t ParameterCount = 0;  // "?" parameters read so far (ODBC mode)
};

struct TSqlScannerOptions {
  // "?" parameters are allowed and ":name" parameters are not.
  bool IsOdbcCompatible = false;
  // Numbers may also use this decimal separator; 0 for none.
  char16_t LocalDecimalChar = 0;
};

class TSqlScanner {
public:
  explicit TSqlScanner(std::u16string text, TSqlScannerOptions options = {});

  const std::u16string& Text() const noexcept { return FText; }
  const TSqlScannerOptions& Options() const noexcept { return FOptions; }

  // Back to the start of the text, with the first token read.
  void Restart();
  // Reads the token after the current one.
  void NextToken();

  TSqlTokenType TokenType() const noexcept { return FState.TokenType; }
  // The token as written, without quotes, the "$" or ":" prefix; for the end of the
  // text "<end of statement>".
  const std::u16string& TokenString() const noexcept { return FState.TokenString; }
  // 1-based position of the current token in the text.
  int32_t TokenPos() const noexcept { return static_cast<int32_t>(FState.TokenPos) + 1; }
  bool Is(TSqlTokenType type) const noexcept { return FState.TokenType == type; }

  TSqlScannerState State() const { return FState; }
  void Restore(TSqlScannerState state) { FState = std::move(state); }

  // Where the current token starts.
  TSqlTextPosition TokenPosition() const;
  // An error of the code with the argument, placed at the current token.
  [[noreturn]] void Fail(int16_t code, std::u16string argument) const;
  // "expected but found": the current token is not the expected one.
  [[noreturn]] void Unexpected(std::u16string_view expectedText) const;
  [[noreturn]] void Unexpected(TSqlTokenType expected) const;

private:
  bool AtEnd() const noexcept { return FState.Pos >= FText.size(); }
  char16_t Peek(size_t ahead = 0) const noexcept;
  void SetToken(TSqlTokenType type, std::u16string text);
  // Skips white space and comments; false at the end of the text.
  bool SkipBlanks();
  void ScanQuoted(char16_t closing, TSqlTokenType type);
  void ScanIdentifier();
  void ScanNumber();
  void ScanParameter();
  std::u16string IdentifierRun();
  // The character (a whole surrogate pair) at the index, for messages.
  std::u16string CharacterAt(size_t index) const;
  [[noreturn]] void FailCharacter(size_t index) const;

  std::u16string FText;
  TSqlScannerOptions FOptions;
  TSqlScannerState FState;
};

// Characters of names: they start with one of the 26 letters or a German umlaut and go
// on with letters, umlauts, sharp s, digits, "-" and "_".
bool IsSqlIdentifierStart(char16_t c) noexcept;
bool IsSqlIdentifierChar(char16_t c) noexcept;

}  // namespace lyravox
