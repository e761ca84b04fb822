/*
 * Holds one SQL statement. SetText or SetSqlCommand fills the command list. AddParameter and the
 * SetParam calls fill the parameter list. Prepare splits the commands, sets up their tables and
 * readies execution. Execute locks the touched relations and runs the commands with the current
 * parameter values. Changing the text or command unprepares first, and Execute runs only after a
 * successful Prepare. Errors are recorded in the catalog's services and returned as negative
 * codes, and the last query command supplies the result relation and index.
 */
#include "sql/statements/statement.h"

#include <algorithm>
#include <optional>

#include "platform/text/ansi_code_page.h"
#include "sql/expressions/sql_catalog.h"
#include "sql/expressions/sql_errors.h"
#include "sql/parser/sql_literals.h"
#include "sql/parser/sql_parser.h"
#include "sql/parser/sql_parser_error.h"
#include "sql/statements/command.h"
#include "sql/statements/query.h"
#include "sql/statements/statement_errors.h"
#include "sql/tree/command.h"
#include "tables/errors/services.h"
#include "tables/types/binary_type.h"
#include "tables/types/null_type.h"
#include "tables/types/strings/string_type.h"
#include "tables/values/column_type.h"

namespace lyravox {

namespace {

// Statement results beside the engine's error codes.
constexpr int16_t kNotPrepared = -46;
constexpr int16_t kLocksRefused = -47;
constexpr int32_t kCommandFailed = -60;
constexpr int16_t kSyntaxError = -59;
constexpr int16_t kDuplicateParameter = -71;
constexpr int16_t kBadParameterValue = -43;
constexpr int16_t kConversionError = -100;

// A declared type meaning none, handled like 0: ParameterType gives nullptr and the first value
// decides.
constexpr int16_t kParamTypeNone = -99;
// The longest strings a parameter holds before it becomes a memo.
constexpr int32_t kLongestString = 32764;
constexpr int32_t kLongestWideString = 16382;
constexpr int32_t kDefaultStringLength = 255;
constexpr int16_t kParameterLevel = 6;

// The value type of a declared parameter; nullptr: the first value decides.
const TTdbDataType* ParameterType(int16_t paramType, int32_t paramSpec) {
  // A size of 0 or less falls back to 255 characters.
  const int32_t length = paramSpec <= 0 ? kDefaultStringLength : paramSpec;
  switch (paramType) {
    case 0:
    case kParamTypeNone:
      return nullptr;
    case TdbColumnTypes::AnsiString:
      // Example: an AnsiString of size 40000 becomes a Memo, size 100 an AnsiString of length 100,
      // and size 0 one of length 255.
      if (paramSpec > kLongestString) return TTdbDataType::GetStringType(TdbColumnTypes::Memo, true, kParameterLevel, u"", 0);
      return TTdbDataType::GetStringType(TdbColumnTypes::AnsiString, true, kParameterLevel, u"", length);
    case TdbColumnTypes::Memo:
      return TTdbDataType::GetStringType(TdbColumnTypes::AnsiString, true, kParameterLevel, u"", 0);
    case TdbColumnTypes::Blob:
    case TdbColumnTypes::FixedBinary:
      // Both binary kinds share one Blob type at kTdbExpressionLevel rather than the parameter
      // level.
      return TTdbDataType::GetBinaryType(TdbColumnTypes::Blob, true, kTdbExpressionLevel, 0);
    case TdbColumnTypes::WideString:
      // Example: a WideString of size 20000 becomes a WideMemo, and size 0 a WideString of length
      // 255.
      if (paramSpec > kLongestWideString) {
        return TTdbDataType::GetStringType(TdbColumnTypes::WideMemo, true, kParameterLevel, u"", 0);
      }
      return TTdbDataType::GetStringType(TdbColumnTypes::WideString, true, kParameterLevel, u"", length);
    case TdbColumnTypes::WideMemo:
      return TTdbDataType::GetStringType(TdbColumnTypes::WideString, true, kParameterLevel, u"", 0);
    default:
      // Any other code is taken directly as a column type.
      return TTdbDataType::GetDataType(static_cast<TdbColumnType>(paramType), true, kParameterLevel);
  }
}

bool IsBlobType(const TTdbDataType* type) {
  // nullptr, an undeclared type, never counts as binary.
  return type != nullptr && IsBinaryColumnType(type->ColumnType());
}

}  // namespace

TTdbStatement::TTdbStatement(TTdbSqlCatalog& catalog)
    : FCatalog(catalog), FParameters(std::make_unique<TTdbSqlVariableList>()) {}

TTdbStatement::~TTdbStatement() { Unprepare(); }

// Replaces the commands. Earlier commands and the error position are cleared, and each parsed
// command is optimised and added in order. On a compiler error, no commands remain and the error's
// line and character are kept for the caller.
int16_t TTdbStatement::SetText(std::u16string_view text) {
  Unprepare();
  FCommands.Clear();
  FLastErrorRow = 0;
  FLastErrorCol = 0;
  try {
    // A compat value above 0 selects ODBC-compatible parsing. SetCompat therefore affects only
    // later SetText calls.
    TSqlParser parser(std::u16string(text), TSqlParserOptions{.IsOdbcCompatible = FCompat > 0});
    std::vector<std::unique_ptr<TTdbSqlCommand>> commands = parser.ParseStatements(&FCatalog);
    for (auto& command : commands) {
      command->Optimize();
      FCommands.AddSqlCommand(FCatalog, std::move(command));
    }
    return 0;
  } catch (const ETdbCompilerError& error) {
    FCommands.Clear();
    FLastErrorRow = error.ErrorLineNo();
    FLastErrorCol = error.ErrorCharNo();
    FCatalog.Services().SetLastError(error);
    return kSyntaxError;
  } catch (...) {
    FCommands.Clear();
    TdbRecordException(FCatalog.Services(), std::current_exception());
    return kSyntaxError;
  }
}

void TTdbStatement::SetSqlCommand(std::unique_ptr<TTdbSqlCommand> sqlCommand) {
  Unprepare();
  FCommands.Clear();
  FCommands.AddSqlCommand(FCatalog, std::move(sqlCommand));
}

int16_t TTdbStatement::SetCompat(int16_t compat) {
  FCompat = compat;
  return 0;
}

// A name already present is refused as a duplicate, so each name is declared at most once. The
// type may be nullptr, and then the first value sets it.
int16_t TTdbStatement::AddParameter(std::u16string_view paramName, int16_t paramType, int32_t paramSpec) {
  if (FParameters->Find(paramName) != nullptr) {
    return FCatalog.Services().SetLastError(kTdbErrorDuplicateIdentifier, paramName);
  }
  try {
    FParameters->FindOrAdd(paramName).SetDataType(ParameterType(paramType, paramSpec));
    return 0;
  } catch (...) {
    return TdbRecordException(FCatalog.Services(), std::current_exception());
  }
}

void TTdbStatement::ClearParams() {
  for (size_t i = 0; i < FParameters->Count(); ++i) (*FParameters)[i].Clear();
}

// A binary parameter stores the bytes, cut to paramSize, and becomes null for a size of 0 or less.
// For other types, -1 means null, any other negative size takes the whole span, and the bytes are
// read as ANSI text for AssignParamText. Example: paramSize 3 with 10 bytes uses the first 3.
int16_t TTdbStatement::SetParamValue(std::u16string_view name, std::span<const uint8_t> paramValue,
                                     int32_t paramSize) {
  TTdbSqlVariable* parameter = FParameters->Find(name);
  if (parameter == nullptr) {
    FCatalog.Services().SetLastError(kTdbErrorUnknownIdentifier, name);
    return kBadParameterValue;
  }
  const TTdbDataType* type = parameter->DataType();
  if (IsBlobType(type)) {
    if (paramSize > 0) {
      TTdbDataValue value;
      type->SetBytes(value, paramValue.first(std::min(static_cast<size_t>(paramSize), paramValue.size())));
      parameter->Assign(value, *type);
    } else {
      parameter->SetNull();
    }
    return 0;
  }
  if (paramSize == -1) {
    // An undeclared parameter set to null gets the null type, so it is no longer undeclared
    // afterwards.
    if (type == nullptr) parameter->SetDataType(TTdbDataType::GetNullType(kParameterLevel));
    parameter->SetNull();
    return 0;
  }
  const size_t length = paramSize >= 0 ? std::min(static_cast<size_t>(paramSize), paramValue.size()) : paramValue.size();
  // Text comes in the process ANSI code page, as every single-byte text of the engine.
  const std::u16string text = AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(paramValue.data()), length));
  return AssignParamText(*parameter, text);
}

