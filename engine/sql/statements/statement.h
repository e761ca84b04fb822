#pragma once

// TTdbStatement: the engine object behind a statement handle. It takes SQL text, turns
// each statement of the text into a command, prepares the commands against the
// session's catalog and executes them. For a query, preparation decides how its rows
// are delivered and builds the result relation a cursor then reads
// (GetResultRltnIdx, GetResultIndexNo).
//
// Results are 0 or positive on success, or a negated engine error that has been
// recorded in the session. Nothing a statement runs lets an exception escape: an
// engine error is recorded as it is, any other failure as error 52 with its text.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "sql/expressions/sql_variable.h"
#include "sql/statements/command_list.h"
#include "sql/statements/cursor_type.h"
#include "tables/expressions/rltn_idx.h"
#include "tables/types/data_type.h"
#include "tables/values/data_value.h"

namespace lyravox {

class TTdbSqlCatalog;
class TTdbSqlCommand;

class TTdbStatement {
public:
  explicit TTdbStatement(TTdbSqlCatalog& catalog);
  // The commands unprepare themselves.
  ~TTdbStatement();
  TTdbStatement(const TTdbStatement&) = delete;
  TTdbStatement& operator=(const TTdbStatement&) = delete;

  TTdbSqlCatalog& Catalog() const noexcept { return FCatalog; }
  // What kind of result the caller asks for; copied into every query at Prepare.
  TTdbCursorType RequestedCursorType() const noexcept { return FRequestedCursorType; }
  void SetRequestedCursorType(TTdbCursorType value) noexcept { FRequestedCursorType = value; }

  // --- text and commands ---------------------------------------------------------------
  // Drops the old commands and parses the text, statement by statement, each optimized
  // and added as a command: 0, or -59 after a syntax error (the parser's error recorded,
  // its row and column kept in LastErrorRow/Col, the command list left empty).
  int16_t SetText(std::u16string_view text);
  // Drops the old commands and adds one built elsewhere.
  void SetSqlCommand(std::unique_ptr<TTdbSqlCommand> sqlCommand);
  // Above 0: the parser accepts the call interface's escape forms. 0.
  int16_t SetCompat(int16_t compat);
  int16_t Compat() const noexcept { return FCompat; }
  // Where the last syntax error was found (1-based; 0 when none).
  int32_t LastErrorRow() const noexcept { return FLastErrorRow; }
  int32_t LastErrorCol() const noexcept { return FLastErrorCol; }
  TTdbCommandList& Commands() noexcept { return FCommands; }

  // --- parameters ----------------------------------------------------------------------
  // Declares a parameter; its value type follows from the type code and size (0 or -99:
  // none yet, the first value decides). -71 when one of that name exists.
  int16_t AddParameter(std::u16string_view paramName, int16_t paramType, int32_t paramSpec);
  // Every parameter's value goes; the declarations stay.
  void ClearParams();
  // The value as text (in the process ANSI code page) or bytes; paramSize -1 is NULL. 0; -43 for an unknown name or a
  // text that does not convert (error 44 naming the text and the type), -100 for an
  // engine error while converting.
  int16_t SetParamValue(std::u16string_view name, std::span<const uint8_t> paramValue, int32_t paramSize);
  // The value as text, converted to the parameter's type as SetParamValue converts
  // text; a binary parameter takes the text's bytes in the process ANSI code page.
  // Answers as SetParamValue.
  int16_t SetParamText(std::u16string_view name, std::u16string_view text);
  // The value as an engine value, assigned with conversion: 0, or -43 for an unknown
  // name (error 50 with the name), or the negated error of a conversion that fails.
  int16_t SetParamValue(std::u16string_view name, const TTdbDataValue& dataValue, const TTdbDataType& dataType);
  TTdbSqlVariableList& Parameters() noexcept { return *FParameters; }

  // --- running -------------------------------------------------------------------------
  // Opens the relations, builds the results and plans of every command: 0 or the last
  // result, or a negated error with every command unprepared again.
  int16_t Prepare();
  bool IsPrepared() const noexcept { return FPrepared; }
  void Unprepare();
  // Runs every command under read locks on what they read and write locks on what they
  // write: the sum of the rows affected; -46 when not prepared, -47 when the locks
  // cannot be had, -60 when a command failed (its error recorded).
  int32_t Execute();

  // The result relation of the last query of the list; 0 for none.
  TTdbRltnIdx GetResultRltnIdx() const;
  // The index the result is to be read through (255 for none; 0 without a query).
  int16_t GetResultIndexNo() const;

private:
  int16_t AssignParamText(TTdbSqlVariable& parameter, const std::u16string& text);

  TTdbSqlCatalog& FCatalog;
  TTdbCursorType FRequestedCursorType = TTdbCursorType::tctUnspecified;
  int16_t FCompat = 0;
  std::unique_ptr<TTdbSqlVariableList> FParameters;
  TTdbCommandList FCommands;
  int32_t FLastErrorRow = 0;
  int32_t FLastErrorCol = 0;
  bool FPrepared = false;
};

}  // namespace lyravox
