#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/errors/exception.h"
#include "platform/text/message_format.h"

namespace lyravox {

// Code of the non-critical exception: it says "the real error is already recorded in
// the session", so it never carries a message table text of its own.
inline constexpr int16_t kTdbNonCriticalCode = 9999;

// Code recorded when a failure carries no error of its own.
inline constexpr int16_t kTdbUnknownErrorCode = 52;

// The engine's exception: a positive engine error code and its formatted message.
class ETdbEngine : public EdwException {
public:
  // The template of code formatted with one text argument.
  ETdbEngine(int16_t code, std::u16string_view description);
  // The template of code formatted with the arguments; when they do not fit the
  // template, the raw template is the message.
  ETdbEngine(int16_t code, std::span<const TdbFormatArg> args);
  ETdbEngine(int16_t code, std::initializer_list<TdbFormatArg> args = {});

  // An exception whose message is given ready-made.
  static ETdbEngine CreateMsg(int16_t code, std::u16string message);

  int16_t Code() const noexcept { return FCode; }

protected:
  struct ReadyMessage {};
  ETdbEngine(ReadyMessage, int16_t code, std::u16string message);

private:
  int16_t FCode;
};

// An error in a script or an expression: knows where in the source it happened.
class ETdbCompilerError : public ETdbEngine {
public:
  ETdbCompilerError(int16_t code, std::span<const TdbFormatArg> args, int32_t charNo,
                    int32_t lineNo, std::u16string line, std::u16string unitName);

  const std::u16string& ErrorUnitName() const noexcept { return FErrorUnitName; }
  const std::u16string& ErrorLine() const noexcept { return FErrorLine; }
  int32_t ErrorLineNo() const noexcept { return FErrorLineNo; }
  int32_t ErrorCharNo() const noexcept { return FErrorCharNo; }

private:
  std::u16string FErrorUnitName;
  std::u16string FErrorLine;
  int32_t FErrorLineNo;
  int32_t FErrorCharNo;
};

// The message an exception of this code carries: the formatted template, the raw
// template when the arguments do not fit, or the fixed text of the non-critical code.
std::u16string TdbExceptionMessage(int16_t code, std::span<const TdbFormatArg> args);

// Passes a non-negative result through; a negative result -n raises engine error n
// with the arguments.
int16_t TdbCheck(int16_t result, std::initializer_list<TdbFormatArg> args = {});

// Passes a non-negative result through; a negative result raises the non-critical
// exception, for callers whose failure is already recorded in the session.
int16_t TdbCheckNonCritical(int16_t result);

}  // namespace lyravox
