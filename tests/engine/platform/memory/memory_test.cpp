/*
 * Tests the TdwMemory helpers that read and write values at byte offsets in spans, and the
 * TdwMemoryBlock owned buffer. Integers, doubles, GUIDs, 48-bit reals and length-prefixed and
 * zero-terminated strings are written into buffers fenced by sentinel bytes, compared with
 * hand-built patterns and decoded back from those patterns. Range tests check that an access
 * ending at the buffer end works, one byte further throws EDwMemoryRange, huge offsets do not
 * wrap, and refused writes leave the buffer untouched. Block tests cover zero-filling, content
 * kept across Reallocate, moves and Free.
 */
#include "platform/memory/memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace lyravox {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Fills the bytes around each field; a changed sentinel shows a write went outside its field.
constexpr std::uint8_t Sentinel = 0xAA;
// Used both as "no maximum length" and, as an offset, in range tests that expect a throw rather
// than a wrap-around.
constexpr std::size_t NoLimit = TdwMemory::NoLimit;

// --- integers and doubles ---------------------------------------------------------

struct FixedCase {
  std::string Name;
  Bytes Expected;  // the little-endian pattern of the value
  // Writes the value captured by Fixed at the given offset.
  std::function<void(std::span<std::uint8_t>, std::size_t)> Write;
  // Decodes at the offset and reports whether the result equals the captured value.
  std::function<bool(std::span<const std::uint8_t>, std::size_t)> ReadsBack;
};

// Binds a value and its Read/Write pair into one case, so a single table drives every width and
// type through the same loops; the lambdas hold their own copy of value.
template <typename V, V (*Read)(std::span<const std::uint8_t>, std::size_t),
          void (*Write)(std::span<std::uint8_t>, std::size_t, V)>
FixedCase Fixed(std::string name, V value, Bytes expected) {
  return {std::move(name), std::move(expected),
          [value](std::span<std::uint8_t> buffer, std::size_t offset) {
            Write(buffer, offset, value);
          },
          [value](std::span<const std::uint8_t> buffer, std::size_t offset) {
            return Read(buffer, offset) == value;
          }};
}

// Patterns list the least significant byte first, e.g. 0x1234 is {0x34, 0x12} and Int16 -2 is
// {0xFE, 0xFF}; the minimum and top-and-bottom-bit cases exercise both ends of the word.
std::vector<FixedCase> FixedCases() {
  using M = TdwMemory;
  return {
      Fixed<std::int8_t, M::ReadInt8, M::WriteInt8>("Int8 -1", -1, {0xFF}),
      Fixed<std::uint8_t, M::ReadUInt8, M::WriteUInt8>("UInt8 0x80", 0x80, {0x80}),
      Fixed<std::int16_t, M::ReadInt16, M::WriteInt16>("Int16 -2", -2, {0xFE, 0xFF}),
      Fixed<std::uint16_t, M::ReadUInt16, M::WriteUInt16>("UInt16 0x1234", 0x1234,
                                                           {0x34, 0x12}),
      Fixed<std::int32_t, M::ReadInt32, M::WriteInt32>("Int32 0x12345678", 0x12345678,
                                                        {0x78, 0x56, 0x34, 0x12}),
      Fixed<std::int32_t, M::ReadInt32, M::WriteInt32>(
          "Int32 minimum", std::numeric_limits<std::int32_t>::min(), {0x00, 0x00, 0x00, 0x80}),
      Fixed<std::uint32_t, M::ReadUInt32, M::WriteUInt32>("UInt32 0xDEADBEEF", 0xDEADBEEF,
                                                           {0xEF, 0xBE, 0xAD, 0xDE}),
      Fixed<std::int64_t, M::ReadInt64, M::WriteInt64>(
          "Int64 0x0102030405060708", 0x0102030405060708,
          {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}),
      Fixed<std::int64_t, M::ReadInt64, M::WriteInt64>(
          "Int64 -2", -2, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
      Fixed<std::uint64_t, M::ReadUInt64, M::WriteUInt64>(
          "UInt64 top and bottom bit", 0x8000000000000001,
          {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}),
      Fixed<double, M::ReadDouble, M::WriteDouble>(
          "Double 1.0", 1.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}),
      Fixed<double, M::ReadDouble, M::WriteDouble>(
          "Double -2.5", -2.5, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0}),
      Fixed<double, M::ReadDouble, M::WriteDouble>(
          "Double 43355.83880565 (container time)", 43355.83880565,
          {0x4E, 0xF2, 0x7E, 0xD7, 0x7A, 0x2B, 0xE5, 0x40}),
  };
}

