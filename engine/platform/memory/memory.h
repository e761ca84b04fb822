#pragma once

// Little-endian access to byte buffers and owned memory blocks.
//
// Every header, record and directory entry of the on-disk formats is read and written
// through TdwMemory, never by casting a struct onto a buffer. The buffers often come
// straight from a damaged or hostile file, so every access is checked against the
// buffer's length first and refused with EDwMemoryRange; nothing is read or written
// before the whole access is known to fit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace lyravox {

// A GUID as it lies in memory: D1, D2 and D3 little-endian, D4 as eight plain bytes.
struct TdwGuid {
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::array<std::uint8_t, 8> D4{};

  friend bool operator==(const TdwGuid&, const TdwGuid&) = default;
};

// An access of Size bytes at Offset does not fit a buffer of Length bytes, or a
// zero-terminated string has no terminator before the buffer ends.
class EDwMemoryRange : public std::out_of_range {
public:
  EDwMemoryRange(std::size_t offset, std::size_t size, std::size_t length);

  std::size_t Offset() const noexcept { return FOffset; }
  std::size_t Size() const noexcept { return FSize; }
  std::size_t Length() const noexcept { return FLength; }

private:
  std::size_t FOffset;
  std::size_t FSize;
  std::size_t FLength;
};

class TdwMemory {
public:
  TdwMemory() = delete;

  // Largest character counts the length-prefixed forms can carry.
  static constexpr std::size_t MaxShortStringLength = 255;
  static constexpr std::size_t MaxWordStringLength = 65535;
  // "No limit" for the maximum-length parameters: the form's or the buffer's own limit
  // applies.
  static constexpr std::size_t NoLimit = std::numeric_limits<std::size_t>::max();

  // Throws EDwMemoryRange unless [offset, offset + size) lies inside a buffer of
  // `length` bytes. Safe against offset + size wrapping around.
  static void CheckRange(std::size_t length, std::size_t offset, std::size_t size);

  static std::int8_t ReadInt8(std::span<const std::uint8_t> buffer, std::size_t offset);
  static std::uint8_t ReadUInt8(std::span<const std::uint8_t> buffer, std::size_t offset);
  static std::int16_t ReadInt16(std::span<const std::uint8_t> buffer, std::size_t offset);
  static std::uint16_t ReadUInt16(std::span<const std::uint8_t> buffer, std::size_t offset);
  static std::int32_t ReadInt32(std::span<const std::uint8_t> buffer, std::size_t offset);
  static std::uint32_t ReadUInt32(std::span<const std::uint8_t> buffer, std::size_t offset);
  static std::int64_t ReadInt64(std::span<const std::uint8_t> buffer, std::size_t offset);
  static std::uint64_t ReadUInt64(std::span<const std::uint8_t> buffer, std::size_t offset);

  static void WriteInt8(std::span<std::uint8_t> buffer, std::size_t offset, std::int8_t value);
  static void WriteUInt8(std::span<std::uint8_t> buffer, std::size_t offset, std::uint8_t value);
  static void WriteInt16(std::span<std::uint8_t> buffer, std::size_t offset, std::int16_t value);
  static void WriteUInt16(std::span<std::uint8_t> buffer, std::size_t offset,
                          std::uint16_t value);
  static void WriteInt32(std::span<std::uint8_t> buffer, std::size_t offset, std::int32_t value);
  static void WriteUInt32(std::span<std::uint8_t> buffer, std::size_t offset,
                          std::uint32_t value);
  static void WriteInt64(std::span<std::uint8_t> buffer, std::size_t offset, std::int64_t value);
  static void WriteUInt64(std::span<std::uint8_t> buffer, std::size_t offset,
                          std::uint64_t value);

  // 64-bit IEEE double, bit pattern stored little-endian.
  static double ReadDouble(std::span<const std::uint8_t> buffer, std::size_t offset);
  static void WriteDouble(std::span<std::uint8_t> buffer, std::size_t offset, double value);

  // The 6-byte real: byte 0 the exponent biased by 129 (0 means the value 0), bytes 1..5
  // a 39-bit fraction little-endian with the sign in the top bit of byte 5;
  // value = (-1)^sign * 1.fraction * 2^(exponent - 129). Every such value is exact as a
  // double. Writing rounds to nearest, ties to even, into 39 bits. The format has no
  // gradual underflow: a value whose rounded magnitude lies below 2^-128 is stored as
  // 0. NaN, infinities and values that round to 2^127 or more throw
  // std::overflow_error and leave the buffer untouched.
  static double ReadFloat48(std::span<const std::uint8_t> buffer, std::size_t offset);
  static void WriteFloat48(std::span<std::uint8_t> buffer, std::size_t offset, double value);

  static TdwGuid ReadGuid(std::span<const std::uint8_t> buffer, std::size_t offset);
  static void WriteGuid(std::span<std::uint8_t> buffer, std::size_t offset,
                        const TdwGuid& value);

