#pragma once

// TSqlParser: turns SQL text into commands, conditions and expressions. A hand-written
// recursive-descent parser over TSqlScanner; names are kept as text and bound only
// when a command is prepared. The first fault ends the parse with an ESqlParser that
// says where; whatever was built for the statement is freed.
//
//   TSqlParser parser(u"select * from T_Szerzo\norder by NEV");
//   std::vector<std::unique_ptr<TTdbSqlCommand>> commands = parser.ParseStatements(&catalog);

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "sql/expressions/comparison_operator.h"
#include "sql/expressions/sql_type.h"
#include "sql/parser/sql_scanner.h"
#include "sql/tree/name_lists.h"
#include "sql/tree/table_reference.h"
#include "storage/crypto/encryption_methods.h"
#include "tables/types/data_type.h"

namespace lyravox {

class TTdbBooleanFactor;
class TTdbBooleanTerm;
class TTdbExpression;
class TTdbFactor;
class TTdbFunction;
class TTdbSearchCondition;
class TTdbSqlCatalog;
class TTdbSqlColumnDefinition;
class TTdbSqlCommand;
class TTdbSqlQuery;
class TTdbSqlSelectExpression;
class TTdbSqlSortSpecification;
class TTdbSqlTableExpression;
class TTdbSqlTablePrimitive;
class TTdbSqlTableTerm;
class TTdbTerm;
struct TTdbSqlTableOptions;
struct TSqlFunctionInfo;
struct TSqlSetOperation;
class TTdbDataFunc;

struct TSqlParserOptions {
  // "?" parameters (numbered Param1, Param2 ...) instead of ":name" parameters.
  bool IsOdbcCompatible = false;
  // Numbers may use the catalog's decimal character.
  bool AllowLocalFormats = false;
};

class TSqlParser {
public:
  explicit TSqlParser(std::u16string statementText, TSqlParserOptions options = {});
  ~TSqlParser();

  // Every statement of the text, or none at all: a fault anywhere throws, and no
  // command of the text survives it.
  std::vector<std::unique_ptr<TTdbSqlCommand>> ParseStatements(TTdbSqlCatalog* catalog);
  // The first statement of the text.
  std::unique_ptr<TTdbSqlCommand> ParseFirstStatement(TTdbSqlCatalog* catalog);
  // The next statement; nullptr at the end of the text.
  std::unique_ptr<TTdbSqlCommand> ParseNextStatement(TTdbSqlCatalog* catalog);

  // Back to the start of the text with its first token read.
  void InitParsing(TTdbSqlCatalog* catalog);
  // The whole text as one search condition (a filter written in SQL).
  std::unique_ptr<TTdbSearchCondition> ParseCondition(TTdbSqlCatalog* catalog);
  // One expression from the current token.
  std::unique_ptr<TTdbExpression> ParseExpression();
  // The text from its start as one factor (a literal).
  std::unique_ptr<TTdbFactor> ParseParameter();
  // Fails unless the whole text has been read.
  void ParseEnd();

private:
  // --- scanning helpers -------------------------------------------------------------
  TSqlTokenType Token() const noexcept { return FScanner->TokenType(); }
  const std::u16string& TokenText() const noexcept { return FScanner->TokenString(); }
  bool Is(TSqlTokenType type) const noexcept { return FScanner->Is(type); }
  void Next() { FScanner->NextToken(); }
  // Reads the token when it is of that type.
  bool Accept(TSqlTokenType type);
  // Reads a token of that type; error 56 for any other.
  void Expect(TSqlTokenType type);
  [[noreturn]] void Unexpected(TSqlTokenType expected) const { FScanner->Unexpected(expected); }
  [[noreturn]] void Unexpected(std::u16string_view expected) const { FScanner->Unexpected(expected); }
  [[noreturn]] void Fail(int16_t code, std::u16string argument) const;
  bool IsName() const noexcept;
  // An identifier or quoted name (or, with allowString, a string); error 56 expecting
  // "<name of table, index, column etc.>" otherwise.
  std::u16string ParseName(bool allowString = false);
  // name { . name }, joined with ".".
  std::u16string ParseLabel();
  // [AS] label; empty when there is none.
  std::u16string ParseOptionalAlias();
  // ( name { , name } )
  TTdbNameList ParseNameList();
  // Counts one level of nesting for as long as it lives; too deep a text is refused
  // before the stack runs out.
  class TNesting;
  class TChain;

