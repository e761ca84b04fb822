#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/files/file_system.h"
#include "storage/files/tdb_stream.h"

namespace lyravox {

// Waits the given number of milliseconds between two tries of the whole-file lock.
using TdwLockWait = std::function<void(uint32_t milliseconds)>;

// The record stream over a file of any file system. After a read or write error the
// handle is closed (unless it holds locks) and the next read, write, size, cut or lock
// opens the file again with the remembered name and mode.
class TdwFileSystemTdbStream : public TTdbStream {
public:
  // wait defaults to sleeping; tests pass their own.
  explicit TdwFileSystemTdbStream(TdwFileSystem& fileSystem, TdwLockWait wait = {});
  ~TdwFileSystemTdbStream() override;
  TdwFileSystemTdbStream(const TdwFileSystemTdbStream&) = delete;
  TdwFileSystemTdbStream& operator=(const TdwFileSystemTdbStream&) = delete;

  int16_t Reset(std::u16string_view name, uint32_t access) override;
  // rights are the operating system's business; files are created with its defaults.
  int16_t Rewrite(std::u16string_view name, uint32_t access, uint32_t rights) override;
  int16_t Close() override;
  int16_t ReadNBytes(int64_t ab, std::span<uint8_t> v, bool encrypted) override;
  int16_t WriteNBytes(int64_t ab, std::span<const uint8_t> v, bool encrypted) override;
  int16_t TestNBytes(int64_t ab, std::span<const uint8_t> v) override;
  int64_t Size() override;
  int16_t Cut(int64_t pos) override;
  int16_t Erase() override;
  // Tries byte 0 up to 1000 times, waiting 100 to 199 ms between tries: 1 when held,
  // -9 when someone else kept it, -6 when the file system refused the lock, -1 when
  // the file cannot be opened. A failed Lock leaves the count as it was.
  int16_t Lock() override;
  // Releases byte 0 when the count reaches zero; an Unlock without a Lock does nothing.
  int16_t Unlock() override;
  bool LockRange(int64_t startPos, int64_t length, bool forWrite) override;
  void UnlockRange(int64_t startPos, int64_t length, bool forWrite) override;
  bool IsRangeLocked(int64_t startPos, int64_t length) override;

  TdwHandle Handle() const { return FHandle; }
  const std::u16string& FileName() const { return FFileName; }
  int32_t LockCount() const { return FLockCount; }

  static constexpr int kLockTries = 1000;

private:
  bool EnsureOpen();
  void CloseHandle();
  bool HoldsLocks() const;
  int16_t Status() const { return static_cast<int16_t>(-FError); }
  bool WriteAccess() const { return (FFileMode & kTdwAccessMask) != kTdwAccessRead; }

  TdwFileSystem& FFileSystem;
  TdwHandle FHandle = kTdwInvalidHandle;
  std::u16string FFileName;
  uint32_t FFileMode = 0;
  int32_t FLockCount = 0;
  struct Range {
    int64_t Start;
    int64_t Length;
  };
  std::vector<Range> FRangeLocks;  // taken through LockRange and not yet released
  TdwLockWait FWait;
  std::mt19937 FRandom;
};

}  // namespace lyravox
