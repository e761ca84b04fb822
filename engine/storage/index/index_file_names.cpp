/*
 * Builds index file names from table and index names by table level, sorts an index name into a
 * kind, names temporary indexes and compares an index name with a file name. Every comparison
 * folds case for ASCII letters only, and an extension is taken only from the last path part, so
 * dots in directories never count. The functions share no state and need no call order.
 */
#include "storage/index/index_file_names.h"

namespace lyravox {
namespace {

// Only a to z are folded; any other character, accented letters included, must match exactly.
char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && EqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The extension with its dot, or empty. Only the last path part counts.
std::u16string_view ExtensionOf(std::u16string_view name) {
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  const size_t slash = name.find_last_of(u"\\/");
  // A dot before the last separator belongs to a directory: "a.b/c" has no extension.
  if (slash != std::u16string_view::npos && slash > dot) return {};
  return name.substr(dot);
}

bool IsDigits(std::u16string_view text) {
  if (text.empty()) return false;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

// Pads with zeros up to width but never cuts: Number(7, 3) is "007", Number(1234, 3) is "1234".
std::u16string Number(int number, int width) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + number % 10));
    number /= 10;
  } while (number > 0);
  while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), u'0');
  return digits;
}

}  // namespace

std::u16string IndexFileName(std::u16string_view tableName, std::u16string_view indexName,
                             uint16_t level) {
  // From level 4 on, the index name is always wrapped as table!index plus the level's extension,
  // even when it already carries an extension.
  if (level >= 4) {
    std::u16string name(tableName);
    name += u'!';
    name += indexName;
    name += level >= 6 ? u".tdbi" : u".ind";
    return name;
  }
  std::u16string name(indexName);
  if (ExtensionOf(indexName).empty()) {
    name += !tableName.empty() && tableName.front() == u'~' ? u".$$i" : u".ind";
  }
  return name;
}

TTdbIndexKind IndexKindOf(std::u16string_view indexName, uint16_t level) {
  const std::u16string_view extension = ExtensionOf(indexName);
  if (level >= 4) {
    if (!extension.empty()) return TTdbIndexKind::tikUser;
    // The "sys_" prefix is matched in any case, while "tmp" below must be lowercase.
    if (StartsWithIgnoringCase(indexName, u"sys_")) {
      const std::u16string_view rest = indexName.substr(4);
      if (EqualIgnoringCase(rest, u"Id") || EqualIgnoringCase(rest, u"Inr")) {
        return TTdbIndexKind::tikAdl;
      }
      // "sys_In12" is automatic, but "sys_In00" and a bare "sys_In" fall through to constraint, as
      // does any other "sys_" name.
      if (StartsWithIgnoringCase(rest, u"In") && IsDigits(rest.substr(2))) {
        const std::u16string_view digits = rest.substr(2);
        const bool aboveZero = digits.find_first_not_of(u'0') != std::u16string_view::npos;
        if (aboveZero) return TTdbIndexKind::tikAdl;
      }
      return TTdbIndexKind::tikConstraint;
    }
    if (indexName.substr(0, 3) == u"tmp") return TTdbIndexKind::tikTemporary;
    return TTdbIndexKind::tikUser;
  }
  if (extension.empty() || EqualIgnoringCase(extension, u".ind") ||
      EqualIgnoringCase(extension, u".$$i")) {
    return TTdbIndexKind::tikUser;
  }
  // Catches the ".$01" names from TemporaryIndexName; ".$$i" was already taken as user above.
  if (extension.size() == 4 && extension[1] == u'$') return TTdbIndexKind::tikTemporary;
  if (EqualIgnoringCase(extension, u".inr") || EqualIgnoringCase(extension, u".id")) {
    return TTdbIndexKind::tikAdl;
  }
  // ".in1" to ".in9" are automatic; ".in0" stays unknown.
  if (extension.size() == 4 && EqualIgnoringCase(extension.substr(0, 3), u".in") &&
      extension[3] >= u'1' && extension[3] <= u'9') {
    return TTdbIndexKind::tikAdl;
  }
  return TTdbIndexKind::tikUnknown;
}

std::u16string TemporaryIndexName(std::u16string_view tableFileName, int number, uint16_t level) {
  if (level > 3) return u"tmp" + Number(number, 3);
  // Only the file part of the table's path goes into the name.
  const size_t slash = tableFileName.find_last_of(u"\\/");
  std::u16string name(slash == std::u16string_view::npos ? tableFileName
                                                          : tableFileName.substr(slash + 1));
  return name + u".$" + Number(number, 2);
}

bool IsSameIndexName(std::u16string_view indexName, std::u16string_view fileName) {
  const std::u16string_view extension = ExtensionOf(fileName);
  // Only these two extensions are removed, so "x.$$i" matches the index name "x.$$i" and not "x".
  if (EqualIgnoringCase(extension, u".ind") || EqualIgnoringCase(extension, u".tdbi")) {
    fileName.remove_suffix(extension.size());
  }
  return EqualIgnoringCase(fileName, indexName);
}

}  // namespace lyravox
