#pragma once

// Lists of column names as the definitions keep them and as texts give them: joined by
// a separator in table files, comma lists in user texts, and the "${name}" form that
// survives any character a name may hold.

#include <string>
#include <string_view>
#include <vector>

namespace lyravox {

using TTdbNameList = std::vector<std::u16string>;

std::u16string TdbJoinNames(const TTdbNameList& names, std::u16string_view separator);

// Splits at every separator; the empty text is the empty list.
TTdbNameList TdbSplitNames(std::u16string_view text, char16_t separator);

// Splits a user's comma list: a comma inside braces, parentheses, brackets or quotes
// does not separate, and blanks around each item are dropped.
TTdbNameList TdbSplitCommaList(std::u16string_view text);

// A name in the "${name}" form, or the name inside such a text ("$name" also gives
// the name; anything else is taken as it is).
std::u16string TdbBracedName(std::u16string_view name);
std::u16string TdbUnbraceName(std::u16string_view text);
// Every name in the "${name}" form, joined by ",": a column list as index
// specifications read it.
std::u16string TdbBracedNames(const TTdbNameList& names);

// The names as one comma text: a name with a blank, a control character, a comma or a
// double quote is put in double quotes, inner quotes doubled.
std::u16string TdbCommaText(const TTdbNameList& names);

// The first `length` code units of text, one fewer when the cut would split a pair.
std::u16string TdbCutText(std::u16string_view text, size_t length);

}  // namespace lyravox
