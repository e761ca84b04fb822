#pragma once

// Lists of table names, aliases and internal names as the tree hands them on: one name
// per table reference or primitive, in the order of the FROM lists and set operations,
// and their text "\"T_Szerzo\",\"T_Konyv\"". Also how SQL texts write names and strings,
// and the test for a name qualified by an alias.

#include <optional>
#include <string>
#include <string_view>

#include "tables/definitions/name_list.h"

namespace lyravox {

// The name between double quotes, a double quote inside it doubled.
std::u16string QuoteName(std::u16string_view name);
// The quoted names separated by ",".
std::u16string NameListText(const TTdbNameList& names);
// Appends the names of more to names.
void AppendNames(TTdbNameList& names, TTdbNameList more);
// The names `get` gives of first, then those it gives of second when there is one: the
// names of a chain of operands.
template <typename First, typename Second, typename Get>
TTdbNameList ConcatNames(const First& first, const Second* second, Get get) {
  TTdbNameList names = get(first);
  if (second != nullptr) AppendNames(names, get(*second));
  return names;
}

// For "alias.rest" (the alias compared as identifiers are, the rest not empty), the
// rest; otherwise none.
std::optional<std::u16string_view> RestAfterQualifier(std::u16string_view name, std::u16string_view alias);

}  // namespace lyravox
