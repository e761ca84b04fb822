#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/text/message_format.h"
#include "storage/files/file_system_errors.h"

namespace lyravox {

// Builds the container's messages: the template filled with the arguments. Container
// templates are fixed texts of this folder, so a mismatch is a programming error and
// shows the raw template rather than hiding the failure being reported.
std::u16string TdwCompoundMessage(std::u16string_view pattern,
                                  std::initializer_list<TdbFormatArg> args);

// Raises EdwCompoundFileError for a container whose bytes contradict its format.
[[noreturn]] void TdwRaiseDamaged(const std::u16string& fileName, std::u16string_view detail);

// Raises the fatal error of a tile that could not be written completely.
[[noreturn]] void RaiseCommitFailed(int64_t tile, int64_t firstTileOfFile);

}  // namespace lyravox
