#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "tables/errors/engine_error.h"
#include "tables/errors/engine_log.h"

namespace lyravox {

// The per-session services object: what every relation, cursor and statement of a
// session reaches through it. It holds the session's last error, which the call
// interface hands to the application, and the session's log.
//
// Every SetLastError form answers the negated code it recorded, so that a failing
// function can `return Services.SetLastError(...)` in one line. The object belongs to
// one session and is used by one thread at a time.
class TTdbServices {
public:
  explicit TTdbServices(int16_t sessionHdl);
  TTdbServices(const TTdbServices&) = delete;
  TTdbServices& operator=(const TTdbServices&) = delete;

  int16_t SessionHdl() const noexcept { return FSessionHdl; }
  // Random and never 0, so that two sessions (of two processes, too) tell apart.
  uint32_t Station() const noexcept { return FStation; }
  const std::u16string& IDName() const noexcept { return FIDName; }

  // --- last error --------------------------------------------------------------
  int16_t LastErrorCode() const noexcept { return FLastErrorCode; }
  const std::u16string& LastErrorMsg() const noexcept { return FLastErrorMsg; }
  const std::u16string& LastErrorUnitName() const noexcept { return FLastErrorUnitName; }
  const std::u16string& LastErrorLine() const noexcept { return FLastErrorLine; }
  int16_t LastErrorLineNo() const noexcept { return FLastErrorLineNo; }
  int16_t LastErrorPos() const noexcept { return FLastErrorPos; }

  void ClearLastError();

  // Records code with its template filled by the arguments; a template that does not
  // fit them is recorded as "Invalid error message: " and the template.
  int16_t SetLastError(int16_t code, std::u16string_view description);
  int16_t SetLastError(int16_t code, std::span<const TdbFormatArg> args);
  int16_t SetLastError(int16_t code, std::initializer_list<TdbFormatArg> args = {});
  // Records an exception's code and message, and its source position when it is a
  // compiler error.
  int16_t SetLastError(const ETdbEngine& exc);
  int16_t SetLastCompilerError(const ETdbCompilerError& exc);
  // Records code with the failing expression (tabs turned into blanks) and the
  // character position in it. Without overwrite an error already recorded stays.
  int16_t SetLastErrorPos(int16_t code, std::u16string_view description, bool overwrite,
                          std::u16string_view expression, int32_t position);
  int16_t SetLastErrorMsgPos(int16_t code, std::u16string message,
                             std::u16string_view expression, int32_t position);

  // An exception carrying the recorded code and message; null without one.
  std::unique_ptr<ETdbEngine> CreateLastErrorExc() const;

  // --- private directory and log -------------------------------------------------
  // Where temporary tables and log files go; empty means the system temporary
  // directory. Always ends with a path delimiter.
  const std::u16string& PrivateDir() const noexcept { return FPrivateDir; }
  void SetPrivateDir(std::u16string_view value);

  int16_t LogLevel() const noexcept { return FLog.Level(); }
  // Level 1 to 4 opens the log (rotating the older files of this station), 0 or less
  // closes it. Answers 0, or the negated code when the log file cannot be created.
  int16_t SetLogLevel(int32_t value);
  void LogMessage(int16_t level, std::u16string_view subSystem, std::u16string_view msgText);

private:
  struct ErrorPlace {
    std::u16string unitName;
    std::u16string line;
    int32_t lineNo = 0;
    int32_t position = 0;
  };

  int16_t Record(int16_t code, std::u16string message, ErrorPlace place);
  // What a non-critical code records when no error is on record to point to.
  int16_t RecordMissingError(std::u16string detail);

  int16_t FSessionHdl;
  uint32_t FStation;
  std::u16string FIDName;
  std::u16string FPrivateDir;

  int16_t FLastErrorCode = 0;
  std::u16string FLastErrorMsg;
  std::u16string FLastErrorUnitName;
  std::u16string FLastErrorLine;
  int16_t FLastErrorLineNo = 0;
  int16_t FLastErrorPos = 0;

  TTdbLog FLog;
};

}  // namespace lyravox
