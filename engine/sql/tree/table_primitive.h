#pragma once

// TTdbSqlTablePrimitive: the operand of the set operations: a SELECT block, a table
// ("TABLE name") or a parenthesised table expression. Its internal name is the name
// its result is registered under when the statement is prepared.

#include <memory>
#include <string>
#include <string_view>

#include "sql/expressions/prepare_options.h"
#include "sql/expressions/sql_variable.h"
#include "sql/expressions/syntax_node.h"
#include "sql/tree/name_lists.h"

namespace lyravox {

class TTdbSqlContext;

class TTdbSqlTablePrimitive : public TTdbSyntaxNode {
public:
  TTdbSqlTablePrimitive& operator=(const TTdbSqlTablePrimitive&) = delete;

  // One name per table the primitive reads, in FROM order.
  virtual TTdbNameList TableNames() const = 0;
  virtual TTdbNameList AliasNames() const = 0;
  virtual TTdbNameList InternalNames() const = 0;
  std::u16string TableList() const { return NameListText(TableNames()); }
  std::u16string AliasList() const { return NameListText(AliasNames()); }
  std::u16string InternalNameList() const { return NameListText(InternalNames()); }

  const std::u16string& InternalName() const noexcept { return FInternalName; }
  void SetInternalName(std::u16string value) { FInternalName = std::move(value); }

  virtual std::u16string SqlText() const = 0;
  // A stored table as it is, nothing computed.
  virtual bool IsTrivial() const = 0;
  std::unique_ptr<TTdbSqlTablePrimitive> Clone() const { return CreateCopy(); }
  // The rewrites of the primitive's own parts (conditions, inner expressions).
  virtual void Optimize() = 0;
  // The primitive, then its parts.
  virtual void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) = 0;
  // Aliases in the primitive's parts become the internal names of their tables.
  virtual void ReplaceAliases() = 0;
  // The preparation phases of the primitive's parts (see TTdbSqlCommand).
  virtual void PreparePhase1(TTdbSqlContext& context, TTdbPrepareOptions options,
                             const TTdbOuterReferenceCallback& outerReference) = 0;
  virtual void PreparePhase2(TTdbSqlContext& context, TTdbPrepareOptions options,
                             const TTdbOuterReferenceCallback& outerReference) = 0;

protected:
  TTdbSqlTablePrimitive() = default;
  TTdbSqlTablePrimitive(const TTdbSqlTablePrimitive&) = default;
  virtual std::unique_ptr<TTdbSqlTablePrimitive> CreateCopy() const = 0;

private:
  std::u16string FInternalName;
};

}  // namespace lyravox
