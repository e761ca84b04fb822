// Expressions: + and - chains, * / DIV MOD chains, factors, CASE, literals, columns,
// parameters and function calls.

#include <utility>
#include <vector>

#include "sql/expressions/case_operation.h"
#include "sql/expressions/cast_function.h"
#include "sql/expressions/current_record_id_function.h"
#include "sql/expressions/data_function.h"
#include "sql/expressions/expression.h"
#include "sql/expressions/extract_function.h"
#include "sql/expressions/function_table.h"
#include "sql/expressions/pick_function.h"
#include "sql/expressions/search_condition.h"
#include "sql/expressions/simple_factor.h"
#include "sql/expressions/sql_column_definition.h"
#include "sql/expressions/sql_errors.h"
#include "sql/expressions/std_function.h"
#include "sql/expressions/trim_function.h"
#include "sql/parser/sql_literals.h"
#include "sql/parser/sql_parser.h"
#include "sql/parser/sql_parser_nesting.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

using enum TSqlTokenType;

namespace {

// Returns nullopt for any other token, which ends the + and - loop in ParseExpression.
std::optional<TTdbDataBinaryOperator> AdditiveOperator(TSqlTokenType token) {
  if (token == sqltPlus) return TTdbDataBinaryOperator::dboPlus;
  if (token == sqltMinus) return TTdbDataBinaryOperator::dboMinus;
  return std::nullopt;
}

// Returns nullopt for any other token, which ends the loop in ParseTerm.
std::optional<TTdbDataBinaryOperator> MultiplicativeOperator(TSqlTokenType token) {
  switch (token) {
    case sqltAsterisk: return TTdbDataBinaryOperator::dboMultiply;
    case sqltDivisor: return TTdbDataBinaryOperator::dboDivide;
    case sqltDiv: return TTdbDataBinaryOperator::dboDiv;
    case sqltMod: return TTdbDataBinaryOperator::dboMod;
    default: return std::nullopt;
  }
}

// A table part written as a file ("C:\data\T_Szerzo.dat") names the table itself.
std::u16string TableOfQualifier(std::u16string qualifier) {
  // Keeps only the part after the last slash or backslash, then cuts a trailing ".dat" when
  // something comes before it. So "dir/Orders.dat" gives "Orders", while ".dat" alone stays.
  const size_t slash = qualifier.find_last_of(u"\\/");
  if (slash != std::u16string::npos) qualifier.erase(0, slash + 1);
  if (qualifier.size() > 4 && SameSqlWord(std::u16string_view(qualifier).substr(qualifier.size() - 4), u".dat")) {
    qualifier.resize(qualifier.size() - 4);
  }
  return qualifier;
}

// A column name is a table part and a column from its first point on, written as one
// name or two: "C:\data\T_Szerzo.NEV" names the same column as "C:\data\T_Szerzo".NEV,
// and both are held as T_Szerzo.NEV.
std::u16string WithoutFolder(std::u16string name) {
  // Without a point the name is returned unchanged, even if it holds slashes. With one, only
  // slashes before the first point count: "db/T.NEV" gives "T.NEV", and "T.a/b" is kept as it is.
  const size_t point = name.find(u'.');
  if (point == std::u16string::npos) return name;
  const size_t slash = std::u16string_view(name).substr(0, point).find_last_of(u"\\/");
  if (slash != std::u16string::npos) name.erase(0, slash + 1);
  return name;
}

}  // namespace

// + and - chain terms, so *, /, DIV and MOD bind tighter. One operator is pushed per extra term,
// which keeps operators one entry shorter than terms.
std::unique_ptr<TTdbExpression> TSqlParser::ParseExpression() {
  std::vector<std::unique_ptr<TTdbTerm>> terms;
  std::vector<TTdbDataBinaryOperator> operators;
  TChain chain(*this);
  terms.push_back(ParseTerm());
  while (const auto op = AdditiveOperator(Token())) {
    Next();
    chain.AddOperand();
    operators.push_back(*op);
    terms.push_back(ParseTerm());
  }
  return NestFromTheRight<TTdbExpression>(
      std::move(terms), std::move(operators),
      [](std::unique_ptr<TTdbTerm> term) { return std::make_unique<TTdbExpression>(std::move(term)); },
      [](TTdbExpression& link, TTdbDataBinaryOperator op, std::unique_ptr<TTdbExpression> rest) {
        link.SetRest(op, std::move(rest));
      });
}

