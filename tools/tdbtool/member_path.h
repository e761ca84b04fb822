#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lyravox {

// Paths of members as the command line gives them (UTF-8, "/" or "\" between
// components) turned into the container's form (UTF-16, "\" between components, no
// leading delimiter). Leading delimiters are dropped. An empty component ("a//b") is
// refused with ETdbToolError naming fileName, the container.

// A member file: also refuses an empty path and a trailing delimiter.
std::u16string TdbToolMemberPath(const std::string& fileName, std::string_view arg);
// A directory: empty, or delimiters only, name the root (the result is empty);
// trailing delimiters are dropped.
std::u16string TdbToolDirectoryPath(const std::string& fileName, std::string_view arg);

// The directory part (empty for the root) and the last component of a container path.
std::pair<std::u16string, std::u16string> TdbToolSplitPath(std::u16string_view path);
// The directory part in the form the file-system calls take for a directory: "\" for
// the root.
std::u16string TdbToolDirectoryArgument(std::u16string_view directory);

// Why a name cannot be stored in a directory entry (in the current code page), or
// nothing when it can.
std::optional<std::string> TdbToolNameProblem(std::u16string_view name);

}  // namespace lyravox
