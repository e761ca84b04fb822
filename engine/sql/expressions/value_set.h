/*
 * The list owns its expressions through unique pointers; copies are made only by Clone, since the
 * copy constructor is private and assignment is deleted.
 */
#pragma once

// TTdbSqlValueSet: the list of an IN (...) predicate.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql/expressions/syntax_node.h"

namespace lyravox {

class TTdbExpression;

class TTdbSqlValueSet : public TTdbSyntaxNode {
public:
  TTdbSqlValueSet();
  ~TTdbSqlValueSet() override;
  TTdbSqlValueSet& operator=(const TTdbSqlValueSet&) = delete;

  // Appends; the expressions keep the order they were added in.
  void AddExpression(std::unique_ptr<TTdbExpression> expression);
  size_t Count() const noexcept { return FExpressions.size(); }
  // at throws std::out_of_range for an index not below Count.
  TTdbExpression& Expression(size_t index) const { return *FExpressions.at(index); }

  // "(a, b, c)".
  std::u16string SqlText() const;
  std::unique_ptr<TTdbSqlValueSet> Clone() const;
  bool IsSyntacticallyEqual(const TTdbSqlValueSet& other) const;
  void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName);
  void ConvertColumnsToOuterRefs();
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor);

private:
  // Reachable only from Clone.
  TTdbSqlValueSet(const TTdbSqlValueSet& other);

  std::vector<std::unique_ptr<TTdbExpression>> FExpressions;
};

}  // namespace lyravox