std::unique_ptr<TTdbTerm> TSqlParser::ParseTerm() {
  std::vector<std::unique_ptr<TTdbFactor>> factors;
  std::vector<TTdbDataBinaryOperator> operators;
  TChain chain(*this);
  factors.push_back(ParseFactor());
  while (const auto op = MultiplicativeOperator(Token())) {
    Next();
    chain.AddOperand();
    operators.push_back(*op);
    factors.push_back(ParseFactor());
  }
  return NestFromTheRight<TTdbTerm>(
      std::move(factors), std::move(operators),
      [](std::unique_ptr<TTdbFactor> factor) { return std::make_unique<TTdbTerm>(std::move(factor)); },
      [](TTdbTerm& link, TTdbDataBinaryOperator op, std::unique_ptr<TTdbTerm> rest) {
        link.SetRest(op, std::move(rest));
      });
}

// Reads at most one sign, stored with SetSign. "--a" fails because the second minus reaches
// ParseUnsignedFactor, which has no case for it.
std::unique_ptr<TTdbFactor> TSqlParser::ParseFactor() {
  TNesting nesting(*this);
  TSqlFactorSign sign = TSqlFactorSign::sfsNone;
  if (Accept(sqltPlus)) {
    sign = TSqlFactorSign::sfsPlus;
  } else if (Accept(sqltMinus)) {
    sign = TSqlFactorSign::sfsMinus;
  }
  auto factor = ParseUnsignedFactor();
  factor->SetSign(sign);
  return factor;
}

std::unique_ptr<TTdbFactor> TSqlParser::ParseUnsignedFactor() {
  switch (Token()) {
    case sqltCase: return ParseCase();
    // Parentheses here hold an expression only; a parenthesised condition is handled at the
    // boolean-factor level.
    case sqltLeftParenthesis: {
      Next();
      auto expression = ParseExpression();
      Expect(sqltRightParenthesis);
      return TTdbSimpleFactor::CreateExpression(std::move(expression));
    }
    case sqltTrue:
    case sqltFalse: {
      // Is is tested before Next, because the literal's text depends on the current token.
      auto literal = TTdbSimpleFactor::CreateLiteral(Is(sqltTrue) ? u"TRUE" : u"FALSE",
                                                     TdbColumnTypes::Boolean);
      Next();
      return literal;
    }
    case sqltNull:
      Next();
      return TTdbSimpleFactor::CreateLiteral(u"NULL", TdbColumnTypes::Null);
    case sqltNumber: return ParseNumberLiteral();
    case sqltParameter: {
      auto parameter = TTdbSimpleFactor::CreateParameter(TokenText());
      Next();
      return parameter;
    }
    case sqltString: {
      auto literal = TTdbSimpleFactor::CreateLiteral(TokenText(), SqlStringLiteralType(TokenText()));
      Next();
      return literal;
    }
    case sqltReference: return ParseColumnReference();
    case sqltIdentifier: break;
    default: Unexpected(sqltIdentifier);
  }
  // DATE '...', TIME '...', TIMESTAMP '...'
  if (const auto type = FindSqlType(TokenText());
      type == TTdbSqlType::sqlDate || type == TTdbSqlType::sqlTime || type == TTdbSqlType::sqlTimeStamp) {
    // Reached only for DATE, TIME or TIMESTAMP. A name FindSqlType does not know yields an empty
    // optional, which equals none of the three and falls through.
    Next();
    if (!Is(sqltString)) Unexpected(sqltString);
    auto literal = TTdbSimpleFactor::CreateLiteral(TokenText(), GetTdbType(*type));
    Next();
    return literal;
  }
  // A function name that needs arguments but is not followed by "(" names a column.
  const TSqlScannerState name = FScanner->State();
  // A one-token lookahead. The state is restored at once, so the name is still the current token
  // for the lookups below.
  Next();
  const bool call = Is(sqltLeftParenthesis);
  FScanner->Restore(name);
  // The SQL function table is searched before the data functions. Either wins only when "("
  // follows or it takes no arguments, so a name whose entry needs arguments, with no "(" after it,
  // is read as a column.
  if (const TSqlFunctionInfo* info = FindSqlFunction(TokenText());
      info != nullptr && (call || info->MinArguments == 0)) {
    return TTdbSimpleFactor::CreateFunction(ParseSqlFunction(*info));
  }
  if (const TTdbDataFunc* dataFunc = FindDataFunc(TokenText());
      dataFunc != nullptr && (call || dataFunc->MinParameters() == 0)) {
    return TTdbSimpleFactor::CreateFunction(ParseDataFunction(*dataFunc));
  }
  return ParseColumnReference();
}

