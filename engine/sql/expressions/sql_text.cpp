/*
 * Supplies the text helpers the expression nodes use when they write or compare SQL: quoting
 * names, quoting strings, upper-casing and case-free comparison. Whether a name must be quoted
 * depends on three checks: its characters, the reserved-word table, and the function tables
 * (functions that take no arguments are read as calls when written bare). All case handling folds
 * only ASCII a–z, so other letters compare and upper-case as they are.
 */
#include "sql/expressions/sql_text.h"

#include <algorithm>
#include <iterator>

#include "sql/expressions/data_function.h"
#include "sql/expressions/function_table.h"

namespace lyravox {

namespace {

// The words the scanner takes for keywords, upper case and sorted.
constexpr std::u16string_view kReservedWords[] = {
    u"ACTION", u"ADD", u"ALL", u"ALTER", u"AND", u"ANY", u"AS", u"ASC", u"ASCENDING", u"AT",
    u"BETWEEN", u"BOTH", u"BY", u"CASCADE", u"CASE", u"CHECK", u"COLLATE", u"COLUMN",
    u"CONSTRAINT", u"CONTAINING", u"CONTAINS", u"CORRESPONDING", u"CREATE", u"CROSS", u"DAT",
    u"DATE", u"DEFAULT", u"DELETE", u"DESC", u"DESCENDING", u"DICTIONARY", u"DISTINCT", u"DIV",
    u"DROP", u"ELSE", u"ENCRYPTION", u"END", u"ESCAPE", u"EXCEPT", u"EXISTS", u"FALSE", u"FOR",
    u"FOREIGN", u"FROM", u"FULL", u"FULLTEXTINDEX", u"GROUP", u"HAS", u"HAVING", u"IN",
    u"INDEX", u"INNER", u"INSERT", u"INTERSECT", u"INTO", u"IS", u"JOIN", u"KEY", u"LEADING",
    u"LEFT", u"LEVEL", u"LIKE", u"MOD", u"MODIFY", u"NO", u"NOT", u"NULL", u"ON", u"OR",
    u"ORDER", u"OUTER", u"PASSWORD", u"PRECISION", u"PRIMARY", u"REFERENCES", u"RENAME",
    u"RIGHT", u"SELECT", u"SET", u"SOME", u"TABLE", u"THEN", u"TIME", u"TIMESTAMP", u"TO",
    u"TOP", u"TRAILING", u"TRUE", u"UNION", u"UNIQUE", u"UPDATE", u"VALUES", u"WHEN", u"WHERE"};
// IsSqlReservedWord binary-searches this table, so a new word must keep it in sorted order; the
// assertion stops the build otherwise.
static_assert(std::is_sorted(std::begin(kReservedWords), std::end(kReservedWords)));

// Only a–z is shifted by 32; every other code unit, accented letters included, is returned
// unchanged.
char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// A plain identifier is an ASCII letter followed by any ASCII letters, digits or underscores; an
// empty part, a leading digit or any dot, space or quote makes it need quoting.
bool IsPlainIdentifier(std::u16string_view part) {
  if (part.empty()) return false;
  const auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  if (!letter(part.front())) return false;
  return std::all_of(part.begin(), part.end(), [&](char16_t c) {
    return letter(c) || (c >= u'0' && c <= u'9') || c == u'_';
  });
}

// Whether the parser reads the word alone as a call: a function that takes no
// argument needs no parentheses (NOW, CURRENT_DATE ...).
bool ReadsAsCall(std::u16string_view word) {
  // SQL functions are looked up before data functions, so a name found in the SQL table is decided
  // by it alone.
  if (const TSqlFunctionInfo* info = FindSqlFunction(word)) return info->MinArguments == 0;
  const TTdbDataFunc* dataFunc = FindDataFunc(word);
  return dataFunc != nullptr && dataFunc->MinParameters() == 0;
}

// For example, MyCol stays MyCol; Order is reserved and becomes "Order"; NOW reads as a call and
// becomes "NOW"; my"col becomes "my""col".
std::u16string QuotedPart(std::u16string_view part) {
  if (IsPlainIdentifier(part) && !IsSqlReservedWord(part) && !ReadsAsCall(part)) return std::u16string(part);
  std::u16string text = u"\"";
  for (const char16_t c : part) {
    text += c;
    if (c == u'"') text += c;
  }
  return text + u"\"";
}

}  // namespace

std::u16string SqlUpper(std::u16string_view text) {
  std::u16string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
  return upper;
}

bool IsSqlReservedWord(std::u16string_view word) {
  // The word is upper-cased first because the table holds upper-case words only, so "select" and
  // "Select" are both reserved.
  return std::binary_search(std::begin(kReservedWords), std::end(kReservedWords), SqlUpper(word));
}

// Only the first dot splits the name: "a.b.c" becomes a."b.c", because the second part still holds
// a dot and is therefore quoted whole.
std::u16string SqlNameText(std::u16string_view name) {
  const size_t dot = name.find(u'.');
  if (dot == std::u16string_view::npos) return QuotedPart(name);
  return QuotedPart(name.substr(0, dot)) + u"." + QuotedPart(name.substr(dot + 1));
}

std::u16string SqlWordText(std::u16string_view name) { return QuotedPart(name); }

std::u16string SqlStringText(std::u16string_view text) {
  std::u16string quoted = u"'";
  for (const char16_t c : text) {
    quoted += c;
    if (c == u'\'') quoted += c;
  }
  return quoted + u"'";
}

// Sizes are compared first, so the per-character comparison never reads past the shorter view.
bool SqlSameText(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return AsciiUpper(x) == AsciiUpper(y); });
}

// The size test guarantees that name[prefix.size()] exists and that something follows the dot. For
// example, "T.x" with prefix "t" is true, while "T" and "Tx.y" are false.
bool SqlHasQualifier(std::u16string_view name, std::u16string_view prefix) {
  return name.size() > prefix.size() && name[prefix.size()] == u'.' &&
         SqlSameText(name.substr(0, prefix.size()), prefix);
}

}  // namespace lyravox
