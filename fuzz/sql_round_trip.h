#pragma once

// The round trip of SQL text: every command parsed from a text is written back as SQL
// text, and that text must parse to the same tree: one command whose text is the same,
// with the same nodes in the same order and syntactically equal conditions and
// expressions. A deep copy must write the same text too, and an optimized copy a text
// that parses and, optimized again, is written the same. The sql_text fuzzer runs this
// on arbitrary text, the round-trip test on the seed corpus of every grammar rule.

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "platform/text/utf16.h"
#include "sql/expressions/expression.h"
#include "sql/expressions/search_condition.h"
#include "sql/parser/sql_parser.h"
#include "sql/tree/command.h"

namespace lyravox::fuzz {

struct TSqlRoundTrip {
  // The text parsed; without that there is nothing to compare.
  bool Parsed = false;
  // Empty when every command came back the same; otherwise what differed, with texts.
  std::string Difference;
};

namespace detail {

// The nodes of a tree in the order a depth-first walk meets them.
class TNodeCollector : public TTdbSyntaxNodeVisitor {
public:
  bool PerformOperation(TTdbSyntaxNode& node) override {
    Nodes.push_back(&node);
    return true;
  }
  std::vector<TTdbSyntaxNode*> Nodes;
};

inline std::vector<TTdbSyntaxNode*> NodesOf(TTdbSqlCommand& command) {
  TNodeCollector collector;
  command.TraverseDepthFirst(collector);
  return collector.Nodes;
}

// Empty when the two trees have the same nodes, pairwise syntactically equal.
inline std::string CompareTrees(TTdbSqlCommand& first, TTdbSqlCommand& second) {
  const auto nodes1 = NodesOf(first);
  const auto nodes2 = NodesOf(second);
  if (nodes1.size() != nodes2.size()) return "the trees have different numbers of nodes";
  // Each chain is compared once, from its head: comparing every rest again would take
  // time quadratic in the length of the chain.
  std::unordered_set<const TTdbSyntaxNode*> rests;
  for (const TTdbSyntaxNode* node : nodes1) {
    if (const auto* condition = dynamic_cast<const TTdbSearchCondition*>(node)) rests.insert(condition->Rest());
    if (const auto* expression = dynamic_cast<const TTdbExpression*>(node)) rests.insert(expression->Rest());
  }
  for (size_t i = 0; i < nodes1.size(); ++i) {
    if (typeid(*nodes1[i]) != typeid(*nodes2[i])) return "node " + std::to_string(i) + " is of another class";
    if (rests.contains(nodes1[i])) continue;
    if (const auto* condition = dynamic_cast<const TTdbSearchCondition*>(nodes1[i])) {
      if (!condition->IsSyntacticallyEqual(dynamic_cast<const TTdbSearchCondition&>(*nodes2[i]))) {
        return "condition " + Utf16ToUtf8(condition->SqlText()) + " is not syntactically equal";
      }
    }
    if (const auto* expression = dynamic_cast<const TTdbExpression*>(nodes1[i])) {
      if (!expression->IsSyntacticallyEqual(dynamic_cast<const TTdbExpression&>(*nodes2[i]))) {
        return "expression " + Utf16ToUtf8(expression->SqlText()) + " is not syntactically equal";
      }
    }
  }
  return {};
}

}  // namespace detail

namespace detail {

// The one command of a written text; nullptr, with what went wrong in difference, when
// the text does not parse to exactly one command. Parameters are written as :name,
// whatever the mode they were read in, so the text is read without "?" parameters.
inline std::unique_ptr<TTdbSqlCommand> ParseWritten(const std::u16string& written, std::string& difference) {
  std::vector<std::unique_ptr<TTdbSqlCommand>> commands;
  try {
    TSqlParser parser(written);
    commands = parser.ParseStatements(nullptr);
  } catch (const ESqlParser& e) {
    difference = "the written text does not parse: " + Utf16ToUtf8(e.Message());
    return nullptr;
  }
  if (commands.size() != 1) {
    difference = "the written text holds " + std::to_string(commands.size()) + " statements";
    return nullptr;
  }
  return std::move(commands.front());
}

// Empty when the command comes back the same through its written text.
inline std::string CheckCommand(const TTdbSqlCommand& command) {
  const std::u16string written = command.SqlText();
  const std::string shown = "\n  written: " + Utf16ToUtf8(written);
  if (command.Clone()->SqlText() != written) return "a copy writes another text" + shown;
  std::string difference;
  const auto again = ParseWritten(written, difference);
  if (!again) return difference + shown;
  const std::u16string rewritten = again->SqlText();
  if (rewritten != written) {
    return "the text parsed back is written differently" + shown + "\n  again:   " + Utf16ToUtf8(rewritten);
  }
  const auto copy = command.Clone();
  if (difference = CompareTrees(*copy, *again); !difference.empty()) return difference + shown;

  copy->Optimize();
  const std::u16string optimized = copy->SqlText();
  const std::string shownOptimized = "\n  optimized: " + Utf16ToUtf8(optimized);
  const auto reoptimized = ParseWritten(optimized, difference);
  if (!reoptimized) return difference + shownOptimized;
  reoptimized->Optimize();
  if (reoptimized->SqlText() != optimized) {
    return "the optimized text, parsed and optimized again, is written differently" + shownOptimized +
           "\n  again:     " + Utf16ToUtf8(reoptimized->SqlText());
  }
  return {};
}

}  // namespace detail

inline TSqlRoundTrip CheckSqlRoundTrip(std::u16string text, TSqlParserOptions options = {}) {
  TSqlRoundTrip result;
  std::vector<std::unique_ptr<TTdbSqlCommand>> commands;
  try {
    TSqlParser parser(std::move(text), options);
    commands = parser.ParseStatements(nullptr);
  } catch (const ESqlParser&) {
    return result;
  }
  result.Parsed = true;
  for (const auto& command : commands) {
    result.Difference = detail::CheckCommand(*command);
    if (!result.Difference.empty()) break;
  }
  return result;
}

// An input of the sql_text fuzzer or a file of its corpus: UTF-8 text, read with "?"
// parameters when it starts with the byte 0x01.
inline TSqlRoundTrip CheckSqlRoundTripInput(std::string_view bytes) {
  TSqlParserOptions options;
  if (!bytes.empty() && bytes.front() == '\x01') {
    options.IsOdbcCompatible = true;
    bytes.remove_prefix(1);
  }
  return CheckSqlRoundTrip(Utf8ToUtf16(bytes), options);
}

}  // namespace lyravox::fuzz
