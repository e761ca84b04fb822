/*
 * Builds the text of ETdbLockFileError from its code. TemplateOf picks a fixed pattern, MessageOf
 * fills its %s from the arguments and appends the detail, and the constructor hands that text to
 * EdwException while keeping code, arguments and detail for the owner to format again.
 */
#include "storage/locks/lock_file_errors.h"

#include <span>
#include <string_view>
#include <utility>

namespace lyravox {
namespace {

std::u16string_view TemplateOf(int16_t code) {
  switch (code) {
    case kTdbLockErrorLogin:
      return u"Error in login";
    case kTdbLockErrorTimeout:
      return u"Timeout";
    case kTdbLockErrorNetFile:
      return u"Unknown network error";
    case kTdbLockErrorNoWriteAccess:
      return u"No write access to file \"%s\"";
    case kTdbLockErrorInvalidFile:
      return u"The locking file \"%s\" is either invalid or is not compatible with this "
             u"application. Delete it and try again";
    default:
      return u"Locking error";
  }
}

std::u16string MessageOf(int16_t code, const std::vector<TdbFormatArg>& args,
                         const std::u16string& detail) {
  const std::u16string_view pattern = TemplateOf(code);
  // When TdbFormat yields no value, the unfilled pattern is used, so a message is still produced.
  std::u16string message =
      TdbFormat(pattern, std::span<const TdbFormatArg>(args)).value_or(std::u16string(pattern));
  if (!detail.empty()) message += u" (" + detail + u")";
  return message;
}

}  // namespace

ETdbLockFileError::ETdbLockFileError(int16_t code, std::vector<TdbFormatArg> args,
                                     std::u16string detail)
    : EdwException(MessageOf(code, args, detail)),
      FCode(code),
      FArgs(std::move(args)),
      FDetail(std::move(detail)) {}

}  // namespace lyravox
