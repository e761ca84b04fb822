#include "platform/os/os_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/os/os_file.h"

namespace lyravox {
namespace {

bool Fail(uint32_t error) {
  TdwSetLastOSError(error);
  return false;
}

bool FailErrno(const std::string& path) {
  return Fail(TdwErrorFromErrnoForPath(errno, path));
}

bool IsValidPath(const std::string& path) {
  return !path.empty() && path.find('\0') == std::string::npos;
}

// Bytes in the UTF-8 character that starts at text[pos]: the lead byte and the
// continuation bytes after it. A stray continuation byte counts as a character of its
// own, so that a damaged name still matches "?" one unit at a time.
size_t CharacterLength(std::string_view text, size_t pos) {
  size_t length = 1;
  while (pos + length < text.size() && length < 4 &&
         (static_cast<unsigned char>(text[pos + length]) & 0xC0) == 0x80 &&
         (static_cast<unsigned char>(text[pos]) & 0xC0) == 0xC0) {
    ++length;
  }
  return length;
}

bool HasWildcards(std::string_view mask) {
  return mask.find_first_of("*?") != std::string_view::npos;
}

std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + '/' + name;
}

void FillStatus(const struct stat& status, bool isLink, TdwFileStatus& out) {
  out.IsDirectory = S_ISDIR(status.st_mode);
  out.Size = out.IsDirectory ? 0 : status.st_size;
  out.ModifiedSeconds = status.st_mtim.tv_sec;
  out.ModifiedNanoseconds = status.st_mtim.tv_nsec;
  out.IsLink = isLink;
  out.IsReadOnly = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Follows a link to what it points to; a link that leads nowhere fails like a missing
// name.
bool StatusOf(const std::string& path, TdwFileStatus& out, bool& isRegular) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return FailErrno(path);
  const bool isLink = S_ISLNK(status.st_mode);
  if (isLink && stat(path.c_str(), &status) != 0) return FailErrno(path);
  FillStatus(status, isLink, out);
  isRegular = S_ISREG(status.st_mode);
  return true;
}

}  // namespace

bool TdwGetFileStatus(const std::string& path, TdwFileStatus& status) {
  if (!IsValidPath(path)) return Fail(kTdwErrorInvalidName);
  bool isRegular = false;
  return StatusOf(path, status, isRegular);
}

bool TdwCreateDirectory(const std::string& path) {
  if (!IsValidPath(path)) return Fail(kTdwErrorInvalidName);
  return mkdir(path.c_str(), 0777) == 0 || FailErrno(path);
}

bool TdwRemoveDirectory(const std::string& path) {
  if (!IsValidPath(path)) return Fail(kTdwErrorInvalidName);
  if (rmdir(path.c_str()) == 0) return true;
  // POSIX lets a non-empty directory answer EEXIST as well.
  if (errno == EEXIST) return Fail(kTdwErrorDirectoryNotEmpty);
  return FailErrno(path);
}

bool TdwDeleteFile(const std::string& path) {
  if (!IsValidPath(path)) return Fail(kTdwErrorInvalidName);
  return unlink(path.c_str()) == 0 || FailErrno(path);
}

bool TdwRenameFile(const std::string& oldPath, const std::string& newPath) {
  if (!IsValidPath(oldPath) || !IsValidPath(newPath)) return Fail(kTdwErrorInvalidName);
  if (renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system that cannot refuse the replacement itself. Checking first leaves
    // a window in which another process could create the target; the file systems the
    // engine's databases live on all take the flag.
    struct stat target {};
    if (lstat(newPath.c_str(), &target) == 0) return Fail(183);
    if (rename(oldPath.c_str(), newPath.c_str()) == 0) return true;
  }
  const int error = errno;
  struct stat source {};
  if (error == ENOENT && lstat(oldPath.c_str(), &source) != 0)
    return Fail(TdwErrorFromErrnoForPath(ENOENT, oldPath));
  return Fail(TdwErrorFromErrnoForPath(error, newPath));
}

bool TdwMatchesMask(std::string_view name, std::string_view mask) {
  if (mask == "*.*") return true;
  // Greedy matching that remembers the last "*" and lets it swallow one more
  // character whenever the rest fails to match.
  size_t n = 0;
  size_t m = 0;
  size_t starMask = std::string_view::npos;
  size_t starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = ++m;
      starName = n;
      continue;
    }
    if (m < mask.size() && mask[m] == '?') {
      n += CharacterLength(name, n);
      ++m;
      continue;
    }
    if (m < mask.size()) {
      const size_t length = CharacterLength(mask, m);
      if (name.substr(n, length) == mask.substr(m, length)) {
        n += length;
        m += length;
        continue;
      }
    }
    if (starMask == std::string_view::npos) return false;
    starName += CharacterLength(name, starName);
    n = starName;
    m = starMask;
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

TdwDirectorySearch::TdwDirectorySearch(PrivateTag, std::string directory,
                                       std::vector<std::string> names)
    : FDirectory(std::move(directory)), FNames(std::move(names)) {}

std::unique_ptr<TdwDirectorySearch> TdwDirectorySearch::Start(const std::string& directory,
                                                              std::string_view mask) {
  const std::string where = directory.empty() ? std::string(".") : directory;
  if (where.find('\0') != std::string::npos || mask.find('\0') != std::string_view::npos ||
      mask.find('/') != std::string_view::npos) {
    Fail(kTdwErrorInvalidName);
    return nullptr;
  }
  const auto pathError = [](int error) {
    return error == ENOENT || error == ENOTDIR ? 3 : TdwErrorFromErrno(error);
  };
  std::vector<std::string> names;
  if (!HasWildcards(mask)) {
    struct stat status {};
    if (stat(where.c_str(), &status) != 0) {
      Fail(pathError(errno));
      return nullptr;
    }
    if (!S_ISDIR(status.st_mode)) {
      Fail(3);
      return nullptr;
    }
    if (!mask.empty()) names.emplace_back(mask);
  } else {
    DIR* stream = opendir(where.c_str());
    if (stream == nullptr) {
      Fail(pathError(errno));
      return nullptr;
    }
    errno = 0;
    while (const dirent* item = readdir(stream)) {
      if (TdwMatchesMask(item->d_name, mask)) names.emplace_back(item->d_name);
    }
    const int error = errno;
    closedir(stream);
    if (error != 0) {
      Fail(TdwErrorFromErrno(error));
      return nullptr;
    }
    std::sort(names.begin(), names.end());
  }
  return std::make_unique<TdwDirectorySearch>(PrivateTag{}, where, std::move(names));
}

bool TdwDirectorySearch::Next(TdwDirectoryEntry& entry) {
  while (FNext < FNames.size()) {
    const std::string& name = FNames[FNext++];
    TdwFileStatus status;
    bool isRegular = false;
    if (!StatusOf(Join(FDirectory, name), status, isRegular)) continue;
    // Only directories and regular files are the engine's business.
    if (!status.IsDirectory && !isRegular) continue;
    entry.Name = name;
    entry.Status = status;
    return true;
  }
  return Fail(kTdwErrorNoMoreFiles);
}

}  // namespace lyravox
