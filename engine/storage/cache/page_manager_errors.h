#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "platform/errors/exception.h"
#include "platform/text/message_format.h"

namespace lyravox {

// A failure of the page cache. Most are built from what was being done and why it
// failed, joined by ": ", so that the table layer can show both.
class ETdbPageManager : public EdwException {
public:
  explicit ETdbPageManager(std::u16string message) : EdwException(std::move(message)) {}
  ETdbPageManager(std::u16string_view context, std::u16string_view detail)
      : EdwException(std::u16string(context) + u": " + std::u16string(detail)) {}
};

// The file of a storage does not exist; the table layer tells it from "in use".
class ETdbPMStorageNotFound : public ETdbPageManager {
public:
  using ETdbPageManager::ETdbPageManager;
};

// The file exists but cannot be had: held exclusively, opened with another cipher, or
// refused by the file system.
class ETdbPMStorageAccessDenied : public ETdbPageManager {
public:
  using ETdbPageManager::ETdbPageManager;
};

// Fills one of the page cache's message templates. The templates are fixed texts of
// this folder, so one that does not fit its arguments is shown raw rather than losing
// the failure being reported.
std::u16string TdbPageManagerText(std::u16string_view pattern,
                                  std::initializer_list<TdbFormatArg> args);

}  // namespace lyravox
