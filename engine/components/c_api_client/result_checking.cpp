#include "components/c_api_client/result_checking.h"

#include <algorithm>
#include <string>
#include <vector>

#include "components/c_api_client/component_exceptions.h"
#include "components/c_api_client/interface_errors.h"

namespace lyravox {

namespace {

// An error line is at most this many characters, its terminator aside.
constexpr int32_t kErrorLineLength = 255;
// Engine messages carry file names and statement texts; a buffer that the message fills
// to the brim is doubled until it no longer does, up to this many characters.
constexpr int32_t kLongestMessage = 1 << 20;

struct TStoredError {
  int16_t Code = 0;  // the engine code, negated; 0: nothing stored
  std::u16string Message;
};

// The session's last engine error. An invalid session handle (or -1) has none.
TStoredError FetchLastError(TdbSessHdl sessHdl) {
  std::vector<TdbChar> buffer(512);
  for (;;) {
    int32_t code = 0;
    const auto size = static_cast<int32_t>(buffer.size());
    if (TdbSessGetLastError(sessHdl, &code, buffer.data(), size) < 0)
      return {};
    std::u16string message(buffer.data());
    if (static_cast<int32_t>(message.size()) < size - 1 || size >= kLongestMessage)
      return {static_cast<int16_t>(code), std::move(message)};
    buffer.assign(buffer.size() * 2, 0);
  }
}

bool SessionCannotBeAsked(int32_t code) {
  switch (code) {
    case -203: case -108: case -107: case -106: case -105: case -104: case -102: case -101:
      return true;
    default:
      return false;
  }
}

std::u16string Joined(std::u16string_view first, std::u16string_view separator,
                      std::u16string_view second) {
  std::u16string text(first);
  text += separator;
  text += second;
  return text;
}

}  // namespace

void CheckResult(int32_t result, TdbSessHdl sessHdl, std::u16string_view text,
                 std::span<const TdbFormatArg> args) {
  if (result >= 0)
    return;
  RaiseEngineError(sessHdl, TdbFormat(text, args).value_or(std::u16string(text)), result);
}

void CheckResult(int32_t result, TdbSessHdl sessHdl, std::u16string_view text,
                 std::initializer_list<TdbFormatArg> args) {
  CheckResult(result, sessHdl, text, std::span<const TdbFormatArg>(args.begin(), args.size()));
}

void RaiseEngineError(TdbSessHdl sessHdl, std::u16string_view text, int32_t code) {
  // -100 has a message of its own too: with nothing stored in the session it is what
  // the application sees, rather than an empty reason.
  std::u16string_view message = TdbInterfaceErrorMessage(code);
  if (SessionCannotBeAsked(code))
    throw EDatabaseError(Joined(text, u": ", message));

  const TStoredError stored = FetchLastError(sessHdl);
  const auto tdbError = static_cast<int16_t>(code);
  if (stored.Code != 0 && code != -100) {
    throw ZIdoruZIDizid(tdbError, stored.Code,
                        Joined(Joined(text, u": ", message), u". ", stored.Message));
  }
  if (stored.Code != 0 && !stored.Message.empty())
    message = stored.Message;
  throw ZIdoruZIDizid(tdbError, stored.Code, Joined(text, u": ", message));
}

void RaiseExpressionError(TdbSessHdl sessHdl, std::u16string_view expression, int32_t code) {
  const std::u16string_view message = TdbInterfaceErrorMessage(code);

  std::u16string errorLine;
  TdbChar line[kErrorLineLength + 1] = {};
  const int32_t position = TdbSessGetLastErrorPos(sessHdl, line, kErrorLineLength + 1);
  if (position >= 0) {
    errorLine = line;
    errorLine.resize(std::min<size_t>(errorLine.size(), static_cast<size_t>(position) + 1));
  }
  TStoredError stored = FetchLastError(sessHdl);

  std::u16string text(message);
  const std::u16string_view parts[] = {expression, u"Hinter", errorLine, stored.Message};
  for (const std::u16string_view part : parts) {
    text += u"\r\n";
    text += part;
  }
  throw EDirirIRExpressionError(static_cast<int16_t>(code), stored.Code, std::move(text),
                                std::u16string(expression), std::move(errorLine),
                                std::move(stored.Message));
}

}  // namespace lyravox
