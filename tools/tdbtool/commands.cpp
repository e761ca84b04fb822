/*
 * Implements the container commands and sends every parsed command to its handler. The container
 * commands mostly follow one pattern: open a TTdbToolContainer (read-only for info, ls and get),
 * do the work inside a TTdbToolTransaction scope, close the container explicitly, and only then
 * print. The table and SQL commands receive the whole argument set and are handled elsewhere.
 * Failures leave as exceptions, mostly ETdbToolError raised through container.Fail, which always
 * throws. Check and create work on a bare TdwCompoundFileIntf instead of the container wrapper,
 * since they create or need the file in ways the wrapper's shared open does not cover.
 */
#include "tdbtool/commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/os/os_file.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file.h"
#include "storage/container/compound_file_format.h"
#include "storage/files/file_system.h"
#include "storage/files/file_system_errors.h"
#include "tdbtool/container.h"
#include "tdbtool/directory_reader.h"
#include "tdbtool/member_path.h"
#include "tdbtool/output_format.h"
#include "tdbtool/progress.h"
#include "tdbtool/sql_shell.h"
#include "tdbtool/table_commands.h"
#include "tdbtool/table_create.h"
#include "tdbtool/table_load.h"
#include "tdbtool/tool_error.h"
#include "tdbtool/transfer.h"

