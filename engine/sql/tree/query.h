#pragma once

// TTdbSqlQuery: a table expression with its ORDER BY; also the form of every sub-query.
// Its result is a relation the statement makes (the result set); a query marked for
// recalculation (new values of its outer references) computes it again through its
// recalculation event before it is next read.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "sql/tree/command.h"
#include "sql/tree/sort_specification.h"
#include "sql/tree/table_expression.h"

namespace lyravox {

class TTdbRelation;

class TTdbSqlQuery : public TTdbSqlCommand {
public:
  using TRecalcEvent = std::function<void(TTdbSqlQuery& query)>;

  explicit TTdbSqlQuery(TTdbSqlCatalog* catalog);
  ~TTdbSqlQuery() override;

  std::unique_ptr<TTdbSqlQuery> CloneQuery() const;

  void SetTableExpression(std::unique_ptr<TTdbSqlTableExpression> tableExpression);
  TTdbSqlTableExpression& TableExpression() const { return *FTableExpression; }
  void AddSortSpecification(std::unique_ptr<TTdbSqlSortSpecification> specification);
  TTdbSqlSortSpecificationList& SortSpecificationList() noexcept { return FSortSpecificationList; }
  const TTdbSqlSortSpecificationList& SortSpecificationList() const noexcept { return FSortSpecificationList; }

  // The enclosing command of a sub-query; nullptr for a statement's own query.
  TTdbSqlCommand* ParentCommand() const noexcept { return FParentCommand; }
  void SetParentCommand(TTdbSqlCommand* parent) noexcept { FParentCommand = parent; }
  TTdbRelation* ResultSet() const noexcept { return FResultSet; }
  void SetResultSet(TTdbRelation* resultSet) noexcept { FResultSet = resultSet; }
  void SetOnRecalc(TRecalcEvent onRecalc) { FOnRecalc = std::move(onRecalc); }

  // No set operation: one term of one primitive.
  bool IsPrimitiveQuery() const;
  // Reads a column of an enclosing query somewhere in its tree.
  bool IsCorrelated();
  // The result must be computed (again) before it is read.
  bool MustRecalc() const noexcept { return FMustRecalc; }
  void OuterReferenceModified() noexcept { FMustRecalc = true; }
  // Computes the result through the recalculation event. ESqlCommand 52 when there is
  // no event: a result nobody can compute is never taken as computed.
  void Recalc();

  // Every primitive's aliases become internal names; so do those of ORDER BY.
  void ReplaceAliases();

  TTdbNameList TableNames() const override { return FTableExpression->TableNames(); }
  TTdbNameList AliasNames() const override { return FTableExpression->AliasNames(); }
  TTdbNameList InternalNames() const { return FTableExpression->InternalNames(); }
  std::u16string InternalNameList() const { return NameListText(InternalNames()); }
  // The table expression's text, then " ORDER BY " and the sort specifications.
  std::u16string SqlText() const override;
  // Whether a table of the query's table expression has that name as its table name,
  // internal name or alias.
  bool UsesTable(std::u16string_view tableName) const override;
  // The query, then its table expression.
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) override;
  // Binds the column in the query's context and records the outer reference.
  bool CheckForOuterReference(TTdbSqlQuery& source, std::u16string_view columnName,
                              TTdbSqlVariable*& variable) override;
  void Optimize() override;
  // Aliases replaced, then the table expression's first phase.
  void PreparePhase1(TTdbSqlContext& context, TTdbPrepareOptions options,
                     const TTdbOuterReferenceCallback& outerReference) override;
  // The table expression's second phase; the result must be computed on first use.
  void PreparePhase2(TTdbSqlContext& context, TTdbPrepareOptions options,
                     const TTdbOuterReferenceCallback& outerReference) override;

protected:
  TTdbSqlQuery(const TTdbSqlQuery& other);
  std::unique_ptr<TTdbSqlCommand> CreateCopy() const override;

private:
  TTdbSqlCommand* FParentCommand = nullptr;
  std::unique_ptr<TTdbSqlTableExpression> FTableExpression;
  TTdbSqlSortSpecificationList FSortSpecificationList;
  TTdbRelation* FResultSet = nullptr;
  TRecalcEvent FOnRecalc;
  // A result that was never computed must be.
  bool FMustRecalc = true;
};

}  // namespace lyravox
