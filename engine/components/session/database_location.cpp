/*
 * Decides whether a client's location is a single-file container or a directory database, and
 * splits plain "/" paths to build and check table and control file paths. File checks use
 * std::filesystem with an error code, so a missing or unreadable path reads as false rather than
 * throwing.
 */
#include "components/session/database_location.h"

#include <filesystem>
#include <system_error>

#include "platform/text/utf16.h"
#include "storage/container/compound_file.h"

namespace lyravox {

namespace {

std::filesystem::path OSPath(std::u16string_view path) { return std::filesystem::path(Utf16ToUtf8(path)); }

}  // namespace

bool TdbPathIsFile(std::u16string_view path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(OSPath(path), error);
}

bool TdbPathIsDirectory(std::u16string_view path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(OSPath(path), error);
}

std::u16string TdbDirectoryPart(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  if (slash == std::u16string_view::npos) return {};
  if (slash == 0) return u"/";
  return std::u16string(path.substr(0, slash));
}

std::u16string_view TdbFileNamePart(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::u16string_view TdbFileExtension(std::u16string_view path) {
  const std::u16string_view name = TdbFileNamePart(path);
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot);
}

bool TdbIsRelativePath(std::u16string_view path) { return path.empty() || path.front() != u'/'; }

// Trailing slashes are dropped first, except for a lone "/". So "db/shop/" gives
// "db/shop/shop.tdbd", while "/" and an empty directory give an empty name.
std::u16string TdbControlFileName(std::u16string_view directory) {
  std::u16string_view dir = directory;
  while (dir.size() > 1 && dir.back() == u'/') dir.remove_suffix(1);
  if (TdbFileNamePart(dir).empty()) return {};
  std::u16string name(dir);
  if (name.back() != u'/') name += u'/';
  return name + std::u16string(TdbFileNamePart(dir)) + u".tdbd";
}

// An existing file is checked before an existing directory. With nothing at the path, "db/shop"
// becomes the container "db/shop.tdbd", while "db/shop.x" gives no location.
std::optional<TTdbDatabaseLocation> DecideDatabaseLocation(std::u16string_view location) {
  const std::u16string path(location);
  if (TdbPathIsFile(path)) {
    if (TdwCompoundFileIntf::IsCompoundFile(path)) return TTdbDatabaseLocation{TTdbDatabaseType::dbtSingleFile, path};
    return TTdbDatabaseLocation{TTdbDatabaseType::dbtDirectory, TdbDirectoryPart(path)};
  }
  if (path.empty() || TdbPathIsDirectory(path)) return TTdbDatabaseLocation{TTdbDatabaseType::dbtDirectory, path};
  if (!TdbFileExtension(path).empty()) return std::nullopt;
  return TTdbDatabaseLocation{TTdbDatabaseType::dbtSingleFile, path + u".tdbd"};
}

}  // namespace lyravox
