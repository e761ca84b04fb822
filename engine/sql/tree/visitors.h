#pragma once

// The visitors the statement runs over a command's tree (TraverseDepthFirst): finding
// outer references, following an enclosing query's internal names into a sub-query,
// handing parameter factors the statement's variables, the full-text searches, and
// the function nodes aggregation steps through.

#include <string>
#include <string_view>
#include <vector>

#include "sql/expressions/sql_variable.h"
#include "sql/expressions/syntax_node.h"
#include "tables/expressions/rltn_idx.h"

namespace lyravox {

class TTdbFunction;

// Whether the tree reads a column of an enclosing query.
class TTdbCheckCorrelatedVisitor : public TTdbSyntaxNodeVisitor {
public:
  bool PerformOperation(TTdbSyntaxNode& node) override;
  bool IsCorrelated() const noexcept { return FIsCorrelated; }

private:
  bool FIsCorrelated = false;
};

// Inside a sub-query, names qualified by an alias of the enclosing query get its
// internal name: each SELECT block replaces in all its parts, unless its own FROM list
// declares that alias, which then means its own table.
class TTdbReplaceOuterAliasVisitor : public TTdbSyntaxNodeVisitor {
public:
  TTdbReplaceOuterAliasVisitor(std::u16string_view aliasName, std::u16string_view internalName)
      : FAliasName(aliasName), FInternalName(internalName) {}
  bool PerformOperation(TTdbSyntaxNode& node) override;

private:
  std::u16string FAliasName;
  std::u16string FInternalName;
};

// Gives every simple factor the statement's variables, where parameters find theirs.
class TTdbInitNodesVisitor : public TTdbSyntaxNodeVisitor {
public:
  explicit TTdbInitNodesVisitor(TTdbSqlVariableList* parameters) : FParameters(parameters) {}
  bool PerformOperation(TTdbSyntaxNode& node) override;

private:
  TTdbSqlVariableList* FParameters;
};

// Full-text predicates and FULLTEXTRANK need full-text indexes, which this engine does
// not build: meeting either raises ESqlCommand 187 ("This feature is not supported").
class TTdbFulltextVisitor : public TTdbSyntaxNodeVisitor {
public:
  bool PerformOperation(TTdbSyntaxNode& node) override;
};

// The function nodes of a tree, in the order the traversal meets them. Aggregation takes
// two steps on every function, clearing its accumulators before a group
// (ResetAggregations) and adding each row of the group (CalcAggregations): both go
// through this list, so that a row costs no walk of the tree.
class TTdbCollectFunctionsVisitor : public TTdbSyntaxNodeVisitor {
public:
  bool PerformOperation(TTdbSyntaxNode& node) override;
  const std::vector<TTdbFunction*>& Functions() const noexcept { return FFunctions; }

private:
  std::vector<TTdbFunction*> FFunctions;
};

}  // namespace lyravox
