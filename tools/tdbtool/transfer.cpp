/*
 * Copies files between the host file system and a container's members. TdbToolPut writes the
 * source, piece by piece, into a temporary member named with the process id, each piece under its
 * own write transaction, and only at the end gives it the member's name, replacing an old member;
 * TemporaryMember deletes it when the copy stops before that. TdbToolGet reads a member under one
 * read transaction into a temporary host file beside the destination, reopening the member now and
 * then, and renames that file into place on success; PartialOutput removes it otherwise. Both stop
 * with an error when an interrupt is seen between pieces.
 */
#include "tdbtool/transfer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/os_file.h"
#include "platform/text/utf16.h"
#include "storage/files/file_system.h"
#include "tdbtool/interrupt_guard.h"
#include "tdbtool/member_path.h"
#include "tdbtool/output_format.h"
#include "tdbtool/progress.h"
#include "tdbtool/tool_error.h"

namespace lyravox {

namespace {

// Both directions copy in pieces of this size; progress, interrupt checks and transaction
// boundaries fall between pieces.
constexpr size_t kPieceSize = 256 * 1024;
// The container caches every tile a handle has read until the handle closes; a fresh
// handle every so often keeps an export of any size in little memory.
constexpr int64_t kReopenInterval = 8 * 1024 * 1024;
// The container's background thread writes back and gives the lock up only when it
// finds no transaction running, which a tight copy loop hardly ever leaves it. A short
// pause now and then lets other processes have their turn during a long import: their
// lock attempts retry for well over a second.
constexpr std::chrono::milliseconds kTurnInterval{1000};
constexpr std::chrono::milliseconds kTurnPause{100};

// Reads the OS error last set, so it must be called straight after the failing call.
std::string OSReason() { return FormatReason(TdwSystemErrorText(TdwGetLastOSError())); }

std::string ContainerReason(TdwCompoundFileIntf& intf) {
  const uint32_t error = intf.GetLastError();
  // Error 0 gives "unknown reason" instead of an empty message.
  return error == 0 ? std::string("unknown reason") : FormatReason(TdwFileSystem::GetErrorMessage(error));
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  // Any filesystem error, such as a destination that does not exist yet, counts as not the same
  // file.
  return std::filesystem::equivalent(a, b, error) && !error;
}

void CheckInterrupted(const std::string& fileName) {
  if (TTdbToolInterruptGuard::Interrupted()) throw ETdbToolError(fileName, "interrupted");
}

// The member being written until it takes its final name. Should the import fail, it
// is closed and deleted, so that nothing half written stays behind.
class TemporaryMember {
public:
  TemporaryMember(TTdbToolContainer& container, std::u16string path, TdwHandle handle)
      : FContainer(container), FPath(std::move(path)), FHandle(handle) {}
  ~TemporaryMember() {
    if (FPath.empty()) return;
    TdwCompoundFileIntf& intf = FContainer.Intf();
    try {
      // One attempt only: the import has failed already, perhaps because the container
      // stayed busy, and the user is waiting for the message.
      if (!intf.BeginWrite()) return;
      // Errors in closing or deleting are swallowed, so EndWrite still runs and the destructor
      // never throws.
      try {
        CloseHandle();
        intf.DeleteFile(FPath);
      } catch (...) {
      }
      intf.EndWrite();
    } catch (...) {
    }
  }
  TemporaryMember(const TemporaryMember&) = delete;
  TemporaryMember& operator=(const TemporaryMember&) = delete;

  TdwHandle Handle() const { return FHandle; }
  const std::u16string& Path() const { return FPath; }
  void CloseHandle() {
    // The handle is marked invalid before it is closed, so a second CloseHandle, such as the
    // destructor's, does nothing.
    if (FHandle >= 0) FContainer.Intf().CloseFile(std::exchange(FHandle, kTdwInvalidHandle));
  }
  // The member has its final name now.
  void Keep() { FPath.clear(); }

private:
  TTdbToolContainer& FContainer;
  std::u16string FPath;
  TdwHandle FHandle;
};

// The output file of an export, removed unless the export completes.
class PartialOutput {
public:
  explicit PartialOutput(std::string path) : FPath(std::move(path)) {}
  ~PartialOutput() {
    if (FPath.empty()) return;
    // The file is closed by resetting it before it is removed.
    FFile.reset();
    std::error_code ignored;
    std::filesystem::remove(FPath, ignored);
  }
  PartialOutput(const PartialOutput&) = delete;
  PartialOutput& operator=(const PartialOutput&) = delete;

