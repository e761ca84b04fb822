#pragma once

// How the parser nests: TSqlParser::TNesting is one level of nested parentheses,
// sub-queries, joins or factors while the parser reads it. Text nested deeper than kSqlMaxNesting levels is refused
// with a syntax error, so that neither the parser nor the recursive walks over the
// tree it builds can run out of stack.

#include <memory>
#include <vector>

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

// Chains (a + b - c, x AND y AND z ...) are read in a loop and nested from the right,
// as the tree holds them: links[i] gets links[i + 1] as its rest. Link is built from an
// item by make(item); join(link, operatorBefore, rest) attaches the rest.
template <class Link, class Item, class Operator, class Make, class Join>
std::unique_ptr<Link> NestFromTheRight(std::vector<std::unique_ptr<Item>> items,
                                       std::vector<Operator> operators, Make make, Join join) {
  std::unique_ptr<Link> rest;
  for (size_t i = items.size(); i-- > 0;) {
    std::unique_ptr<Link> link = make(std::move(items[i]));
    if (rest) join(*link, operators[i], std::move(rest));
    rest = std::move(link);
  }
  return rest;
}

}  // namespace lyravox
