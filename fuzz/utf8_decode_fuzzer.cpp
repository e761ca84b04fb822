// Arbitrary bytes through the edge conversions. The input is read twice: as UTF-8
// decoded to UTF-16 and back (and straight to both code pages, which must agree with the
// way through UTF-16), and as UTF-16 code units encoded to UTF-8 and back.
// Well-formedness is judged by a second, deliberately different decoder below (bit
// patterns first, value ranges after), so a wrong byte range in the real decoder's
// table shows up as a disagreement.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "invariant.h"
#include "platform/text/code_page.h"
#include "platform/text/utf16.h"

namespace {

using lyravox::fuzz::Check;

bool IsWellFormedUtf8(std::string_view text) {
  static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  size_t index = 0;
  while (index < text.size()) {
    const auto lead = static_cast<uint8_t>(text[index]);
    size_t length = 0;
    char32_t codePoint = 0;
    if (lead < 0x80) {
      ++index;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      codePoint = lead & 0x07;
    } else {
      return false;
    }
    if (text.size() - index < length) return false;
    for (size_t offset = 1; offset < length; ++offset) {
      const auto byte = static_cast<uint8_t>(text[index + offset]);
      if ((byte & 0xC0) != 0x80) return false;
      codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    if (codePoint < Smallest[length] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
      return false;
    }
    index += length;
  }
  return true;
}

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The text with every unpaired surrogate replaced, which is what must come back.
std::u16string Repaired(std::u16string_view text) {
  std::u16string repaired(text);
  for (size_t index = 0; index < repaired.size(); ++index) {
    if (IsHigh(repaired[index]) && index + 1 < repaired.size() &&
        IsLow(repaired[index + 1])) {
      ++index;
    } else if (IsHigh(repaired[index]) || IsLow(repaired[index])) {
      repaired[index] = lyravox::ReplacementCharacter;
    }
  }
  return repaired;
}

size_t CountEncodedReplacements(std::string_view utf8) {
  size_t count = 0;
  for (size_t at = utf8.find("\xEF\xBF\xBD"); at != std::string_view::npos;
       at = utf8.find("\xEF\xBF\xBD", at + 3)) {
    ++count;
  }
  return count;
}

void CheckUtf8Input(std::string_view input) {
  const std::u16string utf16 = lyravox::Utf8ToUtf16(input);
  Check(Repaired(utf16) == utf16, "decoded UTF-16 has no unpaired surrogate");
  Check(utf16.size() <= input.size(), "decoding yields at most one unit per byte");

  const std::string utf8 = lyravox::Utf16ToUtf8(utf16);
  Check(IsWellFormedUtf8(utf8), "re-encoded UTF-8 is well-formed");
  Check(lyravox::Utf8ToUtf16(utf8) == utf16, "decoding the re-encoded text is stable");
  const bool wellFormed = IsWellFormedUtf8(input);
  Check((utf8 == input) == wellFormed, "exactly the well-formed inputs come back unchanged");
  // An encoded U+FFFD always decodes as one (EF never continues a sequence), so any
  // further U+FFFD marks damage. Without this, a decoder that accepted an overlong form
  // would pass: its output re-encodes shorter and so differs from the input anyway.
  const auto replacements = static_cast<size_t>(
      std::count(utf16.begin(), utf16.end(), lyravox::ReplacementCharacter));
  Check((replacements > CountEncodedReplacements(input)) == !wellFormed,
        "exactly the ill-formed inputs get a replacement character of their own");

  for (const uint32_t page : {lyravox::CodePageCentralEuropean, lyravox::CodePageWesternEuropean}) {
    bool straight = false;
    bool viaUtf16 = true;
    Check(lyravox::Utf8ToCodePage(page, input, &straight) == lyravox::Utf16ToCodePage(page, utf16, &viaUtf16) &&
              straight == viaUtf16,
          "UTF-8 straight to a code page gives what the way through UTF-16 gives");
  }
}

void CheckUtf16Input(const uint8_t* data, size_t size) {
  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * 2);
  const std::string utf8 = lyravox::Utf16ToUtf8(units);
  Check(IsWellFormedUtf8(utf8), "encoded UTF-8 is well-formed");
  Check(lyravox::Utf8ToUtf16(utf8) == Repaired(units),
        "UTF-16 comes back with only its unpaired surrogates replaced");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lyravox::fuzz::AnswerEngineErrors([&] {
    CheckUtf8Input(std::string_view(reinterpret_cast<const char*>(data), size));
    CheckUtf16Input(data, size);
  });
  return 0;
}