TEST(TdwMemoryFixed, WritesAndReadsLittleEndianPatternsAtAnOffset) {
  // A nonzero offset leaves sentinels before the field, catching writes that start early.
  constexpr std::size_t offset = 3;
  for (const FixedCase& c : FixedCases()) {
    SCOPED_TRACE(c.Name);
    // For a 4-byte case this is 3 + 4 + 2 = 9 bytes: three sentinels, the field, two sentinels.
    Bytes buffer(offset + c.Expected.size() + 2, Sentinel);
    c.Write(buffer, offset);
    // Built the same way, so one comparison checks the field bytes and that no neighbor moved.
    Bytes expected(offset, Sentinel);
    expected.insert(expected.end(), c.Expected.begin(), c.Expected.end());
    expected.insert(expected.end(), 2, Sentinel);
    EXPECT_EQ(buffer, expected);

    // Reading does not depend on the writer: decode the pattern placed by hand.
    Bytes pattern(offset, 0x00);
    // The pattern is placed by hand, so a reader and writer with matching mistakes cannot pass
    // each other.
    pattern.insert(pattern.end(), c.Expected.begin(), c.Expected.end());
    EXPECT_TRUE(c.ReadsBack(pattern, offset));
  }
}

TEST(TdwMemoryFixed, AccessEndingAtTheBufferEndWorksOneMoreByteThrows) {
  for (const FixedCase& c : FixedCases()) {
    SCOPED_TRACE(c.Name);
    // Width comes from the pattern length, so one loop covers 1-, 2-, 4- and 8-byte types.
    const std::size_t width = c.Expected.size();
    Bytes buffer(width + 5, Sentinel);
    // The highest offset where the field still fits: for width 4 the buffer has 9 bytes and
    // lastFit is 5, covering bytes 5..8.
    const std::size_t lastFit = buffer.size() - width;
    std::copy(c.Expected.begin(), c.Expected.end(), buffer.begin() + lastFit);
    EXPECT_TRUE(c.ReadsBack(buffer, lastFit));
    EXPECT_NO_THROW(c.Write(buffer, lastFit));

    // Taken after the successful write, so the check below sees only the effect of the three
    // refused calls.
    const Bytes before = buffer;
    EXPECT_THROW(c.ReadsBack(buffer, lastFit + 1), EDwMemoryRange);
    EXPECT_THROW(c.Write(buffer, lastFit + 1), EDwMemoryRange);
    // A huge offset must be refused even though offset + width could wrap to a small number.
    EXPECT_THROW(c.Write(buffer, NoLimit), EDwMemoryRange);
    EXPECT_EQ(buffer, before) << "a refused write must not touch the buffer";
  }
}

TEST(TdwMemoryRange, HugeOffsetsDoNotWrapAround) {
  const Bytes buffer(16, 0);
  // NoLimit - 1 plus a 4-byte width would wrap in unsigned arithmetic; the read must still throw.
  EXPECT_THROW(TdwMemory::ReadUInt32(buffer, NoLimit - 1), EDwMemoryRange);
  // CheckRange is public too; these calls cover a wrapping sum and the boundary between 16 and 17
  // against a 16-byte length.
  EXPECT_THROW(TdwMemory::CheckRange(16, 8, NoLimit - 4), EDwMemoryRange);
  EXPECT_NO_THROW(TdwMemory::CheckRange(16, 16, 0));
  EXPECT_THROW(TdwMemory::CheckRange(16, 17, 0), EDwMemoryRange);
  // An empty span has no valid offset, not even 0.
  EXPECT_THROW(TdwMemory::ReadUInt8(std::span<const std::uint8_t>(), 0), EDwMemoryRange);
}

