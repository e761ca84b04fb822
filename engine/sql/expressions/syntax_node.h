#pragma once

// The common root of the nodes of an SQL syntax tree, and the visitor that walks them:
// TraverseDepthFirst hands each node to PerformOperation before its children, which
// come in the order the node declares them. Visitors pick the nodes they act on by
// their class.

namespace lyravox {

class TTdbSyntaxNode {
public:
  virtual ~TTdbSyntaxNode() = default;

protected:
  TTdbSyntaxNode() = default;
  TTdbSyntaxNode(const TTdbSyntaxNode&) = default;
  TTdbSyntaxNode& operator=(const TTdbSyntaxNode&) = default;
};

class TTdbSyntaxNodeVisitor {
public:
  virtual ~TTdbSyntaxNodeVisitor() = default;
  // The traversals ignore the answer.
  virtual bool PerformOperation(TTdbSyntaxNode& node) = 0;
};

}  // namespace lyravox
