#pragma once

// TTdbSqlTableExpression: a table term, optionally followed by UNION or EXCEPT [ALL]
// [CORRESPONDING [BY (columns)]] and the rest of the chain.

#include <memory>
#include <optional>
#include <string>

#include "sql/expressions/prepare_options.h"
#include "sql/expressions/sql_variable.h"
#include "sql/expressions/syntax_node.h"
#include "sql/tree/name_lists.h"
#include "sql/tree/table_term.h"

namespace lyravox {

class TTdbSqlContext;

class TTdbSqlSelectExpression;

class TTdbSqlTableExpression : public TTdbSyntaxNode {
public:
  explicit TTdbSqlTableExpression(std::unique_ptr<TTdbSqlTableTerm> term);
  TTdbSqlTableExpression(const TTdbSqlTableExpression& other);
  TTdbSqlTableExpression& operator=(const TTdbSqlTableExpression&) = delete;
  ~TTdbSqlTableExpression() override;

  std::unique_ptr<TTdbSqlTableExpression> Clone() const;

  // "UNION|EXCEPT [ALL] [CORRESPONDING [BY (fields)]] rest": correspondingFields is
  // none without CORRESPONDING and empty for CORRESPONDING without BY.
  void SetSetOperation(bool isUnion, bool withDuplicates, std::optional<TTdbNameList> correspondingFields,
                       std::unique_ptr<TTdbSqlTableExpression> rest);

  TTdbSqlTableTerm& TableTerm() const noexcept { return *FTableTerm; }
  // The right operand of UNION or EXCEPT; nullptr for none.
  TTdbSqlTableExpression* TableExpression() const noexcept { return FTableExpression.get(); }
  bool IsUnion() const noexcept { return FIsUnion; }
  bool WithDuplicates() const noexcept { return FAll; }
  const std::optional<TTdbNameList>& CorrespondingFields() const noexcept { return FCorrespondingFields; }

  // No set operation and a trivial term.
  bool IsTrivial() const { return !FTableExpression && FTableTerm->IsTrivial(); }
  // No set operation, no INTERSECT, and the primitive is a SELECT.
  bool IsSelect() const { return SingleSelect() != nullptr; }
  // That SELECT; nullptr when the expression is anything else.
  TTdbSqlSelectExpression* SingleSelect() const;

  // Every operand's names in turn.
  TTdbNameList TableNames() const;
  TTdbNameList AliasNames() const;
  TTdbNameList InternalNames() const;
  std::u16string TableList() const { return NameListText(TableNames()); }
  std::u16string AliasList() const { return NameListText(AliasNames()); }
  std::u16string InternalNameList() const { return NameListText(InternalNames()); }
  std::u16string SqlText() const;

  // A lone parenthesised expression takes the place of the parentheses; then the term
  // and the rest of the chain are optimized.
  void Optimize();
  // The expression, its term, the rest of the chain.
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor);
  void ReplaceAliases();
  // Every operand's preparation phases in turn.
  void PreparePhase1(TTdbSqlContext& context, TTdbPrepareOptions options,
                     const TTdbOuterReferenceCallback& outerReference);
  void PreparePhase2(TTdbSqlContext& context, TTdbPrepareOptions options,
                     const TTdbOuterReferenceCallback& outerReference);

private:
  std::unique_ptr<TTdbSqlTableTerm> FTableTerm;
  std::unique_ptr<TTdbSqlTableExpression> FTableExpression;
  bool FIsUnion = true;
  bool FAll = false;
  std::optional<TTdbNameList> FCorrespondingFields;
};

}  // namespace lyravox
