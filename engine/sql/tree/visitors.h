#pragma once

// The visitors the statement runs over a command's tree (TraverseDepthFirst): finding
// outer references, following an enclosing query's internal names into a sub-query,
// handing parameter factors the statement's variables, the full-text searches, and
// the two steps of aggregation.

#include <string>
#include <string_view>

#include "sql/expressions/sql_variable.h"
#include "sql/expressions/syntax_node.h"
#include "tables/expressions/rltn_idx.h"

namespace lyravox {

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

// Clears the accumulators of every aggregate function, before a group (the other
// functions have none).
class TTdbResetAggregationsVisitor : public TTdbSyntaxNodeVisitor {
public:
  bool PerformOperation(TTdbSyntaxNode& node) override;
};

// Adds the current row to every aggregate function, collecting the relations read.
class TTdbCalcAggregationsVisitor : public TTdbSyntaxNodeVisitor {
public:
  explicit TTdbCalcAggregationsVisitor(TTdbRltnIdxSet& rltnIdxs) : FRltnIdxs(rltnIdxs) {}
  bool PerformOperation(TTdbSyntaxNode& node) override;

private:
  TTdbRltnIdxSet& FRltnIdxs;
};

}  // namespace lyravox
