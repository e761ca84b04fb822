/*
 * Converts the lock file's header and its per-session slots between structs and their byte layout.
 * Each Read and Write first passes the span's size and the record size to TdwMemory::CheckRange,
 * then reads or writes every field at a fixed offset. The header's fields sit back to back from
 * offset 0 through 29.
 */
#include "storage/locks/lock_file_format.h"

#include <algorithm>

#include "platform/memory/memory.h"

namespace lyravox {
namespace {

// Slot layout: Id in bytes 0 to 7, then a length byte at 8 with the name bytes following from 9.
// The table lock and desired lock sit at 49 and 50, the edited record number in 51 to 54, and the
// vital sign at 55.
constexpr size_t kNameOffset = 8;
constexpr size_t kTableLockOffset = 49;
constexpr size_t kDesiredLockOffset = 50;
constexpr size_t kEditRecNoOffset = 51;
constexpr size_t kVitalSignOffset = 55;

}  // namespace

TTdbTableLockData TTdbTableLockData::Read(std::span<const uint8_t> bytes) {
  TdwMemory::CheckRange(bytes.size(), 0, kTdbLockHeaderSize);
  TTdbTableLockData data;
  data.Tag = TdwMemory::ReadUInt32(bytes, 0);
  data.Version = TdwMemory::ReadUInt16(bytes, 4);
  data.ChangeCount = TdwMemory::ReadUInt64(bytes, 6);
  data.IndexCount = TdwMemory::ReadUInt16(bytes, 14);
  data.ReadLocks = TdwMemory::ReadUInt16(bytes, 16);
  data.UpgradeLocks = TdwMemory::ReadUInt16(bytes, 18);
  data.WriteLocks = TdwMemory::ReadUInt16(bytes, 20);
  data.LockWaiters = TdwMemory::ReadUInt16(bytes, 22);
  data.WriteWaiters = TdwMemory::ReadUInt16(bytes, 24);
  data.ItemCount = TdwMemory::ReadUInt16(bytes, 26);
  data.SessionCount = TdwMemory::ReadUInt16(bytes, 28);
  return data;
}

void TTdbTableLockData::Write(std::span<uint8_t> bytes) const {
  TdwMemory::CheckRange(bytes.size(), 0, kTdbLockHeaderSize);
  TdwMemory::WriteUInt32(bytes, 0, Tag);
  TdwMemory::WriteUInt16(bytes, 4, Version);
  TdwMemory::WriteUInt64(bytes, 6, ChangeCount);
  TdwMemory::WriteUInt16(bytes, 14, IndexCount);
  TdwMemory::WriteUInt16(bytes, 16, ReadLocks);
  TdwMemory::WriteUInt16(bytes, 18, UpgradeLocks);
  TdwMemory::WriteUInt16(bytes, 20, WriteLocks);
  TdwMemory::WriteUInt16(bytes, 22, LockWaiters);
  TdwMemory::WriteUInt16(bytes, 24, WriteWaiters);
  TdwMemory::WriteUInt16(bytes, 26, ItemCount);
  TdwMemory::WriteUInt16(bytes, 28, SessionCount);
}

TTdbSessionLockData TTdbSessionLockData::Read(std::span<const uint8_t> bytes) {
  TdwMemory::CheckRange(bytes.size(), 0, kTdbLockSlotDataSize);
  TTdbSessionLockData data;
  data.Id = TdwMemory::ReadUInt64(bytes, 0);
  // A stored length above kTdbLockNameLength is clamped, so a damaged length byte reads at most
  // that many name bytes.
  const size_t length = std::min<size_t>(TdwMemory::ReadUInt8(bytes, kNameOffset), kTdbLockNameLength);
  data.Name.assign(reinterpret_cast<const char*>(bytes.data() + kNameOffset + 1), length);
  data.TableLock = TdwMemory::ReadUInt8(bytes, kTableLockOffset);
  data.DesiredLock = TdwMemory::ReadUInt8(bytes, kDesiredLockOffset);
  data.EditRecNo = TdwMemory::ReadInt32(bytes, kEditRecNoOffset);
  // The vital sign is read only when the span reaches past offset 55; a shorter span leaves
  // VitalSign at its default.
  if (bytes.size() > kVitalSignOffset) data.VitalSign = TdwMemory::ReadUInt8(bytes, kVitalSignOffset);
  return data;
}

void TTdbSessionLockData::Write(std::span<uint8_t> bytes) const {
  TdwMemory::CheckRange(bytes.size(), 0, kTdbLockSlotDataSize);
  // Zeroing first leaves the unused part of the name field at 0, so a short name keeps nothing of
  // a longer one written before.
  std::fill(bytes.begin(), bytes.end(), uint8_t{0});
  TdwMemory::WriteUInt64(bytes, 0, Id);
  // A longer name is cut to kTdbLockNameLength bytes, and the length byte records the cut length,
  // which therefore fits in one byte.
  const size_t length = std::min(Name.size(), kTdbLockNameLength);
  TdwMemory::WriteUInt8(bytes, kNameOffset, static_cast<uint8_t>(length));
  std::copy_n(Name.begin(), length, bytes.begin() + kNameOffset + 1);
  TdwMemory::WriteUInt8(bytes, kTableLockOffset, TableLock);
  TdwMemory::WriteUInt8(bytes, kDesiredLockOffset, DesiredLock);
  TdwMemory::WriteInt32(bytes, kEditRecNoOffset, EditRecNo);
  // Mirrors Read: a span that ends at offset 55 gets no vital sign byte.
  if (bytes.size() > kVitalSignOffset) TdwMemory::WriteUInt8(bytes, kVitalSignOffset, VitalSign);
}

}  // namespace lyravox