  // Copies target.size() bytes from buffer[offset] into target, or source into
  // buffer[offset].
  static void ReadBytes(std::span<const std::uint8_t> buffer, std::size_t offset,
                        std::span<std::uint8_t> target);
  static void WriteBytes(std::span<std::uint8_t> buffer, std::size_t offset,
                         std::span<const std::uint8_t> source);

  // Strings. Single-byte strings are code-page bytes, UTF-16 strings are stored as
  // little-endian code units. The writers keep at most `maxLength` characters and never
  // more than the form holds, check that the whole result fits before writing anything,
  // and return the number of bytes written (prefix and terminator included). A UTF-16
  // cut never splits a surrogate pair: when the last kept unit would be a lone high
  // surrogate, it is dropped as well.

  // Byte-length-prefixed single-byte string (at most 255 characters).
  static std::string ReadShortString(std::span<const std::uint8_t> buffer, std::size_t offset);
  static std::size_t WriteShortString(std::span<std::uint8_t> buffer, std::size_t offset,
                                      const std::string& value,
                                      std::size_t maxLength = NoLimit);

  // 16-bit-length-prefixed single-byte string; the prefix counts bytes.
  static std::string ReadWordString(std::span<const std::uint8_t> buffer, std::size_t offset);
  static std::size_t WriteWordString(std::span<std::uint8_t> buffer, std::size_t offset,
                                     const std::string& value, std::size_t maxLength = NoLimit);

  // 16-bit-length-prefixed UTF-16 string; the prefix counts UTF-16 code units.
  static std::u16string ReadWideWordString(std::span<const std::uint8_t> buffer,
                                           std::size_t offset);
  static std::size_t WriteWideWordString(std::span<std::uint8_t> buffer, std::size_t offset,
                                         const std::u16string& value,
                                         std::size_t maxLength = NoLimit);

  // Zero-terminated strings. The reader stops at the terminator or after `maxLength`
  // characters, whichever comes first, so a field that is exactly `maxLength`
  // characters wide needs no terminator. When the buffer ends before either, it throws
  // EDwMemoryRange: a missing terminator is never answered by reading past the buffer.
  // The writers stop at the first zero character of `value` (a reader could not see
  // beyond it anyway), keep at most `maxLength` characters and always append the
  // terminator.
  static std::string ReadZString(std::span<const std::uint8_t> buffer, std::size_t offset,
                                 std::size_t maxLength = NoLimit);
  static std::size_t WriteZString(std::span<std::uint8_t> buffer, std::size_t offset,
                                  const std::string& value, std::size_t maxLength = NoLimit);
  static std::u16string ReadWideZString(std::span<const std::uint8_t> buffer,
                                        std::size_t offset, std::size_t maxLength = NoLimit);
  static std::size_t WriteWideZString(std::span<std::uint8_t> buffer, std::size_t offset,
                                      const std::u16string& value,
                                      std::size_t maxLength = NoLimit);
};

// An owned, resizable block of bytes.
//
// Filling is the caller's decision at every call: a block that is about to be
// overwritten entirely (a page read from disk, a record copied in) should not pay for
// zeroing, while a block whose bytes may reach a file or a reader before being written
// must ask for it. That is why `zeroFill` has no default: each call site states which
// case it is. Bytes not filled on request are indeterminate and must be written before
// they are read; nothing else in the block is ever left uninitialised (an empty block
// has no bytes, shrinking exposes nothing new, and Reallocate keeps every old byte).
class TdwMemoryBlock {
public:
  TdwMemoryBlock() = default;
  TdwMemoryBlock(std::size_t size, bool zeroFill) { Allocate(size, zeroFill); }

  TdwMemoryBlock(TdwMemoryBlock&& other) noexcept;
  TdwMemoryBlock& operator=(TdwMemoryBlock&& other) noexcept;
  TdwMemoryBlock(const TdwMemoryBlock&) = delete;
  TdwMemoryBlock& operator=(const TdwMemoryBlock&) = delete;
  ~TdwMemoryBlock() = default;

  // Replaces the block with a new one of `size` bytes; the old content is released.
  void Allocate(std::size_t size, bool zeroFill);
  // Resizes to `newSize`, keeping the first min(old, new) bytes; bytes added at the end
  // are zeroed only when `zeroFillTail` is set.
  void Reallocate(std::size_t newSize, bool zeroFillTail);
  void Free() noexcept;

  std::uint8_t* Data() noexcept { return FData.get(); }
  const std::uint8_t* Data() const noexcept { return FData.get(); }
  std::size_t Size() const noexcept { return FSize; }
  bool Empty() const noexcept { return FSize == 0; }

  std::span<std::uint8_t> Bytes() noexcept { return {FData.get(), FSize}; }
  std::span<const std::uint8_t> Bytes() const noexcept { return {FData.get(), FSize}; }

private:
  std::unique_ptr<std::uint8_t[]> FData;
  std::size_t FSize = 0;
};

}  // namespace lyravox
