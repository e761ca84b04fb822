/*
 * Sets the parser up over a fresh scanner, dispatches each statement by its first keyword and
 * keeps the shared token helpers and depth guards. InitParsing must run before any parse: it
 * replaces the scanner and clears the counters and the failed positions, so the entry points that
 * call it start over at the text's beginning. The statement parsers and the helpers all read
 * through the one current token; a failure goes through the scanner and does not return.
 */
#include "sql/parser/sql_parser.h"

#include <utility>

#include "sql/expressions/expression.h"
#include "sql/expressions/factor.h"
#include "sql/expressions/search_condition.h"
#include "sql/expressions/sql_catalog.h"
#include "sql/parser/sql_parser_nesting.h"
#include "sql/tree/command.h"
#include "sql/tree/query.h"
#include "tables/errors/message_numbers.h"
#include "tables/values/number_text.h"

namespace lyravox {

using enum TSqlTokenType;

TSqlParser::TSqlParser(std::u16string statementText, TSqlParserOptions options)
    : FStatementText(std::move(statementText)), FOptions(options) {}

TSqlParser::~TSqlParser() = default;

void TSqlParser::InitParsing(TTdbSqlCatalog* catalog) {
  FCatalog = catalog;
  TSqlScannerOptions scannerOptions;
  scannerOptions.IsOdbcCompatible = FOptions.IsOdbcCompatible;
  // The local decimal is handed to the scanner only with local formats allowed, a catalog given,
  // and a decimal other than '.'.
  if (FOptions.AllowLocalFormats && catalog != nullptr) {
    const char16_t decimal = catalog->GetDecimalChar();
    if (decimal != u'.') scannerOptions.LocalDecimalChar = decimal;
  }
  FScanner = std::make_unique<TSqlScanner>(FStatementText, scannerOptions);
  FFailedConditions.clear();
  FNesting = 0;
  FChainDepth = 0;
  FNestingExceeded = false;
  FScanner->Restart();
}

std::vector<std::unique_ptr<TTdbSqlCommand>> TSqlParser::ParseStatements(TTdbSqlCatalog* catalog) {
  std::vector<std::unique_ptr<TTdbSqlCommand>> commands;
  // Loops until ParseNextStatement answers nullptr at the end of the text.
  for (auto command = ParseFirstStatement(catalog); command; command = ParseNextStatement(catalog)) {
    commands.push_back(std::move(command));
  }
  return commands;
}

std::unique_ptr<TTdbSqlCommand> TSqlParser::ParseFirstStatement(TTdbSqlCatalog* catalog) {
  InitParsing(catalog);
  return ParseStatementAndSeparator();
}

std::unique_ptr<TTdbSqlCommand> TSqlParser::ParseNextStatement(TTdbSqlCatalog* catalog) {
  FCatalog = catalog;
  // Lets the first call come through here without ParseFirstStatement.
  if (FScanner == nullptr) InitParsing(catalog);
  // Checked before parsing, so a trailing ";" leaves no empty statement: "a; b;" yields two
  // commands.
  if (Is(sqltEndOfStatement)) return nullptr;
  return ParseStatementAndSeparator();
}

std::unique_ptr<TTdbSqlCommand> TSqlParser::ParseStatementAndSeparator() {
  auto command = ParseStatement();
  // A ";" is consumed; the end is only checked, so ParseNextStatement sees it next.
  if (!Accept(sqltSemicolon) && !Is(sqltEndOfStatement)) Unexpected(sqltEndOfStatement);
  return command;
}

std::unique_ptr<TTdbSearchCondition> TSqlParser::ParseCondition(TTdbSqlCatalog* catalog) {
  InitParsing(catalog);
  return ParseSearchCondition();
}

std::unique_ptr<TTdbFactor> TSqlParser::ParseParameter() {
  // Starts over with the catalog of the last parse, which may be null.
  InitParsing(FCatalog);
  return ParseFactor();
}

void TSqlParser::ParseEnd() {
  if (!Is(sqltEndOfStatement)) Unexpected(sqltEndOfStatement);
}

std::unique_ptr<TTdbSqlCommand> TSqlParser::ParseStatement() {
  switch (Token()) {
    case sqltAlter:
      Next();
      Expect(sqltTable);
      return ParseAlterTable();
    case sqltCreate:
      Next();
      if (Accept(sqltTable)) return ParseCreateTable();
      if (Accept(sqltIndex)) return ParseCreateIndex(false);
      if (Accept(sqltUnique)) {
        Expect(sqltIndex);
        return ParseCreateIndex(true);
      }
      if (Accept(sqltFulltextIndex)) return ParseCreateFulltextIndex();
      Unexpected(sqltTable);
    // These parsers expect their own keyword, so the token is left unread here.
    case sqltDelete: return ParseDelete();
    case sqltDrop: return ParseDrop();
    case sqltInsert: return ParseInsert();
    case sqltUpdate: {
      // One-token lookahead: the state is restored so that either parser starts at UPDATE again.
      const TSqlScannerState update = FScanner->State();
      Next();
      const bool index = Is(sqltIndex) || Is(sqltFulltextIndex);
      FScanner->Restore(update);
      return index ? ParseUpdateIndex() : ParseUpdate();
    }
    // Any other token is read as a query, so an unknown statement fails inside the query parser.
    default: return ParseQuery();
  }
}

bool TSqlParser::Accept(TSqlTokenType type) {
  if (!Is(type)) return false;
  Next();
  return true;
}

void TSqlParser::Expect(TSqlTokenType type) {
  if (!Is(type)) Unexpected(type);
  Next();
}

void TSqlParser::Fail(int16_t code, std::u16string argument) const {
  FScanner->Fail(code, std::move(argument));
}

bool TSqlParser::IsName() const noexcept { return Is(sqltIdentifier) || Is(sqltReference); }

std::u16string TSqlParser::ParseName(bool allowString) {
  // A string is taken as a name only with allowString.
  if (!IsName() && !(allowString && Is(sqltString))) Unexpected(sqltReference);
  std::u16string name = TokenText();
  Next();
  return name;
}

std::u16string TSqlParser::ParseLabel() {
  std::u16string label = ParseName();
  while (Accept(sqltDot)) {
    label += u'.';
    label += ParseName();
  }
  return label;
}

std::u16string TSqlParser::ParseOptionalAlias() {
  if (Accept(sqltAs)) return ParseLabel();
  // Without AS, an alias is read only when a name token follows.
  return IsName() ? ParseLabel() : std::u16string();
}

TTdbNameList TSqlParser::ParseNameList() {
  Expect(sqltLeftParenthesis);
  // At least one name: "()" fails.
  TTdbNameList names{ParseName()};
  while (Accept(sqltComma)) names.push_back(ParseName());
  Expect(sqltRightParenthesis);
  return names;
}

}  // namespace lyravox

namespace lyravox {

TSqlParser::TNesting::TNesting(TSqlParser& parser) : FParser(parser) {
  if (++FParser.FNesting > kSqlMaxNesting) {
    // The constructor does not complete, so no destructor could undo the increment; it is undone
    // here.
    --FParser.FNesting;
    FParser.FNestingExceeded = true;
    FParser.Fail(kTdbErrorExpressionSyntax,
                 u"nested deeper than " + IntegerText(kSqlMaxNesting) + u" levels");
  }
}

void TSqlParser::TChain::AddOperand() {
  // The depth is shared by every chain on the current path down the tree; FNestingExceeded stops
  // other readings from being tried.
  if (FParser.FChainDepth >= kSqlMaxChainLength - 1) {
    FParser.FNestingExceeded = true;
    FParser.Fail(kTdbErrorExpressionSyntax,
                 u"more than " + IntegerText(kSqlMaxChainLength) + u" operands in a row");
  }
  ++FParser.FChainDepth;
  ++FOperands;
}

}  // namespace lyravox
