// Copying member files out of a container into operating-system files.

#include <filesystem>
#include <vector>

#include "platform/os/os_file.h"
#include "platform/text/ansi_code_page.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file.h"
#include "storage/container/compound_file_errors.h"
#include "storage/container/compound_file_impl.h"
#include "storage/container/compound_file_transaction.h"

namespace lyravox {

// Copies the member tile by tile, at the same offsets, into a newly created target that replaces
// any file already there. A member two and a half tiles long takes three reads, and the last one
// returns half a tile.
void TdwCompoundFileIntf::ExportOne(TdwVirtualFile& file, const std::u16string& name,
                                    const std::string& target) {
  const auto out = TdwOSFile::Open(target, true, TdwOpenDisposition::CreateAlways, TdwShareMode::DenyWrite);
  if (!out) throw EdwInOutError(TdwCompoundMessage(u"Cannot create file %s.", {Utf8ToUtf16(target)}));
  // Read through the cache rather than straight from the disk: a write transaction of
  // this process may hold tiles the disk does not have yet.
  std::vector<uint8_t> buffer(static_cast<size_t>(kTdwTileSize));
  const int64_t size = file.Size();
  for (int64_t position = 0; position < size; position += kTdwTileSize) {
    const int64_t got = file.Read(position, buffer);
    // A read that yields nothing counts as a failure, just as a failed write does. Either way the
    // partly written target is removed, so no truncated copy is left behind.
    if (got <= 0 || out->Write(position, std::span(buffer).first(static_cast<size_t>(got))) < 0) {
      // This is captured before the removal below, which could overwrite the last operating-system
      // error.
      const std::u16string reason = TdwSystemErrorText(TdwGetLastOSError());
      std::error_code ignored;
      std::filesystem::remove(target, ignored);
      throw EdwInOutError(TdwCompoundMessage(u"Cannot export %s to %s: %s", {name, Utf8ToUtf16(target), reason}));
    }
  }
}

// Exports one member within a read transaction. A missing entry and a directory are both refused
// as "not found".
void TdwCompoundFileIntf::ExportFile(std::u16string_view filePath, std::u16string_view target) {
  Transaction transaction(*this, false);
  if (!transaction) throw EdwInOutError(u"Sharing violation in export");
  TdwCompoundFileImpl& impl = Impl();
  const auto [directory, index] = Locate(filePath);
  if (index < 0 || directory->ReadEntry(index).IsDirectory())
    throw EdwInOutError(TdwCompoundMessage(u"File %s not found.", {std::u16string(filePath)}));
  // A member that this process already has open is shared here and stays open. Only a member
  // opened by this call is freed, and it is freed on failure too.
  const bool wasOpen = impl.FindOpenFile(*directory, index) != nullptr;
  TdwVirtualFile& file = impl.FileOf(*directory, index, directory->ReadEntry(index));
  try {
    ExportOne(file, std::u16string(filePath), Utf16ToUtf8(target));
  } catch (...) {
    if (!wasOpen) impl.FreeFile(file);
    throw;
  }
  if (!wasOpen) impl.FreeFile(file);
}

// Export works through a stack of (container path, target path) pairs. The pattern applies only to
// the first directory; every directory taken from the stack after it exports all of its entries.
void TdwCompoundFileIntf::ExportDirectory(std::u16string_view dirPath, std::u16string_view pattern,
                                          const std::string& targetDir, bool recurse) {
  TdwCompoundFileImpl& impl = Impl();
  // A name no entry can have matches nothing.
  std::optional<std::string> match = "*";
  // Only a pattern starting with "*" stands for all entries. Any other pattern goes through
  // TdwEntryName, which yields null for a name that cannot be stored.
  if (pattern.empty() || pattern.front() != u'*') match = TdwEntryName(pattern);
  // Sub-directories wait on a list rather than in a recursion, however deep they nest;
  // their paths are resolved again when their turn comes, which refuses a path
  // deeper than any directory may lie.
  std::vector<std::pair<std::u16string, std::string>> pending{{std::u16string(dirPath), targetDir}};
  while (!pending.empty()) {
    const auto [path, target] = std::move(pending.back());
    pending.pop_back();
    TdwVirtualDirectory* directory = impl.ResolveDirectory(path);
    if (!directory) throw EdwInOutError(TdwCompoundMessage(u"Directory \"%s\" not found.", {path}));
    // A null match can only occur for the first directory. It exports nothing, but only after
    // confirming that the directory exists.
    if (!match) return;
    for (int32_t index = directory->Find(*match); index >= 0; index = directory->Find(*match, index + 1)) {
      const TdwDirEntry entry = directory->ReadEntry(index);
      const std::u16string name = AnsiToUtf16(entry.Name);
      const std::u16string memberPath = path + u"\\" + name;
      const std::string memberTarget = target + "/" + Utf16ToUtf8(name);
      // A sub-directory is followed only when recursing. Its target directory is created now,
      // before any of its files are written, and its path waits on the stack.
      if (entry.IsDirectory()) {
        if (!recurse) continue;
        std::error_code error;
        std::filesystem::create_directories(memberTarget, error);
        if (error)
          throw EdwInOutError(TdwCompoundMessage(u"Cannot create directory \"%s\".", {Utf8ToUtf16(memberTarget)}));
        pending.emplace_back(memberPath, memberTarget);
        continue;
      }
      const bool wasOpen = impl.FindOpenFile(*directory, index) != nullptr;
      TdwVirtualFile& file = impl.FileOf(*directory, index, entry);
      try {
        ExportOne(file, memberPath, memberTarget);
      } catch (...) {
        if (!wasOpen) impl.FreeFile(file);
        throw;
      }
      if (!wasOpen) impl.FreeFile(file);
    }
    // Below the masked directory, every entry matches, whatever the mask's name part was.
    match = "*";
  }
}

// Splits the mask at its last "\". For example, "Docs\*.txt" gives directory "Docs" and pattern
// "*.txt", which matches every entry because it starts with "*". A mask without "\" passes an
// empty directory path and uses the whole mask as the pattern.
void TdwCompoundFileIntf::ExportFiles(std::u16string_view mask, std::u16string_view dirName, bool recurse) {
  Transaction transaction(*this, false);
  if (!transaction) throw EdwInOutError(u"Sharing violation in export");
  const size_t delimiter = mask.rfind(u'\\');
  const std::u16string_view dirPath = delimiter == std::u16string_view::npos ? std::u16string_view() : mask.substr(0, delimiter);
  const std::u16string_view pattern = delimiter == std::u16string_view::npos ? mask : mask.substr(delimiter + 1);
  ExportDirectory(dirPath, pattern, Utf16ToUtf8(dirName), recurse);
}

}  // namespace lyravox
