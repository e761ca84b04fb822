#pragma once

// The process ANSI code page: the single-byte encoding in which the engine reads and
// writes its stored text, converts SQL literals for single-byte columns and shows text.
// One setting for the whole process, so that data, literals and display never disagree
// about what a byte means. The lexicon sets 1250 at start; everything else sees 1252.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/code_page.h"

namespace lyravox {

inline constexpr uint32_t DefaultAnsiCodePage = CodePageWesternEuropean;

uint32_t GetAnsiCodePage() noexcept;

// Accepts only 1250 and 1252; anything else throws std::invalid_argument and leaves the
// setting as it was. Safe to call from any thread, but text converted before the change
// stays in the old page: set it once at start, before any data is read.
void SetAnsiCodePage(uint32_t codePage);

std::u16string AnsiToUtf16(std::string_view bytes);

// See Utf16ToCodePage for "?" substitution and `lossy`.
std::string Utf16ToAnsi(std::u16string_view text, bool* lossy = nullptr);

}  // namespace lyravox
