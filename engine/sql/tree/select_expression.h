#pragma once

// TTdbSqlSelectExpression: a SELECT block: its elements with their labels, the FROM
// list, WHERE, GROUP BY, HAVING, DISTINCT and TOP. The raster expressions of a
// rastered GROUP BY are set by callers only, never by the parser.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql/expressions/boolean_factor.h"
#include "sql/expressions/expression.h"
#include "sql/expressions/search_condition.h"
#include "sql/tree/select_element.h"
#include "sql/tree/table_primitive.h"
#include "sql/tree/table_reference.h"
#include "tables/expressions/rltn_idx.h"

namespace lyravox {

class TTdbSqlCatalog;

class TTdbSqlSelectExpression : public TTdbSqlTablePrimitive {
public:
  explicit TTdbSqlSelectExpression(TTdbSqlCatalog* catalog) : FCatalog(catalog) {}
  ~TTdbSqlSelectExpression() override;

  TTdbSqlCatalog* Catalog() const noexcept { return FCatalog; }

  // --- building (the parser) -----------------------------------------------------------
  // The element gets no label until AddLabelForSelectElement gives it one.
  void AddSelectElement(std::unique_ptr<TTdbSqlSelectElement> element);
  // The label of the element added last; an empty label is none.
  void AddLabelForSelectElement(std::u16string label);
  void AddTableReference(std::unique_ptr<TTdbSqlTableReference> reference);
  void SetSearchCondition(std::unique_ptr<TTdbSearchCondition> condition);
  void AddGroupByExpression(std::unique_ptr<TTdbExpression> expression);
  void SetHavingCondition(std::unique_ptr<TTdbSearchCondition> condition);
  void SetDistinct(bool value) noexcept { FDistinct = value; }
  // A negative count is no TOP; TOP 0 gives no rows.
  void SetTopCount(int32_t value) noexcept { FTopCount = value; }
  void SetGroupByRaster(std::unique_ptr<TTdbExpression> begin, std::unique_ptr<TTdbExpression> end,
                        std::unique_ptr<TTdbExpression> step);

  // --- reading ---------------------------------------------------------------------------
  int SelectElementCount() const noexcept { return static_cast<int>(FSelectElements.size()); }
  TTdbSqlSelectElement& SelectElement(int index) const { return *FSelectElements.at(index); }
  // Empty for an element without label.
  const std::u16string& Label(int index) const { return FLabelList.at(index); }
  TTdbSqlTableReferenceList& TableReferences() noexcept { return FTableReferences; }
  const TTdbSqlTableReferenceList& TableReferences() const noexcept { return FTableReferences; }
  TTdbSearchCondition* SearchCondition() const noexcept { return FSearchCondition.get(); }
  int GroupByExpressionCount() const noexcept { return static_cast<int>(FGroupByExpressions.size()); }
  TTdbExpression& GroupByExpression(int index) const { return *FGroupByExpressions.at(index); }
  TTdbExpression* GroupByRasterBegin() const noexcept { return FGroupByRasterBegin.get(); }
  TTdbExpression* GroupByRasterEnd() const noexcept { return FGroupByRasterEnd.get(); }
  TTdbExpression* GroupByRasterStep() const noexcept { return FGroupByRasterStep.get(); }
  bool IsRastered() const noexcept { return FGroupByRasterBegin != nullptr; }
  TTdbSearchCondition* HavingCondition() const noexcept { return FHavingCondition.get(); }
  bool Distinct() const noexcept { return FDistinct; }
  int32_t TopCount() const noexcept { return FTopCount; }
  bool HasTopCount() const noexcept { return FTopCount >= 0; }
  // The relations the statement's preparation made for the block.
  TTdbRltnIdxSet& VirtualRelations() noexcept { return FVirtualRelations; }
  // Has GROUP BY, or an element holds an aggregate.
  bool IsAggregated() const;
  // The single table of a FROM list of one plain table; nullptr otherwise.
  const TTdbSqlTableReference* SingleTable() const;

  // --- changing (preparation and plans) ----------------------------------------------------
  // Hands the condition over; the block keeps none.
  std::unique_ptr<TTdbSearchCondition> ExtractSearchCondition() { return std::move(FSearchCondition); }
  std::unique_ptr<TTdbSearchCondition> ExtractHavingCondition() { return std::move(FHavingCondition); }
  // Removes the factor from WHERE; a condition left without factors is dropped whole.
  // False when WHERE does not hold the factor.
  bool DeleteFactor(const TTdbBooleanFactor& factor);
  void DeleteHavingCondition() noexcept { FHavingCondition.reset(); }
  // Hands the element over; its label goes.
  std::unique_ptr<TTdbSqlSelectElement> RemoveSelectElement(int index);
  // The FROM list becomes that one table, and WHERE goes.
  void ReplaceUngroupedTable(std::u16string tableName);

  // In the ON conditions, the elements, WHERE, GROUP BY, the raster and HAVING;
  // nothing when the two names are the same.
  void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName);

  // --- TTdbSqlTablePrimitive -----------------------------------------------------------
  TTdbNameList TableNames() const override { return FTableReferences.TableNames(); }
  TTdbNameList AliasNames() const override { return FTableReferences.AliasNames(); }
  TTdbNameList InternalNames() const override { return FTableReferences.InternalNames(); }
  // "SELECT [TOP n ][DISTINCT ]elements FROM references[ WHERE c][ GROUP BY e][ HAVING c]".
  std::u16string SqlText() const override;
  bool IsTrivial() const override { return false; }
  // Optimizes WHERE and HAVING.
  void Optimize() override;
  // The block, each element's expression, the FROM list, WHERE, GROUP BY and its
  // raster, HAVING.
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) override;
  // For each table of the FROM list, its alias becomes its internal name.
  void ReplaceAliases() override;
  // The element expressions and GROUP BY bound; ESqlCommand 144 for an element whose
  // type stays unknown.
  void PreparePhase1(TTdbSqlContext& context, TTdbPrepareOptions options,
                     const TTdbOuterReferenceCallback& outerReference) override;
  // The ON conditions, WHERE and HAVING bound.
  void PreparePhase2(TTdbSqlContext& context, TTdbPrepareOptions options,
                     const TTdbOuterReferenceCallback& outerReference) override;

protected:
  TTdbSqlSelectExpression(const TTdbSqlSelectExpression& other);
  std::unique_ptr<TTdbSqlTablePrimitive> CreateCopy() const override;

private:
  TTdbSqlCatalog* FCatalog;
  std::vector<std::unique_ptr<TTdbSqlSelectElement>> FSelectElements;
  std::vector<std::u16string> FLabelList;
  TTdbSqlTableReferenceList FTableReferences;
  std::unique_ptr<TTdbSearchCondition> FSearchCondition;
  std::vector<std::unique_ptr<TTdbExpression>> FGroupByExpressions;
  std::unique_ptr<TTdbExpression> FGroupByRasterBegin;
  std::unique_ptr<TTdbExpression> FGroupByRasterEnd;
  std::unique_ptr<TTdbExpression> FGroupByRasterStep;
  std::unique_ptr<TTdbSearchCondition> FHavingCondition;
  bool FDistinct = false;
  TTdbRltnIdxSet FVirtualRelations;
  int32_t FTopCount = -1;
};

}  // namespace lyravox
