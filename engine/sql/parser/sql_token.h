#pragma once

// The kinds of tokens of SQL text, the reserved words that become them and the texts
// error messages show for them.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lyravox {

enum class TSqlTokenType : uint8_t {
  sqltAction, sqltAdd, sqltAll, sqltAlter, sqltAnd, sqltAny, sqltAs, sqltAsc,
  sqltAsterisk, sqltAt, sqltBetween, sqltBoth, sqltBy, sqltCascade, sqltCase, sqltCheck,
  sqltCollate, sqltColumn, sqltComma, sqltConstraint, sqltContains, sqltContaining,
  sqltCorresponding, sqltCreate, sqltCross, sqltDat, sqltDataType, sqltDefault,
  sqltDelete, sqltDesc, sqltDictionary, sqltDistinct, sqltDiv, sqltDivisor, sqltDot,
  sqltDrop, sqltElse, sqltEncryption, sqltEnd, sqltEndOfStatement, sqltEqual,
  sqltEqualOrGreater, sqltEqualOrLess, sqltEscape, sqltExcept, sqltExclamationMark,
  sqltExists, sqltFalse, sqltFor, sqltForeign, sqltFrom, sqltFull, sqltFulltextIndex,
  sqltGroup, sqltGreater, sqltHas, sqltHaving, sqltIdentifier, sqltIn, sqltIndex,
  sqltInner, sqltInsert, sqltIntersect, sqltInto, sqltIs, sqltJoin, sqltKey,
  sqltLeading, sqltLeftParenthesis, sqltLeft, sqltLess, sqltLevel, sqltLike, sqltMinus,
  sqltMod, sqltModify, sqltNo, sqltNot, sqltNotEqual, sqltNull, sqltNumber, sqltOn,
  sqltOr, sqltOrder, sqltOuter, sqltParameter, sqltPassword, sqltPipe, sqltPlus,
  sqltPrecision, sqltPrimary, sqltReference, sqltReferences, sqltRename, sqltRight,
  sqltRightParenthesis, sqltSelect, sqltSemicolon, sqltSet, sqltSome, sqltString,
  sqltTable, sqltThen, sqltTo, sqltTop, sqltTrailing, sqltTrue, sqltUnion, sqltUnique,
  sqltUpdate, sqltValues, sqltWhen, sqltWhere,
};

inline constexpr int kSqlTokenTypeCount = static_cast<int>(TSqlTokenType::sqltWhere) + 1;

struct TSqlKeyword {
  std::u16string_view Word;
  TSqlTokenType Token;
};

// The reserved words in the order they are searched. NUMERIC is not among them: it is
// a type name like DECIMAL, so it scans as an identifier.
std::span<const TSqlKeyword> SqlKeywords();

// The token of a reserved word written in upper case; nullopt for any other word.
std::optional<TSqlTokenType> FindSqlKeyword(std::u16string_view upperWord);

// Two words equal without regard to ASCII case ("separators", "Rijndael").
bool SameSqlWord(std::u16string_view a, std::u16string_view b) noexcept;

// The text that names a token kind in error messages: its reserved word, or a fixed
// text such as "<identifier>" or "("; empty for kinds that have neither.
std::u16string_view SqlTokenDisplayText(TSqlTokenType token);

}  // namespace lyravox
