#pragma once

// TTdbDataValue: one value on its way through the engine, tagged with its column type.
//
// A value is empty, holds its bytes itself, or refers to bytes elsewhere (normally a
// field inside a record buffer). Whatever the case, the bytes are laid out exactly as
// the value's type lays them out in a record of the type's level, so a type reads and
// writes a held value and a record field through the same code. Strings and binaries
// hold a heap buffer; everything else fits inside the value.
//
// Only types give values meaning: the value itself knows its tag and where its bytes
// are. Values are never copied bytewise (a copy would share a buffer), only through
// their type's CopyTo or Assign; moving is fine.

#include <cstddef>
#include <cstdint>

#include "tables/values/column_type.h"

namespace lyravox {

// A date and a time of day as a timestamp stores them: the packed date
// (Year shl 9 or Month shl 5 or Day) and milliseconds since midnight. All zero is NULL.
struct TTdbTimeStamp {
  int32_t Date = 0;
  int32_t Time = 0;

  friend bool operator==(const TTdbTimeStamp&, const TTdbTimeStamp&) = default;
};

// Added to the column type of a reference value.
inline constexpr uint16_t kTdbReferenceBit = 0x8000;

class TTdbDataValue {
public:
  enum class TState : uint8_t { Empty, Held, Owned, Reference };

  // Largest fixed-size field (a nullable GUID) with room to spare.
  static constexpr size_t InlineCapacity = 24;

  TTdbDataValue() noexcept = default;
  ~TTdbDataValue();
  TTdbDataValue(const TTdbDataValue&) = delete;
  TTdbDataValue& operator=(const TTdbDataValue&) = delete;
  TTdbDataValue(TTdbDataValue&& other) noexcept;
  TTdbDataValue& operator=(TTdbDataValue&& other) noexcept;

  // The tag: the column type, plus kTdbReferenceBit for a reference value; 0 when empty
  // (test emptiness with IsEmpty: Char's code is 0 as well).
  uint16_t ColumnType() const noexcept;
  // The column type without the reference bit.
  TdbColumnType Code() const noexcept { return FCode; }
  TState State() const noexcept { return FState; }
  bool IsEmpty() const noexcept { return FState == TState::Empty; }
  bool IsReference() const noexcept { return FState == TState::Reference; }

  // Where the value's field bytes begin; nullptr when empty.
  uint8_t* Bytes() noexcept;
  const uint8_t* Bytes() const noexcept;
  // Bytes available at Bytes() for a held or owned value (a reference's extent is its
  // type's business).
  size_t Capacity() const noexcept;

  // Low-level state changes for the types. Each releases what the value owned before,
  // unless it keeps it on purpose (ReserveOwned keeps and grows its own buffer).

  // Holds a fixed-size field inside the value, all bytes zero.
  uint8_t* SetHeld(TdbColumnType code) noexcept;
  // Owns a heap buffer of at least `size` bytes. An owned buffer of the value is kept
  // and grown (its bytes preserved); new bytes are zero.
  uint8_t* ReserveOwned(TdbColumnType code, size_t size);
  // Refers to field bytes elsewhere; owns nothing.
  void SetReferenceTo(TdbColumnType code, uint8_t* bytes) noexcept;
  // Releases what the value owns and empties it.
  void Clear() noexcept;

private:
  void Release() noexcept;

  TdbColumnType FCode = 0;
  TState FState = TState::Empty;
  alignas(8) uint8_t FHeld[InlineCapacity] = {};
  uint8_t* FPointer = nullptr;  // owned buffer or referenced bytes
  size_t FCapacity = 0;         // of an owned buffer
};

// The value starts empty.
inline void InitValue(TTdbDataValue& value) noexcept { value.Clear(); }
inline bool IsEmpty(const TTdbDataValue& value) noexcept { return value.IsEmpty(); }

}  // namespace lyravox