  std::unique_ptr<TdwOSFile>& File() { return FFile; }
  const std::string& Path() const { return FPath; }
  void Keep() { FPath.clear(); }

private:
  std::string FPath;
  std::unique_ptr<TdwOSFile> FFile;
};

// Checks in order: a missing source, a directory, the container itself; only then opens it for
// reading, sharing with everyone.
std::unique_ptr<TdwOSFile> OpenSource(const std::string& source, const std::string& containerName) {
  std::error_code error;
  const auto status = std::filesystem::status(source, error);
  if (status.type() == std::filesystem::file_type::not_found) throw ETdbToolError(source, "file not found");
  if (status.type() == std::filesystem::file_type::directory) throw ETdbToolError(source, "is a directory");
  if (SameFile(source, containerName)) throw ETdbToolError(source, "is the container itself");
  std::unique_ptr<TdwOSFile> file =
      TdwOSFile::Open(source, false, TdwOpenDisposition::OpenExisting, TdwShareMode::DenyNone);
  if (!file) throw ETdbToolError(source, "cannot open: " + OSReason());
  return file;
}

}  // namespace

void TdbToolPut(TTdbToolContainer& container, const std::u16string& name, const std::string& source) {
  TTdbToolInterruptGuard interruptGuard;
  TdwCompoundFileIntf& intf = container.Intf();
  const auto [directory, leaf] = TdbToolSplitPath(name);
  // The leaf name is checked before the source or container is touched.
  if (const std::optional<std::string> problem = TdbToolNameProblem(leaf)) container.Fail(*problem);
  const std::unique_ptr<TdwOSFile> input = OpenSource(source, container.FileName());
  const int64_t total = input->Size();
  if (total < 0) throw ETdbToolError(source, "cannot read: " + OSReason());

  // The process id keeps two running imports from sharing a temporary name; it is made in the
  // target's directory, so the final rename stays within that directory.
  const std::u16string temporaryName = u"~tdbtool-" + Utf8ToUtf16(std::to_string(getpid())) + u".tmp";
  const std::u16string temporaryPath = directory.empty() ? temporaryName : directory + u"\\" + temporaryName;
  TdwHandle handle;
  {
    // Creating the temporary member gets a short transaction of its own, closed before the copy
    // starts.
    TTdbToolTransaction transaction(container, true);
    if (!directory.empty() && !intf.DirectoryExists(directory))
      container.Fail("directory " + QuotedContainerPath(directory) + " not found");
    if (intf.DirectoryExists(name)) container.Fail(QuotedContainerPath(name) + " is a directory");
    handle = intf.CreateFile(temporaryPath);
    if (handle < 0)
      container.Fail("cannot create " + QuotedContainerPath(temporaryPath) + ": " + ContainerReason(intf));
  }
  TemporaryMember member(container, temporaryPath, handle);

  TTdbToolProgress progress("put " + FormatContainerPath(name), total);
  std::vector<uint8_t> buffer(kPieceSize);
  int64_t done = 0;
  auto lastTurn = std::chrono::steady_clock::now();
  while (done < total) {
    CheckInterrupted(container.FileName());
    // At most about once a second the loop sleeps kTurnPause before the next piece.
    if (std::chrono::steady_clock::now() - lastTurn >= kTurnInterval) {
      std::this_thread::sleep_for(kTurnPause);
      lastTurn = std::chrono::steady_clock::now();
    }
    const auto want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kPieceSize), total - done));
    const int64_t got = input->Read(done, std::span(buffer).first(want));
    if (got < 0) throw ETdbToolError(source, "cannot read: " + OSReason());
    // A source that ends before its size at the start stops the copy; done then holds what was
    // copied.
    if (got == 0) break;  // the source shrank meanwhile
    {
      // Each piece gets its own write transaction, so the lock is free between pieces.
      TTdbToolTransaction transaction(container, true);
      if (intf.FileWrite(member.Handle(), done, std::span(buffer).first(static_cast<size_t>(got))) != got)
        container.Fail("cannot write " + QuotedContainerPath(temporaryPath) + ": " + ContainerReason(intf));
    }
    done += got;
    progress.Update(done);
  }
  CheckInterrupted(container.FileName());

  {
    TTdbToolTransaction transaction(container, true);
    // Whatever the source did meanwhile, the member ends exactly where the copy ended.
    intf.SetFileSize(member.Handle(), done);
    const int64_t size = intf.GetFileSize(member.Handle());
    if (size != done)
      container.Fail("member " + QuotedContainerPath(temporaryPath) + " has " + std::to_string(size) +
                     " bytes instead of " + std::to_string(done));
    member.CloseHandle();
    // The old member is deleted before the rename; once it is gone the temporary member is kept
    // even if the rename fails, and the error names it.
    const bool replacing = intf.FileExists(name);
    if (replacing) {
      if (!intf.DeleteFile(name))
        container.Fail("cannot replace " + QuotedContainerPath(name) + ": " + ContainerReason(intf));
      // From here on the copy is the only one of the data: it stays, whatever happens.
      member.Keep();
    }
    if (!intf.RenameFile(temporaryPath, name)) {
      std::string reason = "cannot rename " + QuotedContainerPath(temporaryPath) + " to " + QuotedContainerPath(name) +
                           ": " + ContainerReason(intf);
      if (replacing) reason += "; the new content is kept as " + QuotedContainerPath(temporaryPath);
      container.Fail(reason);
    }
    // The rename succeeded, so the temporary path no longer exists and the destructor must not
    // delete anything.
    member.Keep();
  }
  progress.Finish();
}

