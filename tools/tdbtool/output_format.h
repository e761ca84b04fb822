#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tdbtool/directory_reader.h"

namespace lyravox {

// "512 bytes", "12.5 KiB", "1.2 MiB", "3.0 GiB".
std::string FormatBytes(int64_t bytes);

// A stored day count as "yyyy-mm-dd hh:nn:ss"; "-" for a value that is no date (a
// damaged or never-set field).
std::string FormatDateTime(double value);

// A container path as the tool shows it: "/" between components, no leading
// delimiter; the root is "/".
std::string FormatContainerPath(std::u16string_view path);
// The same in double quotes, for messages.
std::string QuotedContainerPath(std::u16string_view path);

// The lines of ls: name (or path), size or <DIR>, first tile ("-" for none), created,
// modified. The name column is as wide as the longest name, so the figures line up.
std::string FormatListing(const std::vector<TTdbToolEntry>& entries, bool withPaths);

// Label-value lines with the values in one column.
std::string FormatFigures(const std::vector<std::pair<std::string, std::string>>& figures);

// An engine or system message as the reason part of a one-line error: one line, no
// final full stop, lower-case start ("File not found." -> "file not found").
std::string FormatReason(std::u16string_view message);

}  // namespace lyravox
