/*
 * Checks whether a text may name a column at a given table level. Below level 4 it uses a narrow
 * alphabet of letters, digits and a few signs; from level 4 it only checks that every character
 * lies in the Latin-1 range.
 */
#include "tables/definitions/column_name.h"

namespace lyravox {
namespace {

bool IsNameLetter(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
  switch (c) {
    case u'\u00C4':  // Ä
    case u'\u00D6':  // Ö
    case u'\u00DC':  // Ü
    case u'\u00DF':  // ß
    case u'\u00E4':  // ä
    case u'\u00F6':  // ö
    case u'\u00FC':  // ü
      return true;
    default: return false;
  }
}

bool IsNameCharacter(char16_t c) {
  return IsNameLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'@' || c == u'_';
}

}  // namespace

bool TdbIsValidColumnName(std::u16string_view name, int16_t tableLevel) noexcept {
  if (name.empty()) return false;
  if (tableLevel >= 4) {
    for (const char16_t c : name) {
      // Worked: "Order No" passes at level 4 but fails below it because of the blank, and "1st"
      // fails below level 4 because the first character is no letter; an empty name fails at every
      // level.
      if (c < 32 || c > 255) return false;
    }
    return true;
  }
  if (!IsNameLetter(name.front())) return false;
  for (size_t i = 1; i < name.size(); ++i) {
    if (!IsNameCharacter(name[i])) return false;
  }
  return true;
}

}  // namespace lyravox
