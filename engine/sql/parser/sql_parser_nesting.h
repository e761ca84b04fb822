#pragma once

// TSqlParser::TNesting: one level of nested parentheses, sub-queries, joins or CASE
// while the parser reads it. Text nested deeper than kSqlMaxNesting levels is refused
// with a syntax error, so that neither the parser nor the recursive walks over the
// tree it builds can run out of stack.

#include "sql/parser/sql_parser.h"

namespace lyravox {

inline constexpr int kSqlMaxNesting = 128;

class TSqlParser::TNesting {
public:
  explicit TNesting(TSqlParser& parser);
  ~TNesting() { --FParser.FNesting; }
  TNesting(const TNesting&) = delete;
  TNesting& operator=(const TNesting&) = delete;

private:
  TSqlParser& FParser;
};

}  // namespace lyravox
