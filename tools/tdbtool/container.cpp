/*
 * Opens containers and their transactions, waiting while other processes hold them.
 * TdbToolRetryWhileBusy repeats an attempt every 50 ms until it succeeds, Ctrl+C is seen, or a
 * fixed deadline passes. The container constructor checks the file, then opens it with that retry.
 * A transaction begins a read or a write the same way and ends it in End or its destructor.
 * Transactions must end before the container is closed.
 */
#include "tdbtool/container.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/text/utf16.h"
#include "storage/files/file_system.h"
#include "storage/files/file_system_errors.h"
#include "tdbtool/interrupt_guard.h"
#include "tdbtool/tool_error.h"

namespace lyravox {

namespace {

constexpr std::chrono::milliseconds kRetrySleep{50};

}  // namespace

void TdbToolRetryWhileBusy(const std::string& fileName, const std::function<bool()>& attempt) {
  // The deadline is fixed once, before the first attempt, so retries never extend it. The attempt
  // always runs at least once, and the interrupt flag is checked only after an attempt fails.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTdbToolBusyWaitMilliseconds);
  while (!attempt()) {
    if (TTdbToolInterruptGuard::Interrupted()) throw ETdbToolError(fileName, "interrupted");
    if (std::chrono::steady_clock::now() >= deadline) throw ETdbToolError(fileName, "container is busy");
    std::this_thread::sleep_for(kRetrySleep);
  }
}

void TdbToolRequireContainerFile(const std::string& fileName) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(fileName, error);
  // not_found is tested before the error code, so a missing file always gets "file not found".
  if (status.type() == std::filesystem::file_type::not_found) throw ETdbToolError(fileName, "file not found");
  if (error) throw ETdbToolError(fileName, error.message());
  if (status.type() == std::filesystem::file_type::directory) throw ETdbToolError(fileName, "is a directory");
  if (status.type() != std::filesystem::file_type::regular) throw ETdbToolError(fileName, "not a regular file");
}

TTdbToolContainer::TTdbToolContainer(std::string fileName, bool readOnly) : FFileName(std::move(fileName)) {
  TdbToolRequireContainerFile(FFileName);
  FIntf.SetFileName(Utf8ToUtf16(FFileName));
  FIntf.SetReadOnly(readOnly);
  TdbToolRetryWhileBusy(FFileName, [&] {
    try {
      FIntf.Open();
      return true;
    } catch (const EdwCompoundFileError& error) {
      // Another process holds the lock bytes, or has the file to itself (compress).
      if (error.Code() == static_cast<int16_t>(kTdwErrorSharingViolation)) return false;
      // Fail throws, so access denied ends the wait at once instead of being retried.
      if (error.Code() == static_cast<int16_t>(kTdwErrorAccessDenied)) Fail("access denied");
      throw;
    }
  });
}

TTdbToolContainer::~TTdbToolContainer() {
  try {
    // Destructors must not throw, so close errors are dropped here. Close() below lets them
    // through, which is why commands call it explicitly.
    FIntf.Close();
  } catch (...) {
  }
}

void TTdbToolContainer::Close() { FIntf.Close(); }

void TTdbToolContainer::Fail(const std::string& reason) const { throw ETdbToolError(FFileName, reason); }

TTdbToolTransaction::TTdbToolTransaction(TTdbToolContainer& container, bool write)
    : FContainer(container), FWrite(write) {
  TdwCompoundFileIntf& intf = container.Intf();
  TdbToolRetryWhileBusy(container.FileName(), [&] { return write ? intf.BeginWrite() : intf.BeginRead(); });
  // Set only after the begin succeeded, so End never ends a transaction that was never begun.
  FActive = true;
}

TTdbToolTransaction::~TTdbToolTransaction() {
  try {
    End();
  } catch (...) {
  }
}

void TTdbToolTransaction::End() {
  if (!FActive) return;
  // Cleared before ending, so a failed EndWrite or EndRead is not attempted again from the
  // destructor.
  FActive = false;
  if (FWrite)
    FContainer.Intf().EndWrite();
  else
    FContainer.Intf().EndRead();
}

}  // namespace lyravox
