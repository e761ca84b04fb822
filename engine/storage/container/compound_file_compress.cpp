// Rewriting a container without its free tiles.

#include "platform/os/os_directory.h"
#include "platform/os/os_file.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file.h"
#include "storage/container/compound_file_errors.h"
#include "storage/container/compound_file_impl.h"

namespace lyravox {

namespace {

void RemoveQuietly(const std::u16string& fileName) { TdwDeleteFile(Utf16ToUtf8(fileName)); }

bool Move(const std::u16string& from, const std::u16string& to) {
  return TdwRenameFile(Utf16ToUtf8(from), Utf16ToUtf8(to));
}

}  // namespace

std::u16string TdwCompressFileName(const std::u16string& fileName, std::u16string_view infix) {
  const size_t slash = fileName.find_last_of(u"/\\");
  const size_t dot = fileName.rfind(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
    return fileName + std::u16string(infix);
  return fileName.substr(0, dot) + std::u16string(infix) + fileName.substr(dot);
}

void TdwCompoundFileIntf::Compress(const TdwProgress& progress) {
  // The rewrite replaces the file on disk: nothing a read-only open may do.
  RequireWritable();
  TdwCompoundFileImpl& impl = Impl();
  if (HasOpenFiles() || impl.ClientCount() > 1)
    throw EdwCompoundFileError(u"Cannot compress with open files.");
  // Nobody else may use the container from the copy until the new one is in place:
  // a process that kept the old file open would go on writing into the backup. The
  // platform this format comes from refuses to rename an open file; here the share
  // lock turns exclusive instead, and stays so until the renames are done. A failure
  // gives back the sharing there was before: an exclusive owner takes no byte-range
  // locks, so handing its file to others would let them write under it.
  const TdwShareMode sharing = impl.File().ShareMode();
  {
    TdwCriticalSectionGuard guard(impl.CriticalSection());
    if (!impl.File().ChangeShareMode(TdwShareMode::Exclusive))
      throw EdwCompoundFileError(
          TdwCompoundMessage(u"Cannot compress compound file \"%s\": it is in use by another process.", {FFileName}),
          static_cast<int16_t>(kTdwErrorSharingViolation));
  }
  const auto restoreSharing = [&] { impl.File().ChangeShareMode(sharing); };

  const std::u16string temporary = TdwCompressFileName(FFileName, u".tmp");
  const std::u16string backup = TdwCompressFileName(FFileName, u".bak");
  try {
    TdwCompoundFileIntf target;
    target.SetFileName(temporary);
    target.NewFile();
    target.PhysicallyExclusive = true;
    target.SetSharedAccess(false);
    target.Open();
    target.CopyFrom(*this, u"", u"", progress);
    target.Close();
  } catch (...) {
    RemoveQuietly(temporary);
    restoreSharing();
    throw;
  }

  RemoveQuietly(backup);
  if (!Move(FFileName, backup)) {
    RemoveQuietly(temporary);
    restoreSharing();
    throw EdwCompoundFileError(TdwCompoundMessage(u"Cannot rename compound file \"%s\".", {FFileName}));
  }
  if (!Move(temporary, FFileName)) {
    Move(backup, FFileName);
    RemoveQuietly(temporary);
    restoreSharing();
    throw EdwCompoundFileError(TdwCompoundMessage(u"Cannot rename compound file \"%s\".", {temporary}));
  }
  // The old container, now the backup, is closed only after the new one took its
  // name, so no other process could open the old one in between.
  Close();
  Open();
}

}  // namespace lyravox