TEST(TdwMemoryRange, ExceptionNamesOffsetSizeAndLength) {
  const Bytes buffer(10, 0);
  try {
    // A 4-byte read at offset 7 needs bytes 7..10 of a 10-byte buffer, one byte too many.
    TdwMemory::ReadUInt32(buffer, 7);
    FAIL() << "no exception";
  } catch (const EDwMemoryRange& e) {
    EXPECT_EQ(e.Offset(), 7u);
    EXPECT_EQ(e.Size(), 4u);
    EXPECT_EQ(e.Length(), 10u);
    const std::string message = e.what();
    EXPECT_NE(message.find("offset 7"), std::string::npos) << message;
    EXPECT_NE(message.find("size 4"), std::string::npos) << message;
    EXPECT_NE(message.find("length 10"), std::string::npos) << message;
    // EDwMemoryRange derives from std::out_of_range and carries the same message through it.
    const std::out_of_range& base = e;  // callers may catch the standard type
    EXPECT_STREQ(base.what(), e.what());
  }
}

TEST(TdwMemoryBytes, CopiesWithinBoundsOnly) {
  Bytes buffer = {1, 2, 3, 4, 5};
  Bytes target(2, 0);
  // ReadBytes copies target.size() bytes: two from offset 3 give {4, 5}; from offset 4 only one
  // byte remains, so it throws.
  TdwMemory::ReadBytes(buffer, 3, target);
  EXPECT_EQ(target, (Bytes{4, 5}));
  EXPECT_THROW(TdwMemory::ReadBytes(buffer, 4, target), EDwMemoryRange);

  const Bytes source = {9, 8};
  TdwMemory::WriteBytes(buffer, 3, source);
  EXPECT_EQ(buffer, (Bytes{1, 2, 3, 9, 8}));
  // Two bytes at offset 4 of five would need a sixth; the next check shows nothing was copied.
  EXPECT_THROW(TdwMemory::WriteBytes(buffer, 4, source), EDwMemoryRange);
  EXPECT_EQ(buffer, (Bytes{1, 2, 3, 9, 8}));
}

// --- 48-bit reals -------------------------------------------------------------------

struct Float48Case {
  const char* Name;
  double Value;
  Bytes Expected;
  // Differs from Value when six bytes cannot hold it exactly, as for 0.1 or pi, which round to a
  // nearby stored value.
  double ReadBack;  // the exact value the six bytes hold
};

// Patterns computed independently with exact rational arithmetic.
const std::vector<Float48Case>& Float48Cases() {
  // Covers signed zero, ties rounding to even, values just above a tie, the smallest and largest
  // magnitudes, and values that underflow; negative zero and tiny negatives store the same
  // all-zero pattern as plain zero.
  static const std::vector<Float48Case> cases = {
      {"zero", 0.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0.0},
      {"negative zero", -0.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0.0},
      {"one", 1.0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}, 1.0},
      {"minus one", -1.0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x80}, -1.0},
      {"one half", 0.5, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00}, 0.5},
      {"1e10", 1e10, {0xA2, 0x00, 0x00, 0xF9, 0x02, 0x15}, 1e10},
      {"0.1 rounded", 0.1, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}, 0x1.999999999a000p-4},
      {"-123.456 rounded", -123.456, {0x87, 0xFE, 0xD4, 0x78, 0xE9, 0xF6},
       -0x1.edd2f1a9fc000p+6},
      {"pi rounded", 3.141592653589793, {0x82, 0x21, 0xA2, 0xDA, 0x0F, 0x49},
       0x1.921fb54442000p+1},
      {"tie rounds down to even", 0x1.0000000001000p+0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00},
       1.0},
      {"tie rounds up to even", 0x1.0000000003000p+0, {0x81, 0x02, 0x00, 0x00, 0x00, 0x00},
       0x1.0000000004000p+0},
      {"above the tie rounds up", 0x1.0000000001001p+0, {0x81, 0x01, 0x00, 0x00, 0x00, 0x00},
       0x1.0000000002000p+0},
      {"smallest, 2^-128", 0x1p-128, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, 0x1p-128},
      {"just below 2^-128 rounds up into range", 0x1.ffffffffff000p-129,
       {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, 0x1p-128},
      {"2^-129 is too small", 0x1p-129, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0.0},
      {"tiny negative becomes plain 0", -0x1.8p-129, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       0.0},
      {"subnormal double is too small", 0x0.0000000000001p-1022,
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0.0},
      {"largest", 0x1.fffffffffe000p+126, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
       0x1.fffffffffe000p+126},
      {"below half a step above the largest", 0x1.fffffffffe800p+126,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0x1.fffffffffe000p+126},
      {"-1.7e38", -1.7e38, {0xFF, 0x67, 0x3C, 0x9E, 0xC9, 0xFF}, -0x1.ff933c78ce000p+126},
  };
  return cases;
}

