#include "sql/plan/bit_array.h"

#include <algorithm>

namespace lyravox {

void TTdbBitArray::Set(int32_t rowNo) {
  if (rowNo < 0) return;
  const size_t word = static_cast<size_t>(rowNo) / 64;
  // Doubling keeps the growth of a walk over n rows at O(n) copied words.
  if (word >= FWords.size()) FWords.resize(std::max(word + 1, FWords.size() * 2), 0);
  FWords[word] |= uint64_t{1} << (static_cast<unsigned>(rowNo) % 64);
}

bool TTdbBitArray::Test(int32_t rowNo) const noexcept {
  if (rowNo < 0) return false;
  const size_t word = static_cast<size_t>(rowNo) / 64;
  return word < FWords.size() && (FWords[word] >> (static_cast<unsigned>(rowNo) % 64) & 1) != 0;
}

void TTdbBitArray::Clear() noexcept { std::fill(FWords.begin(), FWords.end(), 0); }

}  // namespace lyravox