std::unique_ptr<TTdbFactor> TSqlParser::ParseNumberLiteral() {
  // The text is typed using the scanner's local decimal character. A non-zero ErrorCode fails with
  // that code and the token text.
  const TSqlNumberLiteral number = TypeSqlNumber(TokenText(), FScanner->Options().LocalDecimalChar);
  if (number.ErrorCode != 0) Fail(number.ErrorCode, TokenText());
  Next();
  return TTdbSimpleFactor::CreateLiteral(number.Text, number.ColumnType);
}

std::unique_ptr<TTdbFactor> TSqlParser::ParseColumnReference() {
  std::u16string name = ParseName();
  // Only a dotted reference passes its first name through TableOfQualifier, so "C:\d\T.dat".NEV
  // becomes T.NEV. WithoutFolder then strips folders from a single name that carries its own
  // point.
  if (Accept(sqltDot)) name = TableOfQualifier(std::move(name)) + u'.' + ParseName();
  return TTdbSimpleFactor::CreateColumn(WithoutFolder(std::move(name)));
}

// Both CASE forms need at least one WHEN and a final END; ELSE is optional.
std::unique_ptr<TTdbFactor> TSqlParser::ParseCase() {
  Expect(sqltCase);
  auto caseOperation = std::make_unique<TTdbSqlCaseOperation>();
  std::unique_ptr<TTdbExpression> operand;
  if (!Is(sqltWhen)) operand = ParseExpression();
  do {
    Expect(sqltWhen);
    std::unique_ptr<TTdbSearchCondition> condition;
    // Each WHEN gets its own clone of the operand, because every comparison owns its left side.
    // CASE x WHEN 1 ... WHEN 2 gives x = 1 and x = 2.
    if (operand) {
      // CASE x WHEN v: the condition x = v.
      condition = std::make_unique<TTdbSearchCondition>(TTdbBooleanFactor::CreateComparison(
          operand->Clone(), TTdbComparisonOperator::tcoEqual, ParseExpression()));
    } else {
      condition = ParseSearchCondition();
    }
    Expect(sqltThen);
    caseOperation->AddWhen(std::move(condition), ParseExpression());
  } while (Is(sqltWhen));
  if (Accept(sqltElse)) caseOperation->SetElse(ParseExpression());
  Expect(sqltEnd);
  return caseOperation;
}

// A "(" must come first and at least one expression is always read, so "f()" fails. With
// maxArguments 2, "f(a, b, c)" fails at the comma after b, naming ")". Fewer than minArguments
// fails naming ",".
void TSqlParser::ParseArguments(TTdbFunction& function, int minArguments, int maxArguments,
                                bool countAsterisk) {
  Expect(sqltLeftParenthesis);
  if (countAsterisk && Accept(sqltAsterisk)) {
    // COUNT(*) counts every row: its argument is never NULL.
    function.AddArgument(TTdbExpression::CreateLiteral(u"1", TdbColumnTypes::BigInt));
  } else {
    int count = 0;
    do {
      function.AddArgument(ParseExpression());
      ++count;
      if (count == maxArguments && Is(sqltComma)) Unexpected(sqltRightParenthesis);
    } while (Accept(sqltComma));
    if (count < minArguments) Unexpected(sqltComma);
  }
  Expect(sqltRightParenthesis);
}

