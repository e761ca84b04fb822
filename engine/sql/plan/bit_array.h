#pragma once

// TTdbBitArray: one bit per row number, for the rows of a join operand that found a
// partner. It starts empty and grows to hold whatever row it is given, so a table of
// any size fits; a bit never set reads as clear.

#include <cstdint>
#include <vector>

namespace lyravox {

class TTdbBitArray {
public:
  // Row numbers are 0 or more; a negative one is ignored (Set) or reads clear (Test).
  void Set(int32_t rowNo);
  bool Test(int32_t rowNo) const noexcept;
  // Every bit clear; the memory stays for the next walk.
  void Clear() noexcept;
  // The rows the array has room for without growing.
  int64_t Capacity() const noexcept { return static_cast<int64_t>(FWords.size()) * 64; }

private:
  std::vector<uint64_t> FWords;
};

}  // namespace lyravox
