/*
 * Implements the SELECT primitive: the select list with a parallel label list, the FROM
 * references, WHERE, GROUP BY with an optional raster, HAVING, DISTINCT and TOP. The builder
 * methods fill these parts, and the select and label lists always change together, so label i
 * belongs to element i. ReplaceAliases rewrites every part from each FROM item's aliases to its
 * internal names. SqlText prints the parts in SQL order, while TraverseDepthFirst visits the node
 * first and then its parts in a fixed order.
 */
#include "sql/tree/select_expression.h"

#include <stdexcept>
#include <string>

#include "platform/text/utf16.h"

namespace lyravox {

namespace {

template <typename Node>
std::unique_ptr<Node> CloneOrNull(const std::unique_ptr<Node>& node) {
  // An absent optional part stays absent in the copy.
  return node ? node->Clone() : nullptr;
}

}  // namespace

TTdbSqlSelectExpression::~TTdbSqlSelectExpression() = default;

TTdbSqlSelectExpression::TTdbSqlSelectExpression(const TTdbSqlSelectExpression& other)
    : TTdbSqlTablePrimitive(other),
      FCatalog(other.FCatalog),
      FLabelList(other.FLabelList),
      FTableReferences(other.FTableReferences),
      FSearchCondition(CloneOrNull(other.FSearchCondition)),
      FGroupByRasterBegin(CloneOrNull(other.FGroupByRasterBegin)),
      FGroupByRasterEnd(CloneOrNull(other.FGroupByRasterEnd)),
      FGroupByRasterStep(CloneOrNull(other.FGroupByRasterStep)),
      FHavingCondition(CloneOrNull(other.FHavingCondition)),
      FDistinct(other.FDistinct),
      FVirtualRelations(other.FVirtualRelations),
      FTopCount(other.FTopCount) {
  // Select elements and GROUP BY expressions are cloned one by one, in their original order.
  for (const auto& element : other.FSelectElements) FSelectElements.push_back(element->Clone());
  for (const auto& expression : other.FGroupByExpressions) FGroupByExpressions.push_back(expression->Clone());
}

std::unique_ptr<TTdbSqlTablePrimitive> TTdbSqlSelectExpression::CreateCopy() const {
  return std::unique_ptr<TTdbSqlTablePrimitive>(new TTdbSqlSelectExpression(*this));
}

void TTdbSqlSelectExpression::AddSelectElement(std::unique_ptr<TTdbSqlSelectElement> element) {
  FSelectElements.push_back(std::move(element));
  // An empty label is added with each element, keeping the lists the same length, which SqlText
  // relies on when it indexes FLabelList.
  FLabelList.emplace_back();
}

void TTdbSqlSelectExpression::AddLabelForSelectElement(std::u16string label) {
  // The label goes to the most recently added element. Before any element exists, this throws
  // instead.
  if (FLabelList.empty()) throw std::logic_error("a label needs a select element");
  FLabelList.back() = std::move(label);
}

void TTdbSqlSelectExpression::AddTableReference(std::unique_ptr<TTdbSqlTableReference> reference) {
  FTableReferences.AddTableReference(std::move(reference));
}

void TTdbSqlSelectExpression::SetSearchCondition(std::unique_ptr<TTdbSearchCondition> condition) {
  FSearchCondition = std::move(condition);
}

void TTdbSqlSelectExpression::AddGroupByExpression(std::unique_ptr<TTdbExpression> expression) {
  FGroupByExpressions.push_back(std::move(expression));
}

void TTdbSqlSelectExpression::SetHavingCondition(std::unique_ptr<TTdbSearchCondition> condition) {
  FHavingCondition = std::move(condition);
}

void TTdbSqlSelectExpression::SetGroupByRaster(std::unique_ptr<TTdbExpression> begin,
                                               std::unique_ptr<TTdbExpression> end,
                                               std::unique_ptr<TTdbExpression> step) {
  FGroupByRasterBegin = std::move(begin);
  FGroupByRasterEnd = std::move(end);
  FGroupByRasterStep = std::move(step);
}

bool TTdbSqlSelectExpression::IsAggregated() const {
  // Any GROUP BY expression is enough. Otherwise an aggregated expression in the select list is
  // needed, and asterisks never count.
  if (!FGroupByExpressions.empty()) return true;
  for (const auto& element : FSelectElements) {
    if (element->IsScalarExpression() && element->ScalarExpression()->IsAggregated()) return true;
  }
  return false;
}

const TTdbSqlTableReference* TTdbSqlSelectExpression::SingleTable() const {
  // Only one FROM item that is not a join qualifies, so both "FROM a, b" and "FROM a JOIN b" give
  // nullptr.
  if (FTableReferences.Count() != 1 || FTableReferences[0].IsJoinedTable()) return nullptr;
  return &FTableReferences[0];
}

std::unique_ptr<TTdbSqlSelectElement> TTdbSqlSelectExpression::RemoveSelectElement(int index) {
  // A bad index throws from at before either list has changed.
  std::unique_ptr<TTdbSqlSelectElement> element = std::move(FSelectElements.at(index));
  FSelectElements.erase(FSelectElements.begin() + index);
  FLabelList.erase(FLabelList.begin() + index);
  return element;
}

bool TTdbSqlSelectExpression::DeleteFactor(const TTdbBooleanFactor& factor) {
  if (!FSearchCondition) return false;
  const bool deleted = FSearchCondition->DeleteFactor(factor);
  // An emptied condition is dropped, so SqlText never prints a bare WHERE.
  if (FSearchCondition->IsEmpty()) FSearchCondition.reset();
  return deleted;
}

void TTdbSqlSelectExpression::ReplaceUngroupedTable(std::u16string tableName) {
  // FROM becomes the single named table, with an empty second string, and WHERE is dropped. The
  // select list, GROUP BY and HAVING are kept.
  FTableReferences.Clear();
  FTableReferences.AddTableReference(std::make_unique<TTdbSqlTableReference>(std::move(tableName), u""));
  FSearchCondition.reset();
}

void TTdbSqlSelectExpression::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  // Replacing a name with itself would change nothing, so the work is skipped.
  if (alias == internalName) return;
  FTableReferences.ReplaceAlias(alias, internalName);
  for (auto& element : FSelectElements) element->ReplaceAlias(alias, internalName);
  if (FSearchCondition) FSearchCondition->ReplaceAlias(alias, internalName);
  for (auto& expression : FGroupByExpressions) expression->ReplaceAlias(alias, internalName);
  // Each raster part is optional on its own, so null ones are skipped.
  for (TTdbExpression* raster : {FGroupByRasterBegin.get(), FGroupByRasterEnd.get(), FGroupByRasterStep.get()}) {
    if (raster) raster->ReplaceAlias(alias, internalName);
  }
  if (FHavingCondition) FHavingCondition->ReplaceAlias(alias, internalName);
}