TEST(TdwMemoryFloat48, EncodesRoundsAndDecodesKnownPatterns) {
  for (const Float48Case& c : Float48Cases()) {
    SCOPED_TRACE(c.Name);
    Bytes buffer(8, Sentinel);
    // At offset 1 of an 8-byte buffer the six-byte field has one sentinel on each side.
    TdwMemory::WriteFloat48(buffer, 1, c.Value);
    EXPECT_EQ(Bytes(buffer.begin() + 1, buffer.begin() + 7), c.Expected);
    EXPECT_EQ(buffer[0], Sentinel);
    EXPECT_EQ(buffer[7], Sentinel);

    // The leading byte makes the decoder work at offset 1 as well, on a pattern not produced by
    // the writer.
    Bytes pattern = {0x00};
    pattern.insert(pattern.end(), c.Expected.begin(), c.Expected.end());
    const double read = TdwMemory::ReadFloat48(pattern, 1);
    EXPECT_EQ(read, c.ReadBack);

    // Every stored value is exact, so it survives another write unchanged.
    Bytes again(6, 0);
    TdwMemory::WriteFloat48(again, 0, read);
    EXPECT_EQ(again, c.Expected);
  }
}

// Values whose rounding reaches 2^127 or beyond, infinities and NaN are refused, and the sentinel
// check shows nothing is written.
TEST(TdwMemoryFloat48, RefusesWhatItCannotHoldAndLeavesTheBufferAlone) {
  const struct {
    const char* Name;
    double Value;
  } refused[] = {
      {"half a step above the largest rounds to 2^127", 0x1.ffffffffff000p+126},
      {"2^127", 0x1p127},
      {"-1e39", -1e39},
      {"largest double", std::numeric_limits<double>::max()},
      {"infinity", std::numeric_limits<double>::infinity()},
      {"minus infinity", -std::numeric_limits<double>::infinity()},
      {"NaN", std::numeric_limits<double>::quiet_NaN()},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Name);
    Bytes buffer(6, Sentinel);
    // overflow_error, not EDwMemoryRange: the buffer is large enough, the value is not
    // representable.
    EXPECT_THROW(TdwMemory::WriteFloat48(buffer, 0, c.Value), std::overflow_error);
    EXPECT_EQ(buffer, Bytes(6, Sentinel));
  }
}

TEST(TdwMemoryFloat48, ZeroExponentMeansZeroWhateverTheFraction) {
  const Bytes pattern = {0x00, 0x12, 0x34, 0x56, 0x78, 0x9A};
  // Per the test's name, a zero exponent reads as 0.0 regardless of the five bytes after it.
  EXPECT_EQ(TdwMemory::ReadFloat48(pattern, 0), 0.0);
  // At offset 1 the six-byte field would end one byte past the six-byte buffer.
  EXPECT_THROW(TdwMemory::ReadFloat48(pattern, 1), EDwMemoryRange);
  Bytes small(5, 0);
  // Five bytes cannot hold the field even for a value that encodes fine.
  EXPECT_THROW(TdwMemory::WriteFloat48(small, 0, 1.0), EDwMemoryRange);
}

// --- GUIDs -----------------------------------------------------------------------

