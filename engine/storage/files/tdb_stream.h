#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "storage/crypto/encryption.h"

namespace lyravox {

// FError values of a record stream; operations that answer a status answer the negated
// value (0 = success).
inline constexpr int16_t kTdbStreamOpenError = 1;
inline constexpr int16_t kTdbStreamReadError = 2;
inline constexpr int16_t kTdbStreamWriteError = 3;
inline constexpr int16_t kTdbStreamLockError = 6;
inline constexpr int16_t kTdbStreamLockViolation = 9;

// The engine's record-oriented low-level file, as the lock files and redo logs use it:
// whole records read and written at explicit positions, optionally enciphered, and a
// counted whole-file lock. The virtual operations are declared in their contractual
// slot order.
class TTdbStream {
public:
  virtual ~TTdbStream() = default;

  virtual int16_t Reset(std::u16string_view name, uint32_t access) = 0;
  virtual int16_t Rewrite(std::u16string_view name, uint32_t access, uint32_t rights) = 0;
  virtual int16_t Close() = 0;
  // Reads v.size() bytes at ab; deciphers them when encrypted and an encryption is set.
  virtual int16_t ReadNBytes(int64_t ab, std::span<uint8_t> v, bool encrypted) = 0;
  // Writes v at ab, enciphered through a copy when encrypted and an encryption is set;
  // v itself is never changed.
  virtual int16_t WriteNBytes(int64_t ab, std::span<const uint8_t> v, bool encrypted) = 0;
  virtual int16_t TestNBytes(int64_t ab, std::span<const uint8_t> v) = 0;
  // The file's size, or the negated error when the file cannot be opened.
  virtual int64_t Size() = 0;
  virtual int16_t Cut(int64_t pos) = 0;
  virtual int16_t Erase() = 0;
  // 1 when the whole-file lock is held (now or already), else the negated error.
  virtual int16_t Lock() = 0;
  virtual int16_t Unlock() = 0;
  virtual bool LockRange(int64_t startPos, int64_t length, bool forWrite) = 0;
  virtual void UnlockRange(int64_t startPos, int64_t length, bool forWrite) = 0;
  virtual bool IsRangeLocked(int64_t startPos, int64_t length) = 0;

  int16_t Error() const { return FError; }
  TTdbEncryption* Encryption() const { return FEncryption; }
  // Not owned: the table that holds the cipher outlives its streams.
  void SetEncryption(TTdbEncryption* encryption) { FEncryption = encryption; }

protected:
  int16_t FError = 0;
  TTdbEncryption* FEncryption = nullptr;
  std::vector<uint8_t> FEncryptBuffer;
};

}  // namespace lyravox
