/*
 * Holds the fixed token tables and their lookups. The keyword table turns an upper-cased word into
 * its token type for the scanner; together with the table of fixed texts it gives the text that
 * error messages show for an expected token. Lookups scan the tables in order, and the first match
 * wins.
 */
#include "sql/parser/sql_token.h"

#include <array>

namespace lyravox {

namespace {

using enum TSqlTokenType;

// Entries must be upper case, since FindSqlKeyword compares them exactly with the scanner's
// upper-cased word. Some words share a type, such as ASC and ASCENDING; for display the earlier
// entry wins, so sqltAsc shows as ASC.
constexpr std::array<TSqlKeyword, 91> kKeywords = {{
    {u"ACTION", sqltAction},         {u"ADD", sqltAdd},
    {u"ALL", sqltAll},               {u"ALTER", sqltAlter},
    {u"AND", sqltAnd},               {u"ANY", sqltAny},
    {u"AS", sqltAs},                 {u"ASC", sqltAsc},
    {u"ASCENDING", sqltAsc},         {u"AT", sqltAt},
    {u"BETWEEN", sqltBetween},       {u"BOTH", sqltBoth},
    {u"BY", sqltBy},                 {u"CASCADE", sqltCascade},
    {u"CASE", sqltCase},             {u"CHECK", sqltCheck},
    {u"COLLATE", sqltCollate},       {u"COLUMN", sqltColumn},
    {u"CONSTRAINT", sqltConstraint}, {u"CONTAINING", sqltContaining},
    {u"CONTAINS", sqltContains},     {u"CORRESPONDING", sqltCorresponding},
    {u"CREATE", sqltCreate},         {u"CROSS", sqltCross},
    {u"DAT", sqltDat},               {u"DEFAULT", sqltDefault},
    {u"DELETE", sqltDelete},         {u"DESC", sqltDesc},
    {u"DESCENDING", sqltDesc},       {u"DICTIONARY", sqltDictionary},
    {u"DIV", sqltDiv},               {u"DISTINCT", sqltDistinct},
    {u"DROP", sqltDrop},             {u"ENCRYPTION", sqltEncryption},
    {u"ELSE", sqltElse},             {u"END", sqltEnd},
    {u"ESCAPE", sqltEscape},         {u"EXCEPT", sqltExcept},
    {u"EXISTS", sqltExists},         {u"FALSE", sqltFalse},
    {u"FOR", sqltFor},               {u"FOREIGN", sqltForeign},
    {u"FROM", sqltFrom},             {u"FULL", sqltFull},
    {u"FULLTEXTINDEX", sqltFulltextIndex},
    {u"GROUP", sqltGroup},           {u"HAS", sqltHas},
    {u"HAVING", sqltHaving},         {u"IN", sqltIn},
    {u"INDEX", sqltIndex},           {u"INNER", sqltInner},
    {u"INSERT", sqltInsert},         {u"INTERSECT", sqltIntersect},
    {u"INTO", sqltInto},             {u"IS", sqltIs},
    {u"JOIN", sqltJoin},             {u"KEY", sqltKey},
    {u"LEADING", sqltLeading},       {u"LEFT", sqltLeft},
    {u"LEVEL", sqltLevel},           {u"LIKE", sqltLike},
    {u"MOD", sqltMod},               {u"MODIFY", sqltModify},
    {u"NO", sqltNo},                 {u"NOT", sqltNot},
    {u"NULL", sqltNull},             {u"ON", sqltOn},
    {u"OR", sqltOr},                 {u"ORDER", sqltOrder},
    {u"OUTER", sqltOuter},           {u"PASSWORD", sqltPassword},
    {u"PRECISION", sqltPrecision},   {u"PRIMARY", sqltPrimary},
    {u"REFERENCES", sqltReferences}, {u"RENAME", sqltRename},
    {u"RIGHT", sqltRight},           {u"SELECT", sqltSelect},
    {u"SET", sqltSet},               {u"SOME", sqltSome},
    {u"TABLE", sqltTable},           {u"THEN", sqltThen},
    {u"TO", sqltTo},                 {u"TOP", sqltTop},
    {u"TRAILING", sqltTrailing},     {u"TRUE", sqltTrue},
    {u"UNION", sqltUnion},           {u"UNIQUE", sqltUnique},
    {u"UPDATE", sqltUpdate},         {u"VALUES", sqltValues},
    {u"WHEN", sqltWhen},             {u"WHERE", sqltWhere},
}};

// Searched only after the keywords, so sqltMod, which also has MOD there, displays as MOD and
// never as "%". sqltNotEqual shows as "!=" even when it was written "<>".
constexpr std::array<TSqlKeyword, 25> kFixedTexts = {{
    {u"<data type>", sqltDataType},
    {u"<end of statement>", sqltEndOfStatement},
    {u"<identifier>", sqltIdentifier},
    {u"<name of table, index, column etc.>", sqltReference},
    {u"<string>", sqltString},
    {u"<number>", sqltNumber},
    {u"(", sqltLeftParenthesis},
    {u")", sqltRightParenthesis},
    {u",", sqltComma},
    {u";", sqltSemicolon},
    {u"*", sqltAsterisk},
    {u".", sqltDot},
    {u"=", sqltEqual},
    {u"!=", sqltNotEqual},
    {u"+", sqltPlus},
    {u"-", sqltMinus},
    {u"/", sqltDivisor},
    {u"%", sqltMod},
    {u"!", sqltExclamationMark},
    {u">", sqltGreater},
    {u">=", sqltEqualOrGreater},
    {u"<", sqltLess},
    {u"<=", sqltEqualOrLess},
    {u"|", sqltPipe},
    {u":", sqltParameter},
}};

}  // namespace

// A view of a static table, so it stays valid for the whole run of the program.
std::span<const TSqlKeyword> SqlKeywords() { return kKeywords; }

// No value means the word is an ordinary identifier; a word in mixed case never matches.
std::optional<TSqlTokenType> FindSqlKeyword(std::u16string_view upperWord) {
  for (const TSqlKeyword& keyword : kKeywords) {
    if (keyword.Word == upperWord) return keyword.Token;
  }
  return std::nullopt;
}

// Folds only A to Z, so umlauts must match exactly: Ä and ä differ. Words of different length fail
// before any character is compared.
bool SameSqlWord(std::u16string_view a, std::u16string_view b) noexcept {
  if (a.size() != b.size()) return false;
  const auto lower = [](char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// An empty view when neither table has the type.
std::u16string_view SqlTokenDisplayText(TSqlTokenType token) {
  for (const TSqlKeyword& keyword : kKeywords) {
    if (keyword.Token == token) return keyword.Word;
  }
  for (const TSqlKeyword& text : kFixedTexts) {
    if (text.Token == token) return text.Word;
  }
  return {};
}

}  // namespace lyravox
