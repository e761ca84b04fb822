#include "storage/crypto/password_case.h"

namespace lyravox {
namespace {

char16_t UpperOf(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c < 0x00E0) return c;
  // Latin-1: à..þ without ÷ pair with À..Þ; ÿ pairs with Ÿ from Latin Extended-A.
  if (c <= 0x00FE) return c == 0x00F7 ? c : static_cast<char16_t>(c - 0x20);
  if (c == 0x00FF) return 0x0178;
  if (c > 0x017F) return c;
  // Latin Extended-A: pairs of upper and lower case side by side, the upper one first
  // on an even code point in some runs and on an odd one in others.
  const bool evenUpperRun = (c >= 0x0100 && c <= 0x012F) || (c >= 0x0132 && c <= 0x0137) ||
                            (c >= 0x014A && c <= 0x0177);
  const bool oddUpperRun = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
  if ((evenUpperRun && c % 2 == 1) || (oddUpperRun && c % 2 == 0)) {
    return static_cast<char16_t>(c - 1);
  }
  return c;  // ı, ĸ, ŉ, ſ and the capitals themselves
}

}  // namespace

std::u16string PasswordUpperCase(std::u16string_view text) {
  std::u16string upper(text);
  for (char16_t& c : upper) c = UpperOf(c);
  return upper;
}

}  // namespace lyravox
