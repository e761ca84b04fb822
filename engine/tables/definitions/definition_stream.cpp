/*
 * Writes and reads the byte form of definitions. The writer appends to a growing byte vector and
 * the reader walks a span with a position. Every read goes through Take, which checks the bytes
 * left before moving the position, so a short or damaged block raises the caller's damage error
 * instead of reading past the end. Each writer method has a matching read: WriteShortWideString
 * stores a 16-bit unit count and then two bytes per unit, and ReadShortWideString takes them back
 * in that order.
 */
#include "tables/definitions/definition_stream.h"

#include "platform/memory/memory.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

// --- TTdbDefinitionWriter -------------------------------------------------------------

void TTdbDefinitionWriter::WriteInt16(int16_t value) {
  // Keeps the same bit pattern: -2 becomes 0xFFFE and is stored as FE FF.
  WriteUInt16(static_cast<uint16_t>(value));
}

void TTdbDefinitionWriter::WriteUInt16(uint16_t value) {
  // Low byte first: 0x1234 is stored as 34 12.
  FBytes.push_back(static_cast<uint8_t>(value & 0xFF));
  FBytes.push_back(static_cast<uint8_t>(value >> 8));
}

void TTdbDefinitionWriter::WriteInt32(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  // Four bytes, least significant first: 0x01020304 is stored as 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8) FBytes.push_back(static_cast<uint8_t>(bits >> shift));
}

void TTdbDefinitionWriter::WriteCount(size_t count, std::u16string_view owner) {
  // A larger count is refused rather than cast, because the cast would wrap: 65536 would be
  // written as 0.
  if (count > 0xFFFF) {
    throw ETdbEngine(kTdbErrorFeatureNotSupported,
                     {TdbFormatArg(std::u16string(owner)), TdbFormatArg(u"Count")});
  }
  WriteUInt16(static_cast<uint16_t>(count));
}

void TTdbDefinitionWriter::WriteShortWideString(std::u16string_view text,
                                                std::u16string_view owner) {
  // The limit counts UTF-16 code units, so a surrogate pair uses two of the 65535.
  if (text.size() > 0xFFFF) {
    throw ETdbEngine(kTdbErrorFeatureNotSupported,
                     {TdbFormatArg(std::u16string(owner)), TdbFormatArg(u"Text length")});
  }
  WriteUInt16(static_cast<uint16_t>(text.size()));
  for (const char16_t unit : text) WriteUInt16(static_cast<uint16_t>(unit));
}

// --- TTdbDefinitionReader -------------------------------------------------------------

TTdbDefinitionReader::TTdbDefinitionReader(std::span<const uint8_t> bytes, int16_t damageCode,
                                           std::u16string damageArgument)
    : FBytes(bytes), FDamageCode(damageCode), FDamageArgument(std::move(damageArgument)) {}

// The error code comes from the constructor; the argument is added only when it is not empty.
void TTdbDefinitionReader::RaiseDamaged() const {
  if (FDamageArgument.empty()) throw ETdbEngine(FDamageCode);
  throw ETdbEngine(FDamageCode, {TdbFormatArg(FDamageArgument)});
}

std::span<const uint8_t> TTdbDefinitionReader::Take(size_t count) {
  // Comparing with Remaining instead of adding count to FPosition cannot overflow for a huge
  // count, and FPosition stays unchanged when this throws.
  if (count > Remaining()) RaiseDamaged();
  const std::span<const uint8_t> taken = FBytes.subspan(FPosition, count);
  FPosition += count;
  return taken;
}

uint8_t TTdbDefinitionReader::ReadUInt8() { return Take(1)[0]; }

int16_t TTdbDefinitionReader::ReadInt16() { return TdwMemory::ReadInt16(Take(2), 0); }

uint16_t TTdbDefinitionReader::ReadUInt16() { return TdwMemory::ReadUInt16(Take(2), 0); }

int32_t TTdbDefinitionReader::ReadInt32() { return TdwMemory::ReadInt32(Take(4), 0); }

std::u16string TTdbDefinitionReader::ReadShortWideString() {
  const uint16_t count = ReadUInt16();
  // The count is at most 65535, so 2*count cannot overflow. The bytes are checked before the
  // string is allocated, so a count of 65535 with few bytes left raises the damage error without
  // allocating.
  const std::span<const uint8_t> units = Take(2 * static_cast<size_t>(count));
  std::u16string text(count, u'\0');
  for (size_t i = 0; i < count; ++i) {
    // Unit i sits at byte 2*i of the taken span.
    text[i] = static_cast<char16_t>(TdwMemory::ReadUInt16(units, 2 * i));
  }
  return text;
}

// Goes through Take, so skipping past the end also counts as damage.
void TTdbDefinitionReader::Skip(size_t count) { Take(count); }

}  // namespace lyravox