namespace lyravox {

namespace {

// fwrite writes the bytes exactly as they are, so text is never read as a format string, and
// embedded zero bytes are written too.
void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// For example, Plural(1, "byte", "bytes") gives "1 byte", and Plural(0, ...) gives "0 bytes".
std::string Plural(int64_t count, const char* singular, const char* plural) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// The text of a file-system error number, as the reason part of a message.
std::string ErrorReason(uint32_t error) { return FormatReason(TdwFileSystem::GetErrorMessage(error)); }

// Compares the engine's 16-bit error code with the sharing-violation number narrowed the same way,
// as the container constructor does.
bool IsBusy(const EdwCompoundFileError& error) {
  return error.Code() == static_cast<int16_t>(kTdwErrorSharingViolation);
}

// --- the commands ------------------------------------------------------------------------

int Create(const std::string& file, bool force) {
  // The error_code form makes is_directory answer false instead of throwing when the file does not
  // exist yet.
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) throw ETdbToolError(file, "is a directory");
  // Set only when this call created the file itself, so a failed NewFile removes only a file this
  // call made. An existing file replaced under --force is never deleted here.
  bool reserved = false;
  if (!force) {
    // Taking the name atomically: a file that appears meanwhile is not overwritten.
    if (!TdwOSFile::Open(file, true, TdwOpenDisposition::CreateNew, TdwShareMode::Exclusive)) {
      if (TdwGetLastOSError() == kTdwErrorAlreadyExists)
        throw ETdbToolError(file, "file exists (--force replaces it)");
      throw ETdbToolError(file, "cannot create: " + FormatReason(TdwSystemErrorText(TdwGetLastOSError())));
    }
    reserved = true;
  }
  TdwCompoundFileIntf container;
  container.SetFileName(Utf8ToUtf16(file));
  try {
    container.NewFile();
  } catch (const EdwException&) {
    // The OS error is read before the cleanup below, because remove could overwrite it.
    const uint32_t reason = TdwGetLastOSError();
    if (reserved) std::filesystem::remove(file, error);
    if (reason == kTdwErrorSharingViolation)
      throw ETdbToolError(file, "in use by another process; not replaced");
    throw ETdbToolError(file, "cannot create: " + FormatReason(TdwSystemErrorText(reason)));
  }
  return 0;
}

int Info(const std::string& file) {
  TTdbToolContainer container(file, true);
  TdwCompoundFileIntf& intf = container.Intf();
  std::vector<std::pair<std::string, std::string>> figures;
  {
    // All figures are read inside one read transaction, so they describe a single state of the
    // container.
    TTdbToolTransaction transaction(container, false);
    std::vector<uint8_t> tile0(static_cast<size_t>(kTdwTileSize));
    // Tile 0 holds the header. It is read raw and parsed for the version, tile size and change
    // counter.
    intf.GetPageData(0, tile0);
    const TdwCompoundHeader header = TdwCompoundHeader::Read(tile0);
    TTdbToolDirectoryReader reader(intf, file);
    const std::vector<TTdbToolEntry> root = reader.Entries(nullptr);
    int64_t files = 0, directories = 0;
    for (const TTdbToolEntry& entry : reader.Tree(nullptr)) ++(entry.IsDirectory ? directories : files);
    TdwFindFileRec rootRec;
    // The root directory record is looked up to get its byte size. Dividing that size by
    // kTdwEntrySize (whole division) gives the slots, and root.size() gives the slots in use.
    intf.FindFirstFile(u"\\", kTdwAttrDirectory, rootRec);
    std::error_code error;
    // When the size cannot be read from the file system, the figure shows "?" instead of failing
    // the command.
    const auto fileSize = std::filesystem::file_size(file, error);
    const int32_t freeHead = intf.GetFreeListPage();

    figures = {
        {"file size", error ? std::string("?") : Plural(static_cast<int64_t>(fileSize), "byte", "bytes")},
        {"format version", std::to_string(header.Version)},
        {"tile size", Plural(header.TileSize, "byte", "bytes")},
        {"tiles", std::to_string(intf.PageCount())},
        {"free tiles", std::to_string(intf.FreePagesCount())},
        {"free-list head", freeHead == kTdwNoTile ? std::string("none") : std::to_string(freeHead)},
        {"root directory", Plural(rootRec.Size, "byte", "bytes") + ", " +
                               Plural(rootRec.Size / kTdwEntrySize, "entry", "entries") + " (" +
                               std::to_string(root.size()) + " in use)"},
        {"change counter", std::to_string(header.ChangeCounter)},
        {"members", Plural(files, "file", "files") + ", " + Plural(directories, "directory", "directories")},
    };
  }
  // The transaction has already ended at the closing brace, so Close comes after it and printing
  // comes last.
  container.Close();
  Print(FormatFigures(figures));
  return 0;
}

int List(const std::string& file, const std::string* dirArg, bool recursive) {
  TTdbToolContainer container(file, true);
  std::vector<TTdbToolEntry> entries;
  bool withPaths = recursive;
  {
    TTdbToolTransaction transaction(container, false);
    TTdbToolDirectoryReader reader(container.Intf(), file);
    // With no DIR operand the path is empty, which stands for the root directory in the test
    // below.
    const std::u16string dir = dirArg ? TdbToolDirectoryPath(file, *dirArg) : std::u16string();
    if (dir.empty()) {
      entries = recursive ? reader.Tree(nullptr) : reader.Entries(nullptr);
    } else {
      const std::optional<TTdbToolEntry> found = reader.Find(dir);
      // Fail throws, so the dereferences below never see an empty optional.
      if (!found) container.Fail("directory " + QuotedContainerPath(dir) + " not found");
      // When DIR names a file, that single entry is listed with its path, as the ls help promises.
      if (!found->IsDirectory) {
        entries.push_back(*found);
        withPaths = true;
      } else {
        entries = recursive ? reader.Tree(&*found) : reader.Entries(&*found);
      }
    }
  }
  container.Close();
  Print(FormatListing(entries, withPaths));
  return 0;
}

int Put(const std::string& file, const std::string& name, const std::string& source) {
  TTdbToolContainer container(file, false);
  // TdbToolPut does its own transactions on the writable container. The container is closed only
  // after the put succeeds.
  TdbToolPut(container, TdbToolMemberPath(file, name), source);
  container.Close();
  return 0;
}

int Get(const std::string& file, const std::string& name, const std::string& target) {
  TTdbToolContainer container(file, true);
  TdbToolGet(container, TdbToolMemberPath(file, name), target);
  container.Close();
  return 0;
}

int Remove(const std::string& file, const std::string& nameArg) {
  TTdbToolContainer container(file, false);
  TdwCompoundFileIntf& intf = container.Intf();
  const std::u16string name = TdbToolMemberPath(file, nameArg);
  {
    // The emptiness test and the removal run in the same write transaction.
    TTdbToolTransaction transaction(container, true);
    if (intf.DirectoryExists(name)) {
      TdwFindFileRec rec;
      // Any match for "NAME\*" means the directory still has an entry, whatever its attributes.
      if (intf.FindFirstFile(name + u"\\*", 0, rec))
        container.Fail("directory " + QuotedContainerPath(name) + " is not empty");
      if (!intf.RemoveDir(name))
        container.Fail("cannot remove " + QuotedContainerPath(name) + ": " + ErrorReason(intf.GetLastError()));
    } else if (!intf.DeleteFile(name)) {
      const uint32_t error = intf.GetLastError();
      // Fail throws, so the general message below is reached only for other errors.
      if (error == kTdwErrorFileNotFound) container.Fail("member " + QuotedContainerPath(name) + " not found");
      container.Fail("cannot delete " + QuotedContainerPath(name) + ": " + ErrorReason(error));
    }
  }
  container.Close();
  return 0;
}

int Move(const std::string& file, const std::string& oldArg, const std::string& newArg) {
  TTdbToolContainer container(file, false);
  TdwCompoundFileIntf& intf = container.Intf();
  const std::u16string oldName = TdbToolMemberPath(file, oldArg);
  const std::u16string newName = TdbToolMemberPath(file, newArg);
  // Only the last component of NEW is checked for a valid name, and this happens before any
  // transaction is taken.
  if (const std::optional<std::string> problem = TdbToolNameProblem(TdbToolSplitPath(newName).second))
    container.Fail(*problem);
  {
    TTdbToolTransaction transaction(container, true);
    if (!intf.RenameFile(oldName, newName)) {
      // Each case calls Fail, which throws, so no case falls through into the next one.
      switch (const uint32_t error = intf.GetLastError()) {
        case kTdwErrorFileNotFound:
          container.Fail("member " + QuotedContainerPath(oldName) + " not found");
        case kTdwErrorAlreadyExists:
          container.Fail(QuotedContainerPath(newName) + " already exists");
        // The engine reports a rename across directories with the not-same-device error.
        case kTdwErrorNotSameDevice:
          container.Fail("cannot move " + QuotedContainerPath(oldName) + " to another directory; " +
                         QuotedContainerPath(newName) + " must be in the same one");
        default:
          container.Fail("cannot rename " + QuotedContainerPath(oldName) + ": " +
                         ErrorReason(error));
      }
    }
  }
  container.Close();
  return 0;
}

int MakeDirectory(const std::string& file, const std::string& dirArg) {
  TTdbToolContainer container(file, false);
  TdwCompoundFileIntf& intf = container.Intf();
  const std::u16string dir = TdbToolDirectoryPath(file, dirArg);
  // An empty path means the root, which cannot be created.
  if (dir.empty()) container.Fail("the root directory exists already");
  const auto [parent, leaf] = TdbToolSplitPath(dir);
  if (const std::optional<std::string> problem = TdbToolNameProblem(leaf)) container.Fail(*problem);
  {
    TTdbToolTransaction transaction(container, true);
    if (!intf.CreateDir(dir)) {
      switch (const uint32_t error = intf.GetLastError()) {
        // A missing-path error is reported against the parent, because only the parent can be
        // absent here.
        case kTdwErrorPathNotFound:
          container.Fail("directory " + QuotedContainerPath(parent) + " not found");
        case kTdwErrorAlreadyExists:
          container.Fail(QuotedContainerPath(dir) + " already exists");
        default:
          container.Fail("cannot create " + QuotedContainerPath(dir) + ": " + ErrorReason(error));
      }
    }
  }
  container.Close();
  return 0;
}

int Check(const std::string& file) {
  TdbToolRequireContainerFile(file);
  TdwCompoundFileIntf container;
  container.SetFileName(Utf8ToUtf16(file));
  std::string report;
  int32_t defects = 0;
  // The check opens the container exclusively: it waits while anybody else has it open.
  TdbToolRetryWhileBusy(file, [&] {
    // The report is emptied at each attempt, so lines from an attempt that turned busy are not
    // counted twice.
    report.clear();
    try {
      defects = container.PerformCheck([&](const std::u16string& path, const std::u16string& message) {
        std::string line = FormatContainerPath(path) + ": " + Utf16ToUtf8(message);
        // A message with line breaks is flattened, so each defect stays on one line.
        std::replace(line.begin(), line.end(), '\n', ' ');
        report += line + "\n";
      });
      return true;
    } catch (const EdwCompoundFileError& error) {
      if (IsBusy(error)) return false;
      throw;
    }
  });
  // For example, this gives "no defects" or "3 defects". The exit status below is 1 whenever any
  // defect was found.
  report += defects == 0 ? std::string("no defects") : Plural(defects, "defect", "defects");
  report += "\n";
  Print(report);
  return defects == 0 ? 0 : 1;
}

int Compress(const std::string& file) {
  TTdbToolContainer container(file, false);
  TdwCompoundFileIntf& intf = container.Intf();
  int64_t total = 0;
  int32_t tilesBefore;
  {
    // The read transaction is only for summing member sizes, which gives the progress total.
    TTdbToolTransaction transaction(container, false);
    TTdbToolDirectoryReader reader(intf, file);
    // Sizes come from the disk; damaged ones must not overflow the sum.
    for (const TTdbToolEntry& entry : reader.Tree(nullptr))
      if (!entry.IsDirectory && entry.Size > 0) total += std::min(entry.Size, INT64_MAX - total);
    tilesBefore = intf.PageCount();
  }
  TTdbToolProgress progress("compress", total);
  TdbToolRetryWhileBusy(file, [&] {
    try {
      intf.Compress([&](int64_t done) { progress.Update(done); });
      return true;
    } catch (const EdwCompoundFileError& error) {
      // Refused before anything was copied because another process has the file open.
      if (IsBusy(error) && intf.IsOpen()) return false;
      // Replaced, but opening the new container met another process's lock.
      if (IsBusy(error) && !intf.IsOpen()) return true;
      throw;
    }
  });
  progress.Finish();
  // After the busy-after-replace case the container is left closed, so it is reopened (waiting
  // while it is busy) to count the new tiles.
  if (!intf.IsOpen()) {
    TdbToolRetryWhileBusy(file, [&] {
      try {
        intf.Open();
        return true;
      } catch (const EdwCompoundFileError& error) {
        if (IsBusy(error)) return false;
        throw;
      }
    });
  }
  int32_t tilesAfter;
  {
    TTdbToolTransaction transaction(container, false);
    tilesAfter = intf.PageCount();
  }
  container.Close();
  std::string text = "compressed " + file + ": " + Plural(tilesBefore, "tile", "tiles") + " -> " +
                     Plural(tilesAfter, "tile", "tiles");
  // The backup name is derived the same way Compress derives it. It is mentioned only when that
  // file actually exists.
  const std::string backup = Utf16ToUtf8(TdwCompressFileName(Utf8ToUtf16(file), u".bak"));
  std::error_code error;
  if (std::filesystem::exists(backup, error)) text += "; the original is kept as " + backup;
  Print(text + "\n");
  return 0;
}

}  // namespace

