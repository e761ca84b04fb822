/*
 * Builds the engine's exception messages from the numbered templates and turns negative int16
 * results back into thrown ETdbEngine exceptions. Every public ETdbEngine constructor leads to the
 * protected ReadyMessage constructor, so the code and the finished text are set in one place.
 * ETdbCompilerError formats its message the same way and adds the source position. TdbCheck and
 * TdbCheckNonCritical convert the negated-code return convention into exceptions.
 */
#include "tables/errors/engine_error.h"

#include <limits>
#include <utility>

#include "tables/errors/message_table.h"

namespace lyravox {

namespace {

constexpr std::u16string_view kNonCriticalMessage =
    u"Non-critical internal DirirIR exception (This exception is not visible outside the "
    u"debugger. This type of exception marks an error that has already been recorded and "
    u"can safely be ignored in the development environment.)";

}  // namespace

std::u16string TdbExceptionMessage(int16_t code, std::span<const TdbFormatArg> args) {
  // The non-critical code 9999 lies outside 1..kTdbMaxMessageCode, where TdbMessageTemplate
  // answers empty, so a fixed text is used instead.
  if (code == kTdbNonCriticalCode) return std::u16string(kNonCriticalMessage);
  const std::u16string_view pattern = TdbMessageTemplate(code);
  // When TdbFormat answers no value because the arguments do not fit, the unformatted template
  // becomes the message instead of the construction failing.
  return TdbFormat(pattern, args).value_or(std::u16string(pattern));
}

ETdbEngine::ETdbEngine(ReadyMessage, int16_t code, std::u16string message)
    : EdwException(std::move(message)), FCode(code) {}

ETdbEngine::ETdbEngine(int16_t code, std::span<const TdbFormatArg> args)
    : ETdbEngine(ReadyMessage{}, code, TdbExceptionMessage(code, args)) {}

ETdbEngine::ETdbEngine(int16_t code, std::initializer_list<TdbFormatArg> args)
    : ETdbEngine(code, std::span<const TdbFormatArg>(args.begin(), args.size())) {}

ETdbEngine::ETdbEngine(int16_t code, std::u16string_view description)
    : ETdbEngine(code, {TdbFormatArg(std::u16string(description))}) {}

ETdbEngine ETdbEngine::CreateMsg(int16_t code, std::u16string message) {
  return ETdbEngine(ReadyMessage{}, code, std::move(message));
}

ETdbCompilerError::ETdbCompilerError(int16_t code, std::span<const TdbFormatArg> args,
                                     int32_t charNo, int32_t lineNo, std::u16string line,
                                     std::u16string unitName)
    : ETdbEngine(code, args),
      FErrorUnitName(std::move(unitName)),
      FErrorLine(std::move(line)),
      FErrorLineNo(lineNo),
      FErrorCharNo(charNo) {}

int16_t TdbCheck(int16_t result, std::initializer_list<TdbFormatArg> args) {
  if (result >= 0) return result;
  // -32768 has no positive code; it can only come from a corrupted result.
  if (result == std::numeric_limits<int16_t>::min())
    throw ETdbEngine(kTdbUnknownErrorCode, u"-32768");
  // With -32768 excluded the negation fits in int16: a result of -5 raises error 5 with the given
  // arguments.
  throw ETdbEngine(static_cast<int16_t>(-result), args);
}

int16_t TdbCheckNonCritical(int16_t result) {
  // Raised with the code alone, because the real message is already recorded in the session.
  if (result < 0) throw ETdbEngine(kTdbNonCriticalCode);
  return result;
}

}  // namespace lyravox