std::unique_ptr<TTdbFunction> TSqlParser::ParseSqlFunction(const TSqlFunctionInfo& info) {
  // Consumes the function name; each syntax then reads its own argument form.
  Next();
  switch (info.Syntax) {
    case TSqlFunctionSyntax::sfxArguments: {
      auto function = std::make_unique<TSqlStdFunction>(info.Id);
      // Parentheses are optional here: they are read only when the function takes arguments and
      // "(" follows.
      if (info.MaxArguments > 0 && Is(sqltLeftParenthesis)) {
        ParseArguments(*function, info.MinArguments, info.MaxArguments, info.Id == TFunctionId::fnCount);
      }
      return function;
    }
    case TSqlFunctionSyntax::sfxCast: {
      Expect(sqltLeftParenthesis);
      auto argument = ParseExpression();
      Expect(sqltAs);
      // The argument is parsed before the type, in text order; ParseDataType gets an empty column
      // name.
      auto function = std::make_unique<TSqlCastFunction>(ParseDataType(std::u16string()));
      function->AddArgument(std::move(argument));
      Expect(sqltRightParenthesis);
      return function;
    }
    case TSqlFunctionSyntax::sfxExtract: {
      Expect(sqltLeftParenthesis);
      if (!Is(sqltIdentifier)) Unexpected(sqltIdentifier);
      const auto field = FindExtractField(TokenText());
      if (!field) Fail(kTdbErrorUnknownIdentifier, TokenText());
      Next();
      Expect(sqltFrom);
      auto function = std::make_unique<TSqlExtractFunction>(*field);
      function->AddArgument(ParseExpression());
      Expect(sqltRightParenthesis);
      return function;
    }
    case TSqlFunctionSyntax::sfxSubstring: {
      Expect(sqltLeftParenthesis);
      auto function = std::make_unique<TSqlStdFunction>(info.Id);
      function->AddArgument(ParseExpression());
      Expect(sqltFrom);
      function->AddArgument(ParseExpression());
      // SUBSTRING(x FROM s [FOR n]) gives two or three arguments, in that order.
      if (Accept(sqltFor)) function->AddArgument(ParseExpression());
      Expect(sqltRightParenthesis);
      return function;
    }
    case TSqlFunctionSyntax::sfxTrim: {
      Expect(sqltLeftParenthesis);
      TSqlTrimMode mode = TSqlTrimMode::stmBoth;
      std::u16string characters = u" ";
      // BOTH, LEADING or TRAILING may come with an optional string of characters, then FROM.
      // Without one of these keywords the mode stays both, the characters stay a space, and the
      // whole content is the one argument.
      if (Is(sqltBoth) || Is(sqltLeading) || Is(sqltTrailing)) {
        mode = Is(sqltBoth) ? TSqlTrimMode::stmBoth
               : Is(sqltLeading) ? TSqlTrimMode::stmLeading
                                 : TSqlTrimMode::stmTrailing;
        Next();
        if (Is(sqltString)) {
          characters = TokenText();
          Next();
        }
        Expect(sqltFrom);
      }
      auto function = std::make_unique<TSqlTrimFunction>(mode, std::move(characters));
      function->AddArgument(ParseExpression());
      Expect(sqltRightParenthesis);
      return function;
    }
    case TSqlFunctionSyntax::sfxPick: {
      Expect(sqltLeftParenthesis);
      auto argument = ParseExpression();
      Expect(sqltFrom);
      // In PICK(value FROM condition), the condition goes to the constructor and the value becomes
      // the argument.
      auto function = std::make_unique<TSqlPickFunction>(ParseSearchCondition());
      function->AddArgument(std::move(argument));
      Expect(sqltRightParenthesis);
      return function;
    }
    case TSqlFunctionSyntax::sfxCurrentRecordId: {
      Expect(sqltLeftParenthesis);
      auto table = ParseExpression();
      // The argument must parse as a column name. Only that name is kept, and the parsed
      // expression is dropped.
      if (!table->IsColumnName()) {
        Fail(kSqlErrorPlainMessage, u"Argument to CurrentRecordId must be a table name literal");
      }
      Expect(sqltRightParenthesis);
      return std::make_unique<TSqlCurrentRecordIdFunction>(table->ColumnName());
    }
  }
  Unexpected(sqltIdentifier);
}

std::unique_ptr<TTdbFunction> TSqlParser::ParseDataFunction(const TTdbDataFunc& dataFunc) {
  Next();
  auto function = std::make_unique<TVurivUrFunction>(dataFunc);
  // Arguments are read only when the data function needs at least one; otherwise the name stands
  // alone.
  if (dataFunc.MinParameters() > 0) {
    ParseArguments(*function, dataFunc.MinParameters(), dataFunc.MaxParameters(), false);
  }
  return function;
}

}  // namespace lyravox