TEST(TdwMemoryGuid, UsesTheUsualMemoryOrder) {
  // The 32-bit and two 16-bit fields are stored least significant byte first, the last eight bytes
  // in array order, as expected shows.
  const TdwGuid guid{0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
  const Bytes expected = {0x40, 0xFC, 0x29, 0x6B, 0x47, 0xCA, 0x67, 0x10,
                          0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA};
  // Sixteen GUID bytes plus one sentinel on each side.
  Bytes buffer(18, Sentinel);
  TdwMemory::WriteGuid(buffer, 1, guid);
  EXPECT_EQ(Bytes(buffer.begin() + 1, buffer.end() - 1), expected);
  EXPECT_EQ(buffer.front(), Sentinel);
  EXPECT_EQ(buffer.back(), Sentinel);
  EXPECT_EQ(TdwMemory::ReadGuid(buffer, 1), guid);

  // At offset 2 the GUID ends on the last byte; offset 3 runs one past it.
  EXPECT_NO_THROW(TdwMemory::ReadGuid(buffer, 2));
  EXPECT_THROW(TdwMemory::ReadGuid(buffer, 3), EDwMemoryRange);
  const Bytes before = buffer;
  EXPECT_THROW(TdwMemory::WriteGuid(buffer, 3, guid), EDwMemoryRange);
  EXPECT_EQ(buffer, before);
}

// --- length-prefixed strings ---------------------------------------------------------

struct PrefixedCase {
  const char* Name;
  std::string Value;
  // The caller's character limit, applied in addition to the form's own limit.
  std::size_t MaxLength;
  // The text that must end up in the buffer once both limits are applied.
  std::string Stored;
};

// Runs one case for the byte-prefixed (prefixSize 1) or word-prefixed (prefixSize 2) form, writing
// at offset 2 into a buffer that holds exactly the stored text plus one trailing sentinel.
void CheckPrefixed(const PrefixedCase& c, std::size_t prefixSize) {
  SCOPED_TRACE(c.Name);
  const std::size_t offset = 2;
  // For "abc" with a 1-byte prefix: 2 + 1 + 3 + 1 = 7 bytes.
  Bytes buffer(offset + prefixSize + c.Stored.size() + 1, Sentinel);
  const bool word = prefixSize == 2;
  const std::size_t written =
      word ? TdwMemory::WriteWordString(buffer, offset, c.Value, c.MaxLength)
           : TdwMemory::WriteShortString(buffer, offset, c.Value, c.MaxLength);
  // The returned count includes the prefix: "abc" as a short string gives 4.
  EXPECT_EQ(written, prefixSize + c.Stored.size());
  const std::size_t prefix =
      word ? TdwMemory::ReadUInt16(buffer, offset) : TdwMemory::ReadUInt8(buffer, offset);
  EXPECT_EQ(prefix, c.Stored.size());
  EXPECT_EQ(std::string(buffer.begin() + static_cast<std::ptrdiff_t>(offset + prefixSize),
                        buffer.end() - 1),
            c.Stored);
  EXPECT_EQ(buffer.back(), Sentinel);
  EXPECT_EQ(buffer[offset - 1], Sentinel);
  EXPECT_EQ(word ? TdwMemory::ReadWordString(buffer, offset)
                 : TdwMemory::ReadShortString(buffer, offset),
            c.Stored);
}

// The stored length is the smallest of the text length, MaxLength and 255: "abcd" with maximum 3
// keeps "abc", 300 characters with maximum 1000 keep 255.
TEST(TdwMemoryStrings, ShortStringKeepsAtMostMaxLengthAnd255) {
  const PrefixedCase cases[] = {
      {"empty", "", NoLimit, ""},
      {"exactly the maximum", "abc", 3, "abc"},
      {"one over the maximum", "abcd", 3, "abc"},
      {"maximum zero", "abc", 0, ""},
      {"code-page bytes kept as they are", "\xF5r\xFB", NoLimit, "\xF5r\xFB"},
      {"exactly 255", std::string(255, 'x'), NoLimit, std::string(255, 'x')},
      {"256 cut to the form's 255", std::string(256, 'y'), NoLimit, std::string(255, 'y')},
      {"maximum above the form's limit", std::string(300, 'z'), 1000, std::string(255, 'z')},
  };
  for (const PrefixedCase& c : cases) {
    CheckPrefixed(c, 1);
  }
}

// The word prefix raises the form's limit to 65535, so 300 characters fit whole.
TEST(TdwMemoryStrings, WordStringKeepsAtMostMaxLengthAnd65535) {
  const PrefixedCase cases[] = {
      {"empty", "", NoLimit, ""},
      {"exactly the maximum", "abcde", 5, "abcde"},
      {"one over the maximum", "abcdef", 5, "abcde"},
      {"longer than a short string", std::string(300, 'q'), NoLimit, std::string(300, 'q')},
      {"exactly 65535", std::string(65535, 'x'), NoLimit, std::string(65535, 'x')},
      {"65536 cut to the form's 65535", std::string(65536, 'y'), NoLimit,
       std::string(65535, 'y')},
  };
  for (const PrefixedCase& c : cases) {
    CheckPrefixed(c, 2);
  }
}

TEST(TdwMemoryStrings, WideWordStringStoresUtf16LittleEndian) {
  Bytes buffer(8, Sentinel);
  // Two UTF-16 units: a prefix holding the unit count 2 plus four bytes of units, 6 bytes in all.
  EXPECT_EQ(TdwMemory::WriteWideWordString(buffer, 1, u"A\u0151"), 6u);
  EXPECT_EQ(buffer, (Bytes{Sentinel, 0x02, 0x00, 0x41, 0x00, 0x51, 0x01, Sentinel}));
  EXPECT_EQ(TdwMemory::ReadWideWordString(buffer, 1), u"A\u0151");

  const struct {
    const char* Name;
    std::u16string Value;
    std::size_t MaxLength;
    std::u16string Stored;
  } cases[] = {
      {"empty", u"", NoLimit, u""},
      {"exactly the maximum", u"\u0150rs", 3, u"\u0150rs"},
      {"one over the maximum", u"\u0150rsi", 3, u"\u0150rs"},
      {"cut never splits a surrogate pair", u"a\U0001F600b", 2, u"a"},
      {"a whole pair is kept", u"a\U0001F600b", 3, u"a\U0001F600"},
      {"exactly 65535", std::u16string(65535, u'\u0151'), NoLimit,
       std::u16string(65535, u'\u0151')},
      {"65536 cut to 65535", std::u16string(65536, u'w'), NoLimit, std::u16string(65535, u'w')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Room for the 2-byte prefix, two bytes per stored unit and one trailing sentinel.
    Bytes text(2 + 2 * c.Stored.size() + 1, Sentinel);
    EXPECT_EQ(TdwMemory::WriteWideWordString(text, 0, c.Value, c.MaxLength),
              2 + 2 * c.Stored.size());
    EXPECT_EQ(TdwMemory::ReadUInt16(text, 0), c.Stored.size());
    EXPECT_EQ(text.back(), Sentinel);
    EXPECT_EQ(TdwMemory::ReadWideWordString(text, 0), c.Stored);
  }
}

TEST(TdwMemoryStrings, PrefixedFormsNeverReachBeyondTheBuffer) {
  // A damaged length prefix claims more characters than the buffer holds.
  const Bytes shortString = {5, 'a', 'b', 'c', 'd'};
  EXPECT_THROW(TdwMemory::ReadShortString(shortString, 0), EDwMemoryRange);
  const Bytes exactShort = {4, 'a', 'b', 'c', 'd'};
  EXPECT_EQ(TdwMemory::ReadShortString(exactShort, 0), "abcd");

  const Bytes wordString = {0x03, 0x00, 'a', 'b'};
  EXPECT_THROW(TdwMemory::ReadWordString(wordString, 0), EDwMemoryRange);
  // Two units need four bytes, but only three follow the prefix.
  const Bytes wideString = {0x02, 0x00, 'a', 0x00, 'b'};
  EXPECT_THROW(TdwMemory::ReadWideWordString(wideString, 0), EDwMemoryRange);
  // A single byte cannot even hold the word prefix.
  EXPECT_THROW(TdwMemory::ReadWordString(Bytes{0x00}, 0), EDwMemoryRange);

  // Writers refuse when the whole string does not fit and write nothing.
  Bytes buffer(4, Sentinel);
  // "abcd" needs 1 + 4 = 5 bytes, one more than the buffer.
  EXPECT_THROW(TdwMemory::WriteShortString(buffer, 0, "abcd"), EDwMemoryRange);
  // From offset 1 three bytes remain, but "ab" with a word prefix needs four.
  EXPECT_THROW(TdwMemory::WriteWordString(buffer, 1, "ab"), EDwMemoryRange);
  EXPECT_THROW(TdwMemory::WriteWideWordString(buffer, 0, u"ab"), EDwMemoryRange);
  EXPECT_EQ(buffer, Bytes(4, Sentinel));
  // Cut to 3 characters the stored form is 1 + 3 = 4 bytes and fits, so the fit check uses the cut
  // length.
  EXPECT_EQ(TdwMemory::WriteShortString(buffer, 0, "abcd", 3), 4u);
}

// --- zero-terminated strings ---------------------------------------------------------

TEST(TdwMemoryStrings, ZStringWriterCutsAndTerminates) {
  const struct {
    const char* Name;
    std::string Value;
    std::size_t MaxLength;
    // Includes the terminating zero, and its size is the count the writer must return.
    Bytes Expected;
  } cases[] = {
      {"empty", "", NoLimit, {0x00}},
      {"plain", "abc", NoLimit, {'a', 'b', 'c', 0x00}},
      {"exactly the maximum", "abc", 3, {'a', 'b', 'c', 0x00}},
      {"one over the maximum", "abcd", 3, {'a', 'b', 'c', 0x00}},
      {"stops at an embedded zero", std::string("ab\0cd", 5), NoLimit, {'a', 'b', 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes buffer(c.Expected.size() + 1, Sentinel);
    EXPECT_EQ(TdwMemory::WriteZString(buffer, 0, c.Value, c.MaxLength), c.Expected.size());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end() - 1), c.Expected);
    EXPECT_EQ(buffer.back(), Sentinel);

    // A buffer one byte short, even if only the terminator is missing, is refused and left
    // untouched.
    Bytes tooSmall(c.Expected.size() - 1, Sentinel);
    EXPECT_THROW(TdwMemory::WriteZString(tooSmall, 0, c.Value, c.MaxLength), EDwMemoryRange);
    EXPECT_EQ(tooSmall, Bytes(c.Expected.size() - 1, Sentinel));
  }
}

TEST(TdwMemoryStrings, ZStringReaderStopsAtTerminatorOrMaximumElseThrows) {
  const Bytes text = {'x', 'a', 'b', 'c', 0x00, 'd', 'e'};
  // From offset 1 the reader stops at the zero at index 4.
  EXPECT_EQ(TdwMemory::ReadZString(text, 1), "abc");
  EXPECT_EQ(TdwMemory::ReadZString(text, 1, 3), "abc") << "terminator right at the limit";
  EXPECT_EQ(TdwMemory::ReadZString(text, 1, 2), "ab") << "a full-width field needs none";
  EXPECT_EQ(TdwMemory::ReadZString(text, 4), "");
  // From offset 5 only "de" remains, and maximum 2 ends exactly at the buffer end.
  EXPECT_EQ(TdwMemory::ReadZString(text, 5, 2), "de") << "maximum reached at the buffer end";
  EXPECT_THROW(TdwMemory::ReadZString(text, 5), EDwMemoryRange) << "no terminator";
  EXPECT_THROW(TdwMemory::ReadZString(text, 5, 3), EDwMemoryRange) << "buffer ends first";
  // Offset 7 equals the length, so only a maximum of 0 succeeds there; offset 8 lies past the end
  // and throws even then.
  EXPECT_THROW(TdwMemory::ReadZString(text, 7), EDwMemoryRange);
  EXPECT_EQ(TdwMemory::ReadZString(text, 7, 0), "");
  EXPECT_THROW(TdwMemory::ReadZString(text, 8, 0), EDwMemoryRange);
}

TEST(TdwMemoryStrings, WideZStringWritesReadsAndGuardsTheEnd) {
  Bytes buffer(7, Sentinel);
  // Two units plus a 2-byte terminator fill bytes 1..6 of the 7-byte buffer.
  EXPECT_EQ(TdwMemory::WriteWideZString(buffer, 1, u"\u0151a"), 6u);
  EXPECT_EQ(buffer, (Bytes{Sentinel, 0x51, 0x01, 0x61, 0x00, 0x00, 0x00}));
  EXPECT_EQ(TdwMemory::ReadWideZString(buffer, 1), u"\u0151a");
  // The maximum counts units, so only the first unit is read.
  EXPECT_EQ(TdwMemory::ReadWideZString(buffer, 1, 1), u"\u0151");

  Bytes cut(8, Sentinel);
  // A limit of 2 would split the pair after 'x', so only 'x' and the terminator are written: 4
  // bytes.
  EXPECT_EQ(TdwMemory::WriteWideZString(cut, 0, u"x\U0001F600", 2), 4u) << "pair not split";
  EXPECT_EQ(TdwMemory::ReadWideZString(cut, 0), u"x");
  // Only the units before the zero unit are written, then the terminator: 2 + 2 + 2 = 6 bytes.
  EXPECT_EQ(TdwMemory::WriteWideZString(cut, 0, std::u16string(u"ab\0c", 4)), 6u);
  EXPECT_EQ(TdwMemory::ReadWideZString(cut, 0), u"ab");

  // A unit is zero only when both its bytes are: 0x0100 is not a terminator.
  const Bytes highByte = {0x00, 0x01, 0x00, 0x00};
  EXPECT_EQ(TdwMemory::ReadWideZString(highByte, 0), u"\u0100");
  // An odd byte at the end is half a unit, never a terminator.
  const Bytes oddTail = {'a', 0x00, 0x00};
  EXPECT_THROW(TdwMemory::ReadWideZString(oddTail, 0), EDwMemoryRange);
  EXPECT_EQ(TdwMemory::ReadWideZString(oddTail, 1), u"") << "units count from the offset";
  EXPECT_THROW(TdwMemory::ReadWideZString(oddTail, 2), EDwMemoryRange);
  EXPECT_EQ(TdwMemory::ReadWideZString(oddTail, 2, 0), u"");
}

// --- memory blocks -----------------------------------------------------------------------

TEST(TdwMemoryBlock, ZeroFillsOnlyWhatWasAskedAndKeepsContent) {
  // true asks for zero-filled memory; the comparison reads all 64 bytes.
  TdwMemoryBlock block(64, true);
  ASSERT_EQ(block.Size(), 64u);
  EXPECT_EQ(Bytes(block.Data(), block.Data() + 64), Bytes(64, 0));

  for (std::size_t i = 0; i < block.Size(); ++i) {
    // Bytes 0..63 get 1..64 so kept content can be checked after each resize.
    block.Data()[i] = static_cast<std::uint8_t>(i + 1);
  }
  // Growing to 200 keeps the first 64 bytes and zero-fills the 136 new ones.
  block.Reallocate(200, true);
  ASSERT_EQ(block.Size(), 200u);
  for (std::size_t i = 0; i < 64; ++i) {
    ASSERT_EQ(block.Data()[i], i + 1) << "content kept at " << i;
  }
  EXPECT_EQ(Bytes(block.Data() + 64, block.Data() + 200), Bytes(136, 0));

  block.Reallocate(300, false);  // tail not asked for: only the old bytes are defined
  ASSERT_EQ(block.Size(), 300u);
  EXPECT_EQ(block.Data()[63], 64);
  // Zeroed by the previous growth, so this byte is still defined.
  EXPECT_EQ(block.Data()[199], 0);

  // Shrinking keeps the first ten values.
  block.Reallocate(10, true);
  EXPECT_EQ(Bytes(block.Data(), block.Data() + 10), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

  // The block works with the bounds-checked accessors.
  TdwMemory::WriteUInt32(block.Bytes(), 6, 0x04030201);
  EXPECT_EQ(TdwMemory::ReadUInt16(block.Bytes(), 8), 0x0403);
  EXPECT_THROW(TdwMemory::ReadUInt32(block.Bytes(), 7), EDwMemoryRange);
}

TEST(TdwMemoryBlock, FreeMoveAndEmptyBlocks) {
  // A default block holds no memory and has null Data().
  TdwMemoryBlock block;
  EXPECT_TRUE(block.Empty());
  EXPECT_EQ(block.Data(), nullptr);
  block.Reallocate(16, true);  // from nothing: like Allocate
  EXPECT_EQ(Bytes(block.Data(), block.Data() + 16), Bytes(16, 0));

  block.Data()[0] = 42;
  // The move hands over size and content and leaves the source empty with null data.
  TdwMemoryBlock moved(std::move(block));
  EXPECT_EQ(moved.Size(), 16u);
  EXPECT_EQ(moved.Data()[0], 42);
  EXPECT_TRUE(block.Empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_EQ(block.Data(), nullptr);

  block = std::move(moved);
  EXPECT_EQ(block.Data()[0], 42);
  // Unlike Reallocate, Allocate discards the current content.
  block.Allocate(8, true);
  EXPECT_EQ(Bytes(block.Data(), block.Data() + 8), Bytes(8, 0)) << "Allocate replaces";

  block.Free();
  EXPECT_TRUE(block.Empty());
  EXPECT_EQ(block.Data(), nullptr);
  block.Allocate(32, true);
  // Reallocating to 0 leaves the block empty.
  block.Reallocate(0, true);
  EXPECT_TRUE(block.Empty());
}

}  // namespace
}  // namespace lyravox
