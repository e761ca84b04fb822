#include "platform/text/code_page.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "platform/text/composition.h"
#include "platform/text/utf16.h"

namespace lyravox {
namespace {

constexpr TdwCodePage::THighHalf CentralEuropeanHighHalf = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

constexpr TdwCodePage::THighHalf WesternEuropeanHighHalf = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

// Built at compile time: a faulty table (a duplicate or too many blocks) fails the build.
constexpr TdwCodePage CentralEuropean(CentralEuropeanHighHalf);
constexpr TdwCodePage WesternEuropean(WesternEuropeanHighHalf);

// The index of the first byte in memory order whose top bit `high` has set.
std::ptrdiff_t FirstHighByte(uint64_t high) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::countr_zero(high) / 8;
  } else {
    return std::countl_zero(high) / 8;
  }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// `composed`: the text went through ComposeText already.
std::string Encode(const TdwCodePage& page, std::u16string_view text, bool composed,
                   bool* lossy) {
  // One byte per code unit at most; a surrogate pair shrinks to a single "?".
  std::string bytes(text.size(), '\0');
  size_t length = 0;
  bool lost = false;
  for (size_t index = 0; index < text.size(); ++index) {
    const char16_t unit = text[index];
    // ASCII is the same in both pages; in Hungarian text it is most characters.
    if (unit < 0x80) {
      bytes[length++] = static_cast<char>(unit);
      continue;
    }
    const int byte = page.FromUtf16(unit);
    if (byte >= 0) {
      bytes[length++] = static_cast<char>(byte);
      continue;
    }
    // Every character of either page is composed and never joins the one before it,
    // and no unit below FirstComposingUnit does: only a unit from there on that the page
    // lacks can take part in a composition. Text without one skips the normalizer.
    if (unit >= FirstComposingUnit && !composed) {
      return Encode(page, ComposeText(text), true, lossy);
    }
    if (IsHighSurrogate(unit) && index + 1 < text.size() &&
        IsLowSurrogate(text[index + 1])) {
      ++index;
    }
    bytes[length++] = CodePageSubstitute;
    lost = true;
  }
  bytes.resize(length);
  if (lossy != nullptr) {
    *lossy = lost;
  }
  return bytes;
}

}  // namespace

const TdwCodePage& TdwCodePage::Get(uint32_t codePage) {
  switch (codePage) {
    case CodePageCentralEuropean:
      return CentralEuropean;
    case CodePageWesternEuropean:
      return WesternEuropean;
    default:
      throw std::invalid_argument("code page " + std::to_string(codePage) +
                                  " is not supported (only 1250 and 1252 are)");
  }
}

bool IsSupportedCodePage(uint32_t codePage) noexcept {
  return codePage == CodePageCentralEuropean || codePage == CodePageWesternEuropean;
}

std::u16string CodePageToUtf16(uint32_t codePage, std::string_view bytes) {
  const TdwCodePage& page = TdwCodePage::Get(codePage);
  std::u16string text(bytes.size(), u'\0');
  for (size_t index = 0; index < bytes.size(); ++index) {
    text[index] = page.ToUtf16(static_cast<uint8_t>(bytes[index]));
  }
  return text;
}

std::string Utf16ToCodePage(uint32_t codePage, std::u16string_view text, bool* lossy) {
  return Encode(TdwCodePage::Get(codePage), text, false, lossy);
}

std::string Utf8ToCodePage(uint32_t codePage, std::string_view utf8, bool* lossy) {
  const TdwCodePage& page = TdwCodePage::Get(codePage);
  std::string bytes(utf8.size(), '\0');
  const auto* in = reinterpret_cast<const uint8_t*>(utf8.data());
  const uint8_t* const end = in + utf8.size();
  char* out = bytes.data();
  while (in != end) {
    // ASCII, most of the text, eight bytes at a time: a word is stored whole, and the
    // output moves on by its ASCII bytes up to the first other one. The output never
    // runs ahead of the input, so the whole word fits.
    constexpr std::ptrdiff_t kWord = sizeof(uint64_t);
    while (end - in >= kWord) {
      uint64_t word = 0;
      std::memcpy(&word, in, kWord);
      std::memcpy(out, &word, kWord);
      const uint64_t high = word & 0x8080808080808080u;
      if (high != 0) {
        const std::ptrdiff_t ascii = FirstHighByte(high);
        in += ascii;
        out += ascii;
        break;
      }
      in += kWord;
      out += kWord;
    }
    while (in != end && *in < 0x80) *out++ = static_cast<char>(*in++);
    if (in == end) break;
    // Every character of either page is a two- or three-byte sequence; the first
    // continuation byte's range rules out overlong forms (E0) and surrogates (ED).
    const uint8_t lead = *in;
    const std::ptrdiff_t left = end - in;
    char32_t codePoint = 0;
    int size = 0;
    if (lead >= 0xC2 && lead <= 0xDF && left >= 2 && (in[1] & 0xC0) == 0x80) {
      codePoint = (char32_t{lead} & 0x1F) << 6 | (in[1] & 0x3F);
      size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF && left >= 3 && in[1] >= (lead == 0xE0 ? 0xA0 : 0x80) &&
               in[1] <= (lead == 0xED ? 0x9F : 0xBF) && (in[2] & 0xC0) == 0x80) {
      codePoint = (char32_t{lead} & 0x0F) << 12 | (in[1] & 0x3F) << 6 | (in[2] & 0x3F);
      size = 3;
    }
    const int byte = size > 0 ? page.FromUtf16(static_cast<char16_t>(codePoint)) : -1;
    // A character the page lacks may compose with its neighbours, or be replaced: the
    // UTF-16 way knows both.
    if (byte < 0) return Encode(page, Utf8ToUtf16(utf8), false, lossy);
    *out++ = static_cast<char>(byte);
    in += size;
  }
  bytes.resize(static_cast<size_t>(out - bytes.data()));
  if (lossy != nullptr) {
    *lossy = false;
  }
  return bytes;
}

}  // namespace lyravox