int RunTdbToolCommand(const TTdbToolArguments& arguments) {
  const std::vector<std::string>& operands = arguments.Operands;
  // at() throws when the list is empty, instead of reading past its end. The fixed indices below
  // rely on the operand count having already been checked against each entry's MinOperands.
  const std::string& file = operands.at(0);
  switch (arguments.Command->Id) {
    case TTdbToolCommandId::Create:
      return Create(file, arguments.Force);
    case TTdbToolCommandId::Info:
      return Info(file);
    case TTdbToolCommandId::Ls:
      return List(file, operands.size() > 1 ? &operands[1] : nullptr, arguments.Recursive);
    case TTdbToolCommandId::Put:
      return Put(file, operands[1], operands[2]);
    case TTdbToolCommandId::Get:
      return Get(file, operands[1], operands[2]);
    case TTdbToolCommandId::Rm:
      return Remove(file, operands[1]);
    case TTdbToolCommandId::Mv:
      return Move(file, operands[1], operands[2]);
    case TTdbToolCommandId::Mkdir:
      return MakeDirectory(file, operands[1]);
    case TTdbToolCommandId::Check:
      return Check(file);
    case TTdbToolCommandId::Compress:
      return Compress(file);
    case TTdbToolCommandId::Tables:
      return TdbToolListTables(arguments);
    case TTdbToolCommandId::Dump:
      return TdbToolDumpTable(arguments);
    case TTdbToolCommandId::Indexes:
      return TdbToolListIndexes(arguments);
    case TTdbToolCommandId::NewTable:
      return TdbToolNewTable(arguments);
    case TTdbToolCommandId::Load:
      return TdbToolLoad(arguments);
    case TTdbToolCommandId::Sql:
      return TdbToolSql(arguments);
  }
  // Reached only for an id outside the enumerators, since every listed case returns.
  throw ETdbToolError(file, "unknown command");
}

}  // namespace lyravox
