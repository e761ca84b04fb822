/*
 * Holds the fixed list of SQL functions and the lookups over it. Each entry gives a name and the
 * computation it stands for, plus how the parser reads the call and its argument count range. It
 * also gives the result column type, or a marker that the result follows the first argument or is
 * decided by the function, and whether the function aggregates. Every lookup is a linear scan of
 * the list. Because several names share one id, lookup by id and lookup by name can return
 * different entries for the same computation.
 */
#include "sql/expressions/function_table.h"

#include <iterator>
#include <stdexcept>

#include "sql/expressions/sql_text.h"

namespace lyravox {

namespace {

using enum TFunctionId;
using enum TSqlFunctionSyntax;
using namespace TdbColumnTypes;

// Names are unique, so a name lookup finds at most one entry. Ids repeat: LEN, LENGTH and
// CHAR_LENGTH share fnCharLength; NOW and CURRENT_TIME share fnCurrentTime; TODAY and CURRENT_DATE
// share fnCurrentDate.
constexpr TSqlFunctionInfo kSqlFunctions[] = {
    {u"ABS", fnAbs, sfxArguments, 1, 1, Float, false},
    {u"AVG", fnAvg, sfxArguments, 1, 1, Float, true},
    {u"CAST", fnCast, sfxCast, 1, 1, kTdbResultSpecial, false},
    {u"CEILING", fnCeiling, sfxArguments, 1, 1, Float, false},
    {u"CHAR_LENGTH", fnCharLength, sfxArguments, 1, 1, Integer, false},
    {u"CHR", fnChr, sfxArguments, 1, 1, WideString, false},
    {u"COUNT", fnCount, sfxArguments, 1, 1, Integer, true},
    {u"CURRENT_DATE", fnCurrentDate, sfxArguments, 0, 0, Date, false},
    {u"CURRENT_TIME", fnCurrentTime, sfxArguments, 0, 0, Time, false},
    {u"CURRENT_TIMESTAMP", fnCurrentTimestamp, sfxArguments, 0, 0, TimeStamp, false},
    {u"CURRENTRECORDID", fnCurrentRecordId, sfxCurrentRecordId, 1, 1, RecordId, false},
    {u"DIGITSTR", fnDigitStr, sfxArguments, 1, 1, AnsiString, false},
    {u"EXCHANGE", fnExchange, sfxArguments, 3, 3, kTdbResultOfArgument, false},
    {u"EXP", fnExp, sfxArguments, 1, 1, Float, false},
    {u"EXTRACT", fnExtract, sfxExtract, 1, 1, kTdbResultSpecial, false},
    {u"FILLSTR", fnFillStr, sfxArguments, 3, 3, kTdbResultOfArgument, false},
    {u"FIRST", fnFirst, sfxArguments, 1, 1, kTdbResultOfArgument, true},
    {u"FLOOR", fnFloor, sfxArguments, 1, 1, Float, false},
    {u"FRAC", fnFrac, sfxArguments, 1, 1, Float, false},
    {u"FULLTEXTRANK", fnFullTextRank, sfxArguments, 1, 2, Float, false},
    {u"INT", fnInt, sfxArguments, 1, 1, Float, false},
    {u"LAST", fnLast, sfxArguments, 1, 1, kTdbResultOfArgument, true},
    {u"LEN", fnCharLength, sfxArguments, 1, 1, Integer, false},
    {u"LENGTH", fnCharLength, sfxArguments, 1, 1, Integer, false},
    {u"LOG", fnLog, sfxArguments, 1, 1, Float, false},
    {u"LOWER", fnLower, sfxArguments, 1, 1, kTdbResultOfArgument, false},
    {u"LTRIM", fnLTrim, sfxArguments, 1, 2, kTdbResultOfArgument, false},
    {u"MAX", fnMax, sfxArguments, 1, 1, kTdbResultOfArgument, true},
    {u"MAXN", fnMaxN, sfxArguments, 1, 1, kTdbResultOfArgument, true},
    {u"MIN", fnMin, sfxArguments, 1, 1, kTdbResultOfArgument, true},
    {u"MINN", fnMinN, sfxArguments, 1, 1, kTdbResultOfArgument, true},
    {u"NOW", fnCurrentTime, sfxArguments, 0, 0, Time, false},
    {u"NTIMES", fnNTimes, sfxArguments, 2, 2, AnsiString, false},
    {u"PICK", fnPick, sfxPick, 1, 1, kTdbResultOfArgument, true},
    {u"RANDOM", fnRandom, sfxArguments, 1, 1, BigInt, false},
    {u"REALVAL", fnRealVal, sfxArguments, 1, 1, Float, false},
    {u"ROUND", fnRound, sfxArguments, 2, 2, Float, false},
    {u"RTRIM", fnRTrim, sfxArguments, 1, 1, kTdbResultOfArgument, false},
    {u"SQRT", fnSqrt, sfxArguments, 1, 1, Float, false},
    {u"STR", fnStr, sfxArguments, 1, 6, AnsiString, false},
    {u"SUBSTRING", fnSubstring, sfxSubstring, 2, 3, kTdbResultOfArgument, false},
    {u"SUM", fnSum, sfxArguments, 1, 1, kTdbResultSpecial, true},
    {u"TODAY", fnCurrentDate, sfxArguments, 0, 0, Date, false},
    {u"TRIM", fnTrim, sfxTrim, 1, 1, kTdbResultOfArgument, false},
    {u"UPPER", fnUpper, sfxArguments, 1, 1, kTdbResultOfArgument, false},
};

}  // namespace

// The span views the static table directly, so it stays valid for the whole run of the program.
std::span<const TSqlFunctionInfo> SqlFunctionTable() { return kSqlFunctions; }

// Returns the first matching index. So fnCurrentTime resolves to CURRENT_TIME at index 8 rather
// than NOW at index 31, and fnCharLength resolves to CHAR_LENGTH at index 4 rather than LEN at 22.
int FindFunction(TFunctionId functionId) {
  for (size_t i = 0; i < std::size(kSqlFunctions); ++i) {
    if (kSqlFunctions[i].Id == functionId) return static_cast<int>(i);
  }
  return -1;
}

const TSqlFunctionInfo* FindSqlFunction(std::u16string_view name) {
  for (const TSqlFunctionInfo& info : kSqlFunctions) {
    // Returns the entry of the name itself: LEN gives the LEN entry, while its Id leads back to
    // the CHAR_LENGTH entry through SqlFunctionInfo.
    if (SqlSameText(info.Name, name)) return &info;
  }
  return nullptr;
}

const TSqlFunctionInfo& SqlFunctionInfo(TFunctionId functionId) {
  const int index = FindFunction(functionId);
  // Every enumerator of TFunctionId currently has an entry, so this fires only for an id added to
  // the enumeration without one.
  if (index < 0) throw std::logic_error("function without an entry in the function table");
  return kSqlFunctions[index];
}

}  // namespace lyravox
