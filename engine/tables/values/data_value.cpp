/*
 * Manages the four storage states of a tagged value: empty, inline in FHeld, an owned heap buffer
 * from realloc, or a pointer to bytes elsewhere. Each state change first calls Release, which
 * frees only an owned buffer and resets the pointer and capacity. ReserveOwned is the exception:
 * it keeps and grows a buffer the value already owns. Moves hand over the pointer and leave the
 * source empty, so each buffer is freed once.
 */
#include "tables/values/data_value.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace lyravox {

TTdbDataValue::~TTdbDataValue() { Release(); }

// The members start empty from their initialisers, so the first Release inside the move assignment
// frees nothing.
TTdbDataValue::TTdbDataValue(TTdbDataValue&& other) noexcept { *this = std::move(other); }

TTdbDataValue& TTdbDataValue::operator=(TTdbDataValue&& other) noexcept {
  if (this == &other) return *this;
  Release();
  FCode = other.FCode;
  FState = other.FState;
  // The whole inline array is copied whatever the state, since it costs no more than checking.
  std::memcpy(FHeld, other.FHeld, sizeof FHeld);
  FPointer = other.FPointer;
  FCapacity = other.FCapacity;
  // The source is emptied so that its destructor does not free the buffer now held here.
  other.FState = TState::Empty;
  other.FCode = 0;
  other.FPointer = nullptr;
  other.FCapacity = 0;
  return *this;
}

uint16_t TTdbDataValue::ColumnType() const noexcept {
  if (FState == TState::Empty) return 0;
  const auto code = static_cast<uint16_t>(FCode);
  // For example, a reference to a WideString field (18) is tagged 0x8012.
  return FState == TState::Reference ? static_cast<uint16_t>(code | kTdbReferenceBit) : code;
}

uint8_t* TTdbDataValue::Bytes() noexcept {
  switch (FState) {
    case TState::Empty: return nullptr;
    case TState::Held: return FHeld;
    case TState::Owned:
    case TState::Reference: return FPointer;
  }
  return nullptr;
}

const uint8_t* TTdbDataValue::Bytes() const noexcept {
  return const_cast<TTdbDataValue*>(this)->Bytes();
}

size_t TTdbDataValue::Capacity() const noexcept {
  switch (FState) {
    case TState::Held: return InlineCapacity;
    case TState::Owned: return FCapacity;
    default: return 0;
  }
}

uint8_t* TTdbDataValue::SetHeld(TdbColumnType code) noexcept {
  Release();
  FCode = code;
  FState = TState::Held;
  std::memset(FHeld, 0, sizeof FHeld);
  return FHeld;
}

uint8_t* TTdbDataValue::ReserveOwned(TdbColumnType code, size_t size) {
  // A held or referenced value never reuses its bytes as an owned buffer; it starts from nothing.
  if (FState != TState::Owned) {
    Release();
    FPointer = nullptr;
    FCapacity = 0;
  }
  // Grows only when needed, never shrinks: an owned 10-byte buffer asked for 30 is reallocated to
  // 30, keeps bytes 0 to 9 and zeroes 10 to 29.
  if (size > FCapacity || FPointer == nullptr) {
    // A request for 0 bytes still allocates 1, so an owned value never has a null pointer.
    const size_t capacity = size == 0 ? 1 : size;
    auto* grown = static_cast<uint8_t*>(std::realloc(FPointer, capacity));
    // When realloc fails the old buffer stays allocated and owned, so it is still freed later.
    if (grown == nullptr) throw std::bad_alloc();
    std::memset(grown + FCapacity, 0, capacity - FCapacity);
    FPointer = grown;
    FCapacity = capacity;
  }
  FCode = code;
  FState = TState::Owned;
  return FPointer;
}

void TTdbDataValue::SetReferenceTo(TdbColumnType code, uint8_t* bytes) noexcept {
  Release();
  FCode = code;
  FState = TState::Reference;
  FPointer = bytes;
}

void TTdbDataValue::Clear() noexcept {
  Release();
  FCode = 0;
  FState = TState::Empty;
}

void TTdbDataValue::Release() noexcept {
  // Only an owned buffer is freed; referenced bytes belong to someone else.
  if (FState == TState::Owned) std::free(FPointer);
  FPointer = nullptr;
  FCapacity = 0;
  FState = TState::Empty;
}

}  // namespace lyravox