void TTdbSqlSelectExpression::ReplaceAliases() {
  for (int r = 0; r < FTableReferences.Count(); ++r) {
    const TTdbSqlTableReference& reference = FTableReferences[r];
    const TTdbNameList internalNames = reference.InternalNames();
    const TTdbNameList aliases = reference.AliasNames();
    // The aliases and internal names of one reference are paired by position.
    for (size_t i = 0; i < aliases.size(); ++i) ReplaceAlias(aliases[i], internalNames[i]);
  }
}

std::u16string TTdbSqlSelectExpression::SqlText() const {
  std::u16string text = u"SELECT ";
  // TOP is printed before DISTINCT, for example "SELECT TOP 5 DISTINCT ".
  if (HasTopCount()) text += u"TOP " + Utf8ToUtf16(std::to_string(FTopCount)) + u" ";
  if (FDistinct) text += u"DISTINCT ";
  for (size_t i = 0; i < FSelectElements.size(); ++i) {
    if (i > 0) text += u", ";
    text += FSelectElements[i]->SqlText();
    // A non-empty label follows its element after a space, quoted by QuoteName.
    if (!FLabelList[i].empty()) text += u" " + QuoteName(FLabelList[i]);
  }
  text += u" FROM " + FTableReferences.SqlText();
  if (FSearchCondition) text += u" WHERE " + FSearchCondition->SqlText();
  // The first item gets " GROUP BY " and the later ones ", ". The raster is not printed.
  for (size_t i = 0; i < FGroupByExpressions.size(); ++i) {
    text += i == 0 ? u" GROUP BY " : u", ";
    text += FGroupByExpressions[i]->SqlText();
  }
  if (FHavingCondition) text += u" HAVING " + FHavingCondition->SqlText();
  return text;
}

// Only the two conditions are optimized; the select list and GROUP BY are left as built.
void TTdbSqlSelectExpression::Optimize() {
  if (FSearchCondition) FSearchCondition->Optimize();
  if (FHavingCondition) FHavingCondition->Optimize();
}

void TTdbSqlSelectExpression::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
  // Asterisk elements have no expression to visit.
  for (auto& element : FSelectElements) {
    if (element->IsScalarExpression()) element->ScalarExpression()->TraverseDepthFirst(visitor);
  }
  FTableReferences.TraverseDepthFirst(visitor);
  if (FSearchCondition) FSearchCondition->TraverseDepthFirst(visitor);
  for (auto& expression : FGroupByExpressions) expression->TraverseDepthFirst(visitor);
  for (TTdbExpression* raster : {FGroupByRasterBegin.get(), FGroupByRasterEnd.get(), FGroupByRasterStep.get()}) {
    if (raster) raster->TraverseDepthFirst(visitor);
  }
  if (FHavingCondition) FHavingCondition->TraverseDepthFirst(visitor);
}

}  // namespace lyravox
