#pragma once

// How the nodes write SQL text: names quoted where the scanner would not read them as
// one name, strings between single quotes, and names compared as SQL compares them.

#include <string>
#include <string_view>

namespace lyravox {

// A name as SQL writes it: as it is when it is a plain identifier that is neither a
// reserved word nor the name of a function called without arguments, else between
// double quotes (a double quote inside doubled). A name of the form
// "table.column" is written part by part.
std::u16string SqlNameText(std::u16string_view name);
// A name the parser reads as one word (a column being defined, a linked table, a value
// of an enumeration): as SqlNameText writes a name without a dot, a dot inside kept
// between the quotes.
std::u16string SqlWordText(std::u16string_view name);
// 'text', a single quote inside doubled.
std::u16string SqlStringText(std::u16string_view text);
// Whether the word is reserved in SQL text (without regard to case).
bool IsSqlReservedWord(std::u16string_view word);
// Equal without regard to ASCII case.
bool SqlSameText(std::u16string_view a, std::u16string_view b);
// Whether `name` begins with `prefix` followed by ".", without regard to ASCII case.
bool SqlHasQualifier(std::u16string_view name, std::u16string_view prefix);
std::u16string SqlUpper(std::u16string_view text);

}  // namespace lyravox
