#pragma once

// Where a database lies, told from the location a client names: a single-file
// container, or a directory of table files. Paths are this platform's ("/").

#include <optional>
#include <string>
#include <string_view>

#include "tables/errors/services.h"

namespace lyravox {

struct TTdbDatabaseLocation {
  TTdbDatabaseType Type;
  // The container file, or the directory.
  std::u16string Location;
};

// - an existing container: that file;
// - an existing file that is not a container: its directory;
// - nothing there, without an extension: the container of that name with ".tdbd";
// - nothing there, with an extension: none (the caller reports error 37);
// - an existing directory, or no location at all: that directory.
std::optional<TTdbDatabaseLocation> DecideDatabaseLocation(std::u16string_view location);

// The directory part of a path: up to its last "/", without that "/" unless it is the
// root. Empty for a bare name.
std::u16string TdbDirectoryPart(std::u16string_view path);
// The last part of a path.
std::u16string_view TdbFileNamePart(std::u16string_view path);
// The extension of the last part, with its dot; empty for none.
std::u16string_view TdbFileExtension(std::u16string_view path);
// Whether a location would depend on the process's current directory.
bool TdbIsRelativePath(std::u16string_view path);

// A directory database's control file: in the directory, named after it, ".tdbd";
// empty for a directory without a name of its own (none, or the root).
std::u16string TdbControlFileName(std::u16string_view directory);
// The control file's content (no line end).
inline constexpr std::string_view kTdbControlFileText = "DirirIR database control file for directory-based database";

// Whether a file or directory of that name exists (symbolic links followed).
bool TdbPathIsFile(std::u16string_view path);
bool TdbPathIsDirectory(std::u16string_view path);

}  // namespace lyravox