int16_t TTdbStatement::SetParamText(std::u16string_view name, std::u16string_view text) {
  TTdbSqlVariable* parameter = FParameters->Find(name);
  if (parameter == nullptr) {
    FCatalog.Services().SetLastError(kTdbErrorUnknownIdentifier, name);
    return kBadParameterValue;
  }
  if (IsBlobType(parameter->DataType())) {
    // Text for a binary parameter is turned into ANSI bytes and stored through the byte path with
    // its full length.
    const std::string bytes = Utf16ToAnsi(text);
    return SetParamValue(name, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                         static_cast<int32_t>(bytes.size()));
  }
  return AssignParamText(*parameter, std::u16string(text));
}

// An undeclared parameter is typed by its first text. Text that parses as an SQL number takes that
// number's type, and anything else becomes a wide string as long as the text. A declared type
// converts the text: an engine error gives kConversionError, and any other failure gives a type
// mismatch.
int16_t TTdbStatement::AssignParamText(TTdbSqlVariable& parameter, const std::u16string& text) {
  const TTdbDataType* type = parameter.DataType();
  if (type == nullptr) {
    const TSqlNumberLiteral number = TypeSqlNumber(text);
    const TTdbDataType* numberType =
        number.ErrorCode == 0 ? TTdbDataType::GetDataType(number.ColumnType, true, kParameterLevel) : nullptr;
    if (numberType != nullptr) {
      try {
        TTdbDataValue value;
        numberType->ConvertFromString(value, number.Text);
        parameter.SetDataType(numberType);
        parameter.Assign(value, *numberType);
        return 0;
      } catch (...) {
        // Not a number after all: the text stays text.
      }
    }
    const TTdbDataType* wide = TTdbDataType::GetStringType(TdbColumnTypes::WideString, true, kParameterLevel, u"",
                                                          std::max<int32_t>(static_cast<int32_t>(text.size()), 1));
    TTdbDataValue value;
    wide->SetWideString(value, text);
    parameter.SetDataType(wide);
    parameter.Assign(value, *wide);
    return 0;
  }
  try {
    TTdbDataValue value;
    type->ConvertFromString(value, text);
    parameter.Assign(value, *type);
    return 0;
  } catch (const ETdbEngine& error) {
    FCatalog.Services().SetLastError(error);
    return kConversionError;
  } catch (...) {
    FCatalog.Services().SetLastError(kTdbErrorTypeMismatch, u"\"" + text + u"\"->" + type->SqlName());
    return kBadParameterValue;
  }
}

