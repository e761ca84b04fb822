#pragma once

// The engine's data functions, callable from SQL by name: trigonometry, text, date and
// time helpers and NewGuid. TTdbDataFunc describes one (its parameter column types,
// whose count is the most arguments it takes, how many are required, its result
// type); TVurivUrFunction is a call of one. Missing optional arguments take the
// default value of their parameter type. A name of the SQL function table wins over a
// data function of the same name.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sql/expressions/function.h"
#include "tables/values/column_type.h"

namespace lyravox {

enum class TTdbDataFuncId : uint8_t {
  dfSin, dfCos, dfArcTan, dfAscii, dfPos, dfScan, dfLeftStr, dfRightStr, dfFillStr, dfHexStr,
  dfYear, dfMillisecond, dfMonth, dfWeek, dfDay, dfWeekDayNo, dfHour, dfMinute, dfSecond,
  dfDayOfWeek, dfCombineDateTime, dfMakeTime, dfMakeDate, dfMakeDateTime, dfTimeStr,
  dfDateStr, dfDateTimeStr, dfNewGuid
};

class TTdbDataFunc {
public:
  TTdbDataFunc(TTdbDataFuncId id, std::u16string_view className, std::u16string_view name,
               std::vector<TdbColumnType> parameterColumnTypes, int16_t minParameters,
               TdbColumnType resultColumnType, int32_t resultSize = 0);

  TTdbDataFuncId Id() const noexcept { return FId; }
  // The category: "Math", "String", "DateTime", "Guid".
  std::u16string_view ClassName() const noexcept { return FClassName; }
  std::u16string_view Name() const noexcept { return FName; }
  std::span<const TdbColumnType> ParameterColumnTypes() const noexcept { return FParameterColumnTypes; }
  int16_t MinParameters() const noexcept { return FMinParameters; }
  int16_t MaxParameters() const noexcept { return static_cast<int16_t>(FParameterColumnTypes.size()); }
  // kTdbResultOfArgument when the result takes the first argument's type.
  TdbColumnType ResultColumnType() const noexcept { return FResultColumnType; }
  // Characters of a text result; digits of a float result.
  int32_t ResultSize() const noexcept { return FResultSize; }

private:
  TTdbDataFuncId FId;
  std::u16string_view FClassName;
  std::u16string_view FName;
  std::vector<TdbColumnType> FParameterColumnTypes;
  int16_t FMinParameters;
  TdbColumnType FResultColumnType;
  int32_t FResultSize;
};

// The data function of a name (without regard to case), or nullptr.
const TTdbDataFunc* FindDataFunc(std::u16string_view name);

class TVurivUrFunction : public TTdbFunction {
public:
  explicit TVurivUrFunction(const TTdbDataFunc& dataFunc);
  ~TVurivUrFunction() override;

  const TTdbDataFunc& DataFunc() const noexcept { return *FDataFunc; }

  std::u16string Name() const override;
  bool IsConstant() const override;
  int GetParameterColumnType(size_t index) const override;
  void Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
               const TTdbOuterReferenceCallback& outerReference) override;
  void DoCalculate(TTdbRltnIdxSet& rltnIdxs) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TTdbFunction& other) const override;

protected:
  TVurivUrFunction(const TVurivUrFunction& other);
  std::unique_ptr<TTdbFunction> CreateCopy() const override;
  const TTdbDataType* CalcResultType() const override;

private:
  const TTdbDataFunc* FDataFunc;
  // The arguments the call was written with; preparation adds the missing ones.
  std::optional<size_t> FGivenArguments;
};

}  // namespace lyravox
