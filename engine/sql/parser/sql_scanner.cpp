/*
 * Turns SQL text into tokens on demand. NextToken skips blanks and comments, records where the
 * token starts, then switches on its first character: punctuation is set directly, while quotes,
 * names, numbers and parameters go to the Scan helpers, and a character that starts nothing
 * throws. Every position, the current token and the "?" count live in FState, so a saved copy of
 * it returns the scanner exactly to that point. Errors are placed at the start of the current
 * token.
 */
#include "sql/parser/sql_scanner.h"

#include <utility>

#include "tables/errors/message_numbers.h"
#include "tables/values/number_text.h"

namespace lyravox {

namespace {

using enum TSqlTokenType;

// Also the display text of sqltEndOfStatement in the token table, so "expected but found" messages
// read alike.
constexpr std::u16string_view kEndOfStatementText = u"<end of statement>";

bool IsAsciiLetter(char16_t c) noexcept {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsUmlaut(char16_t c) noexcept {
  return c == u'\u00C4' || c == u'\u00D6' || c == u'\u00DC' || c == u'\u00E4' ||
         c == u'\u00F6' || c == u'\u00FC';
}

bool IsDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }

bool IsBlank(char16_t c) noexcept {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Only a to z are raised, to match the upper-case keyword table; every other character passes
// through unchanged.
std::u16string UpperAscii(std::u16string_view word) {
  std::u16string upper(word);
  for (char16_t& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return upper;
}

}  // namespace

bool IsSqlIdentifierStart(char16_t c) noexcept { return IsAsciiLetter(c) || IsUmlaut(c); }

bool IsSqlIdentifierChar(char16_t c) noexcept {
  return IsAsciiLetter(c) || IsUmlaut(c) || c == u'\u00DF' || IsDigit(c) || c == u'-' ||
         c == u'_';
}

TSqlScanner::TSqlScanner(std::u16string text, TSqlScannerOptions options)
    : FText(std::move(text)), FOptions(options) {}

// Gives '\0' past the end, so lookahead needs no bounds check: a "<" as the last character sees
// '\0' and becomes sqltLess.
char16_t TSqlScanner::Peek(size_t ahead) const noexcept {
  const size_t index = FState.Pos + ahead;
  return index < FText.size() ? FText[index] : u'\0';
}

void TSqlScanner::Restart() {
  FState = TSqlScannerState{};
  NextToken();
}

void TSqlScanner::SetToken(TSqlTokenType type, std::u16string text) {
  FState.TokenType = type;
  FState.TokenString = std::move(text);
}

// Loops because blanks and comments may alternate. A line comment stops before its newline, which
// the next pass skips as a blank; an unclosed block comment runs to the end of the text, which
// then reads as the end of the statement.
bool TSqlScanner::SkipBlanks() {
  for (;;) {
    while (!AtEnd() && IsBlank(Peek())) ++FState.Pos;
    if (AtEnd()) return false;
    const char16_t c = Peek();
    const char16_t next = Peek(1);
    if ((c == u'-' && next == u'-') || (c == u'/' && next == u'/')) {
      while (!AtEnd() && Peek() != u'\n') ++FState.Pos;
    } else if (c == u'/' && next == u'*') {
      FState.Pos += 2;
      while (!AtEnd() && !(Peek() == u'*' && Peek(1) == u'/')) ++FState.Pos;
      FState.Pos = AtEnd() ? FText.size() : FState.Pos + 2;
    } else {
      return true;
    }
  }
}

void TSqlScanner::NextToken() {
  if (!SkipBlanks()) {
    // The end token sits just past the last character, so errors there point after the text.
    FState.TokenPos = FText.size();
    SetToken(sqltEndOfStatement, std::u16string(kEndOfStatementText));
    return;
  }
  FState.TokenPos = FState.Pos;
  const char16_t c = Peek();
  const auto single = [&](TSqlTokenType type) {
    ++FState.Pos;
    SetToken(type, std::u16string(1, c));
  };
  const auto pair = [&](TSqlTokenType type) {
    SetToken(type, FText.substr(FState.Pos, 2));
    FState.Pos += 2;
  };
  switch (c) {
    case u'(': return single(sqltLeftParenthesis);
    case u')': return single(sqltRightParenthesis);
    case u',': return single(sqltComma);
    case u';': return single(sqltSemicolon);
    case u'*': return single(sqltAsterisk);
    case u'+': return single(sqltPlus);
    case u'.': return single(sqltDot);
    case u'=': return single(sqltEqual);
    case u'%': return single(sqltMod);
    case u'-': return single(sqltMinus);
    case u'/': return single(sqltDivisor);
    case u'!': return Peek(1) == u'=' ? pair(sqltNotEqual) : single(sqltExclamationMark);
    case u'<':
      if (Peek(1) == u'=') return pair(sqltEqualOrLess);
      if (Peek(1) == u'>') return pair(sqltNotEqual);
      return single(sqltLess);
    case u'>': return Peek(1) == u'=' ? pair(sqltEqualOrGreater) : single(sqltGreater);
    case u'|':
      // Only "||" concatenates; a lone bar starts no token.
      if (Peek(1) != u'|') FailCharacter(FState.Pos);
      // The token type is sqltPlus while its text stays "||".
      return pair(sqltPlus);
    case u'\'': return ScanQuoted(u'\'', sqltString);
    case u'"': return ScanQuoted(u'"', sqltReference);
    case u'[': return ScanQuoted(u']', sqltReference);
    case u'$': {
      ++FState.Pos;
      std::u16string name = IdentifierRun();
      if (name.empty()) FailCharacter(FState.TokenPos);
      return SetToken(sqltReference, std::move(name));
    }
    case u':': return ScanParameter();
    // Allowed only in ODBC mode. The count rises before it is used, so the first "?" is named with
    // 1, the second with 2.
    case u'?':
      if (!FOptions.IsOdbcCompatible) FailCharacter(FState.Pos);
      ++FState.Pos;
      ++FState.ParameterCount;
      return SetToken(sqltParameter, u"Param" + IntegerText(FState.ParameterCount));
    default: break;
  }
  if (IsSqlIdentifierStart(c)) return ScanIdentifier();
  if (IsDigit(c)) return ScanNumber();
  FailCharacter(FState.Pos);
}

// Collects the text between the quotes. For ' and " a doubled closing character stands for one, so
// 'it''s' gives it's; inside [...] the first ] ends the name. An unclosed quote throws at the
// opening character, naming the closing one as expected.
void TSqlScanner::ScanQuoted(char16_t closing, TSqlTokenType type) {
  const bool doubles = closing != u']';
  std::u16string content;
  size_t i = FState.Pos + 1;
  for (;;) {
    if (i >= FText.size()) {
      FState.Pos = FText.size();
      throw ETdbSqlUnexpectedToken(std::u16string(1, closing),
                                   std::u16string(kEndOfStatementText), TokenPosition());
    }
    if (FText[i] == closing) {
      if (doubles && i + 1 < FText.size() && FText[i + 1] == closing) {
        content += closing;
        i += 2;
        continue;
      }
      break;
    }
    content += FText[i++];
  }
  FState.Pos = i + 1;
  SetToken(type, std::move(content));
}

std::u16string TSqlScanner::IdentifierRun() {
  const size_t start = FState.Pos;
  while (!AtEnd() && IsSqlIdentifierChar(Peek())) ++FState.Pos;
  return FText.substr(start, FState.Pos - start);
}

void TSqlScanner::ScanIdentifier() {
  std::u16string word = IdentifierRun();
  const auto keyword = FindSqlKeyword(UpperAscii(word));
  SetToken(keyword ? *keyword : sqltIdentifier, std::move(word));
}

// Takes one run of digits, "_", ".", ":" and the local decimal character without checking its
// shape, so 12:30 is one number token. An exponent is taken only if a digit follows E and its
// optional sign: 2e-5 is one token, while in 2e the e fails.
void TSqlScanner::ScanNumber() {
  const size_t start = FState.Pos;
  const char16_t local = FOptions.LocalDecimalChar;
  while (!AtEnd()) {
    const char16_t c = Peek();
    if (!(IsDigit(c) || c == u'_' || c == u'.' || c == u':' || (local != 0 && c == local))) {
      break;
    }
    ++FState.Pos;
  }
  // A comma taken as the decimal separator that ends the number separates a list.
  if (local == u',' && FText[FState.Pos - 1] == u',') --FState.Pos;
  if (Peek() == u'E' || Peek() == u'e') {
    size_t digits = 1;
    if (Peek(1) == u'+' || Peek(1) == u'-') digits = 2;
    if (IsDigit(Peek(digits))) {
      FState.Pos += digits;
      while (!AtEnd() && IsDigit(Peek())) ++FState.Pos;
    }
  }
  // A minus right after a number subtracts; any other name character is a fault.
  if (!AtEnd() && Peek() != u'-' && IsSqlIdentifierChar(Peek())) FailCharacter(FState.Pos);
  SetToken(sqltNumber, FText.substr(start, FState.Pos - start));
}

// Only outside ODBC mode. A colon at the end of the text fails at the colon; one before a
// non-letter, as in :1, fails at that character. The token text leaves out the colon.
void TSqlScanner::ScanParameter() {
  if (FOptions.IsOdbcCompatible) FailCharacter(FState.Pos);
  ++FState.Pos;
  if (AtEnd()) FailCharacter(FState.TokenPos);
  if (!IsSqlIdentifierStart(Peek())) FailCharacter(FState.Pos);
  SetToken(sqltParameter, IdentifierRun());
}

// A high surrogate followed by a low one is returned whole, so a message never shows half a
// character.
std::u16string TSqlScanner::CharacterAt(size_t index) const {
  const char16_t c = FText[index];
  const bool pairStart = c >= 0xD800 && c <= 0xDBFF && index + 1 < FText.size() &&
                         FText[index + 1] >= 0xDC00 && FText[index + 1] <= 0xDFFF;
  return FText.substr(index, pairStart ? 2 : 1);
}

TSqlTextPosition TSqlScanner::TokenPosition() const {
  return SqlTextPositionOf(FText, FState.TokenPos);
}

void TSqlScanner::FailCharacter(size_t index) const {
  Fail(kTdbErrorCharacterNotAllowed, CharacterAt(index));
}

void TSqlScanner::Fail(int16_t code, std::u16string argument) const {
  throw ESqlParser(code, std::move(argument), TokenPosition());
}

void TSqlScanner::Unexpected(std::u16string_view expectedText) const {
  throw ETdbSqlUnexpectedToken(expectedText, FState.TokenString, TokenPosition());
}

void TSqlScanner::Unexpected(TSqlTokenType expected) const {
  Unexpected(SqlTokenDisplayText(expected));
}

}  // namespace lyravox
