/*
 * Builds the errors of SQL text. SqlTextPositionOf turns a character index into the row, column
 * and line that each error records. The constructors pass the code, format arguments and position
 * on to the engine's compiler error, with the unit name fixed as SQL command.
 */
#include "sql/parser/sql_parser_error.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lyravox {

namespace {

constexpr std::u16string_view kErrorUnitName = u"SQL command";

}  // namespace

// Rows count '\n' only, and the line ends at '\n' or '\r', so a CRLF line is shown without either.
// In "ab\ncd", index 4 gives row 2, column 2 and line "cd". An index past the end is clamped to
// the text size.
TSqlTextPosition SqlTextPositionOf(std::u16string_view text, size_t index) {
  index = std::min(index, text.size());
  TSqlTextPosition position;
  size_t lineStart = 0;
  for (size_t i = 0; i < index; ++i) {
    if (text[i] == u'\n') {
      ++position.Row;
      lineStart = i + 1;
    }
  }
  position.Column = static_cast<int32_t>(index - lineStart) + 1;
  size_t lineEnd = lineStart;
  while (lineEnd < text.size() && text[lineEnd] != u'\n' && text[lineEnd] != u'\r') ++lineEnd;
  position.Line = std::u16string(text.substr(lineStart, lineEnd - lineStart));
  return position;
}

// The description is the only format argument.
ESqlParser::ESqlParser(int16_t code, std::u16string desc, const TSqlTextPosition& position)
    : ESqlParser(code, std::array<TdbFormatArg, 1>{TdbFormatArg(desc)}, desc, position) {}

ESqlParser::ESqlParser(int16_t code, std::span<const TdbFormatArg> args, std::u16string desc,
                       const TSqlTextPosition& position)
    : ETdbCompilerError(code, args, position.Column, position.Row, position.Line,
                        std::u16string(kErrorUnitName)),
      FDesc(std::move(desc)) {}

// The expected and found texts are the two format arguments; Desc holds the expected one.
ETdbSqlUnexpectedToken::ETdbSqlUnexpectedToken(std::u16string_view expected,
                                               std::u16string found,
                                               const TSqlTextPosition& position)
    : ESqlParser(kSqlErrorUnexpectedToken,
                 std::array<TdbFormatArg, 2>{TdbFormatArg(std::u16string(expected)),
                                             TdbFormatArg(found)},
                 std::u16string(expected), position),
      FTokenFound(std::move(found)) {}

}  // namespace lyravox