void TdbToolGet(TTdbToolContainer& container, const std::u16string& name, const std::string& target) {
  TTdbToolInterruptGuard interruptGuard;
  TdwCompoundFileIntf& intf = container.Intf();
  // One read transaction covers the whole export, held until the function returns.
  TTdbToolTransaction transaction(container, false);
  TdwHandle handle = intf.OpenFile(name, kTdwAccessRead);
  if (handle < 0) {
    if (intf.DirectoryExists(name)) container.Fail(QuotedContainerPath(name) + " is a directory");
    container.Fail("member " + QuotedContainerPath(name) + " not found");
  }
  // The handle is closed on every way out; reopening replaces it.
  struct HandleCloser {
    TdwCompoundFileIntf& Intf;
    TdwHandle& Handle;
    // Handle is held by reference, so the closer closes whichever handle the last reopening left.
    ~HandleCloser() {
      try {
        if (Handle >= 0) Intf.CloseFile(Handle);
      } catch (...) {
      }
    }
  } closer{intf, handle};
  const int64_t total = intf.GetFileSize(handle);
  if (total < 0) container.Fail("cannot read " + QuotedContainerPath(name) + ": " + ContainerReason(intf));

  std::string destination = target;
  std::error_code error;
  // A directory target receives the member under its leaf name.
  if (std::filesystem::is_directory(target, error))
    destination = (std::filesystem::path(target) / Utf16ToUtf8(TdbToolSplitPath(name).second)).string();
  if (SameFile(destination, container.FileName())) throw ETdbToolError(destination, "is the container itself");

  // Writing goes to the destination plus ".tdbtool-<pid>", so an existing destination stays
  // untouched until the final rename.
  PartialOutput output(destination + ".tdbtool-" + std::to_string(getpid()));
  output.File() = TdwOSFile::Open(output.Path(), true, TdwOpenDisposition::CreateAlways, TdwShareMode::DenyWrite);
  if (!output.File()) throw ETdbToolError(destination, "cannot create: " + OSReason());

  TTdbToolProgress progress("get " + FormatContainerPath(name), total);
  std::vector<uint8_t> buffer(kPieceSize);
  int64_t done = 0;
  int64_t sinceReopen = 0;
  while (done < total) {
    CheckInterrupted(container.FileName());
    // After every kReopenInterval bytes the handle is closed and opened again, dropping the tiles
    // it had cached.
    if (sinceReopen >= kReopenInterval) {
      intf.CloseFile(std::exchange(handle, kTdwInvalidHandle));
      handle = intf.OpenFile(name, kTdwAccessRead);
      if (handle < 0) container.Fail("cannot reopen " + QuotedContainerPath(name) + ": " + ContainerReason(intf));
      sinceReopen = 0;
    }
    const auto want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kPieceSize), total - done));
    const int64_t got = intf.FileRead(handle, done, std::span(buffer).first(want));
    // Any short read fails: the member's size was taken when it was opened, so every piece must
    // arrive whole.
    if (got != static_cast<int64_t>(want))
      container.Fail("cannot read " + QuotedContainerPath(name) + " at byte " + std::to_string(done) + ": " +
                     (got < 0 ? ContainerReason(intf) : std::string("the member ends early")));
    if (output.File()->Write(done, std::span(buffer).first(want)) < 0)
      throw ETdbToolError(destination, "cannot write: " + OSReason());
    done += got;
    sinceReopen += got;
    progress.Update(done);
  }
  CheckInterrupted(container.FileName());
  // The data must sync without error before the rename gives the file its final name.
  if (!output.File()->Sync()) throw ETdbToolError(destination, "cannot write: " + OSReason());
  output.File().reset();
  // The rename replaces an existing file at the destination.
  std::filesystem::rename(output.Path(), destination, error);
  if (error) throw ETdbToolError(destination, "cannot replace: " + error.message());
  output.Keep();
  progress.Finish();
}

}  // namespace lyravox
