#pragma once

// The item an index keeps per record (TTdbLongIndexInfo): the 32-bit record reference
// (DateiVerweis: the record number in a table index, a row position plus one in a
// sort), then the key bytes. A key's length counts only the key bytes in use; an item
// is the reference and that many key bytes.

#include <cstdint>
#include <span>

#include "platform/memory/memory.h"

namespace lyravox {

inline constexpr int32_t kTdbIndexReferenceSize = 4;
inline constexpr int32_t kTdbMaxIndexKeySize = 32768;

inline int32_t IndexInfoReference(std::span<const uint8_t> item) {
  return TdwMemory::ReadInt32(item, 0);
}

inline void SetIndexInfoReference(std::span<uint8_t> item, int32_t reference) {
  TdwMemory::WriteInt32(item, 0, reference);
}

// The key bytes of an item.
inline std::span<const uint8_t> IndexInfoKey(std::span<const uint8_t> item) {
  return item.size() <= kTdbIndexReferenceSize ? std::span<const uint8_t>()
                                               : item.subspan(kTdbIndexReferenceSize);
}

}  // namespace lyravox
