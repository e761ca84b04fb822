#pragma once

// The SQL functions: their names, how many arguments they take and what type they
// answer. The parser finds a function here by name; several names may share a
// computation (LEN, LENGTH and CHAR_LENGTH).

#include <cstdint>
#include <span>
#include <string_view>

#include "tables/values/column_type.h"

namespace lyravox {

enum class TFunctionId : uint8_t {
  fnAbs, fnAvg, fnCast, fnCeiling, fnCharLength, fnChr, fnCount, fnCurrentDate,
  fnCurrentTime, fnCurrentTimestamp, fnCurrentRecordId, fnDigitStr, fnExchange, fnExp,
  fnExtract, fnFillStr, fnFirst, fnFloor, fnFrac, fnFullTextRank, fnInt, fnLast, fnLog,
  fnLower, fnLTrim, fnMax, fnMaxN, fnMin, fnMinN, fnNTimes, fnPick, fnRandom, fnRealVal,
  fnRound, fnRTrim, fnSqrt, fnStr, fnSubstring, fnSum, fnTrim, fnUpper
};

// How the parser reads the call: a plain argument list, or one of the forms with
// keywords inside the parentheses.
enum class TSqlFunctionSyntax : uint8_t {
  sfxArguments,        // NAME [ ( a, b, ... ) ]; COUNT also takes *
  sfxCast,             // CAST(x AS type)
  sfxExtract,          // EXTRACT(field FROM x)
  sfxSubstring,        // SUBSTRING(s FROM start [FOR count])
  sfxTrim,             // TRIM([BOTH|LEADING|TRAILING] [chars] FROM] s)
  sfxPick,             // PICK(x FROM condition)
  sfxCurrentRecordId,  // CURRENTRECORDID(table)
};

// The result column type when the result follows the first argument's type.
inline constexpr TdbColumnType kTdbResultOfArgument = -2;
// The result column type decided by the function itself (CAST, EXTRACT, SUM).
inline constexpr TdbColumnType kTdbResultSpecial = -3;

struct TSqlFunctionInfo {
  std::u16string_view Name;
  TFunctionId Id;
  TSqlFunctionSyntax Syntax;
  int8_t MinArguments;
  int8_t MaxArguments;
  TdbColumnType ResultColumnType;
  bool IsAggregation;
};

// Every entry, in the order of the table.
std::span<const TSqlFunctionInfo> SqlFunctionTable();
// The place of the first entry of that function in the table, or -1.
int FindFunction(TFunctionId functionId);
// The entry of a name (compared without regard to ASCII case), or nullptr.
const TSqlFunctionInfo* FindSqlFunction(std::u16string_view name);
// The entry of the function (its first name).
const TSqlFunctionInfo& SqlFunctionInfo(TFunctionId functionId);

}  // namespace lyravox