int16_t TTdbStatement::SetParamValue(std::u16string_view name, const TTdbDataValue& dataValue,
                                     const TTdbDataType& dataType) {
  TTdbSqlVariable* parameter = FParameters->Find(name);
  if (parameter == nullptr) {
    FCatalog.Services().SetLastError(kTdbErrorUnknownIdentifier, name);
    return kBadParameterValue;
  }
  try {
    parameter->Assign(dataValue, dataType);
    return 0;
  } catch (...) {
    return TdbRecordException(FCatalog.Services(), std::current_exception());
  }
}

// The requested cursor type is handed to every query before splitting. The three steps run in
// order and stop at the first negative result, which unprepares the commands and leaves FPrepared
// false.
int16_t TTdbStatement::Prepare() {
  Unprepare();
  for (int i = 0; i < FCommands.Count(); ++i) {
    if (auto* query = dynamic_cast<TTdbQuery*>(&FCommands.GetCommand(i))) {
      query->SetRequestedCursorType(FRequestedCursorType);
    }
  }
  int16_t result = 0;
  try {
    result = FCommands.SplitCommands();
    if (result >= 0) result = FCommands.SetupTables(*FParameters);
    if (result >= 0) result = FCommands.InitExecution();
  } catch (...) {
    result = TdbRecordException(FCatalog.Services(), std::current_exception());
  }
  if (result < 0) {
    FCommands.Unprepare();
    return result;
  }
  FPrepared = true;
  return result;
}

// Exceptions from the commands are recorded instead of escaping, and the statement counts as
// unprepared in either case.
void TTdbStatement::Unprepare() {
  try {
    FCommands.Unprepare();
  } catch (...) {
    TdbRecordException(FCatalog.Services(), std::current_exception());
  }
  FPrepared = false;
}

// Write locks are taken before read locks, and a refused read lock releases the write locks again.
// After the run, read locks and then write locks are released whatever the outcome.
int32_t TTdbStatement::Execute() {
  if (!FPrepared) {
    FCatalog.Services().SetLastError(kTdbUnknownErrorCode, u"the statement is not prepared");
    return kNotPrepared;
  }
  TTdbTouchedRelations touched;
  int32_t result = 0;
  try {
    FCommands.GetTouchedRelations(touched);
    touched.Settle();
  } catch (...) {
    TdbRecordException(FCatalog.Services(), std::current_exception());
    return kCommandFailed;
  }
  if (FCatalog.LockRelations(touched.Write, true) < 0) return kLocksRefused;
  if (FCatalog.LockRelations(touched.Read, false) < 0) {
    FCatalog.UnlockRelations(touched.Write, true);
    return kLocksRefused;
  }
  try {
    // Parameter values reach the commands at each execution, after the locks are held, so values
    // set after Prepare are used.
    FCommands.UpdateParameterValues(*FParameters);
    result = FCommands.Execute();
  } catch (...) {
    result = TdbRecordException(FCatalog.Services(), std::current_exception());
  }
  FCatalog.UnlockRelations(touched.Read, false);
  FCatalog.UnlockRelations(touched.Write, true);
  // Every negative result becomes kCommandFailed, and non-negative results pass through unchanged.
  return result < 0 ? kCommandFailed : result;
}

TTdbRltnIdx TTdbStatement::GetResultRltnIdx() const {
  // The last query among the commands decides, and 0 is returned when there is none.
  // GetResultIndexNo below follows the same rule.
  for (int i = FCommands.Count() - 1; i >= 0; --i) {
    if (auto* query = dynamic_cast<TTdbQuery*>(&FCommands.GetCommand(i))) return query->ResultRltnIdx();
  }
  return 0;
}

int16_t TTdbStatement::GetResultIndexNo() const {
  for (int i = FCommands.Count() - 1; i >= 0; --i) {
    if (auto* query = dynamic_cast<TTdbQuery*>(&FCommands.GetCommand(i))) return query->LiveResultIndexNo();
  }
  return 0;
}

}  // namespace lyravox
