#include "platform/text/ansi_code_page.h"

#include <atomic>
#include <stdexcept>

namespace lyravox {
namespace {

// Relaxed order suffices: the page number is the only state, and nothing else is
// published together with it.
std::atomic<uint32_t> AnsiCodePage{DefaultAnsiCodePage};

}  // namespace

uint32_t GetAnsiCodePage() noexcept { return AnsiCodePage.load(std::memory_order_relaxed); }

void SetAnsiCodePage(uint32_t codePage) {
  if (!IsSupportedCodePage(codePage)) {
    throw std::invalid_argument("ANSI code page " + std::to_string(codePage) +
                                " is not supported (only 1250 and 1252 are)");
  }
  AnsiCodePage.store(codePage, std::memory_order_relaxed);
}

std::u16string AnsiToUtf16(std::string_view bytes) {
  return CodePageToUtf16(GetAnsiCodePage(), bytes);
}

std::string Utf16ToAnsi(std::u16string_view text, bool* lossy) {
  return Utf16ToCodePage(GetAnsiCodePage(), text, lossy);
}

}  // namespace lyravox
