#include "storage/files/file_system_tdb_stream.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <thread>
#include <utility>

#include "platform/os/random.h"

namespace lyravox {
namespace {

constexpr uint32_t kShortestLockWait = 100;
constexpr uint32_t kLongestLockWait = 199;

void Sleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int64_t EndOf(int64_t startPos, int64_t length) {
  if (length <= 0 || startPos > std::numeric_limits<int64_t>::max() - length) return startPos;
  return startPos + length;
}

}  // namespace

TdwFileSystemTdbStream::TdwFileSystemTdbStream(TdwFileSystem& fileSystem, TdwLockWait wait)
    : FFileSystem(fileSystem),
      FWait(wait ? std::move(wait) : TdwLockWait(Sleep)),
      // Seeded from the kernel so that two processes that collide on the lock byte do
      // not wait in step and collide again.
      FRandom(SystemRandom32()) {}

TdwFileSystemTdbStream::~TdwFileSystemTdbStream() {
  try {
    CloseHandle();
  } catch (...) {
    // A destructor has nowhere to report to; the handle is gone either way.
  }
}

int16_t TdwFileSystemTdbStream::Reset(std::u16string_view name, uint32_t access) {
  FError = 0;
  CloseHandle();
  FFileName = name;
  FFileMode = access;
  if (!EnsureOpen()) return Status();
  return 0;
}

int16_t TdwFileSystemTdbStream::Rewrite(std::u16string_view name, uint32_t access,
                                        uint32_t) {
  FError = 0;
  CloseHandle();
  FFileName = name;
  FFileMode = access;
  const TdwHandle created = FFileSystem.CreateFile(FFileName);
  if (!TdwFileSystem::IsValidHandle(created)) {
    FError = kTdbStreamWriteError;
    return Status();
  }
  FFileSystem.CloseFile(created);
  if (!EnsureOpen()) return Status();
  return 0;
}

int16_t TdwFileSystemTdbStream::Close() {
  FError = 0;
  CloseHandle();
  return 0;
}

int16_t TdwFileSystemTdbStream::ReadNBytes(int64_t ab, std::span<uint8_t> v, bool encrypted) {
  FError = 0;
  if (!EnsureOpen()) return Status();
  // The error is asked after a short read; one left over from an earlier call must not
  // pass for the cause.
  FFileSystem.SetLastError(0);
  const int64_t got = FFileSystem.FileRead(FHandle, ab, v);
  if (got != static_cast<int64_t>(v.size())) {
    if (FFileSystem.GetLastError() == kTdwErrorLockViolation) {
      FError = kTdbStreamLockViolation;
    } else {
      FError = kTdbStreamReadError;
      // Closing lets the next call start over on a fresh handle. But closing drops
      // every lock the handle holds, and the lock file's locks say that this session
      // is alive and what it is doing: dropping them behind the caller's back would
      // let other sessions take this one for dead. So a handle with locks stays open.
      if (!HoldsLocks()) CloseHandle();
    }
    return Status();
  }
  if (encrypted && FEncryption != nullptr) FEncryption->DecryptBlock(v.data(), v.size());
  return 0;
}

int16_t TdwFileSystemTdbStream::WriteNBytes(int64_t ab, std::span<const uint8_t> v,
                                            bool encrypted) {
  FError = 0;
  if (!EnsureOpen()) return Status();
  std::span<const uint8_t> data = v;
  if (encrypted && FEncryption != nullptr) {
    FEncryptBuffer.assign(v.begin(), v.end());
    FEncryption->EncryptBlock(FEncryptBuffer.data(), FEncryptBuffer.size());
    data = FEncryptBuffer;
  }
  FFileSystem.SetLastError(0);
  const int64_t put = FFileSystem.FileWrite(FHandle, ab, data);
  if (put != static_cast<int64_t>(data.size())) {
    if (FFileSystem.GetLastError() == kTdwErrorLockViolation) {
      FError = kTdbStreamLockViolation;
    } else {
      FError = kTdbStreamWriteError;
      // As for a short read: a handle that holds locks stays open.
      if (!HoldsLocks()) CloseHandle();
    }
    return Status();
  }
  return 0;
}

int16_t TdwFileSystemTdbStream::TestNBytes(int64_t ab, std::span<const uint8_t> v) {
  return WriteNBytes(ab, v, false);
}

int64_t TdwFileSystemTdbStream::Size() {
  FError = 0;
  if (!EnsureOpen()) return Status();
  return FFileSystem.GetFileSize(FHandle);
}

int16_t TdwFileSystemTdbStream::Cut(int64_t pos) {
  FError = 0;
  if (!EnsureOpen()) return Status();
  try {
    FFileSystem.SetFileSize(FHandle, pos);
  } catch (const std::exception&) {
    FError = kTdbStreamWriteError;
  }
  return Status();
}

int16_t TdwFileSystemTdbStream::Erase() {
  FError = 0;
  if (!FFileSystem.DeleteFile(FFileName)) FError = kTdbStreamWriteError;
  return Status();
}

int16_t TdwFileSystemTdbStream::Lock() {
  FError = 0;
  if (!EnsureOpen()) return Status();
  if (FLockCount > 0) {
    ++FLockCount;
    return 1;
  }
  std::uniform_int_distribution<uint32_t> waitTime(kShortestLockWait, kLongestLockWait);
  for (int tries = 1;; ++tries) {
    const int32_t result = FFileSystem.LockFile(FHandle, 0, 1, WriteAccess());
    if (result > 0) {
      FLockCount = 1;
      return 1;
    }
    if (result < 0) {
      FError = kTdbStreamLockError;
      return Status();
    }
    if (tries == kLockTries) break;
    FWait(waitTime(FRandom));
  }
  // The count is not kept raised: a later Lock would answer 1 at once and the caller
  // would believe it held a lock nobody granted.
  FError = kTdbStreamLockViolation;
  return Status();
}

int16_t TdwFileSystemTdbStream::Unlock() {
  FError = 0;
  if (FLockCount == 0) return 0;
  if (--FLockCount == 0 && TdwFileSystem::IsValidHandle(FHandle))
    FFileSystem.UnlockFile(FHandle, 0, 1, WriteAccess());
  return 0;
}

bool TdwFileSystemTdbStream::LockRange(int64_t startPos, int64_t length, bool forWrite) {
  FError = 0;
  if (!EnsureOpen()) return false;
  if (FFileSystem.LockFile(FHandle, startPos, EndOf(startPos, length), forWrite) != 1)
    return false;
  FRangeLocks.push_back({startPos, length});
  return true;
}

void TdwFileSystemTdbStream::UnlockRange(int64_t startPos, int64_t length, bool forWrite) {
  if (!TdwFileSystem::IsValidHandle(FHandle)) return;
  FFileSystem.UnlockFile(FHandle, startPos, EndOf(startPos, length), forWrite);
  const auto held = std::find_if(FRangeLocks.begin(), FRangeLocks.end(), [&](const Range& r) {
    return r.Start == startPos && r.Length == length;
  });
  if (held != FRangeLocks.end()) FRangeLocks.erase(held);
}

bool TdwFileSystemTdbStream::IsRangeLocked(int64_t startPos, int64_t length) {
  FError = 0;
  // A file that cannot be opened cannot be asked; nobody may take that for "free".
  if (!EnsureOpen()) return true;
  const int64_t endPos = EndOf(startPos, length);
  if (FFileSystem.LockFile(FHandle, startPos, endPos, true) != 1) return true;
  FFileSystem.UnlockFile(FHandle, startPos, endPos, true);
  return false;
}

bool TdwFileSystemTdbStream::EnsureOpen() {
  if (TdwFileSystem::IsValidHandle(FHandle)) return true;
  if (!FFileName.empty()) FHandle = FFileSystem.OpenFile(FFileName, FFileMode);
  if (TdwFileSystem::IsValidHandle(FHandle)) return true;
  FError = kTdbStreamOpenError;
  return false;
}

void TdwFileSystemTdbStream::CloseHandle() {
  // Closing gives up every lock of the handle, so the records of them go too.
  FLockCount = 0;
  FRangeLocks.clear();
  const TdwHandle handle = std::exchange(FHandle, kTdwInvalidHandle);
  if (TdwFileSystem::IsValidHandle(handle)) FFileSystem.CloseFile(handle);
}

bool TdwFileSystemTdbStream::HoldsLocks() const {
  return FLockCount > 0 || !FRangeLocks.empty();
}

}  // namespace lyravox
