#pragma once

// The errors of SQL text: each carries the engine code and message, and the row,
// column and text of the line where the offending token starts.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tables/errors/engine_error.h"

namespace lyravox {

// Codes of the faults in SQL text that the engine's list of named codes lacks.
inline constexpr int16_t kSqlErrorExpressionIncomplete = 41;
inline constexpr int16_t kSqlErrorUnexpectedToken = 56;
inline constexpr int16_t kSqlErrorTooManyValues = 150;
// "%s": the message is the argument.
inline constexpr int16_t kSqlErrorPlainMessage = 135;

// Where in a statement text a token starts: 1-based row and column (a tab counts as
// one character) and the line itself without its line end.
struct TSqlTextPosition {
  int32_t Row = 1;
  int32_t Column = 1;
  std::u16string Line;
};

// The position of the character at the 0-based index in text (the end of the text is
// a valid index).
TSqlTextPosition SqlTextPositionOf(std::u16string_view text, size_t index);

// A fault in SQL text; Desc is the message argument (the offending text).
class ESqlParser : public ETdbCompilerError {
public:
  ESqlParser(int16_t code, std::u16string desc, const TSqlTextPosition& position);

  const std::u16string& Desc() const noexcept { return FDesc; }

protected:
  ESqlParser(int16_t code, std::span<const TdbFormatArg> args, std::u16string desc,
             const TSqlTextPosition& position);

private:
  std::u16string FDesc;
};

// A token other than the one the grammar expects there (code 56).
class ETdbSqlUnexpectedToken : public ESqlParser {
public:
  ETdbSqlUnexpectedToken(std::u16string_view expected, std::u16string found,
                         const TSqlTextPosition& position);

  const std::u16string& TokenFound() const noexcept { return FTokenFound; }

private:
  std::u16string FTokenFound;
};

}  // namespace lyravox
