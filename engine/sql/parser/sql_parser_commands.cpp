// Data and index commands: INSERT, UPDATE, DELETE, DROP, UPDATE INDEX, CREATE INDEX
// and CREATE FULLTEXTINDEX.

#include <utility>

#include "sql/expressions/expression.h"
#include "sql/expressions/search_condition.h"
#include "sql/expressions/simple_factor.h"
#include "sql/parser/sql_parser.h"
#include "sql/parser/sql_parser_error.h"
#include "sql/tree/delete_command.h"
#include "sql/tree/index_commands.h"
#include "sql/tree/insert_command.h"
#include "sql/tree/update_command.h"

namespace lyravox {

using enum TSqlTokenType;

// Checks first so a non-name is reported as a missing reference; the column factor is wrapped in
// an expression of its own.
std::unique_ptr<TTdbExpression> TSqlParser::ParseColumnName() {
  if (!IsName()) Unexpected(sqltReference);
  return std::make_unique<TTdbExpression>(ParseColumnReference());
}

std::unique_ptr<TTdbSqlCommand> TSqlParser::ParseInsert() {
  Expect(sqltInsert);
  Expect(sqltInto);
  auto insert = std::make_unique<TTdbSqlInsertCommand>(FCatalog);
  insert->SetTableName(ParseName());
  bool valuesRequired = false;
  // A "(" that opens a query is the source, not a column list: INSERT INTO T (SELECT ...).
  if (Is(sqltLeftParenthesis) && !AtParenthesisedQuery()) {
    Next();
    do {
      insert->AddColumn(ParseColumnName());
    } while (Accept(sqltComma));
    Expect(sqltRightParenthesis);
  }
  valuesRequired = Accept(sqltValues);
  // Only VALUES followed by a plain "(" gives a value list; everything else, with or without
  // VALUES, is read as the source query.
  if (valuesRequired && Is(sqltLeftParenthesis) && !AtParenthesisedQuery()) {
    Next();
    do {
      // With a column list, one value more than its columns fails on that value's token: two
      // columns and a third value raise the error; without a list the values are not counted here.
      if (insert->ColumnCount() > 0 && insert->ValueCount() == insert->ColumnCount()) {
        Fail(kSqlErrorTooManyValues, TokenText());
      }
      insert->AddValue(ParseExpression());
    } while (Accept(sqltComma));
    Expect(sqltRightParenthesis);
  } else {
    insert->SetSourceQuery(ParseQuery());
  }
  return insert;
}

std::unique_ptr<TTdbSqlCommand> TSqlParser::ParseUpdate() {
  Expect(sqltUpdate);
  auto update = std::make_unique<TTdbSqlUpdateCommand>(FCatalog);
  update->SetTableName(ParseName());
  Expect(sqltSet);
  do {
    update->AddColumn(ParseColumnName());
    Expect(sqltEqual);
    // Each SET item takes a parenthesised query or an expression.
    if (AtParenthesisedQuery()) {
      update->AddSubQuery(ParseParenthesisedQuery());
    } else {
      update->AddExpression(ParseExpression());
    }
  } while (Accept(sqltComma));
  // WHERE is optional; without it the command has no condition.
  if (Accept(sqltWhere)) update->SetSearchCondition(ParseSearchCondition());
  return update;
}

std::unique_ptr<TTdbSqlCommand> TSqlParser::ParseDelete() {
  Expect(sqltDelete);
  Expect(sqltFrom);
  auto command = std::make_unique<TTdbSqlDeleteCommand>(FCatalog);
  command->SetTableName(ParseName());
  if (Accept(sqltWhere)) command->SetSearchCondition(ParseSearchCondition());
  return command;
}

std::unique_ptr<TTdbSqlCommand> TSqlParser::ParseDrop() {
  Expect(sqltDrop);
  if (Accept(sqltTable)) {
    auto drop = std::make_unique<TTdbSqlDropCommand>(FCatalog);
    drop->SetTableName(ParseName());
    return drop;
  }
  // Read before the token is consumed; an index is named as table.index.
  const bool fulltext = Is(sqltFulltextIndex);
  // The error names TABLE as the expected token.
  if (!Accept(sqltIndex) && !Accept(sqltFulltextIndex)) Unexpected(sqltTable);
  std::u16string table = ParseName();
  Expect(sqltDot);
  auto drop = std::make_unique<TTdbSqlDropCommand>(FCatalog, ParseName(), fulltext);
  drop->SetTableName(std::move(table));
  return drop;
}

std::unique_ptr<TTdbSqlCommand> TSqlParser::ParseUpdateIndex() {
  Expect(sqltUpdate);
  // ParseStatement has already seen INDEX or FULLTEXTINDEX here, so Next skips it unchecked.
  const bool fulltext = Is(sqltFulltextIndex);
  Next();
  std::u16string table = ParseName();
  Expect(sqltDot);
  // "*" is kept as the index name "*".
  std::u16string index = Accept(sqltAsterisk) ? std::u16string(u"*") : ParseName();
  auto command = std::make_unique<TTdbSqlUpdateIndexCommand>(FCatalog, std::move(index), fulltext);
  command->SetTableName(std::move(table));
  return command;
}

std::unique_ptr<TTdbSqlCommand> TSqlParser::ParseCreateIndex(bool unique) {
  // CREATE [UNIQUE] INDEX has been read; the index name comes first.
  auto command = std::make_unique<TTdbSqlCreateIndexCommand>(FCatalog, ParseName(), unique);
  Expect(sqltOn);
  command->SetTableName(ParseName());
  Expect(sqltLeftParenthesis);
  do {
    command->AddSortSpecification(ParseSortSpecification());
    // The comma is optional between specifications; the list ends only at ")".
    Accept(sqltComma);
  } while (!Accept(sqltRightParenthesis));
  return command;
}

std::unique_ptr<TTdbSqlCommand> TSqlParser::ParseCreateFulltextIndex() {
  auto command = std::make_unique<TTdbSqlCreateFulltextIndexCommand>(FCatalog, ParseName());
  Expect(sqltOn);
  command->SetTableName(ParseName());
  Expect(sqltLeftParenthesis);
  do {
    // Field names must be plain identifiers; quoted names are refused.
    if (!Is(sqltIdentifier)) Unexpected(sqltIdentifier);
    command->AddFieldName(TokenText());
    Next();
  } while (Accept(sqltComma));
  Expect(sqltRightParenthesis);
  Expect(sqltDictionary);
  if (!Is(sqltIdentifier)) Unexpected(sqltIdentifier);
  command->SetDictionaryName(TokenText());
  Next();
  // CREATE and UPDATE are optional but read in that order only.
  command->SetCreateDictionary(Accept(sqltCreate));
  command->SetUpdateDictionary(Accept(sqltUpdate));
  // separators is a plain identifier compared with SameSqlWord, and must be followed by a string.
  if (Is(sqltIdentifier) && SameSqlWord(TokenText(), u"separators")) {
    Next();
    if (!Is(sqltString)) Unexpected(sqltString);
    command->SetSeparators(TokenText());
    Next();
  }
  return command;
}

}  // namespace lyravox
