#pragma once

// The lexicon's data file: the database the executable carries, written out as
// Data.tdbd in the current directory at start-up and deleted again at exit. No window
// is shown here; the start-up code shows the message of a failed provisioning.

#include <filesystem>
#include <string_view>

#include "app/startup/shared_file.h"

namespace lyravox {

// The resource that holds the lexicon database, and the name it is written under.
inline constexpr std::u16string_view kDataResourceName = u"Resource_1";
inline constexpr std::string_view kDataFileName = "Data.tdbd";

enum class ProvisionResult {
  Success,
  ResourceMissing,  // the resource is missing or unreadable: "Hiba történt - 1 !"
  FileNotWritten,   // the file cannot be created or written:  "Hiba történt - 2 !"
};

inline constexpr std::u16string_view kResourceMissingMessage = u"Hiba történt - 1 !";
inline constexpr std::u16string_view kFileNotWrittenMessage = u"Hiba történt - 2 !";

// The text to show for a failed provisioning; empty for Success.
std::u16string_view ProvisionMessage(ProvisionResult result);

// The instances of the program started in one directory share its Data.tdbd: the first
// writes it, the others use it as it is, and the last to leave removes it. A file that
// no running instance holds is a leftover and is replaced. See shared_file.h.
class DataFile {
public:
  DataFile() = default;
  // Ends this instance's use of the file, which stays.
  ~DataFile() = default;
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  // Reads the current directory (once, now: not the executable's directory). When other
  // instances use <directory>/Data.tdbd, joins them and uses it as it is; otherwise
  // writes the resource's bytes there, creating the file or replacing one left behind.
  // The bytes go to a temporary beside it that is then renamed over it, so a failed
  // write never leaves a truncated Data.tdbd and leaves no temporary either. A file held
  // exclusively by someone else can be neither used nor replaced: FileNotWritten.
  ProvisionResult Provision(std::u16string_view resourceName = kDataResourceName);

  // Whether a file (not a directory) is at the path of the last provisioning; false
  // before any.
  bool Exists() const;
  // Ends this instance's use and deletes the file when no other instance uses it; a
  // failure is not reported and the file stays. A file this instance did not provision
  // (another's, or one written after this one's was deleted) is never touched.
  void Remove();

  // Empty before the first provisioning and when the current directory was unreadable.
  const std::filesystem::path& Path() const { return FPath; }

private:
  std::filesystem::path FPath;
  TFileUse FUse;
};

}  // namespace lyravox
