#pragma once

// The byte form in which table files store definitions: little-endian integers and
// short wide strings (a 16-bit count of UTF-16 code units, then the units).
//
// The reader is fed straight from a file that may be damaged or hostile: every count
// and length is checked against the bytes that are left before anything is read or
// allocated, and a definition that runs past its end raises the caller's error instead.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lyravox {

class TTdbDefinitionWriter {
public:
  void WriteUInt8(uint8_t value) { FBytes.push_back(value); }
  void WriteInt16(int16_t value);
  void WriteUInt16(uint16_t value);
  void WriteInt32(int32_t value);
  void WriteZeros(size_t count) { FBytes.insert(FBytes.end(), count, 0); }
  // Error 117 with `owner` and "Text length" for a text longer than 65535 units: a cut
  // text would be another name or expression.
  void WriteShortWideString(std::u16string_view text, std::u16string_view owner);
  // A 16-bit count; error 117 with `owner` and "Count" beyond 65535.
  void WriteCount(size_t count, std::u16string_view owner);

  size_t Size() const noexcept { return FBytes.size(); }
  const std::vector<uint8_t>& Bytes() const noexcept { return FBytes; }
  std::vector<uint8_t> TakeBytes() noexcept { return std::move(FBytes); }

private:
  std::vector<uint8_t> FBytes;
};

class TTdbDefinitionReader {
public:
  // A read past the end raises ETdbEngine(damageCode), with damageArgument as its one
  // argument when that is not empty.
  TTdbDefinitionReader(std::span<const uint8_t> bytes, int16_t damageCode,
                       std::u16string damageArgument = {});

  uint8_t ReadUInt8();
  int16_t ReadInt16();
  uint16_t ReadUInt16();
  int32_t ReadInt32();
  std::u16string ReadShortWideString();
  void Skip(size_t count);

  size_t Position() const noexcept { return FPosition; }
  size_t Remaining() const noexcept { return FBytes.size() - FPosition; }
  [[noreturn]] void RaiseDamaged() const;

private:
  // The next `count` bytes, after checking they are there.
  std::span<const uint8_t> Take(size_t count);

  std::span<const uint8_t> FBytes;
  size_t FPosition = 0;
  int16_t FDamageCode;
  std::u16string FDamageArgument;
};

}  // namespace lyravox
