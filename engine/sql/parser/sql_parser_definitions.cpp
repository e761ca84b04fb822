// Table definitions: CREATE TABLE, ALTER TABLE, their options, column definitions,
// data types and constraints.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "sql/expressions/expression.h"
#include "sql/expressions/search_condition.h"
#include "sql/expressions/sql_column_definition.h"
#include "sql/expressions/sql_errors.h"
#include "sql/parser/sql_parser.h"
#include "sql/parser/sql_parser_error.h"
#include "sql/tree/alter_table_command.h"
#include "sql/tree/check_constraint.h"
#include "sql/tree/create_table_command.h"
#include "tables/errors/message_numbers.h"
#include "tables/values/number_text.h"

namespace lyravox {

using enum TSqlTokenType;

namespace {

struct TEncryptionName {
  std::u16string_view Name;
  TTdbEncryptionMethod Method;
};

// Words accepted after ENCRYPTION; AES and Rijndael both select temRijndael.
constexpr TEncryptionName kEncryptionNames[] = {
    {u"Default", temDefault},         {u"None", temNone},
    {u"Protection", temProtection},   {u"Classic", temClassic},
    {u"Fast", temFastEncrypt},        {u"Blowfish", temBlowfish},
    {u"AES", temRijndael},            {u"Rijndael", temRijndael},
};

// Default and None take no key; every other method requires PASSWORD. ParseTableOptions enforces
// the rule in both directions.
bool NeedsPassword(TTdbEncryptionMethod method) {
  return method != temDefault && method != temNone;
}

}  // namespace

// Reads one number token as a count in 0..maximum inclusive. Text that does not parse as an
// integer, or falls outside the range, fails with the expression-syntax error. For example, LEVEL
// 40000 against INT16_MAX (32767) is rejected, and the final cast cannot lose digits.
int32_t TSqlParser::ParseCount(int32_t maximum) {
  if (!Is(sqltNumber)) Unexpected(sqltNumber);
  const auto number = ParseIntegerText(TokenText());
  if (!number || *number < 0 || *number > maximum) Fail(kTdbErrorExpressionSyntax, TokenText());
  Next();
  return static_cast<int32_t>(*number);
}

// Options may come in any order and may repeat, with a later one overwriting an earlier one. The
// loop stops at the first token that is none of COLLATE, ENCRYPTION, LEVEL or PASSWORD.
void TSqlParser::ParseTableOptions(TTdbSqlTableOptions& options, int16_t defaultLevel,
                                   TTdbEncryptionMethod defaultMethod) {
  options.Level = defaultLevel;
  options.EncryptionMethod = defaultMethod;
  bool passwordGiven = false;
  for (;;) {
    if (Accept(sqltCollate)) {
      if (!Is(sqltIdentifier)) Unexpected(sqltIdentifier);
      options.Language = TokenText();
      Next();
    } else if (Accept(sqltEncryption)) {
      if (!Is(sqltIdentifier) && !Is(sqltString)) Unexpected(sqltIdentifier);
      const TEncryptionName* found = nullptr;
      for (const TEncryptionName& name : kEncryptionNames) {
        if (SameSqlWord(name.Name, TokenText())) found = &name;
      }
      // The encryption word may be an identifier or a string; a word not in kEncryptionNames fails
      // as an unknown identifier.
      if (found == nullptr) Fail(kTdbErrorUnknownIdentifier, TokenText());
      options.EncryptionMethod = found->Method;
      Next();
    } else if (Accept(sqltLevel)) {
      options.Level = static_cast<int16_t>(ParseCount(INT16_MAX));
    } else if (Accept(sqltPassword)) {
      if (!Is(sqltString)) Unexpected(sqltString);
      options.Key = TokenText();
      passwordGiven = true;
      Next();
    } else {
      break;
    }
  }
  // Checked after all options, so PASSWORD may come before ENCRYPTION. "ENCRYPTION AES PASSWORD
  // 'k'" passes, PASSWORD alone with the default method fails naming ENCRYPTION, and an encrypting
  // method without PASSWORD fails naming PASSWORD.
  if (NeedsPassword(options.EncryptionMethod) && !passwordGiven) Unexpected(sqltPassword);
  if (!NeedsPassword(options.EncryptionMethod) && passwordGiven) Unexpected(sqltEncryption);
}

// Tokens that open a table constraint. CREATE and ALTER TABLE use this check to choose between a
// constraint and a column definition.
bool TSqlParser::AtConstraint() const noexcept {
  return Is(sqltConstraint) || Is(sqltCheck) || Is(sqltForeign) || Is(sqltPrimary) || Is(sqltUnique);
}

// Shared by CREATE and ALTER TABLE, so Command must offer AddCheck, AddForeignKey and
// AddCandidateKey. Without CONSTRAINT the name stays empty.
template <class Command>
void TSqlParser::ParseConstraint(Command& command) {
  std::u16string name;
  if (Accept(sqltConstraint)) name = ParseName();
  if (Accept(sqltCheck)) {
    Expect(sqltLeftParenthesis);
    auto condition = ParseSearchCondition();
    Expect(sqltRightParenthesis);
    command.AddCheck(std::make_unique<TTdbSqlCheckConstraint>(std::move(name), std::move(condition)));
  } else if (Accept(sqltForeign)) {
    Expect(sqltKey);
    auto key = std::make_unique<TTdbForeignKeyDef>(std::move(name));
    for (std::u16string& column : ParseNameList()) key->AddColumnName(std::move(column));
    Expect(sqltReferences);
    key->SetParentTableName(ParseName());
    // The parent column list is optional, and ParseNameList is only called when "(" follows.
    if (Is(sqltLeftParenthesis)) {
      for (std::u16string& column : ParseNameList()) key->AddParentColumnName(std::move(column));
    }
    while (Accept(sqltOn)) {
      // Read before the keyword is consumed, because Accept moves past it. With neither DELETE nor
      // UPDATE, the error names DELETE.
      const bool onDelete = Is(sqltDelete);
      if (!Accept(sqltDelete) && !Accept(sqltUpdate)) Unexpected(sqltDelete);
      // CASCADE and NO ACTION are the only actions. ON clauses may repeat, and the last one for
      // DELETE or for UPDATE wins.
      TTdbReferentialAction action = TTdbReferentialAction::traCascade;
      if (Accept(sqltNo)) {
        Expect(sqltAction);
        action = TTdbReferentialAction::traNone;
      } else {
        Expect(sqltCascade);
      }
      if (onDelete) {
        key->SetDeleteAction(action);
      } else {
        key->SetUpdateAction(action);
      }
    }
    command.AddForeignKey(std::move(key));
  } else if (Is(sqltPrimary) || Is(sqltUnique)) {
    const bool primary = Is(sqltPrimary);
    Next();
    // Only PRIMARY requires KEY; UNIQUE goes straight to its column list. Both build a candidate
    // key, flagged primary or not.
    if (primary) Expect(sqltKey);
    auto key = std::make_unique<TTdbCandidateKeyDef>(std::move(name), primary);
    for (std::u16string& column : ParseNameList()) key->AddColumnName(std::move(column));
    command.AddCandidateKey(std::move(key));
  } else {
    Unexpected(sqltPrimary);
  }
}

// For ALTER, each column action pushes one name and one definition, so the two lists stay in step.
// An added column pairs an empty name with its definition and a modified one uses its own name.
// DROP pairs a name with a null definition, and RENAME pairs the old name with a definition
// carrying the new name and sqlNone.
template <class Command>
void TSqlParser::AddColumn(Command& command, bool modify) {
  bool unique = false;
  auto definition = ParseColumnDefinition(unique);
  if constexpr (std::is_same_v<Command, TTdbSqlAlterTableCommand>) {
    command.AddColumnName(modify ? definition->ColumnName() : std::u16string());
  }
  // AUTOINC UNIQUE becomes an unnamed, non-primary candidate key on the column. ColumnName is read
  // here, before the definition is moved into the command below.
  if (unique) {
    auto key = std::make_unique<TTdbCandidateKeyDef>(std::u16string(), false);
    key->AddColumnName(definition->ColumnName());
    command.AddCandidateKey(std::move(key));
  }
  command.AddColumnDefinition(std::move(definition));
}

// The statement is the table name, its options with the create defaults, then a parenthesised,
// comma-separated list of at least one column or constraint.
std::unique_ptr<TTdbSqlCommand> TSqlParser::ParseCreateTable() {
  auto command = std::make_unique<TTdbSqlCreateTableCommand>(FCatalog);
  command->SetTableName(ParseName());
  ParseTableOptions(command->Options(), TTdbSqlCreateTableCommand::kDefaultLevel, temDefault);
  Expect(sqltLeftParenthesis);
  do {
    if (AtConstraint()) {
      ParseConstraint(*command);
    } else {
      AddColumn(*command);
    }
  } while (Accept(sqltComma));
  Expect(sqltRightParenthesis);
  return command;
}

std::unique_ptr<TTdbSqlCommand> TSqlParser::ParseAlterTable() {
  auto command = std::make_unique<TTdbSqlAlterTableCommand>(FCatalog);
  // Only what is written changes: level 0 and no encryption leave the table's own.
  command->SetTableName(ParseName());
  ParseTableOptions(command->Options(), 0, temNone);
  // Actions run until the first token that starts none of ADD, DROP, MODIFY or RENAME, so a
  // statement with no actions still returns a command. The COLUMN keyword and the commas between
  // actions are optional.
  for (;;) {
    if (Accept(sqltAdd)) {
      if (AtConstraint()) {
        ParseConstraint(*command);
      } else {
        Accept(sqltColumn);
        AddColumn(*command);
      }
    } else if (Accept(sqltDrop)) {
      if (Accept(sqltConstraint)) {
        command->AddConstraintNameToDelete(ParseName());
      } else {
        Accept(sqltColumn);
        command->AddColumnName(ParseName());
        command->AddColumnDefinition(nullptr);
      }
    } else if (Accept(sqltModify)) {
      Accept(sqltColumn);
      AddColumn(*command, true);
    } else if (Accept(sqltRename)) {
      Accept(sqltColumn);
      command->AddColumnName(ParseName());
      Expect(sqltTo);
      command->AddColumnDefinition(std::make_unique<TTdbSqlColumnDefinition>(ParseName(), TTdbSqlType::sqlNone));
    } else {
      return command;
    }
    Accept(sqltComma);
  }
}

// Column syntax is the name, then the type with its arguments and an optional NOT NULL, then
// UNIQUE for AUTOINC only, then an optional DEFAULT or SET expression. The && leaves UNIQUE unread
// for other types.
std::unique_ptr<TTdbSqlColumnDefinition> TSqlParser::ParseColumnDefinition(bool& unique) {
  auto definition = ParseDataType(ParseName());
  unique = definition->SqlType() == TTdbSqlType::sqlAutoInc && Accept(sqltUnique);
  if (Is(sqltDefault) || Is(sqltSet)) {
    const bool isDefault = Is(sqltDefault);
    Next();
    // The flag records whether DEFAULT or SET introduced the expression.
    definition->SetExpression(ParseExpression(), isDefault);
  }
  return definition;
}

// Also used by CAST with an empty column name. The switch reads each type's own arguments after
// the type name.
std::unique_ptr<TTdbSqlColumnDefinition> TSqlParser::ParseDataType(std::u16string columnName) {
  if (!Is(sqltIdentifier)) Unexpected(sqltIdentifier);
  const auto type = FindSqlType(TokenText());
  if (!type) Unexpected(sqltDataType);
  Next();
  auto definition = std::make_unique<TTdbSqlColumnDefinition>(std::move(columnName), *type);
  switch (*type) {
    case TTdbSqlType::sqlDouble:
      Accept(sqltPrecision);
      // DOUBLE's precision is 4 unless a parenthesised count follows; the PRECISION keyword may
      // come before it.
      definition->SetPrecision(4);
      if (Accept(sqltLeftParenthesis)) {
        definition->SetPrecision(static_cast<int16_t>(ParseCount(INT16_MAX)));
        Expect(sqltRightParenthesis);
      }
      break;
    case TTdbSqlType::sqlChar:
    case TTdbSqlType::sqlVarChar:
    case TTdbSqlType::sqlWChar:
    case TTdbSqlType::sqlVarWChar:
      // Character types require a size; a COLLATE after it is stored as the string parameter.
      Expect(sqltLeftParenthesis);
      definition->SetSize(ParseCount(INT32_MAX));
      Expect(sqltRightParenthesis);
      if (Accept(sqltCollate)) {
        if (!Is(sqltIdentifier)) Unexpected(sqltIdentifier);
        definition->SetStringParam(TokenText());
        Next();
      }
      break;
    case TTdbSqlType::sqlTime:
      if (Accept(sqltLeftParenthesis)) {
        definition->SetPrecision(static_cast<int16_t>(ParseCount(INT16_MAX)));
        Expect(sqltRightParenthesis);
      }
      break;
    case TTdbSqlType::sqlAutoInc:
      // AUTOINC defaults to precision 1. Inside parentheses an optional string, an optional comma
      // and an optional number may follow, so "(5)", "('s')" and "('s', 5)" all parse.
      definition->SetPrecision(1);
      if (Accept(sqltLeftParenthesis)) {
        if (Is(sqltString)) {
          definition->SetStringParam(TokenText());
          Next();
          Accept(sqltComma);
        }
        if (Is(sqltNumber)) definition->SetPrecision(static_cast<int16_t>(ParseCount(INT16_MAX)));
        Expect(sqltRightParenthesis);
      }
      break;
    case TTdbSqlType::sqlLink:
    case TTdbSqlType::sqlRelation:
      Expect(sqltLeftParenthesis);
      definition->SetStringParam(ParseName());
      Expect(sqltRightParenthesis);
      break;
    case TTdbSqlType::sqlEnum: {
      Expect(sqltLeftParenthesis);
      // Values are joined with ',' and the commas between them are optional, so ENUM(red, green
      // blue) is stored as "red,green,blue". At least one value is required, and a comma just
      // before ")" is accepted.
      std::u16string values = ParseName(true);
      for (;;) {
        Accept(sqltComma);
        if (Accept(sqltRightParenthesis)) break;
        values += u',';
        values += ParseName(true);
      }
      definition->SetStringParam(std::move(values));
      break;
    }
    default: break;
  }
  // NOT NULL is read here for every type, including a CAST target.
  if (Accept(sqltNot)) {
    Expect(sqltNull);
    definition->SetMayBeNull(false);
  }
  return definition;
}

}  // namespace lyravox
