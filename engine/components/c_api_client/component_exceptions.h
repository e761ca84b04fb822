#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>

#include "platform/text/message_format.h"

namespace lyravox {

// What the database components raise to the application: the common base of every
// error a dataset reports, whichever layer it comes from, so that an application
// catches them all in one place. Its message is UTF-16; what() gives it as UTF-8.
class EDatabaseError : public std::exception {
public:
  explicit EDatabaseError(std::u16string message);

  const std::u16string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FWhat.c_str(); }

private:
  std::u16string FMessage;
  std::string FWhat;
};

// A call of the engine interface failed: the interface code it answered (TdbError) and
// the engine's own code, negated, that the session stored for it (Reason; 0 when none).
class ZIdoruZIDizid : public EDatabaseError {
public:
  ZIdoruZIDizid(int16_t tdbError, int16_t reason, std::u16string message);
  // The message formatted from a template and its arguments; when they do not fit, the
  // template itself is the message, so the error is never lost. Both codes are 0.
  ZIdoruZIDizid(std::u16string_view pattern, std::span<const TdbFormatArg> args);

  int16_t TdbError() const noexcept { return FTdbError; }
  int16_t Reason() const noexcept { return FReason; }

private:
  int16_t FTdbError;
  int16_t FReason;
};

// An expression or search condition the engine refused: the text, the part of the line
// up to where the engine stopped, and the engine's reason.
class EDirirIRExpressionError : public ZIdoruZIDizid {
public:
  EDirirIRExpressionError(int16_t tdbError, int16_t reason, std::u16string message,
                          std::u16string expression, std::u16string errorLine,
                          std::u16string errorReason);

  const std::u16string& Expression() const noexcept { return FExpression; }
  const std::u16string& ErrorLine() const noexcept { return FErrorLine; }
  const std::u16string& ErrorReason() const noexcept { return FErrorReason; }

private:
  std::u16string FExpression;
  std::u16string FErrorLine;
  std::u16string FErrorReason;
};

// SQL text that does not parse, with the row and column where parsing stopped.
class EReruvARIError : public EDatabaseError {
public:
  EReruvARIError(std::u16string message, int32_t errorRow, int32_t errorCol);

  int32_t ErrorRow() const noexcept { return FErrorRow; }
  int32_t ErrorCol() const noexcept { return FErrorCol; }

private:
  int32_t FErrorRow;
  int32_t FErrorCol;
};

// A query opened for its rows gave no result set; the message is the SQL text.
class ENoResultSet : public EDatabaseError {
public:
  explicit ENoResultSet(std::u16string sqlText);
};

}  // namespace lyravox