  // --- statements (sql_parser.cpp, sql_parser_commands.cpp, sql_parser_definitions.cpp)
  std::unique_ptr<TTdbSqlCommand> ParseStatement();
  std::unique_ptr<TTdbSqlCommand> ParseStatementAndSeparator();
  std::unique_ptr<TTdbSqlCommand> ParseInsert();
  std::unique_ptr<TTdbSqlCommand> ParseUpdate();
  std::unique_ptr<TTdbSqlCommand> ParseDelete();
  std::unique_ptr<TTdbSqlCommand> ParseDrop();
  std::unique_ptr<TTdbSqlCommand> ParseUpdateIndex();
  std::unique_ptr<TTdbSqlCommand> ParseCreateIndex(bool unique);
  std::unique_ptr<TTdbSqlCommand> ParseCreateFulltextIndex();
  std::unique_ptr<TTdbSqlCommand> ParseCreateTable();
  std::unique_ptr<TTdbSqlCommand> ParseAlterTable();
  // name data-type [DEFAULT | SET expression]; unique tells an AUTOINC ... UNIQUE.
  std::unique_ptr<TTdbSqlColumnDefinition> ParseColumnDefinition(bool& unique);
  std::unique_ptr<TTdbSqlColumnDefinition> ParseDataType(std::u16string columnName);
  // The options in any order, after the defaults of the command.
  void ParseTableOptions(TTdbSqlTableOptions& options, int16_t defaultLevel,
                         TTdbEncryptionMethod defaultMethod);
  bool AtConstraint() const noexcept;
  // A constraint of CREATE or ALTER TABLE, added to the command.
  template <class Command>
  void ParseConstraint(Command& command);
  // A column added by CREATE or ALTER TABLE (ALTER: added, or modified when modify),
  // and its key when it is UNIQUE.
  template <class Command>
  void AddColumn(Command& command, bool modify = false);
  // A whole number token from 0 to maximum; error 25 for another number.
  int32_t ParseCount(int32_t maximum);

  // --- queries (sql_parser_queries.cpp) ---------------------------------------------
  std::unique_ptr<TTdbSqlQuery> ParseQuery();
  std::unique_ptr<TTdbSqlTableExpression> ParseTableExpression();
  std::unique_ptr<TTdbSqlTableTerm> ParseTableTerm();
  std::unique_ptr<TTdbSqlTablePrimitive> ParseTablePrimitive();
  std::unique_ptr<TTdbSqlSelectExpression> ParseSelectExpression();
  void ParseSelectElement(TTdbSqlSelectExpression& select);
  // A table reference with its joins, which nest to the left.
  std::unique_ptr<TTdbSqlTableReference> ParseTableReference();
  // A table with its alias, or a parenthesised table reference.
  std::unique_ptr<TTdbSqlTableReference> ParseTablePrimaryReference();
  std::optional<TTdbNameList> ParseCorresponding();
  // [ALL] [CORRESPONDING [BY (columns)]] after a set operator.
  TSqlSetOperation ParseSetOperationOptions(bool isUnion);
  std::unique_ptr<TTdbSqlSortSpecification> ParseSortSpecification();
  // The current token as a sort column or part of one.
  std::u16string ParseSortColumnPart();
  // "( query )" after the current token's "(".
  std::unique_ptr<TTdbSqlQuery> ParseParenthesisedQuery();
  // The current "(" opens a query (SELECT or TABLE follows).
  bool AtParenthesisedQuery();

  // --- conditions (sql_parser_conditions.cpp) ---------------------------------------
  std::unique_ptr<TTdbSearchCondition> ParseSearchCondition();
  std::unique_ptr<TTdbBooleanTerm> ParseBooleanTerm();
  std::unique_ptr<TTdbBooleanFactor> ParseBooleanFactor();
  std::unique_ptr<TTdbBooleanFactor> ParseParenthesisedConditionOrPredicate();
  std::unique_ptr<TTdbBooleanFactor> ParseContains();
  std::unique_ptr<TTdbBooleanFactor> ParsePredicate();

  // --- expressions (sql_parser_expressions.cpp) -------------------------------------
  std::unique_ptr<TTdbTerm> ParseTerm();
  std::unique_ptr<TTdbFactor> ParseFactor();
  std::unique_ptr<TTdbFactor> ParseUnsignedFactor();
  std::unique_ptr<TTdbFactor> ParseCase();
  std::unique_ptr<TTdbFactor> ParseNumberLiteral();
  std::unique_ptr<TTdbFactor> ParseColumnReference();
  // A plain column reference as an expression (the columns of INSERT and UPDATE).
  std::unique_ptr<TTdbExpression> ParseColumnName();
  std::unique_ptr<TTdbFunction> ParseSqlFunction(const TSqlFunctionInfo& info);
  std::unique_ptr<TTdbFunction> ParseDataFunction(const TTdbDataFunc& dataFunc);
  void ParseArguments(TTdbFunction& function, int minArguments, int maxArguments,
                      bool countAsterisk);

  std::u16string FStatementText;
  TSqlParserOptions FOptions;
  TTdbSqlCatalog* FCatalog = nullptr;
  std::unique_ptr<TSqlScanner> FScanner;
  int FNesting = 0;
  // Operands of the chains being read, counted along the way down the tree.
  int FChainDepth = 0;
  // The text went deeper than the bound: no other reading of it is tried.
  bool FNestingExceeded = false;
  // Token positions where "( search-condition )" was tried and failed: a second try
  // would fail again, so the predicate is read at once.
  std::unordered_set<size_t> FFailedConditions;
};

}  // namespace lyravox
