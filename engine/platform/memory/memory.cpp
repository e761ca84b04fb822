/*
 * Reads and writes little-endian integers, IEEE doubles, a 6-byte real, GUIDs, raw bytes and four
 * string forms at an offset in a byte span, byte by byte so the host byte order plays no part, and
 * manages an owned byte block. Each TdwMemory accessor checks its range through CheckRange,
 * directly or through another accessor, and throws EDwMemoryRange when the access does not fit.
 * Writers work out their full size, and for the 6-byte real the encoded bytes, before touching the
 * buffer, so a refused write changes nothing. The string writers share WideCut, StoreWideUnits and
 * StringBytes. TdwMemoryBlock stands apart from TdwMemory and keeps FSize at zero whenever FData
 * holds nothing.
 */
#include "platform/memory/memory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace lyravox {

namespace {

std::string RangeMessage(std::size_t offset, std::size_t size, std::size_t length) {
  return "Memory access out of range: offset " + std::to_string(offset) + ", size " +
         std::to_string(size) + ", buffer length " + std::to_string(length);
}

// Byte i becomes bits 8i to 8i+7, so bytes 0x34 0x12 give 0x1234 for a uint16_t. The inner cast
// makes the shift happen in U (or in int for types narrower than int), so shifting byte 3 or
// higher neither overflows a signed int nor loses bits.
template <typename U>
U LoadLittleEndian(std::span<const std::uint8_t> buffer, std::size_t offset) {
  TdwMemory::CheckRange(buffer.size(), offset, sizeof(U));
  U value = 0;
  for (std::size_t i = 0; i < sizeof(U); ++i) {
    value |= static_cast<U>(static_cast<U>(buffer[offset + i]) << (8 * i));
  }
  return value;
}

// Inverse of LoadLittleEndian: 0x1234 becomes 0x34 0x12. The range is checked first, so a short
// buffer throws before any byte is written.
template <typename U>
void StoreLittleEndian(std::span<std::uint8_t> buffer, std::size_t offset, U value) {
  TdwMemory::CheckRange(buffer.size(), offset, sizeof(U));
  for (std::size_t i = 0; i < sizeof(U); ++i) {
    buffer[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// The mask keeps bits 0 to 38. That leaves bit 39 of the 40 bits in bytes 1 to 5 free for the
// sign.
constexpr int Float48Bias = 129;
constexpr int Float48FractionBits = 39;
constexpr std::uint64_t Float48FractionMask = (std::uint64_t{1} << Float48FractionBits) - 1;

// The six bytes of `value`, or an exception; computed before anything is written so
// that a refused value leaves the buffer as it was.
std::array<std::uint8_t, 6> EncodeFloat48(double value) {
  if (std::isnan(value)) {
    throw std::overflow_error("NaN cannot be stored as a 48-bit real");
  }
  if (std::isinf(value)) {
    throw std::overflow_error("An infinite value cannot be stored as a 48-bit real");
  }
  std::array<std::uint8_t, 6> bytes{};
  // Both +0.0 and -0.0 compare equal to 0 and give six zero bytes, so the sign of zero is not
  // kept.
  if (value == 0) {
    return bytes;
  }
  int binaryExponent = 0;
  const double mantissa = std::frexp(std::fabs(value), &binaryExponent);  // [0.5, 1)
  // All 53 significant bits as an integer in [2^52, 2^53); exact, also for subnormals,
  // because frexp has already normalised them.
  const auto significand = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
  // 40 of the 53 bits are kept (the hidden bit and 39 fraction bits), so 13 are dropped. half,
  // 4096, is the dropped value that lies exactly between two results.
  constexpr int dropped = 53 - (Float48FractionBits + 1);
  constexpr std::uint64_t half = std::uint64_t{1} << (dropped - 1);
  std::uint64_t kept = significand >> dropped;
  const std::uint64_t rest = significand & ((std::uint64_t{1} << dropped) - 1);
  // Rounds to nearest, ties to even: a rest above 4096 rounds up, and exactly 4096 rounds up only
  // when kept is odd. For 1.0, frexp gives 0.5 and binaryExponent 1, so significand is 2^52, kept
  // is 2^39, rest is 0 and the exponent becomes 1 - 1 + 129 = 129.
  if (rest > half || (rest == half && (kept & 1) != 0)) {
    ++kept;
  }
  // |value| = (2 * mantissa) * 2^(binaryExponent - 1): the hidden 1 sits at bit 39.
  int exponent = binaryExponent - 1 + Float48Bias;
  // Rounding an all-ones kept (2^40 - 1) up carries to 2^40, one bit too wide. Halving it and
  // raising the exponent keeps the value and puts the hidden bit back at bit 39.
  if (kept == (std::uint64_t{1} << (Float48FractionBits + 1))) {
    kept >>= 1;
    ++exponent;
  }
  // Exponent 0 is reserved for zero. A rounded magnitude below 2^-128 therefore becomes six zero
  // bytes, its sign included.
  if (exponent <= 0) {
    return bytes;
  }
  // The exponent must fit byte 0; 255 stands for magnitudes in [2^126, 2^127).
  if (exponent > 255) {
    char text[96];
    std::snprintf(text, sizeof text, "Value %.17g is too large for a 48-bit real", value);
    throw std::overflow_error(text);
  }
  // The hidden bit is implicit and masked off. Bits 0 to 38 fill bytes 1 to 5 low byte first, so
  // byte 5 takes bits 32 to 38 and its top bit stays free for the sign. For 1.0 the result is 129
  // followed by five zero bytes.
  const std::uint64_t fraction = kept & Float48FractionMask;
  bytes[0] = static_cast<std::uint8_t>(exponent);
  for (int i = 0; i < 5; ++i) {
    bytes[1 + i] = static_cast<std::uint8_t>(fraction >> (8 * i));
  }
  if (std::signbit(value)) {
    bytes[5] |= 0x80;
  }
  return bytes;
}

// Number of units kept from a UTF-16 text cut to `count` units: a cut right after a
// high surrogate would leave half a character behind, so that unit goes too.
std::size_t WideCut(const std::u16string& value, std::size_t count) {
  // A count equal to the string's length is not a cut, so a trailing high surrogate is then kept
  // as given. For "a" followed by a surrogate pair (3 units) and count 2, unit 1 is a high
  // surrogate and only 1 unit is kept.
  if (count > 0 && count < value.size()) {
    const char16_t last = value[count - 1];
    if (last >= 0xD800 && last <= 0xDBFF) {
      --count;
    }
  }
  return count;
}

// Each unit becomes two bytes, low byte first. Callers have already checked that 2 * count bytes
// fit at offset.
void StoreWideUnits(std::span<std::uint8_t> buffer, std::size_t offset,
                    const std::u16string& value, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    buffer[offset + 2 * i] = static_cast<std::uint8_t>(value[i]);
    buffer[offset + 2 * i + 1] = static_cast<std::uint8_t>(value[i] >> 8);
  }
}

// Rebuilds count units from byte pairs, low byte first. No index here is checked, so callers check
// the range beforehand.
std::u16string LoadWideUnits(std::span<const std::uint8_t> buffer, std::size_t offset,
                             std::size_t count) {
  std::u16string result(count, u'\0');
  for (std::size_t i = 0; i < count; ++i) {
    result[i] = static_cast<char16_t>(buffer[offset + 2 * i] |
                                      (buffer[offset + 2 * i + 1] << 8));
  }
  return result;
}

// Bytes needed for `count` units of `unitSize` bytes plus `extra`, refusing sizes that
// do not even fit a size_t (they cannot fit any buffer either).
std::size_t StringBytes(std::size_t count, std::size_t unitSize, std::size_t extra,
                        std::size_t offset, std::size_t length) {
  // Tests count * unitSize + extra > NoLimit without forming the product, which could wrap: with
  // unitSize 2 and extra 2, any count above (NoLimit - 2) / 2 is refused. The true size has no
  // size_t value, so NoLimit is reported as the size.
  if (count > (TdwMemory::NoLimit - extra) / unitSize) {
    throw EDwMemoryRange(offset, TdwMemory::NoLimit, length);
  }
  return count * unitSize + extra;
}

}  // namespace

EDwMemoryRange::EDwMemoryRange(std::size_t offset, std::size_t size, std::size_t length)
    : std::out_of_range(RangeMessage(offset, size, length)),
      FOffset(offset),
      FSize(size),
      FLength(length) {}

// offset > length is tested first so that length - offset cannot wrap. Comparing size with the
// bytes that remain avoids forming offset + size. A zero size passes for any offset up to and
// including length.
void TdwMemory::CheckRange(std::size_t length, std::size_t offset, std::size_t size) {
  if (offset > length || size > length - offset) {
    throw EDwMemoryRange(offset, size, length);
  }
}

// Signed reads load the unsigned pattern and convert it, which C++20 defines as two's complement:
// bytes 0xFF 0xFF read by ReadInt16 give -1.
std::int8_t TdwMemory::ReadInt8(std::span<const std::uint8_t> buffer, std::size_t offset) {
  return static_cast<std::int8_t>(LoadLittleEndian<std::uint8_t>(buffer, offset));
}

std::uint8_t TdwMemory::ReadUInt8(std::span<const std::uint8_t> buffer, std::size_t offset) {
  return LoadLittleEndian<std::uint8_t>(buffer, offset);
}

std::int16_t TdwMemory::ReadInt16(std::span<const std::uint8_t> buffer, std::size_t offset) {
  return static_cast<std::int16_t>(LoadLittleEndian<std::uint16_t>(buffer, offset));
}

std::uint16_t TdwMemory::ReadUInt16(std::span<const std::uint8_t> buffer, std::size_t offset) {
  return LoadLittleEndian<std::uint16_t>(buffer, offset);
}

std::int32_t TdwMemory::ReadInt32(std::span<const std::uint8_t> buffer, std::size_t offset) {
  return static_cast<std::int32_t>(LoadLittleEndian<std::uint32_t>(buffer, offset));
}

std::uint32_t TdwMemory::ReadUInt32(std::span<const std::uint8_t> buffer, std::size_t offset) {
  return LoadLittleEndian<std::uint32_t>(buffer, offset);
}

std::int64_t TdwMemory::ReadInt64(std::span<const std::uint8_t> buffer, std::size_t offset) {
  return static_cast<std::int64_t>(LoadLittleEndian<std::uint64_t>(buffer, offset));
}

std::uint64_t TdwMemory::ReadUInt64(std::span<const std::uint8_t> buffer, std::size_t offset) {
  return LoadLittleEndian<std::uint64_t>(buffer, offset);
}

// Signed writes first convert to the unsigned type of the same width; that conversion is modular,
// so -1 becomes all-ones bytes.
void TdwMemory::WriteInt8(std::span<std::uint8_t> buffer, std::size_t offset,
                          std::int8_t value) {
  StoreLittleEndian(buffer, offset, static_cast<std::uint8_t>(value));
}

void TdwMemory::WriteUInt8(std::span<std::uint8_t> buffer, std::size_t offset,
                           std::uint8_t value) {
  StoreLittleEndian(buffer, offset, value);
}

void TdwMemory::WriteInt16(std::span<std::uint8_t> buffer, std::size_t offset,
                           std::int16_t value) {
  StoreLittleEndian(buffer, offset, static_cast<std::uint16_t>(value));
}

void TdwMemory::WriteUInt16(std::span<std::uint8_t> buffer, std::size_t offset,
                            std::uint16_t value) {
  StoreLittleEndian(buffer, offset, value);
}

void TdwMemory::WriteInt32(std::span<std::uint8_t> buffer, std::size_t offset,
                           std::int32_t value) {
  StoreLittleEndian(buffer, offset, static_cast<std::uint32_t>(value));
}

void TdwMemory::WriteUInt32(std::span<std::uint8_t> buffer, std::size_t offset,
                            std::uint32_t value) {
  StoreLittleEndian(buffer, offset, value);
}

void TdwMemory::WriteInt64(std::span<std::uint8_t> buffer, std::size_t offset,
                           std::int64_t value) {
  StoreLittleEndian(buffer, offset, static_cast<std::uint64_t>(value));
}

void TdwMemory::WriteUInt64(std::span<std::uint8_t> buffer, std::size_t offset,
                            std::uint64_t value) {
  StoreLittleEndian(buffer, offset, value);
}

// The eight bytes are assembled as an integer and reinterpreted with bit_cast, so the stored IEEE
// bit pattern is taken unchanged.
double TdwMemory::ReadDouble(std::span<const std::uint8_t> buffer, std::size_t offset) {
  return std::bit_cast<double>(LoadLittleEndian<std::uint64_t>(buffer, offset));
}

void TdwMemory::WriteDouble(std::span<std::uint8_t> buffer, std::size_t offset, double value) {
  StoreLittleEndian(buffer, offset, std::bit_cast<std::uint64_t>(value));
}

// Bytes 1 to 5 form a 40-bit little-endian number whose bit 39 is the sign. The hidden 1 is
// restored at bit 39 and the result is scaled by 2^(exponent - 129 - 39): bytes 129, 0, 0, 0, 0, 0
// give 2^39 * 2^-39 = 1.0. Exponent byte 0 yields 0.0 whatever the other bytes hold.
double TdwMemory::ReadFloat48(std::span<const std::uint8_t> buffer, std::size_t offset) {
  CheckRange(buffer.size(), offset, 6);
  const int exponent = buffer[offset];
  if (exponent == 0) {
    return 0.0;
  }
  std::uint64_t fraction = 0;
  for (int i = 0; i < 5; ++i) {
    fraction |= static_cast<std::uint64_t>(buffer[offset + 1 + i]) << (8 * i);
  }
  const bool negative = (fraction >> Float48FractionBits) != 0;
  fraction &= Float48FractionMask;
  const double magnitude =
      std::ldexp(static_cast<double>((std::uint64_t{1} << Float48FractionBits) | fraction),
                 exponent - Float48Bias - Float48FractionBits);
  return negative ? -magnitude : magnitude;
}

// The range is checked before encoding, and encoding finishes before the copy. Neither a short
// buffer nor an overflow_error from EncodeFloat48 therefore changes any byte.
void TdwMemory::WriteFloat48(std::span<std::uint8_t> buffer, std::size_t offset,
                             double value) {
  CheckRange(buffer.size(), offset, 6);
  const std::array<std::uint8_t, 6> bytes = EncodeFloat48(value);
  std::copy(bytes.begin(), bytes.end(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
}

TdwGuid TdwMemory::ReadGuid(std::span<const std::uint8_t> buffer, std::size_t offset) {
  CheckRange(buffer.size(), offset, 16);
  TdwGuid guid;
  guid.D1 = ReadUInt32(buffer, offset);
  guid.D2 = ReadUInt16(buffer, offset + 4);
  guid.D3 = ReadUInt16(buffer, offset + 6);
  std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(offset + 8), 8, guid.D4.begin());
  return guid;
}

// All 16 bytes are checked up front, so a GUID that does not fit is not half written by the field
// writers.
void TdwMemory::WriteGuid(std::span<std::uint8_t> buffer, std::size_t offset,
                          const TdwGuid& value) {
  CheckRange(buffer.size(), offset, 16);
  WriteUInt32(buffer, offset, value.D1);
  WriteUInt16(buffer, offset + 4, value.D2);
  WriteUInt16(buffer, offset + 6, value.D3);
  std::copy(value.D4.begin(), value.D4.end(),
            buffer.begin() + static_cast<std::ptrdiff_t>(offset + 8));
}

// memmove lets target overlap buffer. The empty test keeps a possibly null data() pointer away
// from memmove when nothing is copied.
void TdwMemory::ReadBytes(std::span<const std::uint8_t> buffer, std::size_t offset,
                          std::span<std::uint8_t> target) {
  CheckRange(buffer.size(), offset, target.size());
  if (!target.empty()) {
    std::memmove(target.data(), buffer.data() + offset, target.size());
  }
}

void TdwMemory::WriteBytes(std::span<std::uint8_t> buffer, std::size_t offset,
                           std::span<const std::uint8_t> source) {
  CheckRange(buffer.size(), offset, source.size());
  if (!source.empty()) {
    std::memmove(buffer.data() + offset, source.data(), source.size());
  }
}

// ReadUInt8 has already proved offset < size, so offset + 1 cannot wrap before the text range is
// checked.
std::string TdwMemory::ReadShortString(std::span<const std::uint8_t> buffer,
                                       std::size_t offset) {
  const std::size_t count = ReadUInt8(buffer, offset);
  CheckRange(buffer.size(), offset + 1, count);
  const auto* first = reinterpret_cast<const char*>(buffer.data() + offset + 1);
  return std::string(first, count);
}

std::size_t TdwMemory::WriteShortString(std::span<std::uint8_t> buffer, std::size_t offset,
                                        const std::string& value, std::size_t maxLength) {
  // The cap at MaxShortStringLength keeps the count within one byte: a 300-character value with no
  // maxLength is stored as 255 characters in 256 bytes.
  const std::size_t count = std::min({value.size(), maxLength, MaxShortStringLength});
  CheckRange(buffer.size(), offset, count + 1);
  buffer[offset] = static_cast<std::uint8_t>(count);
  std::memcpy(buffer.data() + offset + 1, value.data(), count);
  return count + 1;
}

std::string TdwMemory::ReadWordString(std::span<const std::uint8_t> buffer,
                                      std::size_t offset) {
  const std::size_t count = ReadUInt16(buffer, offset);
  CheckRange(buffer.size(), offset + 2, count);
  const auto* first = reinterpret_cast<const char*>(buffer.data() + offset + 2);
  return std::string(first, count);
}

std::size_t TdwMemory::WriteWordString(std::span<std::uint8_t> buffer, std::size_t offset,
                                       const std::string& value, std::size_t maxLength) {
  // The cap at 65535 keeps the cast of the prefix to uint16_t lossless.
  const std::size_t count = std::min({value.size(), maxLength, MaxWordStringLength});
  CheckRange(buffer.size(), offset, count + 2);
  WriteUInt16(buffer, offset, static_cast<std::uint16_t>(count));
  std::memcpy(buffer.data() + offset + 2, value.data(), count);
  return count + 2;
}

std::u16string TdwMemory::ReadWideWordString(std::span<const std::uint8_t> buffer,
                                             std::size_t offset) {
  // The prefix counts units, so 2 * count bytes follow; count is at most 65535, so doubling it
  // cannot overflow.
  const std::size_t count = ReadUInt16(buffer, offset);
  CheckRange(buffer.size(), offset + 2, 2 * count);
  return LoadWideUnits(buffer, offset + 2, count);
}

std::size_t TdwMemory::WriteWideWordString(std::span<std::uint8_t> buffer, std::size_t offset,
                                           const std::u16string& value,
                                           std::size_t maxLength) {
  // WideCut runs after every cap, so its surrogate test looks at the unit that would really be
  // last. This can keep one unit fewer than the caps allow.
  const std::size_t count =
      WideCut(value, std::min({value.size(), maxLength, MaxWordStringLength}));
  CheckRange(buffer.size(), offset, 2 * count + 2);
  WriteUInt16(buffer, offset, static_cast<std::uint16_t>(count));
  StoreWideUnits(buffer, offset + 2, value, count);
  return 2 * count + 2;
}

std::string TdwMemory::ReadZString(std::span<const std::uint8_t> buffer, std::size_t offset,
                                   std::size_t maxLength) {
  // Checking size 0 only proves offset <= buffer size, which is what keeps available below from
  // wrapping.
  CheckRange(buffer.size(), offset, 0);
  const std::size_t available = buffer.size() - offset;
  const std::size_t scan = std::min(available, maxLength);
  const std::uint8_t* first = buffer.data() + offset;
  const auto* terminator =
      scan == 0 ? nullptr : static_cast<const std::uint8_t*>(std::memchr(first, 0, scan));
  // With a terminator, the text ends there. Without one, scan == maxLength means the field was
  // full and is all text; for example, a 4-byte field holding "ABCD" read with maxLength 4.
  // Otherwise the bytes ran out first, and available + 1 is the least size that would have held a
  // terminator.
  std::size_t count = scan;
  if (terminator != nullptr) {
    count = static_cast<std::size_t>(terminator - first);
  } else if (scan < maxLength) {
    // The buffer ended before a terminator or the maximum length was reached.
    throw EDwMemoryRange(offset, available + 1, buffer.size());
  }
  // Returns before forming a string from first, which may point one past the end, or be null for
  // an empty buffer.
  if (count == 0) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(first), count);
}

std::size_t TdwMemory::WriteZString(std::span<std::uint8_t> buffer, std::size_t offset,
                                    const std::string& value, std::size_t maxLength) {
  // find gives npos when value has no zero, so the minimum then falls to size or maxLength.
  const std::size_t count = std::min({value.find('\0'), value.size(), maxLength});
  // StringBytes adds the terminator byte and refuses a sum that would wrap, before CheckRange
  // compares the result with the buffer.
  const std::size_t bytes = StringBytes(count, 1, 1, offset, buffer.size());
  CheckRange(buffer.size(), offset, bytes);
  std::memcpy(buffer.data() + offset, value.data(), count);
  buffer[offset + count] = 0;
  return bytes;
}

std::u16string TdwMemory::ReadWideZString(std::span<const std::uint8_t> buffer,
                                          std::size_t offset, std::size_t maxLength) {
  CheckRange(buffer.size(), offset, 0);
  // Only whole units are scanned and an odd trailing byte is ignored, so a 7-byte remainder offers
  // 3 units.
  const std::size_t available = (buffer.size() - offset) / 2;
  const std::size_t scan = std::min(available, maxLength);
  std::size_t count = 0;
  while (count < scan &&
         (buffer[offset + 2 * count] != 0 || buffer[offset + 2 * count + 1] != 0)) {
    ++count;
  }
  // count == scan below maxLength means no zero unit appeared before the buffer ran out; the error
  // points at the first unit that would have been needed. When scan equals maxLength, all
  // maxLength units are returned without a terminator.
  if (count == scan && scan < maxLength) {
    // No terminator among the complete units left in the buffer.
    throw EDwMemoryRange(offset + 2 * count, 2, buffer.size());
  }
  return LoadWideUnits(buffer, offset, count);
}

std::size_t TdwMemory::WriteWideZString(std::span<std::uint8_t> buffer, std::size_t offset,
                                        const std::u16string& value, std::size_t maxLength) {
  // The count is capped at the first zero unit and at maxLength, then WideCut keeps a surrogate
  // pair whole. StringBytes adds the two-byte terminator.
  const std::size_t count =
      WideCut(value, std::min({value.find(u'\0'), value.size(), maxLength}));
  const std::size_t bytes = StringBytes(count, 2, 2, offset, buffer.size());
  CheckRange(buffer.size(), offset, bytes);
  StoreWideUnits(buffer, offset, value, count);
  buffer[offset + 2 * count] = 0;
  buffer[offset + 2 * count + 1] = 0;
  return bytes;
}

// The source is left with an empty pointer; zeroing its FSize keeps Size() and Bytes() in line
// with that.
TdwMemoryBlock::TdwMemoryBlock(TdwMemoryBlock&& other) noexcept
    : FData(std::move(other.FData)), FSize(other.FSize) {
  other.FSize = 0;
}

TdwMemoryBlock& TdwMemoryBlock::operator=(TdwMemoryBlock&& other) noexcept {
  // Without this test, a self-move would leave FSize at 0 while FData still held the block.
  if (this != &other) {
    FData = std::move(other.FData);
    FSize = other.FSize;
    other.FSize = 0;
  }
  return *this;
}

// Size 0 frees instead, so an empty block holds no allocation. make_unique zero-initialises the
// array; make_unique_for_overwrite leaves it indeterminate.
void TdwMemoryBlock::Allocate(std::size_t size, bool zeroFill) {
  if (size == 0) {
    Free();
    return;
  }
  // Build the new block first: if the allocation fails the old one stays intact.
  auto data = zeroFill ? std::make_unique<std::uint8_t[]>(size)
                       : std::make_unique_for_overwrite<std::uint8_t[]>(size);
  FData = std::move(data);
  FSize = size;
}

// The same size returns at once, keeping the content and ignoring zeroFillTail. Otherwise a fresh
// array takes the first min(old, new) bytes: growing from 4 to 10 copies 4 bytes and zeroes the
// other 6 only when zeroFillTail is set.
void TdwMemoryBlock::Reallocate(std::size_t newSize, bool zeroFillTail) {
  if (newSize == FSize) {
    return;
  }
  if (newSize == 0) {
    Free();
    return;
  }
  auto data = std::make_unique_for_overwrite<std::uint8_t[]>(newSize);
  const std::size_t kept = std::min(FSize, newSize);
  // kept is 0 only when the old block was empty, and then FData is null and must not reach memcpy.
  if (kept > 0) {
    std::memcpy(data.get(), FData.get(), kept);
  }
  if (zeroFillTail && newSize > kept) {
    std::memset(data.get() + kept, 0, newSize - kept);
  }
  // The old block is released only here, after the copy, so a failed allocation above leaves the
  // block unchanged.
  FData = std::move(data);
  FSize = newSize;
}

void TdwMemoryBlock::Free() noexcept {
  FData.reset();
  FSize = 0;
}

}  // namespace lyravox
