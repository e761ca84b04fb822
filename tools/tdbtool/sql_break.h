#pragma once

#include <atomic>
#include <csignal>

namespace lyravox {

// Ctrl+C in the SQL shell. While an object lives, SIGINT does not end the program: it
// sets the session's user break flag, which a running statement heeds by stopping with
// the engine's "operation canceled" error, and it interrupts a read from the prompt.
// A Ctrl+C that comes between two statements breaks the next one, so that none is lost.
class TTdbToolSqlBreak {
public:
  explicit TTdbToolSqlBreak(std::atomic<bool>& userBreak);
  ~TTdbToolSqlBreak();
  TTdbToolSqlBreak(const TTdbToolSqlBreak&) = delete;
  TTdbToolSqlBreak& operator=(const TTdbToolSqlBreak&) = delete;

  bool Requested() const noexcept { return FUserBreak.load(); }
  const std::atomic<bool>& Flag() const noexcept { return FUserBreak; }
  // The break was heeded, or the prompt dropped the line.
  void Clear() noexcept { FUserBreak.store(false); }

private:
  std::atomic<bool>& FUserBreak;
  struct sigaction FPrevious;
};

}  // namespace lyravox
