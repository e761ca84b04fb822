#pragma once

// Failures of the index trees. The message table lives in the tables layer, so a tree
// raises the engine error's number and arguments and the owner formats them; the
// message given here is a plain fallback for logs.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors/exception.h"
#include "platform/text/message_format.h"

namespace lyravox {

// A numbered engine error from inside a tree: 5 (delete failed), 90 (insert failed),
// 171 (no page can be added).
class ETdbTreeError : public EdwException {
public:
  ETdbTreeError(int16_t code, std::vector<TdbFormatArg> args, std::u16string message)
      : EdwException(std::move(message)), FCode(code), FArgs(std::move(args)) {}

  int16_t Code() const noexcept { return FCode; }
  const std::vector<TdbFormatArg>& Args() const noexcept { return FArgs; }

private:
  int16_t FCode;
  std::vector<TdbFormatArg> FArgs;
};

// The bytes read from the file do not form a valid tree: a page size, height, root,
// page number, slot offset or item length out of range. Nothing beyond the checked
// bounds was read or written; the owner reports the file as damaged.
class ETdbTreeDamaged : public EdwException {
public:
  using EdwException::EdwException;
};

}  // namespace lyravox
