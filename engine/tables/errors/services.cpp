/*
 * Implements a session's last-error store, its directory and file-system helpers and its log
 * control. Every error path ends in Record, which stores the code, message and source place, logs
 * them and answers the negated code. The SetLastError forms differ only in how they build the
 * message and the place. Codes that are non-critical or not positive go to RecordMissingError,
 * which points back to an error already on record or records the unknown error 52. SetLogLevel
 * opens the log lazily, in the private directory or else the system temporary directory.
 */
#include "tables/errors/services.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/os/random.h"
#include "platform/text/utf16.h"
#include "tables/errors/message_numbers.h"
#include "tables/errors/message_table.h"

namespace lyravox {

namespace {

constexpr int16_t kErrorLogLevel = 2;
constexpr int16_t kServiceLogLevel = 1;
constexpr std::u16string_view kServicesSubSystem = u"Services";

// Unlike TdbExceptionMessage, a template that does not fit is marked with a prefix, so the
// recorded text shows the mismatch.
std::u16string FormatRecordedMessage(int16_t code, std::span<const TdbFormatArg> args) {
  const std::u16string_view pattern = TdbMessageTemplate(code);
  if (auto message = TdbFormat(pattern, args)) return *std::move(message);
  return u"Invalid error message: " + std::u16string(pattern);
}

std::u16string TabsToBlanks(std::u16string_view text) {
  std::u16string result(text);
  std::replace(result.begin(), result.end(), u'\t', u' ');
  return result;
}

// Line numbers and positions arrive as int32 but are stored as int16, so 40000 is stored as 32767
// instead of wrapping around.
int16_t Clamp16(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

// Text arguments pass through unchanged; any other kind of argument is formatted with %d.
std::u16string ArgText(const TdbFormatArg& arg) {
  if (const auto* text = std::get_if<std::u16string>(&arg)) return *text;
  return TdbFormat(u"%d", {arg}).value();
}

// 1 to 2^31 - 2, so that the station also serves as a positive 32-bit connection id.
uint32_t NewStation() {
  uint32_t station;
  do {
    // The modulus yields 0..2^31-2, and 0 is drawn again, so the result is never 0.
    station = SystemRandom32() % 0x7FFFFFFFu;
  } while (station == 0);
  return station;
}

std::u16string WithTrailingDelimiter(std::u16string dir) {
  // Only '/' is tested as the trailing delimiter.
  if (dir.empty() || dir.back() != u'/') dir.push_back(u'/');
  return dir;
}

std::u16string TemporaryDirectory() {
  std::error_code error;
  const auto dir = std::filesystem::temp_directory_path(error);
  // Falls back to /tmp when the system temporary directory cannot be determined.
  return Utf8ToUtf16(error ? std::string("/tmp") : dir.string());
}

}  // namespace

TTdbServices::TTdbServices(int16_t sessionHdl)
    : FSessionHdl(sessionHdl),
      FStation(NewStation()),
      FIDName(ArgText(int64_t{FStation})) {}

void TTdbServices::ClearLastError() {
  FLastErrorCode = 0;
  FLastErrorMsg.clear();
  FLastErrorUnitName.clear();
  FLastErrorLine.clear();
  FLastErrorLineNo = 0;
  FLastErrorPos = 0;
}

// Apart from ClearLastError, this is the only writer of the last-error fields.
int16_t TTdbServices::Record(int16_t code, std::u16string message, ErrorPlace place) {
  FLastErrorCode = code;
  FLastErrorMsg = std::move(message);
  FLastErrorUnitName = std::move(place.unitName);
  FLastErrorLine = TabsToBlanks(place.line);
  FLastErrorLineNo = Clamp16(place.lineNo);
  FLastErrorPos = Clamp16(place.position);
  // "Record not found" is a normal outcome of searches; logging it would drown the log.
  if (code != kTdbErrorRecordNotFound)
    LogMessage(kErrorLogLevel, TdbFormat(u"Error %d", {int64_t{code}}).value(), FLastErrorMsg);
  // For example, code 19 is stored and -19 is answered, so a caller can return the result
  // directly.
  return static_cast<int16_t>(-code);
}

int16_t TTdbServices::RecordMissingError(std::u16string detail) {
  // The non-critical code points to an error already on record. With nothing on
  // record, answering -0 would report the failure as success, so the failure is
  // recorded as an unknown error instead.
  if (FLastErrorCode > 0) return static_cast<int16_t>(-FLastErrorCode);
  const TdbFormatArg arg(std::move(detail));
  return Record(kTdbUnknownErrorCode, FormatRecordedMessage(kTdbUnknownErrorCode, {&arg, 1}),
                {});
}

int16_t TTdbServices::SetLastError(int16_t code, std::span<const TdbFormatArg> args) {
  // The first argument, as text, becomes the detail of the unknown-error record.
  if (code == kTdbNonCriticalCode || code <= 0)
    return RecordMissingError(args.empty() ? std::u16string() : ArgText(args.front()));
  return Record(code, FormatRecordedMessage(code, args), {});
}

int16_t TTdbServices::SetLastError(int16_t code, std::initializer_list<TdbFormatArg> args) {
  return SetLastError(code, std::span<const TdbFormatArg>(args.begin(), args.size()));
}

int16_t TTdbServices::SetLastError(int16_t code, std::u16string_view description) {
  return SetLastError(code, {TdbFormatArg(std::u16string(description))});
}

int16_t TTdbServices::SetLastError(const ETdbEngine& exc) {
  // Compiler errors are sent on first so that their source position is kept.
  if (const auto* compilerError = dynamic_cast<const ETdbCompilerError*>(&exc))
    return SetLastCompilerError(*compilerError);
  if (exc.Code() == kTdbNonCriticalCode || exc.Code() <= 0) return RecordMissingError({});
  // The exception's already formatted message is recorded as it is, without being formatted again.
  return Record(exc.Code(), exc.Message(), {});
}

int16_t TTdbServices::SetLastCompilerError(const ETdbCompilerError& exc) {
  if (exc.Code() == kTdbNonCriticalCode || exc.Code() <= 0) return RecordMissingError({});
  return Record(exc.Code(), exc.Message(),
                {exc.ErrorUnitName(), exc.ErrorLine(), exc.ErrorLineNo(), exc.ErrorCharNo()});
}

int16_t TTdbServices::SetLastErrorPos(int16_t code, std::u16string_view description,
                                      bool overwrite, std::u16string_view expression,
                                      int32_t position) {
  // For example, if an inner failure recorded 25, a call without overwrite answers -25 and that
  // record stays.
  if (!overwrite && FLastErrorCode > 0) return static_cast<int16_t>(-FLastErrorCode);
  if (code == kTdbNonCriticalCode || code <= 0)
    return RecordMissingError(std::u16string(description));
  const TdbFormatArg arg{std::u16string(description)};
  return Record(code, FormatRecordedMessage(code, {&arg, 1}),
                {{}, std::u16string(expression), 0, position});
}

int16_t TTdbServices::SetLastErrorMsgPos(int16_t code, std::u16string message,
                                         std::u16string_view expression, int32_t position) {
  if (code == kTdbNonCriticalCode || code <= 0) return RecordMissingError(std::move(message));
  // The message is recorded as given, without template formatting.
  return Record(code, std::move(message), {{}, std::u16string(expression), 0, position});
}

std::unique_ptr<ETdbEngine> TTdbServices::CreateLastErrorExc() const {
  // Only a positive code produces an exception, so after ClearLastError this answers null.
  if (FLastErrorCode <= 0) return nullptr;
  return std::make_unique<ETdbEngine>(ETdbEngine::CreateMsg(FLastErrorCode, FLastErrorMsg));
}

TdwFileSystem* TTdbServices::DetermineFileSystem(std::u16string_view directory) const {
  while (!directory.empty() && (directory.back() == u'/' || directory.back() == u'\\')) directory.remove_suffix(1);
  return directory.empty() ? FDataFileSystem : FOSFileSystem;
}

void TTdbServices::SetPrivateDir(std::u16string_view value) {
  // An empty value is replaced by the system temporary directory before the delimiter is added.
  FPrivateDir = WithTrailingDelimiter(value.empty() ? TemporaryDirectory() : std::u16string(value));
}

int16_t TTdbServices::SetLogLevel(int32_t value) {
  // A positive value opens a closed log, zero or less closes an open log, a positive value on an
  // open log changes its level, and zero or less on a closed log does nothing.
  if (!FLog.IsOpen() && value > 0) {
    // Before the network parameters name a private directory, the log goes where the
    // private directory would default to.
    const std::u16string dir = FPrivateDir.empty() ? TemporaryDirectory() : FPrivateDir;
    // Values above kMaxLevel are capped before opening, so a request for 9 opens the log at level
    // 4.
    if (!FLog.Open(std::filesystem::path(Utf16ToUtf8(dir)), FStation,
                   Clamp16(std::min<int32_t>(value, TTdbLog::kMaxLevel))))
      return SetLastError(kTdbErrorFileWrite, Utf8ToUtf16(FLog.Path().string()));
    // Written at level 1, so the line appears at every level the log can be open at.
    FLog.Write(kServiceLogLevel, kServicesSubSystem, u"DirirIR log file opened");
  } else if (FLog.IsOpen() && value <= 0) {
    // Written before Close, because a closed log drops every line.
    FLog.Write(kServiceLogLevel, kServicesSubSystem, u"DirirIR log file closed");
    FLog.Close();
  } else if (FLog.IsOpen()) {
    FLog.SetLevel(Clamp16(std::min<int32_t>(value, TTdbLog::kMaxLevel)));
  }
  return 0;
}

void TTdbServices::LogMessage(int16_t level, std::u16string_view subSystem,
                              std::u16string_view msgText) {
  // Filtering by level is left to TTdbLog::Write.
  FLog.Write(level, subSystem, msgText);
}

}  // namespace lyravox
