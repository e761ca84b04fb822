#pragma once

// How the parser nests: TSqlParser::TNesting is one level of nested parentheses,
// sub-queries, joins or factors while the parser reads it. Text nested deeper than kSqlMaxNesting levels is refused
// with a syntax error, so that neither the parser nor the recursive walks over the
// tree it builds can run out of stack.
//
// A chain (x OR y OR ..., a + b + ...) is held nested from the right, one level per
// operand, so TSqlParser::TChain counts its operands into the depth of the tree as
// well: more than kSqlMaxChainLength operands in a row, also when a chain sits inside
// an operand of another, are refused the same way.

#include <memory>
#include <vector>

#include "sql/parser/sql_parser.h"

namespace lyravox {

inline constexpr int kSqlMaxNesting = 128;
inline constexpr int kSqlMaxChainLength = 4096;

class TSqlParser::TNesting {
public:
  explicit TNesting(TSqlParser& parser);
  ~TNesting() { --FParser.FNesting; }
  TNesting(const TNesting&) = delete;
  TNesting& operator=(const TNesting&) = delete;

private:
  TSqlParser& FParser;
};

class TSqlParser::TChain {
public:
  explicit TChain(TSqlParser& parser) : FParser(parser) {}
  ~TChain() { FParser.FChainDepth -= FOperands; }
  TChain(const TChain&) = delete;
  TChain& operator=(const TChain&) = delete;

  // Counts an operand after the first, which lies one level deeper than the one before.
  void AddOperand();

private:
  TSqlParser& FParser;
  int FOperands = 0;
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
