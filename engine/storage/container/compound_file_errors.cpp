/*
 * Builds the container's messages from fixed templates and raises its errors with them. When the
 * arguments do not fit a template, the template itself is used unformatted, so the error being
 * reported still surfaces.
 */
#include "storage/container/compound_file_errors.h"

#include "platform/os/os_file.h"

namespace lyravox {

std::u16string TdwCompoundMessage(std::u16string_view pattern,
                                  std::initializer_list<TdbFormatArg> args) {
  return TdbFormat(pattern, args).value_or(std::u16string(pattern));
}

void TdwRaiseDamaged(const std::u16string& fileName, std::u16string_view detail) {
  throw EdwCompoundFileError(
      TdwCompoundMessage(u"Compound file %s is damaged: %s.", {fileName, std::u16string(detail)}));
}

// The operating-system error is read while the message is built, so this must be called before
// anything else can change that error.
void RaiseCommitFailed(int64_t tile, int64_t firstTileOfFile) {
  throw EdwCompoundFileError(TdwCompoundMessage(
      u"Fatal compound file error: Cannot commit page %d for file starting at page %d: %s",
      {tile, firstTileOfFile, TdwSystemErrorText(TdwGetLastOSError())}));
}

}  // namespace lyravox
