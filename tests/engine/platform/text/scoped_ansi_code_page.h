#pragma once

#include <cstdint>

#include "platform/text/ansi_code_page.h"

namespace lyravox {

// Sets the process ANSI code page while it lives and puts the one before back, so the
// order in which tests run does not matter.
class ScopedAnsiCodePage {
public:
  explicit ScopedAnsiCodePage(uint32_t codePage) : FSaved(GetAnsiCodePage()) {
    SetAnsiCodePage(codePage);
  }
  ~ScopedAnsiCodePage() { SetAnsiCodePage(FSaved); }
  ScopedAnsiCodePage(const ScopedAnsiCodePage&) = delete;
  ScopedAnsiCodePage& operator=(const ScopedAnsiCodePage&) = delete;

private:
  uint32_t FSaved;
};

}  // namespace lyravox
