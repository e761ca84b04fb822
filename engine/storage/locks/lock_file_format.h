#pragma once

// The on-disk layout of a table's lock file (little-endian): a 30-byte header, then one
// 56-byte slot per session. Slots are read and written as their first 55 bytes only:
// the 56th, the vital sign, carries the owner's byte-range lock for as long as it is
// logged in, and is written once, at login.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace lyravox {

enum class TTdbTableLockType : uint8_t { tltNone = 0, tltRead = 1, tltUpgrade = 2, tltWrite = 3 };

inline constexpr uint32_t kTdbLockFileTag = 0x834BCF55;
inline constexpr uint16_t kTdbLockFileVersion = 7;
inline constexpr int64_t kTdbLockHeaderSize = 30;
inline constexpr int64_t kTdbLockSlotSize = 56;
inline constexpr int64_t kTdbLockSlotDataSize = 55;  // the slot without its vital sign
inline constexpr size_t kTdbLockNameLength = 40;
inline constexpr uint8_t kTdbVitalSign = 255;
// The guard: bytes 0 to 3, held exclusively while shared state is read and changed.
inline constexpr int64_t kTdbLockGuardStart = 0;
inline constexpr int64_t kTdbLockGuardLength = 4;
inline constexpr int64_t kTdbLockWaitersOffset = 22;

inline constexpr int64_t LockSlotOffset(int64_t slot) {
  return kTdbLockHeaderSize + kTdbLockSlotSize * slot;
}
inline constexpr int64_t VitalSignOffset(int64_t slot) {
  return LockSlotOffset(slot) + kTdbLockSlotDataSize;
}

struct TTdbTableLockData {
  uint32_t Tag = kTdbLockFileTag;
  uint16_t Version = kTdbLockFileVersion;
  uint64_t ChangeCount = 0;  // raised each time an upgrade or write lock is given up
  uint16_t IndexCount = 0;   // kept by the table layer
  uint16_t ReadLocks = 0;
  uint16_t UpgradeLocks = 0;  // 0 or 1
  uint16_t WriteLocks = 0;    // 0 or 1
  uint16_t LockWaiters = 0;   // sessions waiting for any table lock
  uint16_t WriteWaiters = 0;  // sessions waiting for a write lock
  uint16_t ItemCount = 0;     // slots in the file
  uint16_t SessionCount = 0;  // sessions logged in

  bool IsValid() const { return Tag == kTdbLockFileTag && Version == kTdbLockFileVersion; }
  // bytes holds exactly kTdbLockHeaderSize bytes.
  static TTdbTableLockData Read(std::span<const uint8_t> bytes);
  void Write(std::span<uint8_t> bytes) const;

  friend bool operator==(const TTdbTableLockData&, const TTdbTableLockData&) = default;
};

struct TTdbSessionLockData {
  uint64_t Id = 0;   // the session's station number; 0 marks a free slot
  std::string Name;  // ANSI, at most 40 bytes
  uint8_t TableLock = 0;    // a TTdbTableLockType
  uint8_t DesiredLock = 0;  // the lock the session waits for, 0 when not waiting
  int32_t EditRecNo = 0;    // the record the session has locked, 0 for none
  uint8_t VitalSign = 0;

  // bytes holds kTdbLockSlotDataSize or kTdbLockSlotSize bytes; without the vital sign
  // it reads as 0. A name length beyond 40 is cut to 40: nothing outside the slot is
  // ever read for it.
  static TTdbSessionLockData Read(std::span<const uint8_t> bytes);
  // Writes as many bytes as bytes holds (55 or 56); a longer name is cut to 40 bytes.
  void Write(std::span<uint8_t> bytes) const;
};

}  // namespace lyravox
