#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lyravox {

// Names and directories of the operating system's file system. Paths are UTF-8. Every
// failing call sets the thread's last error of the OS layer (TdwGetLastOSError in
// "platform/os/os_file.h") with the numbers the file interfaces use; a path containing a
// NUL byte is refused with 123 before it reaches the system, which would cut it there.

struct TdwFileStatus {
  int64_t Size = 0;  // 0 for a directory
  int64_t ModifiedSeconds = 0;  // last write, Unix time
  int64_t ModifiedNanoseconds = 0;
  bool IsDirectory = false;
  bool IsLink = false;  // reached through a symbolic link
  bool IsReadOnly = false;  // nobody may write it
};

struct TdwDirectoryEntry {
  std::string Name;  // without the directory
  TdwFileStatus Status;
};

// Follows symbolic links: a link answers for what it points to (IsLink set).
bool TdwGetFileStatus(const std::string& path, TdwFileStatus& status);

bool TdwCreateDirectory(const std::string& path);  // 183 when the name exists
bool TdwRemoveDirectory(const std::string& path);  // 145 when not empty
bool TdwDeleteFile(const std::string& path);  // 5 for a directory
// Never replaces an existing target: 183 then, and both names stay as they were.
bool TdwRenameFile(const std::string& oldPath, const std::string& newPath);

// Whether name matches mask: "*" stands for any run of characters, "?" for exactly one
// character (not one byte of its UTF-8 form), "*.*" for every name. Matching is exact
// otherwise, case included, as the file system itself tells names apart.
bool TdwMatchesMask(std::string_view name, std::string_view mask);

// The entries of one directory whose names match a mask, in byte order of their names.
// Only directories and regular files are reported ("." and ".." among them, as the
// directory lists them); pipes, sockets, devices and links that lead nowhere are
// skipped, and so is an entry that vanishes while the search runs.
class TdwDirectorySearch {
public:
  // nullptr with 3 when the directory cannot be read (missing, not a directory, no
  // access gives 5). A mask without wildcards looks up that one name directly.
  static std::unique_ptr<TdwDirectorySearch> Start(const std::string& directory,
                                                   std::string_view mask);

  // The next entry; false with 18 when there is none left.
  bool Next(TdwDirectoryEntry& entry);

private:
  struct PrivateTag {
    explicit PrivateTag() = default;
  };

public:
  TdwDirectorySearch(PrivateTag, std::string directory, std::vector<std::string> names);

private:
  std::string FDirectory;
  std::vector<std::string> FNames;
  size_t FNext = 0;
};

}  // namespace lyravox
