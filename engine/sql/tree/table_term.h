#pragma once

// TTdbSqlTableTerm: a primitive, optionally followed by INTERSECT [ALL]
// [CORRESPONDING [BY (columns)]] and the rest of the chain.

#include <memory>
#include <optional>
#include <string>

#include "sql/expressions/prepare_options.h"
#include "sql/expressions/sql_variable.h"
#include "sql/expressions/syntax_node.h"
#include "sql/tree/name_lists.h"
#include "sql/tree/table_primitive.h"

namespace lyravox {

class TTdbSqlContext;

class TTdbSqlTableTerm : public TTdbSyntaxNode {
public:
  explicit TTdbSqlTableTerm(std::unique_ptr<TTdbSqlTablePrimitive> primitive);
  TTdbSqlTableTerm(const TTdbSqlTableTerm& other);
  TTdbSqlTableTerm& operator=(const TTdbSqlTableTerm&) = delete;
  ~TTdbSqlTableTerm() override;

  std::unique_ptr<TTdbSqlTableTerm> Clone() const;

  // "INTERSECT [ALL] [CORRESPONDING [BY (fields)]] rest": correspondingFields is none
  // without CORRESPONDING and empty for CORRESPONDING without BY.
  void SetIntersect(bool all, std::optional<TTdbNameList> correspondingFields, std::unique_ptr<TTdbSqlTableTerm> rest);

  TTdbSqlTablePrimitive& TablePrimitive() const noexcept { return *FTablePrimitive; }
  // Hands the primitive over and puts another in its place.
  std::unique_ptr<TTdbSqlTablePrimitive> ReplaceTablePrimitive(std::unique_ptr<TTdbSqlTablePrimitive> primitive);
  // The right operand of INTERSECT; nullptr for none.
  TTdbSqlTableTerm* TableTerm() const noexcept { return FTableTerm.get(); }
  bool All() const noexcept { return FAll; }
  const std::optional<TTdbNameList>& CorrespondingFields() const noexcept { return FCorrespondingFields; }

  // No INTERSECT and a trivial primitive.
  bool IsTrivial() const { return !FTableTerm && FTablePrimitive->IsTrivial(); }

  // Every operand's names in turn.
  TTdbNameList TableNames() const;
  TTdbNameList AliasNames() const;
  TTdbNameList InternalNames() const;
  std::u16string SqlText() const;

  // A SELECT that only reads one table whole becomes "TABLE name"; then the primitive
  // and the rest of the chain are optimized.
  void Optimize();
  // The term, its primitive, the rest of the chain.
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor);
  void ReplaceAliases();
  // Every operand's preparation phases in turn.
  void PreparePhase1(TTdbSqlContext& context, TTdbPrepareOptions options,
                     const TTdbOuterReferenceCallback& outerReference);
  void PreparePhase2(TTdbSqlContext& context, TTdbPrepareOptions options,
                     const TTdbOuterReferenceCallback& outerReference);

private:
  std::unique_ptr<TTdbSqlTablePrimitive> FTablePrimitive;
  std::unique_ptr<TTdbSqlTableTerm> FTableTerm;
  bool FAll = false;
  std::optional<TTdbNameList> FCorrespondingFields;
};

// " ALL", " CORRESPONDING", " BY (\"a\", \"b\")" after a set operator.
std::u16string SetOperationOptionsText(bool all, const std::optional<TTdbNameList>& correspondingFields);

}  // namespace lyravox
