#pragma once

#include <functional>
#include <string>

#include "storage/container/compound_file.h"

namespace lyravox {

// How long a command keeps trying while another process holds the container.
inline constexpr int kTdbToolBusyWaitMilliseconds = 10000;

// Runs attempt until it answers true, sleeping briefly in between. When the container
// stays busy for the whole wait, throws ETdbToolError "container is busy".
void TdbToolRetryWhileBusy(const std::string& fileName, const std::function<bool()>& attempt);

// Refuses, with a clear reason, a container path that does not name an existing
// regular file.
void TdbToolRequireContainerFile(const std::string& fileName);

// The container a command works on, used like any other client of it would: every
// step runs inside the container's transactions, so the tool can work while the
// lexicon or another tool has the same file open. Where the container is busy the
// command waits (TdbToolRetryWhileBusy) instead of failing at once.
class TTdbToolContainer {
public:
  // Opens fileName (UTF-8), read-only for commands that only look.
  TTdbToolContainer(std::string fileName, bool readOnly);
  // Closes quietly: on the way out of a failure the first error is the one to report.
  ~TTdbToolContainer();
  TTdbToolContainer(const TTdbToolContainer&) = delete;
  TTdbToolContainer& operator=(const TTdbToolContainer&) = delete;

  // Closes and reports a failure of the final write-back.
  void Close();

  TdwCompoundFileIntf& Intf() { return FIntf; }
  const std::string& FileName() const { return FFileName; }
  // Throws ETdbToolError naming this container.
  [[noreturn]] void Fail(const std::string& reason) const;

private:
  std::string FFileName;
  TdwCompoundFileIntf FIntf;
};

// A read or write transaction of the container for the life of this object, taken
// with TdbToolRetryWhileBusy. Every file-system call made meanwhile joins it, so a
// command's steps see one consistent container and cannot fail as busy in between.
class TTdbToolTransaction {
public:
  TTdbToolTransaction(TTdbToolContainer& container, bool write);
  ~TTdbToolTransaction();
  TTdbToolTransaction(const TTdbToolTransaction&) = delete;
  TTdbToolTransaction& operator=(const TTdbToolTransaction&) = delete;

  // Ends the transaction before the object goes.
  void End();

private:
  TTdbToolContainer& FContainer;
  bool FWrite;
  bool FActive = false;
};

}  // namespace lyravox
